/*
 * Supplies the pixel work of three mirror effects as static workers, which the common application
 * frame calls either on one surface or on a source and destination pair. A worker reads the
 * surface description first and chooses its path by format: planar pictures go to the planar
 * mirror kernels, packed ones are opened as pixel grids and handled here or by the surface's own
 * rotation. The top-bottom effect has a planar path only. Time, duration and value are ignored, so
 * a mirror looks the same throughout the clip. Checks come before writing, and failures reach the
 * frame as E_FAIL.
 */
#include "effects/geometric/flip_effects.h"

#include <cstring>

#include "effects/geometric/planar_flip.h"
#include "worker_support.h"

namespace VideoEdit {

namespace {

bool IsPacked(int32_t format) {
  return format == kFormatBgr24 || format == kFormatBgra32;
}

// A destination must hold the source's picture: same size and pixel size,
// each surface addressed with its own pitch.
bool SameGrid(const PackedPicture& a, const PackedPicture& b) {
  return a.width == b.width && a.height == b.height &&
         a.bytesPerPixel == b.bytesPerPixel;
}

// Copies row by row because the two pitches may differ, and only width times pixel size bytes of
// each, so padding at the row ends is left alone. For example, 5 pixels of 3 bytes move 15 bytes
// even where the pitch is 16.
void PlainCopy(const PackedPicture& s, const PackedPicture& d) {
  const size_t row = static_cast<size_t>(s.width) * s.bytesPerPixel;
  if (row == 0) return;
  for (int32_t y = 0; y < s.height; ++y) {
    std::memmove(d.Pixel(0, y), s.Pixel(0, y), row);
  }
}

// The half turn and the commit after it; only the commit's result counts.
Result TurnHalfAndCommit(ISurface* surface) {
  surface->Rotate(180);  // the result is not consulted
  return Failed(surface->Update()) ? E_FAIL : 0;
}

// Reduces a result to the two values a worker may return, E_FAIL or 0, so that no other failure or
// success code gets through to the frame.
Result AsWorkerResult(Result r) { return Failed(r) ? E_FAIL : 0; }

}  // namespace

// ------------------------------------------------------------ left-right

CFliphorizEffect::CFliphorizEffect()
    : CFramedEffect(EffectType::kFlipHorizontal) {}

CFliphorizEffect::~CFliphorizEffect() = default;

Result CFliphorizEffect::ProcessInPlace(ISurface* surface, int32_t, int32_t,
                                        int32_t) {
  if (surface == nullptr) return E_FAIL;
  const SurfaceDesc desc = DescOf(surface);
  if (desc.format == kFormatI420) {
    const RECT whole = WholePicture(desc);
    return FlipPlanarInPlace(surface, &whole, kMirrorLeftRight);
  }
  if (!IsPacked(desc.format)) return E_FAIL;
  PackedPicture p;
  if (!OpenPacked(surface, desc, &p)) return E_FAIL;
  ExchangeLeftRight(p);
  return 0;
}

Result CFliphorizEffect::ProcessCopy(ISurface* source, ISurface* destination,
                                     int32_t, int32_t, int32_t) {
  if (source == nullptr || destination == nullptr) return E_FAIL;
  const SurfaceDesc sdesc = DescOf(source);
  const SurfaceDesc ddesc = DescOf(destination);
  // Only the source's format is tested on this path. FlipPlanarCopy itself refuses a destination
  // that is not planar or whose rectangle differs in size, before it writes.
  if (sdesc.format == kFormatI420) {
    const RECT sr = WholePicture(sdesc);
    const RECT dr = WholePicture(ddesc);
    return FlipPlanarCopy(source, destination, &sr, &dr, kMirrorLeftRight);
  }
  if (!IsPacked(sdesc.format) || ddesc.format != sdesc.format) return E_FAIL;
  PackedPicture s, d;
  // The order matters: SameGrid compares the fields that the two OpenPacked calls fill in, so it
  // may run only after both have succeeded.
  if (!OpenPacked(source, sdesc, &s) || !OpenPacked(destination, ddesc, &d) ||
      !SameGrid(s, d)) {
    return E_FAIL;
  }
  MirroredCopy(s, d);
  return 0;
}

// ------------------------------------------------------------ top-bottom

CFlipvertEffect::CFlipvertEffect() : CFramedEffect(EffectType::kFlipVertical) {}

CFlipvertEffect::~CFlipvertEffect() = default;

Result CFlipvertEffect::ProcessInPlace(ISurface* surface, int32_t, int32_t,
                                       int32_t) {
  if (surface == nullptr) return E_FAIL;
  const SurfaceDesc desc = DescOf(surface);
  // Packed pictures are refused here, unlike in the other two effects, and the surface is left
  // untouched.
  if (desc.format != kFormatI420) return E_FAIL;
  const RECT whole = WholePicture(desc);
  return AsWorkerResult(FlipPlanarInPlace(surface, &whole, kMirrorTopBottom));
}

Result CFlipvertEffect::ProcessCopy(ISurface* source, ISurface* destination,
                                    int32_t, int32_t, int32_t) {
  if (source == nullptr || destination == nullptr) return E_FAIL;
  const SurfaceDesc sdesc = DescOf(source);
  if (sdesc.format != kFormatI420) return E_FAIL;
  const SurfaceDesc ddesc = DescOf(destination);
  const RECT sr = WholePicture(sdesc);
  const RECT dr = WholePicture(ddesc);
  return FlipPlanarCopy(source, destination, &sr, &dr, kMirrorTopBottom);
}

// ------------------------------------------------------------- both ways

CFliphorizvertEffect::CFliphorizvertEffect()
    : CFramedEffect(EffectType::kFlipBoth) {}

CFliphorizvertEffect::~CFliphorizvertEffect() = default;

Result CFliphorizvertEffect::ProcessInPlace(ISurface* surface, int32_t, int32_t,
                                            int32_t) {
  if (surface == nullptr) return E_FAIL;
  const SurfaceDesc desc = DescOf(surface);
  if (desc.format == kFormatI420) {
    const RECT whole = WholePicture(desc);
    return FlipPlanarInPlaceBothWays(surface, &whole);
  }
  if (!IsPacked(desc.format)) return E_FAIL;
  // A half turn is the mirror both ways already; a left-right exchange
  // before it would undo the left-right half of it.
  return TurnHalfAndCommit(surface);
}

Result CFliphorizvertEffect::ProcessCopy(ISurface* source,
                                         ISurface* destination, int32_t,
                                         int32_t, int32_t) {
  if (source == nullptr || destination == nullptr) return E_FAIL;
  const SurfaceDesc sdesc = DescOf(source);
  const SurfaceDesc ddesc = DescOf(destination);
  if (sdesc.format == kFormatI420) {
    const RECT sr = WholePicture(sdesc);
    const RECT dr = WholePicture(ddesc);
    return FlipPlanarCopyBothWays(source, destination, &sr, &dr);
  }
  // Rows are copied as raw bytes with no conversion between pixel sizes, so both surfaces must
  // share one packed format.
  if (!IsPacked(sdesc.format) || ddesc.format != sdesc.format) return E_FAIL;
  PackedPicture s, d;
  if (!OpenPacked(source, sdesc, &s) || !OpenPacked(destination, ddesc, &d) ||
      !SameGrid(s, d)) {
    return E_FAIL;
  }
  // The copy comes first so that the turn works on the destination and the source is only read.
  // The turn takes pixel (x, y) to (width - 1 - x, height - 1 - y): in a 4 by 3 picture, (0, 0)
  // lands on (3, 2). If the commit fails, the destination has already been written.
  PlainCopy(s, d);
  return TurnHalfAndCommit(destination);
}

}  // namespace VideoEdit
