/*
 * Builds the effect object for a numeric type id, with the ids 1000 to 1009 written out as case
 * labels, so a renumbered effect has to be changed here by hand. An id outside that range, such as
 * 1010, gives nullptr, and so does a failed allocation; a caller cannot tell the two apart.
 */
#include "module/effect_types.h"

#include <new>

#include "effects/geometric/flip_effects.h"
#include "effects/geometric/rotate_effects.h"
#include "effects/reflect/lake_effect.h"
#include "effects/reflect/mirror_effects.h"
#include "effects/reflect/multiply_effect.h"
#include "effects/reflect/repeating_cubes_effect.h"

namespace VideoEdit {

CEffect* NewEffectOfType(int32_t typeId) {
  switch (typeId) {
    case 1000:
      return new (std::nothrow) CWallmirrorEffect();
    case 1001:
      return new (std::nothrow) CRotateLeftEffect();
    case 1002:
      return new (std::nothrow) CRotateRightEffect();
    case 1003:
      return new (std::nothrow) CTablemirrorEffect();
    case 1004:
      return new (std::nothrow) CFliphorizEffect();
    case 1005:
      return new (std::nothrow) CFlipvertEffect();
    case 1006:
      return new (std::nothrow) CFliphorizvertEffect();
    case 1007:
      return new (std::nothrow) CLakeEffect();
    case 1008:
      return new (std::nothrow) CMultiplyEffect();
    case 1009:
      return new (std::nothrow) CRepeatingCubesEffect();
    default:
      return nullptr;
  }
}

}  // namespace VideoEdit
