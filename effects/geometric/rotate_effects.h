// Quarter-turn effects.
#pragma once

#include "core/effect.h"

namespace VideoEdit {

// Turns the picture a quarter turn to the left.
class CRotateLeftEffect : public CEffect {
 public:
  CRotateLeftEffect();
  ~CRotateLeftEffect() override;
};

// Turns the picture a quarter turn to the right.
class CRotateRightEffect : public CEffect {
 public:
  CRotateRightEffect();
  ~CRotateRightEffect() override;
};

}  // namespace VideoEdit
