// The plain rotation, pixel by pixel: the reference of the vector form.
#include "kernels/kernels.h"

namespace qvx::kernels {

// Fills a destination rectangle by computing, for each of its pixels, the source pixel to copy, so
// a part can be done alone; RotatePlane asks for the whole. Width and height are the source's; x1
// and y1 are exclusive.
void RotateRegion(const uint8_t* src, ptrdiff_t srcPitch, int width, int height,
                  uint8_t* dst, ptrdiff_t dstPitch, int degrees, int bpp,
                  int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y) {
    uint8_t* out = dst + y * dstPitch;
    for (int x = x0; x < x1; ++x) {
      int sx, sy;
      if (degrees == 90) {
        sx = y;
        // With height 2, destination (0, 0) reads source row 1, column 0: a clockwise turn.
        sy = height - 1 - x;
      } else if (degrees == 270) {
        sx = width - 1 - y;
        sy = x;
      } else {
        // Any other value of degrees, even 0, gives a half turn.
        sx = width - 1 - x;
        sy = height - 1 - y;
      }
      const uint8_t* in = src + sy * srcPitch + sx * bpp;
      for (int c = 0; c < bpp; ++c) out[x * bpp + c] = in[c];
    }
  }
}

void RotatePlane(const uint8_t* src, ptrdiff_t srcPitch, int width, int height,
                 uint8_t* dst, ptrdiff_t dstPitch, int degrees, int bpp) {
  const bool quarter = degrees == 90 || degrees == 270;
  // Quarter turns swap the sides: a 3 x 2 source fills 2 columns, 3 rows.
  RotateRegion(src, srcPitch, width, height, dst, dstPitch, degrees, bpp, 0, 0,
               quarter ? height : width, quarter ? width : height);
}

}  // namespace qvx::kernels
