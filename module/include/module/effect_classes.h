// Which class each effect type identifier makes.
#pragma once

#include <cstdint>

#include "core/effect.h"

namespace VideoEdit {

// A new effect of that type with count 0; null for an unknown type or when
// memory cannot be had.
CEffect* NewEffectOfType(int32_t typeId);

}  // namespace VideoEdit
