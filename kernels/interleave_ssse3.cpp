// The SSSE3 form of the plane split: one byte shuffle gathers each plane's
// bytes of four pixels into a 32-bit lane, and a 4x4 transpose of lanes
// makes the planes. A join gains nothing over the SSE2 unpacks. Built with
// -mssse3 alone.
#include <tmmintrin.h>

#include "any.h"
#include "kernels/kernels.h"

namespace qvx::kernels {

namespace {

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

void SplitBlocks(const uint8_t* src, uint8_t* p0, uint8_t* p1, uint8_t* p2,
                 uint8_t* p3, int32_t n) {
  const __m128i order =
      _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  for (int32_t i = 0; i < n; i += 16) {
    const uint8_t* s = src + 4 * ptrdiff_t{i};
    const __m128i s0 = _mm_shuffle_epi8(Load(s), order);
    const __m128i s1 = _mm_shuffle_epi8(Load(s + 16), order);
    const __m128i s2 = _mm_shuffle_epi8(Load(s + 32), order);
    const __m128i s3 = _mm_shuffle_epi8(Load(s + 48), order);
    // Planes 0 and 1, and 2 and 3, of pixels 0-7 and 8-15.
    const __m128i t0 = _mm_unpacklo_epi32(s0, s1);
    const __m128i t1 = _mm_unpackhi_epi32(s0, s1);
    const __m128i t2 = _mm_unpacklo_epi32(s2, s3);
    const __m128i t3 = _mm_unpackhi_epi32(s2, s3);
    Store(p0 + i, _mm_unpacklo_epi64(t0, t2));
    Store(p1 + i, _mm_unpackhi_epi64(t0, t2));
    Store(p2 + i, _mm_unpacklo_epi64(t1, t3));
    Store(p3 + i, _mm_unpackhi_epi64(t1, t3));
  }
}

}  // namespace

void SplitPixels32Ssse3(const uint8_t* src, uint8_t* p0, uint8_t* p1,
                        uint8_t* p2, uint8_t* p3, int32_t n) {
  Any<&SplitBlocks, &SplitPixels32, 16, 4, 1, 1, 1, 1>(src, p0, p1, p2, p3, n);
}

}  // namespace qvx::kernels
