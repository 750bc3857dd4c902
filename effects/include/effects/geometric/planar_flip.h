// The surface-level mirror kernels of format-4 surfaces: a rectangle
// mirrored in place or into another surface. They hold a reference on each
// surface while they work, check everything that can refuse a call before
// the first byte is written, and hand the byte work to the kernel layer
// (kernels/planar.h) with the module's SSE2 flag as its SSE2 test, read on
// every call (core/module_services.h).
#pragma once

#include <cstdint>

#include "interfaces/rect.h"
#include "interfaces/result_codes.h"
#include "interfaces/surface.h"

namespace VideoEdit {

inline constexpr uint16_t kMirrorTopBottom = 0;
inline constexpr uint16_t kMirrorLeftRight = 1;

// Mirrors rect of the surface where it lies. 0 or E_FAIL; nothing is
// written on failure. A rectangle reaching outside the surface (right beyond
// width or pitch, bottom beyond height) is refused.
Result FlipPlanarInPlace(ISurface* surface, const RECT* rect,
                         uint16_t direction);
// Copies srcRect of source into dstRect of destination, mirrored. The
// rectangles must have equal sizes and lie inside their own surfaces; each
// surface's planes are found from its own description. 0 or E_FAIL.
Result FlipPlanarCopy(ISurface* source, ISurface* destination,
                      const RECT* srcRect, const RECT* dstRect,
                      uint16_t direction);

// FlipPlanarInPlace with direction 1 and then direction 0 on the same
// rectangle, as the surface sees them (the same calls, bytes and results),
// with the rows written in one pass. Should the second step be refused,
// the surface is left as the first step alone leaves it.
Result FlipPlanarInPlaceBothWays(ISurface* surface, const RECT* rect);
// FlipPlanarCopy with direction 1 and then FlipPlanarInPlace with
// direction 0 over srcRect on the destination, written in one pass. On
// failure the destination may hold part of the picture.
Result FlipPlanarCopyBothWays(ISurface* source, ISurface* destination,
                              const RECT* srcRect, const RECT* dstRect);

}  // namespace VideoEdit
