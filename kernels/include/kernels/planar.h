// Mirrors of rectangles of format-4 pictures, plane by plane, and the turn
// of a chroma plane. Each mirror picks its row kernels once from `sse2`
// (the caller's SSE2 test) and the tiers the processor offers. Rectangles
// are in luma coordinates and lie inside the planes; the chroma rectangle
// is the luma one halved, rounded down.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/kernels.h"
#include "kernels/layout.h"

namespace qvx::kernels {

// In place: each luma row of r reversed ((right - left) / 2 exchanges); in
// the chroma rows top / 2 + k, k < (bottom - top) / 2, byte left / 2 + i
// exchanges with byte right / 2 - 1 - i, i < (right - left) / 4.
void MirrorLeftRightInPlace(const PlanarLayout& p, const Rect& r, bool sse2);

// In place: the luma rows of r reversed in order; in each chroma plane the
// rows top / 2 ... bottom / 2 - 1, (bottom - top) / 4 pairs of
// (right - left) / 2 bytes from left / 2. scratch holds the caller's one
// block: a luma row's pitch for the plain form, 16 bytes otherwise.
void MirrorTopBottomInPlace(const PlanarLayout& p, const Rect& r, bool sse2,
                            uint8_t* scratch);

// In place, both at once: what MirrorLeftRightInPlace and then
// MirrorTopBottomInPlace give, in one pass over the rows. Only for
// rectangles whose left and top are even, where the two chroma regions
// are the same.
void MirrorBothWaysInPlace(const PlanarLayout& p, const Rect& r, bool sse2);

// Into d: luma row d.top + k, from d.left, takes source row s.top + k read
// backward from s.right - 1; chroma rows k < rows / 2 likewise with halved
// coordinates and (right - left) / 2 bytes. Also the mirror within one
// picture, whose rectangles do not overlap.
void MirrorCopyLeftRight(const PlanarLayout& from, const PlanarLayout& to,
                         const Rect& s, const Rect& d, bool sse2);

// Into d: luma row d.bottom - 1 - k takes source row s.top + k; chroma row
// d.bottom / 2 - 1 - j takes source row s.top / 2 + j, j < rows / 2.
// Whole-row copies, as memmove makes them (one picture may be both). The
// callers name no SSE2 test; the processor's flags choose the form.
void MirrorCopyTopBottom(const PlanarLayout& from, const PlanarLayout& to,
                         const Rect& s, const Rect& d);

// Into d == s (the same rectangle of another picture): what
// MirrorCopyLeftRight and then MirrorTopBottomInPlace over the rectangle
// give, in one pass. Left and top even, as for MirrorBothWaysInPlace.
void MirrorCopyBothWays(const PlanarLayout& from, const PlanarLayout& to,
                        const Rect& r, bool sse2);

// A chroma plane of a picture of lumaWidth x lumaHeight turned clockwise by
// degrees with `turn` (any form of RotatePlane) into dst, the chroma plane
// of the turned picture. A chroma sample goes where the first of its two
// luma samples goes. Reversing an odd luma length 2n + 1 sends luma 2k to
// 2(n - k), so sample k becomes sample n - k: the first sample lands on the
// last luma, which has no chroma, and is dropped, and the first sample of
// the result, whose luma had no chroma in the source, repeats the second.
void TurnChromaPlane(RotatePlaneFn turn, const uint8_t* src, ptrdiff_t srcPitch,
                     int32_t lumaWidth, int32_t lumaHeight, uint8_t* dst,
                     ptrdiff_t dstPitch, int degrees);

}  // namespace qvx::kernels
