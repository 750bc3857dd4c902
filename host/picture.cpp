/*
 * Holds pictures as interleaved samples or as planar 4:2:0 frames and converts between the two
 * with integer arithmetic scaled by 256. The frames store their rows back to back, while the plane
 * views carry a pitch, so CopyPlanes can move between buffers with different row spacing. RgbToYuv
 * reads one byte per colour, a form that ToRgb8 provides.
 */
#include "host/picture.h"

#include <algorithm>
#include <cstring>

namespace qvx::host {

// Converting the width first makes the whole product size_t, so large pictures do not overflow
// int.
Image::Image(int w, int h, int c, int bits)
    : width(w),
      height(h),
      channels(c),
      depth(bits),
      pixels(size_t(w) * h * c * (bits / 8)) {}

// Grey is repeated into three colours and alpha is kept. Of a 16-bit sample only the first byte is
// taken, so such samples must be stored high byte first.
Image ToRgb8(const Image& image) {
  if (image.depth == 8 && (image.channels == 3 || image.channels == 4))
    return image;
  Image rgb(image.width, image.height, image.hasAlpha() ? 4 : 3);
  const int step = image.depth / 8;
  const int colours = image.channels >= 3 ? 3 : 1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* from = image.at(x, y);
      uint8_t* to = rgb.at(x, y);
      for (int k = 0; k < 3; ++k) to[k] = from[(colours == 3 ? k : 0) * step];
      // Alpha follows the colours: in 16-bit grey with alpha it starts at byte 1 * 2 = 2.
      if (rgb.channels == 4) to[3] = from[colours * step];
    }
  }
  return rgb;
}

// Chroma sizes round up, so a 5x3 frame has 3x2 samples in u and in v. As v takes its size from u,
// u must be declared before it.
YuvFrame::YuvFrame(int w, int h)
    : width(w),
      height(h),
      y(size_t(w) * h),
      u(size_t((w + 1) / 2) * ((h + 1) / 2)),
      v(u.size()) {}

YuvPlanes PlanesOf(YuvFrame& frame) {
  const int cw = frame.chromaWidth();
  return {frame.y.data(),
          frame.u.data(),
          frame.v.data(),
          frame.width,
          frame.height,
          size_t(frame.width),
          cw,
          frame.chromaHeight(),
          size_t(cw)};
}

// The cast only serves to reuse the overload above; the pointers are const again before the caller
// sees them.
ConstYuvPlanes PlanesOf(const YuvFrame& frame) {
  return AsConst(PlanesOf(const_cast<YuvFrame&>(frame)));
}

ConstYuvPlanes AsConst(const YuvPlanes& p) {
  return {p.y,          p.u,     p.v,           p.width,
          p.height,     p.pitch, p.chromaWidth, p.chromaHeight,
          p.chromaPitch};
}

// Crops or extends but never scales: missing columns repeat the last sample copied, missing rows
// the last source row. Two samples a, b fitted to three columns become a, b, b.
void FitChromaPlane(const uint8_t* from, int fromWidth, int fromHeight,
                    size_t fromPitch, uint8_t* to, int toWidth, int toHeight,
                    size_t toPitch) {
  if (toWidth <= 0) return;
  // Without source samples there is nothing to repeat, so the plane becomes 128, which is no
  // colour.
  if (fromWidth <= 0 || fromHeight <= 0) {
    for (int row = 0; row < toHeight; ++row)
      std::memset(to + size_t(row) * toPitch, 128, size_t(toWidth));
    return;
  }
  // At least 1 after the two early returns, which dst[cols - 1] relies on.
  const int cols = std::min(fromWidth, toWidth);
  for (int row = 0; row < toHeight; ++row) {
    const uint8_t* src =
        from + size_t(std::min(row, fromHeight - 1)) * fromPitch;
    uint8_t* dst = to + size_t(row) * toPitch;
    std::memcpy(dst, src, size_t(cols));
    std::memset(dst + cols, dst[cols - 1], size_t(toWidth - cols));
  }
}

// Luma is copied at the target's size, so the source must be at least as wide and high; only the
// chroma sizes may differ.
void CopyPlanes(const ConstYuvPlanes& from, const YuvPlanes& to) {
  for (int row = 0; row < to.height; ++row)
    std::memcpy(to.y + size_t(row) * to.pitch,
                from.y + size_t(row) * from.pitch, size_t(to.width));
  FitChromaPlane(from.u, from.chromaWidth, from.chromaHeight, from.chromaPitch,
                 to.u, to.chromaWidth, to.chromaHeight, to.chromaPitch);
  FitChromaPlane(from.v, from.chromaWidth, from.chromaHeight, from.chromaPitch,
                 to.v, to.chromaWidth, to.chromaHeight, to.chromaPitch);
}

namespace {

uint8_t Clamp8(int value) { return uint8_t(std::clamp(value, 0, 255)); }

}  // namespace

YuvFrame RgbToYuv(const Image& image) {
  YuvFrame frame(image.width, image.height);
  for (int row = 0; row < image.height; ++row) {
    for (int col = 0; col < image.width; ++col) {
      const uint8_t* p = image.at(col, row);
      // The weights add up to 220, so white gives (220 * 255 + 128) >> 8 = 219, plus 16 is 235,
      // and black gives 16. The result always fits a byte.
      frame.y[size_t(row) * image.width + col] =
          uint8_t(((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) >> 8) + 16);
    }
  }
  const int cw = frame.chromaWidth();
  for (int cy = 0; cy < frame.chromaHeight(); ++cy) {
    for (int cx = 0; cx < cw; ++cx) {
      int sum[3] = {0, 0, 0};
      int count = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const int x = 2 * cx + dx, y = 2 * cy + dy;
          // At an odd right or bottom edge a block has only two samples or one; count keeps the
          // average right and is never 0.
          if (x >= image.width || y >= image.height) continue;
          const uint8_t* p = image.at(x, y);
          for (int k = 0; k < 3; ++k) sum[k] += p[k];
          ++count;
        }
      }
      const int r = (sum[0] + count / 2) / count;
      const int g = (sum[1] + count / 2) / count;
      const int b = (sum[2] + count / 2) / count;
      // In both chroma formulas the weights add up to 0, so any grey gives exactly 128.
      frame.u[size_t(cy) * cw + cx] =
          uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
      frame.v[size_t(cy) * cw + cx] =
          uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    }
  }
  return frame;
}

Image YuvToRgb(const YuvFrame& frame) {
  Image image(frame.width, frame.height, 3);
  const int cw = frame.chromaWidth();
  for (int row = 0; row < frame.height; ++row) {
    for (int col = 0; col < frame.width; ++col) {
      // Chroma is repeated, not interpolated: columns 4 and 5 of rows 2 and 3 all read column 2 of
      // chroma row 1.
      const size_t ci = size_t(row / 2) * cw + col / 2;
      const int c = frame.y[size_t(row) * frame.width + col] - 16;
      const int d = frame.u[ci] - 128;
      const int e = frame.v[ci] - 128;
      uint8_t* p = image.at(col, row);
      // Clamping is needed because frames may hold luma above 235: 255 with neutral chroma gives
      // (298 * 239 + 128) >> 8 = 278.
      p[0] = Clamp8((298 * c + 409 * e + 128) >> 8);
      p[1] = Clamp8((298 * c - 100 * d - 208 * e + 128) >> 8);
      p[2] = Clamp8((298 * c + 516 * d + 128) >> 8);
    }
  }
  return image;
}

}  // namespace qvx::host
