// Packed device-independent bitmaps in, and their conversion into the
// surface formats.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel {

// Largest width or height of any surface, and largest pixel buffer.
inline constexpr int kMaxDimension = 32768;
inline constexpr uint64_t kMaxBufferBytes = uint64_t{1} << 30;

struct DibInfo {
  int width = 0;
  int height = 0;  // rows, always positive
  bool topDown = false;
  int bitCount = 0;  // 24 or 32
  size_t stride = 0;
  const uint8_t* bits = nullptr;  // first stored row

  // Picture row y, counted from the top.
  const uint8_t* Row(int y) const {
    const int stored = topDown ? y : height - 1 - y;
    return bits + static_cast<size_t>(stored) * stride;
  }
};

// Accepts a BITMAPINFOHEADER (or its larger V4/V5 forms) with one plane,
// 24 or 32 bits a pixel, no compression, positive width, non-zero height
// (negative: rows stored top-down), an optional colour table of biClrUsed
// entries that is skipped, and all rows inside the `size` bytes of
// `block`. Anything else, including sizes beyond the library's limits, is
// refused.
bool ParseDib(const uint8_t* block, size_t size, DibInfo& info);

// Packed pixels: 3 (B, G, R) or 4 (B, G, R, A) bytes each. A 24-bit
// source gives alpha 255; a 32-bit source keeps its fourth byte.
void DibToPacked(const DibInfo& dib, uint8_t* dst, ptrdiff_t pitch,
                 int bytesPerPixel);

// BGR to BT.601 limited-range Y'CbCr 4:2:0, planes laid out as format 4
// (luma pitch `pitch`, chroma pitch pitch / 2, floor(height / 2) chroma
// rows). Integer formulas, with >> an arithmetic (flooring) shift:
//   Y = ((66 R + 129 G + 25 B + 128) >> 8) + 16
//   U = ((-38 Rs - 74 Gs + 112 Bs + 512) >> 10) + 128
//   V = ((112 Rs - 94 Gs - 18 Bs + 512) >> 10) + 128
// where Rs, Gs, Bs are the sums of the four pixels of the 2x2 block that
// a chroma sample covers: chroma is sited at the centre of its block and
// is the colour of the block's average, rounded once. An odd last column
// or row has no chroma sample (the plane layout holds none).
void DibToI420(const DibInfo& dib, uint8_t* dst, ptrdiff_t pitch);

// One pixel's BT.601 values, as above with a block of four equal pixels.
struct Yuv {
  uint8_t y, u, v;
};
Yuv BgrToYuv(uint8_t b, uint8_t g, uint8_t r);

}  // namespace zel
