// Byte movers for planar (format 4) surfaces: mirroring a rectangle in
// place or into another surface. Each byte-level kernel has a plain form and
// an SSE2 form that write identical bytes; the surface-level kernels pick one
// per call by CpuFeatures.HasSSE2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rect.h"
#include "core/result_codes.h"
#include "module/surface.h"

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

// Exchanges left[i] with right[-i] for i in [0, n): right is the last byte
// of the right range.
void SwapMirrorBytes(uint8_t* left, uint8_t* right, int32_t n);
// The same exchange; rightEnd is one past the right range.
void SwapMirrorBytesSse2(uint8_t* left, uint8_t* rightEnd, int32_t n);
// dst[i] = srcEnd[-1 - i] for i in [0, n). The plain form is the byte loop
// that FlipPlanarCopy uses without SSE2.
void ReverseCopyBytes(uint8_t* dst, const uint8_t* srcEnd, int32_t n);
void ReverseCopyBytesSse2(uint8_t* dst, const uint8_t* srcEnd, int32_t n);
// Exchanges `pairs` row pairs of len bytes; lower walks up and upper walks
// down by pitch after each pair. False when no scratch memory can be had
// (nothing is written then).
bool SwapRows(uint8_t* lower, uint8_t* upper, int32_t pairs, int32_t len,
              int32_t pitch);
bool SwapRowsSse2(uint8_t* lower, uint8_t* upper, int32_t pairs, int32_t len,
                  int32_t pitch);

// Where the row swaps get their scratch blocks (std::malloc unless replaced;
// blocks go back through std::free). Tests swap in a refusing allocator.
using KernelScratchAllocator = void* (*)(size_t bytes);
extern KernelScratchAllocator KernelScratchAlloc;

}  // namespace VideoEdit
