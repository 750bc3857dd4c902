/*
 * Keeps the first half of a planar picture (top for the table, left for the wall) and overwrites
 * the second half with its mirror image. Each effect hands its halves function to one of two
 * shared workers, which turns the surface's size into two rectangles and a direction. In place,
 * one surface is both read and written; the copying path first carries the kept pixels to the
 * destination, then flips from the source.
 */
#include "effects/reflect/mirror_effects.h"

#include "effects/geometric/planar_flip.h"
#include "effects/reflect/mirror_kernel.h"
#include "worker_support.h"

namespace VideoEdit {

// An odd height makes the rectangles unequal: 5 rows split into 2 kept and 3 rewritten, and
// MirrorPlanarInPlace refuses a pair of different sizes.
MirrorHalves TableMirrorHalves(int32_t width, int32_t height) {
  return {{0, 0, width, height / 2},
          {0, height / 2, width, height},
          kMirrorTopBottom};
}

MirrorHalves WallMirrorHalves(int32_t width, int32_t height) {
  return {{0, 0, width / 2, height},
          {width / 2, 0, width, height},
          kMirrorLeftRight};
}

namespace {

using HalvesOf = MirrorHalves (*)(int32_t width, int32_t height);

Result MirrorInPlace(ISurface* surface, HalvesOf halvesOf) {
  if (surface == nullptr) return E_FAIL;
  const SurfaceDesc desc = DescOf(surface);
  if (desc.format != kFormatI420) return E_FAIL;
  uint8_t* probe = nullptr;
  if (Failed(surface->GetBits(&probe))) return E_FAIL;
  const MirrorHalves halves = halvesOf(desc.width, desc.height);
  // The two rectangles share an edge but no pixel, as a kernel that reads and writes the same
  // surface needs.
  return MirrorPlanarInPlace(surface, &halves.kept, &halves.rewritten,
                             halves.direction);
}

Result MirrorCopy(ISurface* source, ISurface* destination, HalvesOf halvesOf) {
  if (source == nullptr || destination == nullptr) return E_FAIL;
  const SurfaceDesc desc = DescOf(source);
  if (desc.format != kFormatI420) return E_FAIL;
  const MirrorHalves halves = halvesOf(desc.width, desc.height);
  // The kept half goes over, then the reflection fills the other half.
  // When half the height (or width) is odd, the two halves leave a chroma
  // row (or column) between or beside them that neither writes; the
  // in-place path keeps it from the source, so then the whole picture goes
  // over first.
  const bool evenHalves =
      halves.kept.right % 2 == 0 && halves.kept.bottom % 2 == 0;
  // For the table, 1080 rows keep 540, so just that half is copied if the width is even too; 270
  // rows keep 135, and null selects the whole picture.
  const RECT* kept = evenHalves ? &halves.kept : nullptr;
  // This has to precede the flip: a whole-picture copy made afterwards would cover the reflection.
  destination->CopyFrom(kept, source, kept, 0);
  destination->Update();
  return FlipPlanarCopy(source, destination, &halves.kept, &halves.rewritten,
                        halves.direction);
}

}  // namespace

CTablemirrorEffect::CTablemirrorEffect()
    : CFramedEffect(EffectType::kTableMirror) {}

CTablemirrorEffect::~CTablemirrorEffect() = default;

Result CTablemirrorEffect::ProcessInPlace(ISurface* surface, int32_t, int32_t,
                                          int32_t) {
  return MirrorInPlace(surface, &TableMirrorHalves);
}

Result CTablemirrorEffect::ProcessCopy(ISurface* source, ISurface* destination,
                                       int32_t, int32_t, int32_t) {
  return MirrorCopy(source, destination, &TableMirrorHalves);
}

CWallmirrorEffect::CWallmirrorEffect()
    : CFramedEffect(EffectType::kWallMirror) {}

CWallmirrorEffect::~CWallmirrorEffect() = default;

Result CWallmirrorEffect::ProcessInPlace(ISurface* surface, int32_t, int32_t,
                                         int32_t) {
  return MirrorInPlace(surface, &WallMirrorHalves);
}

Result CWallmirrorEffect::ProcessCopy(ISurface* source, ISurface* destination,
                                      int32_t, int32_t, int32_t) {
  return MirrorCopy(source, destination, &WallMirrorHalves);
}

}  // namespace VideoEdit
