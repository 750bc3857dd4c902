// What the forms of the row runs share: the loop of the forms that call a
// row kernel once a row, and how far ahead the wider forms prefetch.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx::kernels {

// Row after row through kRow (dst, src, len), as the row kernel's callers
// did before there were runs.
template <auto kRow, typename Src>
void EachRow(uint8_t* dst, ptrdiff_t dstPitch, Src src, ptrdiff_t srcPitch,
             int32_t len, int32_t rows) {
  if (len <= 0) return;
  for (int32_t k = 0; k < rows; ++k) {
    kRow(dst + k * dstPitch, src + k * srcPitch, len);
  }
}

// The hardware prefetchers follow a row but lose the stream where rows
// break off (a destination walking back, a rectangle narrower than the
// picture); a prefetch of the same place in the row about 4 KiB further on
// covers the memory latency at the rate these copies run.
inline constexpr int32_t kPrefetchBytes = 4096;

inline int32_t RowsAhead(int32_t len) {
  return (kPrefetchBytes + len - 1) / len;
}

// Row after row through row(dst, src, len, dstAhead, srcAhead), where the
// two distances lead to the row RowsAhead(len) further on (0 near the end),
// for the row to prefetch; a caller that streams fences after it. The row
// is a lambda of the caller's file, so that each tier's files, built with
// their own instruction sets, keep instantiations of their own.
template <typename Row, typename Src>
void RunRows(Row row, uint8_t* dst, ptrdiff_t dstPitch, Src src,
             ptrdiff_t srcPitch, int32_t len, int32_t rows) {
  const int32_t ahead = RowsAhead(len);
  for (int32_t k = 0; k < rows; ++k) {
    const ptrdiff_t lead = rows - k > ahead ? ahead : 0;
    row(dst + k * dstPitch, src + k * srcPitch, len, lead * dstPitch,
        lead * srcPitch);
  }
}

// Bytes from p to the next 64-byte line, at most n.
inline int32_t ToNextLine(const uint8_t* p, int32_t n) {
  const auto gap =
      static_cast<int32_t>((64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63);
  return gap < n ? gap : n;
}

// Whether a destination row may share a byte with a source row: the spans
// from the lowest to the highest byte of each run meet.
inline bool RowsMayOverlap(const uint8_t* dst, ptrdiff_t dstPitch,
                           const uint8_t* src, ptrdiff_t srcPitch, int32_t len,
                           int32_t rows) {
  struct Span {
    uintptr_t lo, hi;
  };
  const auto span = [&](const uint8_t* p, ptrdiff_t pitch) {
    const auto first = reinterpret_cast<uintptr_t>(p);
    const uintptr_t last = first + static_cast<uintptr_t>((rows - 1) * pitch);
    const uintptr_t lo = first < last ? first : last;
    const uintptr_t hi = first < last ? last : first;
    return Span{lo, hi + static_cast<uintptr_t>(len)};
  };
  const Span d = span(dst, dstPitch), s = span(src, srcPitch);
  return d.lo < s.hi && s.lo < d.hi;
}

}  // namespace qvx::kernels
