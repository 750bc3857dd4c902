#include "effects/reflect/lake_effect.h"

namespace VideoEdit {

CLakeEffect::CLakeEffect() : CEffect(1007, 2007, 3007) {}

CLakeEffect::~CLakeEffect() = default;

}  // namespace VideoEdit
