// Mirror effects that reflect one half of the picture onto the other.
#pragma once

#include "core/effect.h"

namespace VideoEdit {

// Reflects the picture as on a table top.
class CTablemirrorEffect : public CEffect {
 public:
  CTablemirrorEffect();
  ~CTablemirrorEffect() override;
};

// Reflects the picture as in a wall mirror.
class CWallmirrorEffect : public CEffect {
 public:
  CWallmirrorEffect();
  ~CWallmirrorEffect() override;
};

}  // namespace VideoEdit
