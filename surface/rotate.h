// Quarter and half turns of one plane, clockwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel {

// Writes src (width x height pixels of `bytesPerPixel` bytes) turned by
// `degrees` (90, 180 or 270) into dst, which holds height x width pixels
// for 90 and 270 and width x height for 180. Buffers do not overlap.
using RotatePlaneFn = void (*)(const uint8_t* src, ptrdiff_t srcPitch,
                               int width, int height, uint8_t* dst,
                               ptrdiff_t dstPitch, int degrees,
                               int bytesPerPixel);

void RotatePlanePlain(const uint8_t* src, ptrdiff_t srcPitch, int width,
                      int height, uint8_t* dst, ptrdiff_t dstPitch, int degrees,
                      int bytesPerPixel);
// One-byte pixels in 16 x 16 vector blocks; other sizes and the edges that
// no whole block covers go the plain way. Same bytes as the plain form.
void RotatePlaneSse2(const uint8_t* src, ptrdiff_t srcPitch, int width,
                     int height, uint8_t* dst, ptrdiff_t dstPitch, int degrees,
                     int bytesPerPixel);

// Plain form restricted to the destination pixels [x0, x1) x [y0, y1).
void RotateRegionPlain(const uint8_t* src, ptrdiff_t srcPitch, int width,
                       int height, uint8_t* dst, ptrdiff_t dstPitch,
                       int degrees, int bytesPerPixel, int x0, int y0, int x1,
                       int y1);

}  // namespace zel
