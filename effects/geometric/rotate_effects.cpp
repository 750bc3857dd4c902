#include "effects/geometric/rotate_effects.h"

#include "interfaces/rect.h"
#include "worker_support.h"

namespace VideoEdit {

namespace {

// The destination has the source's description or the description of the
// source's rect (the frame's choice); either way it receives the source or
// that rect, turns, and is scaled back to the source's full size. The
// library's results are not consulted: what it cannot do stays undone.
Result TurnInto(ISurface* source, ISurface* destination, int32_t angle,
                int32_t resizeMode) {
  if (source == nullptr || destination == nullptr) return E_FAIL;
  const SurfaceDesc desc = DescOf(source);
  const RECT* part = IsRectEmpty(&desc.rect) ? nullptr : &desc.rect;
  destination->CopyFrom(nullptr, source, part, 0);
  destination->Update();
  destination->Rotate(angle);
  destination->Update();
  destination->Resize(desc.width, desc.height, 1, resizeMode);
  destination->Update();
  return 0;
}

}  // namespace

CRotateLeftEffect::CRotateLeftEffect()
    : CRotationFramedEffect(EffectType::kRotateLeft) {}

CRotateLeftEffect::~CRotateLeftEffect() = default;

Result CRotateLeftEffect::ProcessCopy(ISurface* source, ISurface* destination,
                                      int32_t, int32_t, int32_t) {
  return TurnInto(source, destination, kAngle, kResizeMode);
}

CRotateRightEffect::CRotateRightEffect()
    : CRotationFramedEffect(EffectType::kRotateRight) {}

CRotateRightEffect::~CRotateRightEffect() = default;

Result CRotateRightEffect::ProcessCopy(ISurface* source, ISurface* destination,
                                       int32_t, int32_t, int32_t) {
  return TurnInto(source, destination, kAngle, kResizeMode);
}

}  // namespace VideoEdit
