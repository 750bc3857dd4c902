// The picture standing above its reflection.
#pragma once

#include <cstdint>

#include "core/framed_effect.h"
#include "interfaces/rect.h"

namespace VideoEdit {

// Where the picture and its reflection go in a frame of this size: the
// upper part is half the height rounded up.
struct LakeRects {
  RECT upper;
  RECT lower;
};
LakeRects LakeRectsFor(int32_t width, int32_t height);

// Shows the picture above its reflection in water: the whole picture
// squeezed into the upper half, its top-bottom mirror image into the lower.
class CLakeEffect : public CFramedEffect<CLakeEffect> {
 public:
  CLakeEffect();
  ~CLakeEffect() override;

  static Result ProcessInPlace(ISurface* surface, int32_t time,
                               int32_t duration, int32_t value);
  static Result ProcessCopy(ISurface* source, ISurface* destination,
                            int32_t time, int32_t duration, int32_t value);
};

}  // namespace VideoEdit
