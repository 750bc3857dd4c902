/*
 * Turns an effect type id into a new effect object, matching the id against the named values of
 * EffectType. ModuleCreateClip calls this last, once a display name has led to an id and the
 * catalogue has confirmed it. The caller owns the result. A null return means either an id without
 * a class or a failed allocation, and ModuleCreateClip answers E_FAIL to both.
 */
#include "module/effect_classes.h"

#include <new>

#include "core/effect_types.h"
#include "effects/geometric/flip_effects.h"
#include "effects/geometric/rotate_effects.h"
#include "effects/reflect/lake_effect.h"
#include "effects/reflect/mirror_effects.h"
#include "effects/reflect/multiply_effect.h"
#include "effects/reflect/repeating_cubes_effect.h"

namespace VideoEdit {

CEffect* NewEffectOfType(int32_t typeId) {
  switch (static_cast<EffectType>(typeId)) {
    case EffectType::kWallMirror:
      return new (std::nothrow) CWallmirrorEffect();
    case EffectType::kRotateLeft:
      return new (std::nothrow) CRotateLeftEffect();
    case EffectType::kRotateRight:
      return new (std::nothrow) CRotateRightEffect();
    case EffectType::kTableMirror:
      return new (std::nothrow) CTablemirrorEffect();
    case EffectType::kFlipHorizontal:
      return new (std::nothrow) CFliphorizEffect();
    case EffectType::kFlipVertical:
      return new (std::nothrow) CFlipvertEffect();
    case EffectType::kFlipBoth:
      return new (std::nothrow) CFliphorizvertEffect();
    case EffectType::kLake:
      return new (std::nothrow) CLakeEffect();
    case EffectType::kMultiply:
      return new (std::nothrow) CMultiplyEffect();
    case EffectType::kRepeatingCubes:
      return new (std::nothrow) CRepeatingCubesEffect();
    default:
      return nullptr;
  }
}

}  // namespace VideoEdit
