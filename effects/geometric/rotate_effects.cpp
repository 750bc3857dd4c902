#include "effects/geometric/rotate_effects.h"

namespace VideoEdit {

CRotateLeftEffect::CRotateLeftEffect() : CEffect(1001, 2001, 3001) {}

CRotateLeftEffect::~CRotateLeftEffect() = default;

CRotateRightEffect::CRotateRightEffect() : CEffect(1002, 2002, 3002) {}

CRotateRightEffect::~CRotateRightEffect() = default;

}  // namespace VideoEdit
