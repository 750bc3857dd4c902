// AVX-512 forms of the row kernels: 64-byte blocks; one byte permute
// (VBMI) reverses a block. Built with -mavx512f -mavx512bw -mavx512vl
// -mavx512vbmi for this file alone.
#include <immintrin.h>

#include <cstring>

#include "any.h"
#include "kernels/kernels.h"
#include "row_runs.h"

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

// ---------------------------------------------------------------- row runs

inline void Prefetch(const uint8_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
}

// The lines a row's first and last bytes lie in, which ordinary stores
// write partly: x86 stores leave in order, so one of them waiting for its
// line holds up every store behind it, streamed ones included.
inline void PrefetchEnds(const uint8_t* row, int32_t n) {
  Prefetch(row);
  Prefetch(row + n - 1);
}

// The bytes outside the whole blocks go through the AVX2 row kernel and
// memcpy, whose stores stay within them. A masked store would reach into
// the neighbouring line, which costs more where that line is streamed
// than the few bytes are worth.
inline void ReverseShort(uint8_t* dst, const uint8_t* src, int32_t count) {
  if (count > 0) ReverseCopyBytesAvx2(dst, src + count, count);
}

inline void CopyShort(uint8_t* dst, const uint8_t* src, int32_t count) {
  if (count > 0) std::memcpy(dst, src, static_cast<size_t>(count));
}

// A streamed row writes its destination's whole lines with non-temporal
// stores, which need the line's address; the bytes before the first line
// and after the last take ordinary ones. Unstreamed, every byte after the
// last whole block does.
struct RowSplit {
  int32_t head, body, tail;
};
template <bool kStream>
inline RowSplit SplitRow(const uint8_t* dst, int32_t n) {
  const int32_t head = kStream ? ToNextLine(dst, n) : 0;
  const int32_t body = (n - head) & ~63;
  return {head, body, n - head - body};
}

inline void Put(uint8_t* to, __m512i v, bool stream) {
  if (stream) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(to), v);
  } else {
    Store(to, v);
  }
}

// Source byte i of the row goes to dst[n - 1 - i]: the source forward, the
// destination back from its end. `ahead` offsets lead to the same bytes
// some rows further on (zero on the last rows).
template <bool kStream>
inline void ReverseRow(uint8_t* dst, const uint8_t* src, int32_t n,
                       ptrdiff_t dstAhead, ptrdiff_t srcAhead, __m512i order) {
  const RowSplit r = SplitRow<kStream>(dst, n);
  PrefetchEnds(dst + dstAhead, n);
  uint8_t* to = dst + r.head + r.body;
  ReverseShort(to, src, r.tail);
  const uint8_t* from = src + r.tail;
  for (int32_t i = 0; i < r.body; i += 64) {
    Prefetch(from + i + srcAhead);
    // Streamed lines are not read first, so there is nothing to fetch.
    if (!kStream) Prefetch(to - 64 + dstAhead);
    to -= 64;
    Put(to, PermuteBytes(order, Load(from + i)), kStream);
  }
  ReverseShort(dst, src + n - r.head, r.head);
}

template <bool kStream>
inline void CopyRow(uint8_t* dst, const uint8_t* src, int32_t n,
                    ptrdiff_t dstAhead, ptrdiff_t srcAhead) {
  const RowSplit r = SplitRow<kStream>(dst, n);
  PrefetchEnds(dst + dstAhead, n);
  CopyShort(dst, src, r.head);
  for (int32_t i = r.head; i < r.head + r.body; i += 64) {
    Prefetch(src + i + srcAhead);
    if (!kStream) Prefetch(dst + i + dstAhead);
    Put(dst + i, Load(src + i), kStream);
  }
  const int32_t done = r.head + r.body;
  CopyShort(dst + done, src + done, r.tail);
}

template <bool kStream>
void ReverseRuns(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* srcEnd,
                 ptrdiff_t srcPitch, int32_t len, int32_t rows) {
  const __m512i order = ByteOrder();
  RunRows(
      [order](uint8_t* d, const uint8_t* s, int32_t n, ptrdiff_t dAhead,
              ptrdiff_t sAhead) {
        ReverseRow<kStream>(d, s, n, dAhead, sAhead, order);
      },
      dst, dstPitch, srcEnd - len, srcPitch, len, rows);
  if (kStream) _mm_sfence();
}

template <bool kStream>
void CopyRuns(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src,
              ptrdiff_t srcPitch, int32_t len, int32_t rows) {
  RunRows([](auto... a) { CopyRow<kStream>(a...); }, dst, dstPitch, src,
          srcPitch, len, rows);
  if (kStream) _mm_sfence();
}

}  // namespace

void ReverseCopyRowsAvx512(uint8_t* dst, ptrdiff_t dstPitch,
                           const uint8_t* srcEnd, ptrdiff_t srcPitch,
                           int32_t len, int32_t rows, bool stream) {
  if (len <= 0 || rows <= 0) return;
  if (stream) {
    ReverseRuns<true>(dst, dstPitch, srcEnd, srcPitch, len, rows);
  } else {
    ReverseRuns<false>(dst, dstPitch, srcEnd, srcPitch, len, rows);
  }
}

void CopyRowsAvx512(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src,
                    ptrdiff_t srcPitch, int32_t len, int32_t rows,
                    bool stream) {
  if (len <= 0 || rows <= 0) return;
  if (RowsMayOverlap(dst, dstPitch, src, srcPitch, len, rows)) {
    CopyRows(dst, dstPitch, src, srcPitch, len, rows, stream);
  } else if (stream) {
    CopyRuns<true>(dst, dstPitch, src, srcPitch, len, rows);
  } else {
    CopyRuns<false>(dst, dstPitch, src, srcPitch, len, rows);
  }
}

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
