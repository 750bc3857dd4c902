#include "effects/reflect/repeating_cubes_effect.h"

namespace VideoEdit {

CRepeatingCubesEffect::CRepeatingCubesEffect() : CEffect(1009, 2009, 3009) {}

CRepeatingCubesEffect::~CRepeatingCubesEffect() = default;

}  // namespace VideoEdit
