// The in-place kernel shared by the table and wall mirrors: one rectangle of
// a planar (format 4) surface written, mirrored, into another rectangle of
// the same surface, in all three planes.
#pragma once

#include <cstdint>

#include "core/rect.h"
#include "core/result_codes.h"
#include "module/surface.h"

namespace VideoEdit {

// Writes the mirror image of src (direction 0: rows reversed; 1: bytes of
// each row reversed) into dst. The rectangles must have equal sizes and lie
// inside the surface; they must not overlap. 0 or E_FAIL, with nothing
// written on failure. Picks the SSE2 or the plain row form by
// CpuFeatures.HasSSE2.
Result MirrorPlanarInPlace(ISurface* surface, const RECT* src, const RECT* dst,
                           uint16_t direction);

// dst[i] = srcEnd[-1 - i] for i in [0, n): the chroma row reversal of the
// mirror kernel, in its plain and its SSE2 form.
void MirrorReverseRow(uint8_t* dst, const uint8_t* srcEnd, int32_t n);
void MirrorReverseRowSse2(uint8_t* dst, const uint8_t* srcEnd, int32_t n);

}  // namespace VideoEdit
