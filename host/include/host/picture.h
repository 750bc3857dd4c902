// The tool's two in-memory picture kinds and the colour conversion between
// them. Neither knows about surfaces; surface_convert.h moves them in and out
// of the surface library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvx::host {

// Interleaved samples, rows top-down, no padding: grey (1 channel), grey
// and alpha (2), RGB (3) or RGBA (4), each sample 8 bits or 16 (two bytes,
// the high one first, as PNG stores them).
struct Image {
  int width = 0;
  int height = 0;
  int channels = 3;
  int depth = 8;  // bits per sample: 8 or 16
  std::vector<uint8_t> pixels;

  Image() = default;
  Image(int w, int h, int c, int bits = 8);
  int pixelBytes() const { return channels * (depth / 8); }
  bool hasAlpha() const { return channels == 2 || channels == 4; }
  uint8_t* at(int x, int y) {
    return &pixels[(size_t(y) * width + x) * pixelBytes()];
  }
  const uint8_t* at(int x, int y) const {
    return &pixels[(size_t(y) * width + x) * pixelBytes()];
  }
};

// 8-bit RGB, or RGBA where the picture has alpha: grey spread to the three
// colours, 16-bit samples cut to their high bytes. For showing a picture,
// never for a result.
Image ToRgb8(const Image& image);

// Planar 8-bit YUV 4:2:0 as a YUV4MPEG2 stream carries it: chroma planes of
// ceil(width / 2) x ceil(height / 2), as ffmpeg writes odd sizes.
struct YuvFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y, u, v;

  YuvFrame() = default;
  YuvFrame(int w, int h);
  int chromaWidth() const { return (width + 1) / 2; }
  int chromaHeight() const { return (height + 1) / 2; }
  // Bytes of one frame in a stream.
  size_t byteSize() const { return y.size() + u.size() + v.size(); }
  bool operator==(const YuvFrame&) const = default;
};

// The three planes of a 4:2:0 picture wherever they are: a frame's own
// buffers or a surface's pixels. Each plane is rows of its pitch in bytes.
template <typename Byte>
struct BasicYuvPlanes {
  Byte* y = nullptr;
  Byte* u = nullptr;
  Byte* v = nullptr;
  int width = 0, height = 0;  // of luma
  size_t pitch = 0;
  int chromaWidth = 0, chromaHeight = 0;
  size_t chromaPitch = 0;
};
using YuvPlanes = BasicYuvPlanes<uint8_t>;
using ConstYuvPlanes = BasicYuvPlanes<const uint8_t>;

YuvPlanes PlanesOf(YuvFrame& frame);
ConstYuvPlanes PlanesOf(const YuvFrame& frame);
ConstYuvPlanes AsConst(const YuvPlanes& planes);

// A chroma plane onto one of another size, the rule between streams (ceil)
// and format-4 surfaces (floor) at odd sizes: rows and columns past the
// target's are dropped, missing ones repeat the source's last, and a source
// without chroma (a 1-pixel-wide or -high surface) gives neutral grey.
void FitChromaPlane(const uint8_t* from, int fromWidth, int fromHeight,
                    size_t fromPitch, uint8_t* to, int toWidth, int toHeight,
                    size_t toPitch);
// Luma row by row (both of one size) and each chroma plane by
// FitChromaPlane.
void CopyPlanes(const ConstYuvPlanes& from, const YuvPlanes& to);

// BT.601, limited range (luma 16..235, chroma 16..240), as the surface
// library converts its bitmaps. Chroma is the rounded mean of each 2x2 block
// (fewer samples at an odd edge). Alpha is dropped. Takes 8-bit RGB(A).
YuvFrame RgbToYuv(const Image& image);
// The inverse, each pixel using the chroma sample of its 2x2 block.
Image YuvToRgb(const YuvFrame& frame);

}  // namespace qvx::host
