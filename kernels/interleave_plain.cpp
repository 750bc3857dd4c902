// The plain forms of the plane splits and joins: the reference every
// vector tier must match.
#include <cstddef>

#include "kernels/kernels.h"

namespace qvx::kernels {

void SplitPixels32(const uint8_t* src, uint8_t* p0, uint8_t* p1, uint8_t* p2,
                   uint8_t* p3, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* pixel = src + 4 * ptrdiff_t{i};
    p0[i] = pixel[0];
    p1[i] = pixel[1];
    p2[i] = pixel[2];
    p3[i] = pixel[3];
  }
}

void JoinPixels32(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                  const uint8_t* p3, uint8_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    uint8_t* pixel = dst + 4 * ptrdiff_t{i};
    pixel[0] = p0[i];
    pixel[1] = p1[i];
    pixel[2] = p2[i];
    pixel[3] = p3[i];
  }
}

}  // namespace qvx::kernels
