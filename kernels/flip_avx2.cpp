// AVX2 forms of the row kernels: 32-byte blocks; a reversal is a byte
// shuffle within each 128-bit half and an exchange of the halves. Built
// with -mavx2 for this file alone.
#include <immintrin.h>

#include <cstring>

#include "any.h"
#include "kernels/kernels.h"
#include "row_runs.h"

namespace qvx::kernels {

namespace {

inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The shuffle cannot cross the 128-bit halves, so 0x4E then picks quadwords 2, 3, 0, 1: byte 0
// moves to 15 in the shuffle and to 31 in the exchange.
inline __m256i Reverse32(__m256i v) {
  const __m256i order =
      _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,  //
                       15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, order), 0x4E);
}

// Reverses the order of eight pixels but keeps the four bytes inside each; this permute crosses
// the halves, so no exchange follows.
inline __m256i ReversePixels32(__m256i v) {
  return _mm256_permutevar8x32_epi32(v,
                                     _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

// n must be a multiple of 32, which Any sees to; otherwise the last block would run past both
// rows. With n = 96 the first loop takes 64 bytes and the second the last 32.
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

// n counts the bytes on each side. Both blocks are loaded before either is stored, as each store
// overwrites the other's source.
void SwapMirrorBlocks(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  for (int32_t i = 0; i < n; i += 32) {
    const __m256i l = Load(left + i);
    const __m256i r = Load(rightEnd - i - 32);
    Store(left + i, Reverse32(r));
    Store(rightEnd - i - 32, Reverse32(l));
  }
}

// Two registers hold the blocks in flight, so the scratch pointer goes unused; it stays in the
// signature because Any hands the same arguments to body and tail.
void SwapRowBlocks(uint8_t* a, uint8_t* b, int32_t n, uint8_t*) {
  for (int32_t i = 0; i < n; i += 32) {
    const __m256i x = Load(a + i), y = Load(b + i);
    Store(a + i, y);
    Store(b + i, x);
  }
}

// Here n counts pixels, eight to a block, and the offsets are widened before the multiplication by
// 4 so that it cannot overflow 32 bits.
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

// ---------------------------------------------------------------- row runs
// As the AVX-512 forms, with each 64-byte line in two halves; the bytes
// outside the whole lines go through the row kernels.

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

// The streaming store faults unless the address is a multiple of 32, so only addresses inside a
// streamed row's body may come here with stream set.
inline void Put(uint8_t* to, __m256i v, bool stream) {
  if (stream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(to), v);
  } else {
    Store(to, v);
  }
}

struct RowSplit {
  int32_t head, body, tail;
};
// With n = 200 and a line starting 10 bytes in, a streamed row splits into 10, 128 and 62;
// unstreamed, it splits into 0, 192 and 8.
template <bool kStream>
inline RowSplit SplitRow(const uint8_t* dst, int32_t n) {
  const int32_t head = kStream ? ToNextLine(dst, n) : 0;
  const int32_t body = (n - head) & ~63;
  return {head, body, n - head - body};
}

// dst[i] = src[count - 1 - i]; most rows have no such bytes.
inline void ReverseShort(uint8_t* dst, const uint8_t* src, int32_t count) {
  if (count > 0) ReverseCopyBytesAvx2(dst, src + count, count);
}

// Reads the source forward and fills the destination from its end, so the destination's tail takes
// the first source bytes and its head the last. Split as 10, 128 and 62, source bytes 0 to 61 go
// to 138 to 199, bytes 62 to 189 to 10 to 137, and bytes 190 to 199 to 0 to 9.
template <bool kStream>
inline void ReverseRow(uint8_t* dst, const uint8_t* src, int32_t n,
                       ptrdiff_t dstAhead, ptrdiff_t srcAhead) {
  const RowSplit r = SplitRow<kStream>(dst, n);
  PrefetchEnds(dst + dstAhead, n);
  uint8_t* to = dst + r.head + r.body;
  ReverseShort(to, src, r.tail);
  const uint8_t* from = src + r.tail;
  for (int32_t i = 0; i < r.body; i += 64) {
    Prefetch(from + i + srcAhead);
    if (!kStream) Prefetch(to - 64 + dstAhead);
    to -= 64;
    // The earlier source half lands in the upper half of the destination line; both halves are
    // written together, so a streamed line is filled whole.
    const __m256i a = Load(from + i), b = Load(from + i + 32);
    Put(to + 32, Reverse32(a), kStream);
    Put(to, Reverse32(b), kStream);
  }
  ReverseShort(dst, src + n - r.head, r.head);
}

inline void CopyShort(uint8_t* dst, const uint8_t* src, int32_t count) {
  if (count > 0) std::memcpy(dst, src, static_cast<size_t>(count));
}

// Source and destination advance by the same offset, and only the destination is brought to a line
// boundary; the source loads accept any address.
template <bool kStream>
inline void CopyRow(uint8_t* dst, const uint8_t* src, int32_t n,
                    ptrdiff_t dstAhead, ptrdiff_t srcAhead) {
  const RowSplit r = SplitRow<kStream>(dst, n);
  PrefetchEnds(dst + dstAhead, n);
  CopyShort(dst, src, r.head);
  for (int32_t i = r.head; i < r.head + r.body; i += 64) {
    Prefetch(src + i + srcAhead);
    if (!kStream) Prefetch(dst + i + dstAhead);
    const __m256i a = Load(src + i), b = Load(src + i + 32);
    Put(dst + i, a, kStream);
    Put(dst + i + 32, b, kStream);
  }
  const int32_t done = r.head + r.body;
  CopyShort(dst + done, src + done, r.tail);
}

template <bool kStream>
void ReverseRuns(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* srcEnd,
                 ptrdiff_t srcPitch, int32_t len, int32_t rows) {
  // The reversal takes the end of the source row, while the row function walks from its start,
  // hence the step back by len.
  RunRows([](auto... a) { ReverseRow<kStream>(a...); }, dst, dstPitch,
          srcEnd - len, srcPitch, len, rows);
  // Streamed stores are weakly ordered; one fence after the last row makes them visible before any
  // store that follows.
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

// srcEnd points just past the first source row's last byte. The branch turns the run-time choice
// into a template argument, so the inner loops carry no test for it.
void ReverseCopyRowsAvx2(uint8_t* dst, ptrdiff_t dstPitch,
                         const uint8_t* srcEnd, ptrdiff_t srcPitch, int32_t len,
                         int32_t rows, bool stream) {
  if (len <= 0 || rows <= 0) return;
  if (stream) {
    ReverseRuns<true>(dst, dstPitch, srcEnd, srcPitch, len, rows);
  } else {
    ReverseRuns<false>(dst, dstPitch, srcEnd, srcPitch, len, rows);
  }
}

void CopyRowsAvx2(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src,
                  ptrdiff_t srcPitch, int32_t len, int32_t rows, bool stream) {
  if (len <= 0 || rows <= 0) return;
  // The runs below load and store forward block by block, and on overlapping rows could overwrite
  // source bytes not yet read, so such rows go to CopyRows instead.
  if (RowsMayOverlap(dst, dstPitch, src, srcPitch, len, rows)) {
    CopyRows(dst, dstPitch, src, srcPitch, len, rows, stream);
  } else if (stream) {
    CopyRuns<true>(dst, dstPitch, src, srcPitch, len, rows);
  } else {
    CopyRuns<false>(dst, dstPitch, src, srcPitch, len, rows);
  }
}

// For n = 77 the body takes 64 bytes and the SSSE3 form the other 13, starting at dst + 64 and
// srcEnd - 64; the step of -1 moves the source end back.
void ReverseCopyBytesAvx2(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  Any<&ReverseBlocks, &ReverseCopyBytesSsse3, 32, 1, -1>(dst, srcEnd, n);
}

void SwapMirrorBytesAvx2(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  Any<&SwapMirrorBlocks, &SwapMirrorBytesSsse3, 32, 1, -1>(left, rightEnd, n);
}

void SwapRowBytesAvx2(uint8_t* a, uint8_t* b, int32_t n, uint8_t* scratch) {
  Any<&SwapRowBlocks, &SwapRowBytesSse2, 32, 1, 1>(a, b, n, scratch);
}

// The block counts pixels and the steps count bytes: for n = 21 the body takes 16 pixels and the
// tail 5, at dst + 64 and srcEnd - 64.
void ReverseCopyPixels32Avx2(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  Any<&ReversePixels32Blocks, &ReverseCopyPixels32Sse2, 8, 4, -4>(dst, srcEnd,
                                                                  n);
}

void SwapMirrorPixels32Avx2(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  Any<&SwapPixels32Blocks, &SwapMirrorPixels32Sse2, 8, 4, -4>(left, rightEnd,
                                                              n);
}

}  // namespace qvx::kernels
