// The surface-level mirror kernels for format-4 surfaces. Every check that
// can refuse a call runs before the first byte is written, and scratch is
// obtained before then too, so a refused call leaves the surface as it was.
#include <cstdlib>
#include <cstring>

#include "effects/geometric/kernels/pixel_kernels.h"
#include "effects/geometric/kernels/row_swap.h"
#include "effects/worker_support.h"
#include "module/cpu_features.h"

namespace VideoEdit {

namespace {

// Exchanges the left half of each row with the reversed right half, first in the luma plane, then
// in both chroma planes at halved coordinates. With an odd width the middle byte stays where it
// is.
void MirrorRowsLeftRight(const PlanarLayout& p, const RECT& r, bool sse2) {
  const int32_t n = (r.right - r.left) / 2;
  if (n > 0) {
    for (int32_t y = r.top; y < r.bottom; ++y) {
      uint8_t* row = p.LumaRow(y);
      // The two forms take the right end differently: one past the range for SSE2, the last byte
      // itself for the plain loop. For columns 0 to 8 that is row + 8 against row + 7, with n = 4.
      if (sse2) {
        SwapMirrorBytesSse2(row + r.left, row + r.right, n);
      } else {
        SwapMirrorBytes(row + r.left, row + r.right - 1, n);
      }
    }
  }
  // Halving n again gives the chroma pairs. A width of 6 has n = 3 and cn = 1: chroma bytes 0 and
  // 2 change places and byte 1 is the middle.
  const int32_t cn = n / 2;
  if (cn <= 0) return;
  const int32_t rows = (r.bottom - r.top) / 2;
  for (int plane = 0; plane < 2; ++plane) {
    for (int32_t k = 0; k < rows; ++k) {
      uint8_t* row = p.ChromaRow(plane, r.top / 2 + k);
      if (sse2) {
        SwapMirrorBytesSse2(row + r.left / 2, row + r.right / 2, cn);
      } else {
        SwapMirrorBytes(row + r.left / 2, row + r.right / 2 - 1, cn);
      }
    }
  }
}

// Uses the caller's scratch block instead of allocating one, so no exchange can fail after an
// earlier plane has already been mirrored.
void SwapRowRun(uint8_t* scratch, bool sse2, uint8_t* lower, uint8_t* upper,
                int32_t pairs, int32_t len, int32_t pitch) {
  if (pairs <= 0 || len <= 0) return;
  if (sse2) {
    detail::SwapRowsThroughSse2(scratch, lower, upper, pairs, len, pitch);
  } else {
    detail::SwapRowsThrough(scratch, lower, upper, pairs, len, pitch);
  }
}

void MirrorRowsTopBottom(const PlanarLayout& p, const RECT& r, bool sse2,
                         uint8_t* scratch) {
  // An odd height leaves its middle row in place: 5 rows make 2 pairs, and row 2 is not touched.
  const int32_t pairs = (r.bottom - r.top) / 2;
  const int32_t len = r.right - r.left;
  if (pairs > 0 && len > 0) {
    // The first cursor starts on the last row and walks up while the second starts on the top row
    // and walks down, so they approach each other and stop before crossing.
    SwapRowRun(scratch, sse2, p.LumaRow(r.bottom - 1) + r.left,
               p.LumaRow(r.top) + r.left, pairs, len,
               static_cast<int32_t>(p.pitch));
  }
  // For rows 0 to 6 there are 3 luma pairs and 1 chroma pair: chroma rows 2 and 0 are exchanged
  // and row 1 stays.
  const int32_t chromaPairs = pairs / 2;
  const int32_t chromaLen = len / 2;
  if (chromaPairs <= 0 || chromaLen <= 0) return;
  for (int plane = 0; plane < 2; ++plane) {
    SwapRowRun(scratch, sse2, p.ChromaRow(plane, r.bottom / 2 - 1) + r.left / 2,
               p.ChromaRow(plane, r.top / 2) + r.left / 2, chromaPairs,
               chromaLen, static_cast<int32_t>(p.chromaPitch));
  }
}

// One block for every row exchange of the call: a luma row's pitch for the
// plain form (the chroma rows are shorter), a tail of under 16 bytes for
// the SSE2 form.
size_t ScratchBytes(const SurfaceDesc& desc, bool sse2) {
  if (sse2) return 16;
  // Never asks for zero bytes, since malloc may answer that with null, which the caller would take
  // for a lack of memory.
  return desc.pitch > 0 ? static_cast<size_t>(desc.pitch) : 1;
}

// Runs while FlipPlanarInPlace holds a reference on the surface. Format, rectangle, pixel access
// and direction are all settled before either mirror starts writing.
Result FlipInPlaceLocked(ISurface* surface, const RECT& r, uint16_t direction) {
  const SurfaceDesc desc = DescOf(surface);
  if (desc.format != kFormatI420 || !FitsSurface(r, desc)) return E_FAIL;
  uint8_t* bits = nullptr;
  if (!GetPixels(surface, &bits)) return E_FAIL;
  if (direction != kMirrorLeftRight && direction != kMirrorTopBottom) {
    return E_FAIL;
  }
  const bool sse2 = CpuFeatures.HasSSE2 != 0;
  const PlanarLayout layout = LayoutOf(desc, bits);
  // The exchange within a row needs no scratch block, so from here this direction cannot fail.
  if (direction == kMirrorLeftRight) {
    MirrorRowsLeftRight(layout, r, sse2);
    return 0;
  }
  // With no luma pair there is no chroma pair either. Returning before the allocation lets an
  // empty or single-row rectangle succeed even when no memory can be had.
  if (r.bottom - r.top < 2 || r.right == r.left) return 0;  // no pair
  auto* scratch =
      static_cast<uint8_t*>(KernelScratchAlloc(ScratchBytes(desc, sse2)));
  if (scratch == nullptr) return E_FAIL;
  MirrorRowsTopBottom(layout, r, sse2, scratch);
  std::free(scratch);
  return 0;
}

// Fills each destination row forwards while reading the source row backwards from its exclusive
// right edge: with source columns 0 to 4, destination byte 0 takes source byte 3. The length comes
// from dr but serves both sides, which holds because FlipPlanarCopy has already refused rectangles
// of unequal size.
void MirrorCopyLeftRight(const PlanarLayout& s, const PlanarLayout& d,
                         const RECT& sr, const RECT& dr, bool sse2) {
  const int32_t rows = sr.bottom - sr.top;
  const int32_t len = dr.right - dr.left;
  auto reverse = sse2 ? &ReverseCopyBytesSse2 : &ReverseCopyBytes;
  if (len > 0) {
    for (int32_t k = 0; k < rows; ++k) {
      reverse(d.LumaRow(dr.top + k) + dr.left, s.LumaRow(sr.top + k) + sr.right,
              len);
    }
  }
  if (len / 2 <= 0) return;
  for (int plane = 0; plane < 2; ++plane) {
    for (int32_t k = 0; k < rows / 2; ++k) {
      reverse(d.ChromaRow(plane, dr.top / 2 + k) + dr.left / 2,
              s.ChromaRow(plane, sr.top / 2 + k) + sr.right / 2, len / 2);
    }
  }
}

// Sends source row top + k to destination row bottom - 1 - k, so with 4 rows from 0, row 0 lands
// in row 3. Whole rows move unreversed, so there is no SSE2 choice to make here.
void MirrorCopyTopBottom(const PlanarLayout& s, const PlanarLayout& d,
                         const RECT& sr, const RECT& dr) {
  const int32_t rows = sr.bottom - sr.top;
  const size_t len = static_cast<size_t>(dr.right - dr.left);
  if (len == 0) return;
  // memmove: a caller may hand one surface as both source and destination.
  for (int32_t k = 0; k < rows; ++k) {
    std::memmove(d.LumaRow(dr.bottom - 1 - k) + dr.left,
                 s.LumaRow(sr.top + k) + sr.left, len);
  }
  if (len / 2 == 0) return;
  for (int plane = 0; plane < 2; ++plane) {
    // The same mapping at half size: 6 luma rows give 3 chroma rows, and source chroma row 0 goes
    // to row 2.
    for (int32_t j = 0; j < rows / 2; ++j) {
      std::memmove(d.ChromaRow(plane, dr.bottom / 2 - 1 - j) + dr.left / 2,
                   s.ChromaRow(plane, sr.top / 2 + j) + sr.left / 2, len / 2);
    }
  }
}

Result FlipCopyLocked(ISurface* source, ISurface* destination, const RECT& sr,
                      const RECT& dr, uint16_t direction) {
  const SurfaceDesc sdesc = DescOf(source);
  if (sdesc.format != kFormatI420 || !FitsSurface(sr, sdesc)) return E_FAIL;
  // The destination is normally made from the source's description; its
  // own is read so that a different one can never be written past.
  const SurfaceDesc ddesc = DescOf(destination);
  if (ddesc.format != kFormatI420 || !FitsSurface(dr, ddesc)) return E_FAIL;
  uint8_t* sbits = nullptr;
  uint8_t* dbits = nullptr;
  if (!GetPixels(source, &sbits) || !GetPixels(destination, &dbits)) {
    return E_FAIL;
  }
  const PlanarLayout s = LayoutOf(sdesc, sbits);
  const PlanarLayout d = LayoutOf(ddesc, dbits);
  if (direction == kMirrorLeftRight) {
    MirrorCopyLeftRight(s, d, sr, dr, CpuFeatures.HasSSE2 != 0);
    return 0;
  }
  if (direction == kMirrorTopBottom) {
    MirrorCopyTopBottom(s, d, sr, dr);
    return 0;
  }
  // An unknown direction is noticed only here, but nothing has been written by then.
  return E_FAIL;
}

}  // namespace

Result FlipPlanarInPlace(ISurface* surface, const RECT* rect,
                         uint16_t direction) {
  if (surface == nullptr || rect == nullptr || !IsOrdered(*rect)) {
    return E_FAIL;
  }
  const RECT r = *rect;
  // The reference keeps the surface alive while its pixel pointer is in use. The worker's result
  // is held in a variable so that success and failure both pass through the one Release.
  surface->AddRef();
  const Result result = FlipInPlaceLocked(surface, r, direction);
  surface->Release();
  return result;
}

Result FlipPlanarCopy(ISurface* source, ISurface* destination,
                      const RECT* srcRect, const RECT* dstRect,
                      uint16_t direction) {
  if (source == nullptr || destination == nullptr || srcRect == nullptr ||
      dstRect == nullptr) {
    return E_FAIL;
  }
  const RECT sr = *srcRect;
  const RECT dr = *dstRect;
  // Compared in 64 bits: the differences of arbitrary coordinates overflow.
  const auto span = [](int32_t a, int32_t b) {
    // From -2000000000 to 2000000000 the span is 4000000000, which int32_t cannot hold.
    return static_cast<int64_t>(b) - static_cast<int64_t>(a);
  };
  if (span(sr.top, sr.bottom) != span(dr.top, dr.bottom) ||
      span(sr.left, sr.right) != span(dr.left, dr.right) || !IsOrdered(sr) ||
      !IsOrdered(dr)) {
    return E_FAIL;
  }
  // If one surface is passed as both, it is counted twice here and given back twice below, so the
  // count still balances.
  source->AddRef();
  destination->AddRef();
  const Result result = FlipCopyLocked(source, destination, sr, dr, direction);
  source->Release();
  destination->Release();
  return result;
}

}  // namespace VideoEdit
