// The in-place kernel shared by the table and wall mirrors: one rectangle of
// a planar (format 4) surface written, mirrored, into another rectangle of
// the same surface, in all three planes.
#pragma once

#include <cstdint>

#include "interfaces/rect.h"
#include "interfaces/result_codes.h"
#include "interfaces/surface.h"

namespace VideoEdit {

// Writes the mirror image of src (direction 0: rows reversed; 1: bytes of
// each row reversed) into dst. The rectangles must have equal sizes and lie
// inside the surface; they must not overlap. 0 or E_FAIL, with nothing
// written on failure. The rows are those of a mirrored copy from the
// picture into itself (kernels/planar.h), with the module's SSE2 flag as
// the SSE2 test.
Result MirrorPlanarInPlace(ISurface* surface, const RECT* src, const RECT* dst,
                           uint16_t direction);

}  // namespace VideoEdit
