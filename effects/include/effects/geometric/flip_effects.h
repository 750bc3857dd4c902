// Mirror effects along the picture's axes. Format 4 goes to the planar
// kernels; formats 1 and 2 are moved pixel by pixel here.
#pragma once

#include <cstdint>

#include "core/framed_effect.h"
#include "interfaces/surface.h"

namespace VideoEdit {

// Mirrors the picture left-right: formats 4, 1 and 2.
class CFliphorizEffect : public CFramedEffect<CFliphorizEffect> {
 public:
  CFliphorizEffect();
  ~CFliphorizEffect() override;

  // The frame's workers: 0 or E_FAIL; time, duration and value are unused.
  static Result ProcessInPlace(ISurface* surface, int32_t time,
                               int32_t duration, int32_t value);
  static Result ProcessCopy(ISurface* source, ISurface* destination,
                            int32_t time, int32_t duration, int32_t value);
};

// Mirrors the picture top-bottom: format 4 only.
class CFlipvertEffect : public CFramedEffect<CFlipvertEffect> {
 public:
  CFlipvertEffect();
  ~CFlipvertEffect() override;

  static Result ProcessInPlace(ISurface* surface, int32_t time,
                               int32_t duration, int32_t value);
  static Result ProcessCopy(ISurface* source, ISurface* destination,
                            int32_t time, int32_t duration, int32_t value);
};

// Mirrors the picture both ways: formats 4, 1 and 2. Formats 1 and 2 are
// turned by half a turn in the surface library, which is the mirror both
// ways by itself.
class CFliphorizvertEffect : public CFramedEffect<CFliphorizvertEffect> {
 public:
  CFliphorizvertEffect();
  ~CFliphorizvertEffect() override;

  static Result ProcessInPlace(ISurface* surface, int32_t time,
                               int32_t duration, int32_t value);
  static Result ProcessCopy(ISurface* source, ISurface* destination,
                            int32_t time, int32_t duration, int32_t value);
};

}  // namespace VideoEdit
