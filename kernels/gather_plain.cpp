// The plain gather: one index, one byte.
#include "kernels/kernels.h"

namespace qvx::kernels {

void GatherBytes(const uint8_t* src, const uint32_t* index, uint8_t* dst,
                 int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = src[index[i]];
}

}  // namespace qvx::kernels
