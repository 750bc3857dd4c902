// SSE2 forms of the plane splits and joins: sixteen pixels a block. A
// split halves the bytes twice by 16-bit masks, shifts and packs; a join
// interleaves bytes, then 16-bit pairs.
#include <emmintrin.h>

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

// The even bytes of a then b, and their odd bytes.
inline __m128i Evens(__m128i a, __m128i b, __m128i low) {
  return _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
}
inline __m128i Odds(__m128i a, __m128i b) {
  return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
}

void SplitBlocks(const uint8_t* src, uint8_t* p0, uint8_t* p1, uint8_t* p2,
                 uint8_t* p3, int32_t n) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  for (int32_t i = 0; i < n; i += 16) {
    const uint8_t* s = src + 4 * ptrdiff_t{i};
    const __m128i v0 = Load(s), v1 = Load(s + 16);
    const __m128i v2 = Load(s + 32), v3 = Load(s + 48);
    // Bytes 0 and 2, and 1 and 3, of pixels 0-7 and 8-15.
    const __m128i even0 = Evens(v0, v1, low), odd0 = Odds(v0, v1);
    const __m128i even1 = Evens(v2, v3, low), odd1 = Odds(v2, v3);
    Store(p0 + i, Evens(even0, even1, low));
    Store(p1 + i, Evens(odd0, odd1, low));
    Store(p2 + i, Odds(even0, even1));
    Store(p3 + i, Odds(odd0, odd1));
  }
}

void JoinBlocks(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                const uint8_t* p3, uint8_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; i += 16) {
    const __m128i a = Load(p0 + i), b = Load(p1 + i);
    const __m128i c = Load(p2 + i), d = Load(p3 + i);
    const __m128i ab0 = _mm_unpacklo_epi8(a, b), ab1 = _mm_unpackhi_epi8(a, b);
    const __m128i cd0 = _mm_unpacklo_epi8(c, d), cd1 = _mm_unpackhi_epi8(c, d);
    uint8_t* out = dst + 4 * ptrdiff_t{i};
    Store(out, _mm_unpacklo_epi16(ab0, cd0));
    Store(out + 16, _mm_unpackhi_epi16(ab0, cd0));
    Store(out + 32, _mm_unpacklo_epi16(ab1, cd1));
    Store(out + 48, _mm_unpackhi_epi16(ab1, cd1));
  }
}

}  // namespace

void SplitPixels32Sse2(const uint8_t* src, uint8_t* p0, uint8_t* p1,
                       uint8_t* p2, uint8_t* p3, int32_t n) {
  Any<&SplitBlocks, &SplitPixels32, 16, 4, 1, 1, 1, 1>(src, p0, p1, p2, p3, n);
}

void JoinPixels32Sse2(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                      const uint8_t* p3, uint8_t* dst, int32_t n) {
  Any<&JoinBlocks, &JoinPixels32, 16, 1, 1, 1, 1, 4>(p0, p1, p2, p3, dst, n);
}

}  // namespace qvx::kernels
