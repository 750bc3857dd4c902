#include "kernels/planar.h"

#include <cstring>

#include "kernels/kernels.h"

namespace qvx::kernels {

void MirrorLeftRightInPlace(const PlanarLayout& p, const Rect& r, bool sse2) {
  const SwapMirrorFn swap = PickTier(kSwapMirrorBytesTiers, sse2);
  const int32_t n = (r.right - r.left) / 2;
  if (n > 0) {
    for (int32_t y = r.top; y < r.bottom; ++y) {
      uint8_t* row = p.LumaRow(y);
      swap(row + r.left, row + r.right, n);
    }
  }
  const int32_t cn = n / 2;
  if (cn <= 0) return;
  const int32_t rows = (r.bottom - r.top) / 2;
  for (int plane = 0; plane < 2; ++plane) {
    for (int32_t k = 0; k < rows; ++k) {
      uint8_t* row = p.ChromaRow(plane, r.top / 2 + k);
      swap(row + r.left / 2, row + r.right / 2, cn);
    }
  }
}

namespace {

void SwapRowRun(SwapRowFn swap, uint8_t* scratch, uint8_t* lower,
                uint8_t* upper, int32_t pairs, int32_t len, ptrdiff_t pitch) {
  for (int32_t k = 0; k < pairs; ++k) {
    swap(lower, upper, len, scratch);
    if (k + 1 < pairs) {  // no cursor is formed beyond the last pair
      lower -= pitch;
      upper += pitch;
    }
  }
}

// Rows [top, top + rows) of a plane turned by half: row pairs exchanged
// reversed, a middle row reversed where it lies.
void TurnRows(SwapMirrorFn swap, uint8_t* first, ptrdiff_t pitch, int32_t rows,
              int32_t len) {
  if (len <= 0) return;
  for (int32_t k = 0; k < rows / 2; ++k) {
    swap(first + k * pitch, first + (rows - 1 - k) * pitch + len, len);
  }
  if (rows % 2 != 0) {
    uint8_t* middle = first + (rows / 2) * pitch;
    swap(middle, middle + len, len / 2);
  }
}

}  // namespace

void MirrorTopBottomInPlace(const PlanarLayout& p, const Rect& r, bool sse2,
                            uint8_t* scratch) {
  const SwapRowFn swap = PickTier(kSwapRowBytesTiers, sse2);
  const int32_t pairs = (r.bottom - r.top) / 2;
  const int32_t len = r.right - r.left;
  if (pairs > 0 && len > 0) {
    SwapRowRun(swap, scratch, p.LumaRow(r.bottom - 1) + r.left,
               p.LumaRow(r.top) + r.left, pairs, len, p.pitch);
  }
  const int32_t chromaPairs = pairs / 2;
  const int32_t chromaLen = len / 2;
  if (chromaPairs <= 0 || chromaLen <= 0) return;
  for (int plane = 0; plane < 2; ++plane) {
    SwapRowRun(swap, scratch, p.ChromaRow(plane, r.bottom / 2 - 1) + r.left / 2,
               p.ChromaRow(plane, r.top / 2) + r.left / 2, chromaPairs,
               chromaLen, p.chromaPitch);
  }
}

// With left and top even, the left-right pass reaches chroma rows
// top / 2 ... top / 2 + rows / 2 - 1 and (right - left) / 2 columns from
// left / 2, which are the rows and columns the top-bottom pass turns over.
void MirrorBothWaysInPlace(const PlanarLayout& p, const Rect& r, bool sse2) {
  const SwapMirrorFn swap = PickTier(kSwapMirrorBytesTiers, sse2);
  const int32_t rows = r.bottom - r.top;
  const int32_t len = r.right - r.left;
  TurnRows(swap, p.LumaRow(r.top) + r.left, p.pitch, rows, len);
  for (int plane = 0; plane < 2; ++plane) {
    TurnRows(swap, p.ChromaRow(plane, r.top / 2) + r.left / 2, p.chromaPitch,
             rows / 2, len / 2);
  }
}

namespace {

// What a copy of `rows` luma rows of len bytes writes, its chroma rows
// included.
int64_t CopyBytes(int32_t rows, int32_t len) {
  return int64_t{rows} * len + 2 * int64_t{rows / 2} * (len / 2);
}

}  // namespace

void MirrorCopyLeftRight(const PlanarLayout& from, const PlanarLayout& to,
                         const Rect& s, const Rect& d, bool sse2) {
  const ReverseCopyRowsFn reverse = PickTier(kReverseCopyRowsTiers, sse2);
  const int32_t rows = s.bottom - s.top;
  const int32_t len = d.right - d.left;
  if (len <= 0 || rows <= 0) return;
  const bool stream = StreamsWrites(CopyBytes(rows, len));
  reverse(to.LumaRow(d.top) + d.left, to.pitch, from.LumaRow(s.top) + s.right,
          from.pitch, len, rows, stream);
  if (len / 2 <= 0 || rows / 2 <= 0) return;
  for (int plane = 0; plane < 2; ++plane) {
    reverse(to.ChromaRow(plane, d.top / 2) + d.left / 2, to.chromaPitch,
            from.ChromaRow(plane, s.top / 2) + s.right / 2, from.chromaPitch,
            len / 2, rows / 2, stream);
  }
}

// No SSE2 form to choose: the processor's flags choose between memmove
// and the wider forms.
void MirrorCopyTopBottom(const PlanarLayout& from, const PlanarLayout& to,
                         const Rect& s, const Rect& d) {
  const CopyRowsFn copy =
      PickTier(kCopyRowsTiers, (CpuFlags() & kCpuSse2) != 0);
  const int32_t rows = s.bottom - s.top;
  const int32_t len = d.right - d.left;
  if (len <= 0 || rows <= 0) return;
  const bool stream = StreamsWrites(CopyBytes(rows, len));
  copy(to.LumaRow(d.bottom - 1) + d.left, -to.pitch,
       from.LumaRow(s.top) + s.left, from.pitch, len, rows, stream);
  if (len / 2 <= 0 || rows / 2 <= 0) return;
  for (int plane = 0; plane < 2; ++plane) {
    copy(to.ChromaRow(plane, d.bottom / 2 - 1) + d.left / 2, -to.chromaPitch,
         from.ChromaRow(plane, s.top / 2) + s.left / 2, from.chromaPitch,
         len / 2, rows / 2, stream);
  }
}

void MirrorCopyBothWays(const PlanarLayout& from, const PlanarLayout& to,
                        const Rect& r, bool sse2) {
  const ReverseCopyRowsFn reverse = PickTier(kReverseCopyRowsTiers, sse2);
  const int32_t rows = r.bottom - r.top;
  const int32_t len = r.right - r.left;
  if (len <= 0 || rows <= 0) return;
  const bool stream = StreamsWrites(CopyBytes(rows, len));
  reverse(to.LumaRow(r.bottom - 1) + r.left, -to.pitch,
          from.LumaRow(r.top) + r.right, from.pitch, len, rows, stream);
  const int32_t chromaRows = rows / 2;
  if (len / 2 <= 0 || chromaRows <= 0) return;
  for (int plane = 0; plane < 2; ++plane) {
    reverse(to.ChromaRow(plane, r.top / 2 + chromaRows - 1) + r.left / 2,
            -to.chromaPitch, from.ChromaRow(plane, r.top / 2) + r.right / 2,
            from.chromaPitch, len / 2, chromaRows, stream);
  }
}

void TurnChromaPlane(RotatePlaneFn turn, const uint8_t* src, ptrdiff_t srcPitch,
                     int32_t lumaWidth, int32_t lumaHeight, uint8_t* dst,
                     ptrdiff_t dstPitch, int degrees) {
  const int32_t cw = lumaWidth / 2, ch = lumaHeight / 2;
  if (cw <= 0 || ch <= 0) return;
  // 90 and 180 reverse the source's rows, 270 and 180 its columns. With a
  // single sample along a reversed axis there is nothing to shift.
  const int32_t sy = degrees != 270 && lumaHeight % 2 != 0 && ch > 1 ? 1 : 0;
  const int32_t sx = degrees != 90 && lumaWidth % 2 != 0 && cw > 1 ? 1 : 0;
  const bool quarter = degrees != 180;
  const int32_t dw = quarter ? ch : cw, dh = quarter ? cw : ch;
  // The source less its first line along each shifted axis turns as it
  // is, one line in from the result's first, which repeats its neighbour.
  const int32_t dx = degrees == 90 ? sy : degrees == 180 ? sx : 0;
  const int32_t dy = degrees == 270 ? sx : degrees == 180 ? sy : 0;
  turn(src + sy * srcPitch + sx, srcPitch, cw - sx, ch - sy,
       dst + dy * dstPitch + dx, dstPitch, degrees, 1);
  if (dx != 0) {
    for (int32_t y = dy; y < dh; ++y) dst[y * dstPitch] = dst[y * dstPitch + 1];
  }
  if (dy != 0) std::memcpy(dst, dst + dstPitch, static_cast<size_t>(dw));
}

int64_t StreamingThreshold() {
  // Without a described cache, that of a small desktop part: 8 MiB.
  constexpr int64_t kAssumedCache = int64_t{8} << 20;
  const int64_t cache = LastLevelCacheBytes();
  return (cache > 0 ? cache : kAssumedCache) / 8;
}

bool StreamsWrites(int64_t bytes) {
  static const int64_t threshold = StreamingThreshold();
  return bytes >= threshold;
}

}  // namespace qvx::kernels
