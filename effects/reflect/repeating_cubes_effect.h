// The picture on the faces of a box.
#pragma once

#include "core/effect.h"

namespace VideoEdit {

// Shows the picture on the inner faces of a box.
class CRepeatingCubesEffect : public CEffect {
 public:
  CRepeatingCubesEffect();
  ~CRepeatingCubesEffect() override;
};

}  // namespace VideoEdit
