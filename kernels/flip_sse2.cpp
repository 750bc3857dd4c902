// The SSE2 forms of the row kernels: 16-byte blocks with unaligned loads
// and stores, reversed with shuffles alone (no byte shuffle), the tail of
// each range byte by byte.
#include <emmintrin.h>

#include <cstdlib>

#include "any.h"
#include "kernels/kernels.h"
#include "row_runs.h"

namespace qvx::kernels {

namespace {

// Byte i goes to byte 15 - i: the four 32-bit lanes reversed, neighbouring
// 16-bit words exchanged, then the two bytes of each word.
inline __m128i Reverse16(__m128i v) {
  v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// A prefetch never faults, but the address may lie outside the buffer; it
// is formed as an integer so that no out-of-range pointer exists.
inline const char* Ahead(const uint8_t* base, ptrdiff_t offset) {
  return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(base) +
                                       static_cast<uintptr_t>(offset));
}

}  // namespace

void SwapMirrorBytesSse2(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  if (n <= 0) return;
  const int32_t blocks = n / 16;
  for (int32_t b = 0; b < blocks; ++b) {
    const ptrdiff_t o = 16 * static_cast<ptrdiff_t>(b);
    _mm_prefetch(Ahead(left, o + 16), _MM_HINT_NTA);
    _mm_prefetch(Ahead(rightEnd, -32 - o), _MM_HINT_NTA);
    const __m128i r = Load(rightEnd - 16 - o);
    const __m128i l = Load(left + o);
    Store(left + o, Reverse16(r));
    Store(rightEnd - 16 - o, Reverse16(l));
  }
  const ptrdiff_t done = 16 * static_cast<ptrdiff_t>(blocks);
  uint8_t* l = left + done;
  uint8_t* r = rightEnd - done - 1;
  for (int32_t i = 0; i < n % 16; ++i) {
    const uint8_t held = l[i];
    l[i] = *(r - i);
    *(r - i) = held;
  }
}

void ReverseCopyBytesSse2(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  if (n <= 0) return;
  const int32_t blocks = n / 16;
  for (int32_t b = 0; b < blocks; ++b) {
    const ptrdiff_t o = 16 * static_cast<ptrdiff_t>(b);
    _mm_prefetch(Ahead(srcEnd, -32 - o), _MM_HINT_NTA);
    Store(dst + o, Reverse16(Load(srcEnd - 16 - o)));
  }
  const ptrdiff_t done = 16 * static_cast<ptrdiff_t>(blocks);
  const uint8_t* s = srcEnd - done;
  uint8_t* d = dst + done;
  for (int32_t i = 0; i < n % 16; ++i) *d++ = *--s;
}

void ReverseCopyRowsSse2(uint8_t* dst, ptrdiff_t dstPitch,
                         const uint8_t* srcEnd, ptrdiff_t srcPitch, int32_t len,
                         int32_t rows, bool) {
  EachRow<&ReverseCopyBytesSse2>(dst, dstPitch, srcEnd, srcPitch, len, rows);
}

// Blocks through registers, prefetching the next block of both rows
// (temporal); the last n mod 16 bytes through the scratch.
void SwapRowBytesSse2(uint8_t* a, uint8_t* b, int32_t n, uint8_t* scratch) {
  if (n <= 0) return;
  const int32_t blocks = n / 16;
  for (int32_t k = 0; k < blocks; ++k) {
    const ptrdiff_t o = 16 * static_cast<ptrdiff_t>(k);
    _mm_prefetch(Ahead(a, o + 16), _MM_HINT_T0);
    _mm_prefetch(Ahead(b, o + 16), _MM_HINT_T0);
    const __m128i x = Load(a + o);
    const __m128i y = Load(b + o);
    Store(a + o, y);
    Store(b + o, x);
  }
  const ptrdiff_t done = 16 * static_cast<ptrdiff_t>(blocks);
  SwapRowBytes(a + done, b + done, n % 16, scratch);
}

bool SwapRowsSse2(uint8_t* lower, uint8_t* upper, int32_t pairs, int32_t len,
                  int32_t pitch) {
  if (pairs <= 0 || len <= 0) return true;
  auto* scratch = static_cast<uint8_t*>(
      KernelScratchAlloc(static_cast<size_t>(len % 16) + 1));
  if (scratch == nullptr) return false;
  for (int32_t p = 0; p < pairs; ++p) {
    SwapRowBytesSse2(lower, upper, len, scratch);
    if (p + 1 < pairs) {
      lower -= pitch;
      upper += pitch;
    }
  }
  std::free(scratch);
  return true;
}

// Four 4-byte pixels a block: reversing the 32-bit lanes reverses them.
namespace {

void ReversePixels32Blocks(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  for (int32_t i = 0; i < n; i += 4) {
    const __m128i v = Load(srcEnd - 4 * ptrdiff_t{i} - 16);
    Store(dst + 4 * ptrdiff_t{i},
          _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)));
  }
}

void SwapPixels32Blocks(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  for (int32_t i = 0; i < n; i += 4) {
    uint8_t* l = left + 4 * ptrdiff_t{i};
    uint8_t* r = rightEnd - 4 * ptrdiff_t{i} - 16;
    const __m128i a = Load(l), b = Load(r);
    Store(l, _mm_shuffle_epi32(b, _MM_SHUFFLE(0, 1, 2, 3)));
    Store(r, _mm_shuffle_epi32(a, _MM_SHUFFLE(0, 1, 2, 3)));
  }
}

}  // namespace

void ReverseCopyPixels32Sse2(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  Any<&ReversePixels32Blocks, &ReverseCopyPixels32, 4, 4, -4>(dst, srcEnd, n);
}

void SwapMirrorPixels32Sse2(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  Any<&SwapPixels32Blocks, &SwapMirrorPixels32, 4, 4, -4>(left, rightEnd, n);
}

}  // namespace qvx::kernels
