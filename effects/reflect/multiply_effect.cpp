#include "effects/reflect/multiply_effect.h"

namespace VideoEdit {

CMultiplyEffect::CMultiplyEffect() : CEffect(1008, 2008, 3008) {}

CMultiplyEffect::~CMultiplyEffect() = default;

}  // namespace VideoEdit
