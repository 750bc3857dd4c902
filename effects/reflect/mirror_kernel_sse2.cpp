// The SSE2 chroma row reversal of the mirror kernel: 16-byte blocks reversed
// with shuffles and shifts alone, the tail byte by byte.
#include <emmintrin.h>

#include <cstddef>

#include "effects/reflect/mirror_kernel.h"

namespace VideoEdit {

void MirrorReverseRowSse2(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  if (n <= 0) return;
  int32_t left = n;
  while (left >= 16) {
    // The hint may name bytes before the row; a prefetch never faults, and
    // the address is formed as an integer so no stray pointer exists.
    _mm_prefetch(
        reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(srcEnd) - 32),
        _MM_HINT_NTA);
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcEnd - 16));
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
    srcEnd -= 16;
    dst += 16;
    left -= 16;
  }
  for (int32_t i = 0; i < left; ++i) dst[i] = srcEnd[-1 - i];
}

}  // namespace VideoEdit
