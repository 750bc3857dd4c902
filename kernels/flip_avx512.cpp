// AVX-512 forms of the row kernels: 64-byte blocks; one byte permute
// (VBMI) reverses a block. Built with -mavx512f -mavx512bw -mavx512vl
// -mavx512vbmi for this file alone.
#include <immintrin.h>

#include "any.h"
#include "kernels/kernels.h"

namespace qvx::kernels {

namespace {

inline __m512i Load(const uint8_t* p) { return _mm512_loadu_si512(p); }

// GCC 12's one-source permutes start from an undefined register, which
// -Wmaybe-uninitialized reports although no lane of it is used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
inline __m512i PermuteBytes(__m512i order, __m512i v) {
  return _mm512_permutexvar_epi8(order, v);
}
inline __m512i PermuteDwords(__m512i order, __m512i v) {
  return _mm512_permutexvar_epi32(order, v);
}
#pragma GCC diagnostic pop
inline void Store(uint8_t* p, __m512i v) { _mm512_storeu_si512(p, v); }

inline __m512i ByteOrder() {
  return _mm512_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                         16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                         30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
                         44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57,
                         58, 59, 60, 61, 62, 63);
}

inline __m512i PixelOrder() {
  return _mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

void ReverseBlocks(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  const __m512i order = ByteOrder();
  int32_t i = 0;
  for (; i + 128 <= n; i += 128) {
    const __m512i a = Load(srcEnd - i - 64), b = Load(srcEnd - i - 128);
    Store(dst + i, PermuteBytes(order, a));
    Store(dst + i + 64, PermuteBytes(order, b));
  }
  for (; i < n; i += 64) {
    Store(dst + i, PermuteBytes(order, Load(srcEnd - i - 64)));
  }
}

void SwapMirrorBlocks(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  const __m512i order = ByteOrder();
  for (int32_t i = 0; i < n; i += 64) {
    const __m512i l = Load(left + i);
    const __m512i r = Load(rightEnd - i - 64);
    Store(left + i, PermuteBytes(order, r));
    Store(rightEnd - i - 64, PermuteBytes(order, l));
  }
}

void SwapRowBlocks(uint8_t* a, uint8_t* b, int32_t n, uint8_t*) {
  for (int32_t i = 0; i < n; i += 64) {
    const __m512i x = Load(a + i), y = Load(b + i);
    Store(a + i, y);
    Store(b + i, x);
  }
}

void ReversePixels32Blocks(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  const __m512i order = PixelOrder();
  for (int32_t i = 0; i < n; i += 16) {
    Store(dst + 4 * ptrdiff_t{i},
          PermuteDwords(order, Load(srcEnd - 4 * ptrdiff_t{i} - 64)));
  }
}

void SwapPixels32Blocks(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  const __m512i order = PixelOrder();
  for (int32_t i = 0; i < n; i += 16) {
    uint8_t* l = left + 4 * ptrdiff_t{i};
    uint8_t* r = rightEnd - 4 * ptrdiff_t{i} - 64;
    const __m512i x = Load(l), y = Load(r);
    Store(l, PermuteDwords(order, y));
    Store(r, PermuteDwords(order, x));
  }
}

}  // namespace

void ReverseCopyBytesAvx512(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  Any<&ReverseBlocks, &ReverseCopyBytesAvx2, 64, 1, -1>(dst, srcEnd, n);
}

void SwapMirrorBytesAvx512(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  Any<&SwapMirrorBlocks, &SwapMirrorBytesAvx2, 64, 1, -1>(left, rightEnd, n);
}

void SwapRowBytesAvx512(uint8_t* a, uint8_t* b, int32_t n, uint8_t* scratch) {
  Any<&SwapRowBlocks, &SwapRowBytesAvx2, 64, 1, 1>(a, b, n, scratch);
}

void ReverseCopyPixels32Avx512(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  Any<&ReversePixels32Blocks, &ReverseCopyPixels32Avx2, 16, 4, -4>(dst, srcEnd,
                                                                   n);
}

void SwapMirrorPixels32Avx512(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  Any<&SwapPixels32Blocks, &SwapMirrorPixels32Avx2, 16, 4, -4>(left, rightEnd,
                                                               n);
}

}  // namespace qvx::kernels
