// The ten effect types. A type's identifier is also the resource string of
// its display name; its information text is string identifier + 1000 and
// its thumbnail bitmap identifier + 2000.
#pragma once

#include <cstdint>

namespace VideoEdit {

enum class EffectType : int32_t {
  kWallMirror = 1000,
  kRotateLeft = 1001,
  kRotateRight = 1002,
  kTableMirror = 1003,
  kFlipHorizontal = 1004,
  kFlipVertical = 1005,
  kFlipBoth = 1006,
  kLake = 1007,
  kMultiply = 1008,
  kRepeatingCubes = 1009,
};

inline constexpr int32_t kEffectTypeCount = 10;
inline constexpr int32_t kFirstEffectTypeId = 1000;

constexpr int32_t TypeIdOf(EffectType type) {
  return static_cast<int32_t>(type);
}
constexpr int32_t InfoTextIdOf(EffectType type) {
  return TypeIdOf(type) + 1000;
}
constexpr int32_t ThumbnailIdOf(EffectType type) {
  return TypeIdOf(type) + 2000;
}

}  // namespace VideoEdit
