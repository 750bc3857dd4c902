// The picture standing above its reflection.
#pragma once

#include "core/effect.h"

namespace VideoEdit {

// Shows the picture above its reflection in water.
class CLakeEffect : public CEffect {
 public:
  CLakeEffect();
  ~CLakeEffect() override;
};

}  // namespace VideoEdit
