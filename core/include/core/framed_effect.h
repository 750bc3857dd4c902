// Bases for effect classes whose Apply and ApplyInPlace are one of the
// application frames around the class's own static workers. Derived supplies
// ProcessCopy (and, for the common frame, ProcessInPlace) with the worker
// signatures of core/apply_frame.h.
#pragma once

#include <cstdint>

#include "core/apply_frame.h"
#include "core/effect.h"
#include "core/effect_types.h"

namespace VideoEdit {

// The common frame: the in-place shortcut and the copy into a new surface.
template <class Derived>
class CFramedEffect : public CEffect {
 public:
  Result Apply(ISurface* source, ISurface** destination, int32_t time,
               int32_t duration, int32_t value) override {
    return ApplyCommonFrame(source, destination, time, duration, value,
                            &Derived::ProcessInPlace, &Derived::ProcessCopy);
  }
  Result ApplyInPlace(ISurface* surface, int32_t time, int32_t duration,
                      int32_t value) override {
    return ApplyInPlaceCommonFrame(surface, time, duration, value,
                                   &Derived::ProcessInPlace);
  }

 protected:
  explicit CFramedEffect(EffectType type)
      : CEffect(TypeIdOf(type), InfoTextIdOf(type), ThumbnailIdOf(type)) {}
  ~CFramedEffect() override = default;
};

// The rotation frame: always a new surface, never in place.
template <class Derived>
class CRotationFramedEffect : public CEffect {
 public:
  Result Apply(ISurface* source, ISurface** destination, int32_t time,
               int32_t duration, int32_t value) override {
    return ApplyRotationFrame(source, destination, time, duration, value,
                              &Derived::ProcessCopy);
  }
  Result ApplyInPlace(ISurface* surface, int32_t, int32_t, int32_t) override {
    return ApplyInPlaceRotationFrame(surface);
  }

 protected:
  explicit CRotationFramedEffect(EffectType type)
      : CEffect(TypeIdOf(type), InfoTextIdOf(type), ThumbnailIdOf(type)) {}
  ~CRotationFramedEffect() override = default;
};

}  // namespace VideoEdit
