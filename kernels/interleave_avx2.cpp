// AVX2 forms of the plane splits and joins: 32 pixels a block. The byte
// shuffles and unpacks work within each 128-bit half, so a split ends with
// a lane permute that puts each plane's 4-pixel groups in order, and a join
// with an exchange of halves. The last 16 pixels or fewer go to the SSE2
// forms below. Built with -mavx2 for this file alone.
#include <immintrin.h>

#include "any.h"
#include "kernels/kernels.h"

namespace qvx::kernels {

namespace {

inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

void SplitBlocks(const uint8_t* src, uint8_t* p0, uint8_t* p1, uint8_t* p2,
                 uint8_t* p3, int32_t n) {
  const __m256i order =
      _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                       0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  // After the transpose a plane holds the groups of pixels 0, 8, 16, 24
  // in its lower half and 4, 12, 20, 28 in its upper.
  const __m256i groups = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (int32_t i = 0; i < n; i += 32) {
    const uint8_t* s = src + 4 * ptrdiff_t{i};
    const __m256i s0 = _mm256_shuffle_epi8(Load(s), order);
    const __m256i s1 = _mm256_shuffle_epi8(Load(s + 32), order);
    const __m256i s2 = _mm256_shuffle_epi8(Load(s + 64), order);
    const __m256i s3 = _mm256_shuffle_epi8(Load(s + 96), order);
    const __m256i t0 = _mm256_unpacklo_epi32(s0, s1);
    const __m256i t1 = _mm256_unpackhi_epi32(s0, s1);
    const __m256i t2 = _mm256_unpacklo_epi32(s2, s3);
    const __m256i t3 = _mm256_unpackhi_epi32(s2, s3);
    Store(p0 + i,
          _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(t0, t2), groups));
    Store(p1 + i,
          _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(t0, t2), groups));
    Store(p2 + i,
          _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(t1, t3), groups));
    Store(p3 + i,
          _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(t1, t3), groups));
  }
}

void JoinBlocks(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                const uint8_t* p3, uint8_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; i += 32) {
    const __m256i a = Load(p0 + i), b = Load(p1 + i);
    const __m256i c = Load(p2 + i), d = Load(p3 + i);
    // Halves: pixels 0-7 | 16-23, and 8-15 | 24-31.
    const __m256i ab0 = _mm256_unpacklo_epi8(a, b);
    const __m256i ab1 = _mm256_unpackhi_epi8(a, b);
    const __m256i cd0 = _mm256_unpacklo_epi8(c, d);
    const __m256i cd1 = _mm256_unpackhi_epi8(c, d);
    // Pixels 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27, 12-15 | 28-31.
    const __m256i q0 = _mm256_unpacklo_epi16(ab0, cd0);
    const __m256i q1 = _mm256_unpackhi_epi16(ab0, cd0);
    const __m256i q2 = _mm256_unpacklo_epi16(ab1, cd1);
    const __m256i q3 = _mm256_unpackhi_epi16(ab1, cd1);
    uint8_t* out = dst + 4 * ptrdiff_t{i};
    Store(out, _mm256_permute2x128_si256(q0, q1, 0x20));
    Store(out + 32, _mm256_permute2x128_si256(q2, q3, 0x20));
    Store(out + 64, _mm256_permute2x128_si256(q0, q1, 0x31));
    Store(out + 96, _mm256_permute2x128_si256(q2, q3, 0x31));
  }
}

}  // namespace

void SplitPixels32Avx2(const uint8_t* src, uint8_t* p0, uint8_t* p1,
                       uint8_t* p2, uint8_t* p3, int32_t n) {
  Any<&SplitBlocks, &SplitPixels32Ssse3, 32, 4, 1, 1, 1, 1>(src, p0, p1, p2, p3,
                                                            n);
}

void JoinPixels32Avx2(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                      const uint8_t* p3, uint8_t* dst, int32_t n) {
  Any<&JoinBlocks, &JoinPixels32Sse2, 32, 1, 1, 1, 1, 4>(p0, p1, p2, p3, dst,
                                                         n);
}

}  // namespace qvx::kernels
