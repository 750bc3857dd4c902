// AVX2 forms of the row kernels: 32-byte blocks; a reversal is a byte
// shuffle within each 128-bit half and an exchange of the halves. Built
// with -mavx2 for this file alone.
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

inline __m256i Reverse32(__m256i v) {
  const __m256i order =
      _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,  //
                       15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, order), 0x4E);
}

inline __m256i ReversePixels32(__m256i v) {
  return _mm256_permutevar8x32_epi32(v,
                                     _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

void ReverseBlocks(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  // Two blocks an iteration keep two loads in flight.
  int32_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m256i a = Load(srcEnd - i - 32), b = Load(srcEnd - i - 64);
    Store(dst + i, Reverse32(a));
    Store(dst + i + 32, Reverse32(b));
  }
  for (; i < n; i += 32) Store(dst + i, Reverse32(Load(srcEnd - i - 32)));
}

void SwapMirrorBlocks(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  for (int32_t i = 0; i < n; i += 32) {
    const __m256i l = Load(left + i);
    const __m256i r = Load(rightEnd - i - 32);
    Store(left + i, Reverse32(r));
    Store(rightEnd - i - 32, Reverse32(l));
  }
}

void SwapRowBlocks(uint8_t* a, uint8_t* b, int32_t n, uint8_t*) {
  for (int32_t i = 0; i < n; i += 32) {
    const __m256i x = Load(a + i), y = Load(b + i);
    Store(a + i, y);
    Store(b + i, x);
  }
}

void ReversePixels32Blocks(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  for (int32_t i = 0; i < n; i += 8) {
    Store(dst + 4 * ptrdiff_t{i},
          ReversePixels32(Load(srcEnd - 4 * ptrdiff_t{i} - 32)));
  }
}

void SwapPixels32Blocks(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  for (int32_t i = 0; i < n; i += 8) {
    uint8_t* l = left + 4 * ptrdiff_t{i};
    uint8_t* r = rightEnd - 4 * ptrdiff_t{i} - 32;
    const __m256i x = Load(l), y = Load(r);
    Store(l, ReversePixels32(y));
    Store(r, ReversePixels32(x));
  }
}

}  // namespace

void ReverseCopyBytesAvx2(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  Any<&ReverseBlocks, &ReverseCopyBytesSsse3, 32, 1, -1>(dst, srcEnd, n);
}

void SwapMirrorBytesAvx2(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  Any<&SwapMirrorBlocks, &SwapMirrorBytesSsse3, 32, 1, -1>(left, rightEnd, n);
}

void SwapRowBytesAvx2(uint8_t* a, uint8_t* b, int32_t n, uint8_t* scratch) {
  Any<&SwapRowBlocks, &SwapRowBytesSse2, 32, 1, 1>(a, b, n, scratch);
}

void ReverseCopyPixels32Avx2(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  Any<&ReversePixels32Blocks, &ReverseCopyPixels32Sse2, 8, 4, -4>(dst, srcEnd,
                                                                  n);
}

void SwapMirrorPixels32Avx2(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  Any<&SwapPixels32Blocks, &SwapMirrorPixels32Sse2, 8, 4, -4>(left, rightEnd,
                                                              n);
}

}  // namespace qvx::kernels
