// Every check that can refuse a call runs before the first byte is
// written, and scratch is obtained before then too, so a refused call
// leaves the surface as it was.
#include "effects/geometric/planar_flip.h"

#include <cstdlib>

#include "core/module_services.h"
#include "kernels/kernels.h"
#include "kernels/planar.h"
#include "worker_support.h"

namespace VideoEdit {

namespace {

namespace k = qvx::kernels;

bool HasSse2() { return Services().HasSse2(); }

k::Rect KernelRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// One block for every row exchange of the call: a luma row's pitch for the
// plain form (the chroma rows are shorter), a tail of under 16 bytes for
// the vector forms.
size_t ScratchBytes(const SurfaceDesc& desc, bool sse2) {
  if (sse2) return 16;
  return desc.pitch > 0 ? static_cast<size_t>(desc.pitch) : 1;
}

// A surface as an in-place step finds it: format 4, the rectangle inside,
// the pixels to hand. False for anything a step refuses.
struct Opened {
  SurfaceDesc desc;
  k::PlanarLayout layout;
};

bool OpenForMirror(ISurface* surface, const RECT& r, Opened* out) {
  out->desc = DescOf(surface);
  if (out->desc.format != kFormatI420 || !FitsSurface(r, out->desc)) {
    return false;
  }
  uint8_t* bits = nullptr;
  if (!GetPixels(surface, &bits)) return false;
  out->layout = LayoutOf(out->desc, bits);
  return true;
}

// A top-bottom pass has row pairs to exchange; without any it takes no
// scratch either.
bool HasRowPairs(const RECT& r) {
  return r.bottom - r.top >= 2 && r.right != r.left;
}

// The pixels of both surfaces of a copy, each found from its own
// description; false for anything the copy refuses.
bool OpenForCopy(ISurface* source, ISurface* destination, const RECT& sr,
                 const RECT& dr, k::PlanarLayout* s, k::PlanarLayout* d) {
  const SurfaceDesc sdesc = DescOf(source);
  if (sdesc.format != kFormatI420 || !FitsSurface(sr, sdesc)) return false;
  // The destination is normally made from the source's description; its
  // own is read so that a different one can never be written past.
  const SurfaceDesc ddesc = DescOf(destination);
  if (ddesc.format != kFormatI420 || !FitsSurface(dr, ddesc)) return false;
  uint8_t* sbits = nullptr;
  uint8_t* dbits = nullptr;
  if (!GetPixels(source, &sbits) || !GetPixels(destination, &dbits)) {
    return false;
  }
  *s = LayoutOf(sdesc, sbits);
  *d = LayoutOf(ddesc, dbits);
  return true;
}

// The left-right and top-bottom chroma regions of a rectangle coincide
// when it starts on even coordinates; elsewhere the two steps run apart.
bool OnePass(const RECT& r) { return r.left % 2 == 0 && r.top % 2 == 0; }

// The second step of a both-ways flip: FlipPlanarInPlace with direction 0
// over r, as the surface sees it. `first` is where the first step wrote;
// when it wrote both directions (bothDone), the rows are already in place
// unless this step finds other pixels or refuses, in which case the
// top-bottom half is taken back first.
Result SecondStep(ISurface* surface, const RECT& r,
                  const k::PlanarLayout& first, bool bothDone) {
  const bool sse2 = HasSse2();
  const Held held(surface);
  Opened o;
  bool ok = OpenForMirror(surface, r, &o);
  uint8_t* scratch = nullptr;
  if (ok && HasRowPairs(r)) {
    scratch = static_cast<uint8_t*>(
        k::KernelScratchAlloc(ScratchBytes(o.desc, sse2)));
    ok = scratch != nullptr;
  }
  const bool samePixels = ok && o.layout.luma == first.luma &&
                          o.layout.pitch == first.pitch &&
                          o.layout.chroma[0] == first.chroma[0];
  if (bothDone && !samePixels) {
    // Both ways twice is no change; then left-right alone.
    k::MirrorBothWaysInPlace(first, KernelRect(r), sse2);
    k::MirrorLeftRightInPlace(first, KernelRect(r), sse2);
  }
  if (ok && !(bothDone && samePixels) && HasRowPairs(r)) {
    k::MirrorTopBottomInPlace(o.layout, KernelRect(r), sse2, scratch);
  }
  std::free(scratch);
  return ok ? 0 : E_FAIL;
}

// FlipPlanarCopy's own refusals, before any call on either surface.
bool CopyRectsAccepted(const RECT& sr, const RECT& dr) {
  // Compared in 64 bits: the differences of arbitrary coordinates overflow.
  const auto span = [](int32_t a, int32_t b) {
    return static_cast<int64_t>(b) - static_cast<int64_t>(a);
  };
  return span(sr.top, sr.bottom) == span(dr.top, dr.bottom) &&
         span(sr.left, sr.right) == span(dr.left, dr.right) && IsOrdered(sr) &&
         IsOrdered(dr);
}

}  // namespace

Result FlipPlanarInPlace(ISurface* surface, const RECT* rect,
                         uint16_t direction) {
  if (surface == nullptr || rect == nullptr || !IsOrdered(*rect)) {
    return E_FAIL;
  }
  const RECT r = *rect;
  const Held held(surface);
  Opened o;
  if (!OpenForMirror(surface, r, &o) ||
      (direction != kMirrorLeftRight && direction != kMirrorTopBottom)) {
    return E_FAIL;
  }
  const bool sse2 = HasSse2();
  if (direction == kMirrorLeftRight) {
    k::MirrorLeftRightInPlace(o.layout, KernelRect(r), sse2);
    return 0;
  }
  if (!HasRowPairs(r)) return 0;
  auto* scratch =
      static_cast<uint8_t*>(k::KernelScratchAlloc(ScratchBytes(o.desc, sse2)));
  if (scratch == nullptr) return E_FAIL;
  k::MirrorTopBottomInPlace(o.layout, KernelRect(r), sse2, scratch);
  std::free(scratch);
  return 0;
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
  if (!CopyRectsAccepted(sr, dr)) return E_FAIL;
  const HeldPair held(source, destination);
  k::PlanarLayout s, d;
  if (!OpenForCopy(source, destination, sr, dr, &s, &d)) return E_FAIL;
  if (direction == kMirrorLeftRight) {
    k::MirrorCopyLeftRight(s, d, KernelRect(sr), KernelRect(dr), HasSse2());
    return 0;
  }
  if (direction == kMirrorTopBottom) {
    k::MirrorCopyTopBottom(s, d, KernelRect(sr), KernelRect(dr));
    return 0;
  }
  return E_FAIL;
}

Result FlipPlanarInPlaceBothWays(ISurface* surface, const RECT* rect) {
  if (surface == nullptr || rect == nullptr || !IsOrdered(*rect)) {
    return E_FAIL;
  }
  const RECT r = *rect;
  const bool onePass = OnePass(r);
  Opened o;
  {
    const Held held(surface);
    if (!OpenForMirror(surface, r, &o)) return E_FAIL;
    if (onePass) {
      k::MirrorBothWaysInPlace(o.layout, KernelRect(r), HasSse2());
    } else {
      k::MirrorLeftRightInPlace(o.layout, KernelRect(r), HasSse2());
    }
  }
  return SecondStep(surface, r, o.layout, onePass);
}

Result FlipPlanarCopyBothWays(ISurface* source, ISurface* destination,
                              const RECT* srcRect, const RECT* dstRect) {
  if (source == nullptr || destination == nullptr || srcRect == nullptr ||
      dstRect == nullptr) {
    return E_FAIL;
  }
  const RECT sr = *srcRect;
  const RECT dr = *dstRect;
  if (!CopyRectsAccepted(sr, dr)) return E_FAIL;
  // One pass where the second step turns over exactly what the first
  // wrote.
  const bool onePass = OnePass(sr) && sr.left == dr.left && sr.top == dr.top;
  k::PlanarLayout written{};
  {
    const HeldPair held(source, destination);
    k::PlanarLayout s;
    if (!OpenForCopy(source, destination, sr, dr, &s, &written)) return E_FAIL;
    if (onePass) {
      k::MirrorCopyBothWays(s, written, KernelRect(sr), HasSse2());
    } else {
      k::MirrorCopyLeftRight(s, written, KernelRect(sr), KernelRect(dr),
                             HasSse2());
    }
  }
  return SecondStep(destination, sr, written, onePass);
}

}  // namespace VideoEdit
