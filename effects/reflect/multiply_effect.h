// The picture repeated in a grid of reduced copies.
#pragma once

#include "core/effect.h"

namespace VideoEdit {

// Fills the frame with reduced copies of the picture.
class CMultiplyEffect : public CEffect {
 public:
  CMultiplyEffect();
  ~CMultiplyEffect() override;
};

}  // namespace VideoEdit
