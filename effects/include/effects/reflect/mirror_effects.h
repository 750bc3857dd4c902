// Mirror effects that reflect one half of the picture onto the other.
#pragma once

#include <cstdint>

#include "core/framed_effect.h"
#include "interfaces/rect.h"

namespace VideoEdit {

// The kept half, the rewritten half and the direction of one mirror, for a
// frame of the given size (halves rounded down).
struct MirrorHalves {
  RECT kept;
  RECT rewritten;
  uint16_t direction;
};
MirrorHalves TableMirrorHalves(int32_t width, int32_t height);
MirrorHalves WallMirrorHalves(int32_t width, int32_t height);

// Reflects the picture as on a table top: the top half stays and its
// top-bottom reflection fills the bottom half.
class CTablemirrorEffect : public CFramedEffect<CTablemirrorEffect> {
 public:
  CTablemirrorEffect();
  ~CTablemirrorEffect() override;

  static Result ProcessInPlace(ISurface* surface, int32_t time,
                               int32_t duration, int32_t value);
  static Result ProcessCopy(ISurface* source, ISurface* destination,
                            int32_t time, int32_t duration, int32_t value);
};

// Reflects the picture as in a wall mirror: the left half stays and its
// left-right reflection fills the right half.
class CWallmirrorEffect : public CFramedEffect<CWallmirrorEffect> {
 public:
  CWallmirrorEffect();
  ~CWallmirrorEffect() override;

  static Result ProcessInPlace(ISurface* surface, int32_t time,
                               int32_t duration, int32_t value);
  static Result ProcessCopy(ISurface* source, ISurface* destination,
                            int32_t time, int32_t duration, int32_t value);
};

}  // namespace VideoEdit
