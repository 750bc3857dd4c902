// Quarter-turn effects. The surface library copies, turns and scales; the
// effects only order its calls, and the frame keeps the source's size.
#pragma once

#include <cstdint>

#include "core/framed_effect.h"

namespace VideoEdit {

// Turns the picture a quarter turn to the left.
class CRotateLeftEffect : public CRotationFramedEffect<CRotateLeftEffect> {
 public:
  CRotateLeftEffect();
  ~CRotateLeftEffect() override;

  // The Rotate angle (clockwise) and the last Resize mode of this class.
  static constexpr int32_t kAngle = 270;
  static constexpr int32_t kResizeMode = 6;

  static Result ProcessCopy(ISurface* source, ISurface* destination,
                            int32_t time, int32_t duration, int32_t value);
};

// Turns the picture a quarter turn to the right.
class CRotateRightEffect : public CRotationFramedEffect<CRotateRightEffect> {
 public:
  CRotateRightEffect();
  ~CRotateRightEffect() override;

  static constexpr int32_t kAngle = 90;
  static constexpr int32_t kResizeMode = 1;

  static Result ProcessCopy(ISurface* source, ISurface* destination,
                            int32_t time, int32_t duration, int32_t value);
};

}  // namespace VideoEdit
