// AVX2 form of the exact 2:1 box. Same formula, same bytes as the plain
// and SSE2 forms. Built with -mavx2 for this file alone.
#include <immintrin.h>

#include "kernels/kernels.h"

namespace qvx::kernels {

void Box2x2Avx2(const uint8_t* r0, const uint8_t* r1, uint8_t* dst,
                int dstPixels, int ch) {
  int i = 0;
  if (ch == 1) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i two = _mm256_set1_epi16(2);
    // 16-bit lanes: low byte + high byte is the sum of a pixel pair.
    auto sixteen = [&](int at) {
      const __m256i a =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + at));
      const __m256i b =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + at));
      const __m256i sum = _mm256_add_epi16(
          _mm256_add_epi16(_mm256_and_si256(a, low), _mm256_srli_epi16(a, 8)),
          _mm256_add_epi16(_mm256_and_si256(b, low), _mm256_srli_epi16(b, 8)));
      return _mm256_srli_epi16(_mm256_add_epi16(sum, two), 2);
    };
    for (; i + 32 <= dstPixels; i += 32) {
      // Packing works per 128-bit half; the permute restores the order.
      const __m256i packed =
          _mm256_packus_epi16(sixteen(2 * i), sixteen(2 * i + 32));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                          _mm256_permute4x64_epi64(packed, 0xD8));
    }
  }
  Box2x2Sse2(r0 + 2 * i * ch, r1 + 2 * i * ch, dst + i * ch, dstPixels - i, ch);
}

}  // namespace qvx::kernels
