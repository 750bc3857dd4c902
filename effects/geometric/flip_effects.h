// Mirror effects along the picture's axes.
#pragma once

#include "core/effect.h"

namespace VideoEdit {

// Mirrors the picture left-right.
class CFliphorizEffect : public CEffect {
 public:
  CFliphorizEffect();
  ~CFliphorizEffect() override;
};

// Mirrors the picture top-bottom.
class CFlipvertEffect : public CEffect {
 public:
  CFlipvertEffect();
  ~CFlipvertEffect() override;
};

// Mirrors the picture both ways.
class CFliphorizvertEffect : public CEffect {
 public:
  CFliphorizvertEffect();
  ~CFliphorizvertEffect() override;
};

}  // namespace VideoEdit
