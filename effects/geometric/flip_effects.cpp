#include "effects/geometric/flip_effects.h"

namespace VideoEdit {

CFliphorizEffect::CFliphorizEffect() : CEffect(1004, 2004, 3004) {}

CFliphorizEffect::~CFliphorizEffect() = default;

CFlipvertEffect::CFlipvertEffect() : CEffect(1005, 2005, 3005) {}

CFlipvertEffect::~CFlipvertEffect() = default;

CFliphorizvertEffect::CFliphorizvertEffect() : CEffect(1006, 2006, 3006) {}

CFliphorizvertEffect::~CFliphorizvertEffect() = default;

}  // namespace VideoEdit
