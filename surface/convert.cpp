/*
 * Checks a bitmap block and converts its rows to packed pixels or to three 4:2:0 planes. ParseDib
 * does all the bounds checking; the converters read through DibInfo::Row without any, so they must
 * be given a description it accepted. That description points into the caller's block, which has
 * to outlive the conversion.
 */
#include "surface/convert.h"

#include <cstring>

#include "kernels/layout.h"

namespace zel {

namespace {

// Copying bytes avoids any alignment demand on the block; the value is taken in the machine's own
// byte order.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
int32_t ReadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t ReadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The weights add up to 220, so white gives (56100 + 128 >> 8) + 16 = 235 and black 16; the result
// always fits a byte.
inline uint8_t Luma(int b, int g, int r) {
  return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
// From the sums of four pixels.
inline uint8_t ChromaU(int bs, int gs, int rs) {
  // The weights add up to zero, so any grey gives exactly 128. The shift is 10 rather than 8
  // because the inputs are sums of four pixels; results stay within 16 to 240.
  return static_cast<uint8_t>(((-38 * rs - 74 * gs + 112 * bs + 512) >> 10) +
                              128);
}
inline uint8_t ChromaV(int bs, int gs, int rs) {
  return static_cast<uint8_t>(((112 * rs - 94 * gs - 18 * bs + 512) >> 10) +
                              128);
}

}  // namespace

bool ParseDib(const uint8_t* block, size_t size, DibInfo& info) {
  constexpr size_t kCoreInfo = 40;
  if (block == nullptr || size < kCoreInfo) return false;
  const uint32_t headerSize = ReadU32(block);
  if (headerSize != 40 && headerSize != 108 && headerSize != 124) return false;
  if (headerSize > size) return false;
  const int32_t width = ReadI32(block + 4);
  const int32_t height = ReadI32(block + 8);
  const uint16_t planes = ReadU16(block + 12);
  const uint16_t bitCount = ReadU16(block + 14);
  const uint32_t compression = ReadU32(block + 16);
  const uint32_t colours = ReadU32(block + 32);
  if (planes != 1 || (bitCount != 24 && bitCount != 32) || compression != 0)
    return false;
  if (width <= 0 || width > kMaxDimension) return false;
  if (height == 0 || height < -kMaxDimension || height > kMaxDimension)
    return false;
  if (colours > 256) return false;
  const uint64_t rows =
      static_cast<uint64_t>(height < 0 ? -int64_t{height} : int64_t{height});
  // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, which take 12 bytes.
  const uint64_t stride =
      ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
  const uint64_t offset = uint64_t{headerSize} + uint64_t{colours} * 4;
  const uint64_t pixelBytes = stride * rows;
  if (pixelBytes > kMaxBufferBytes) return false;
  // The offset is tested first, since otherwise size - offset could wrap around and let an
  // oversized bitmap through.
  if (offset > size || pixelBytes > size - offset) return false;
  // Filled in only after every check has passed, so a refused block leaves info as it was.
  info.width = width;
  info.height = static_cast<int>(rows);
  info.topDown = height < 0;
  info.bitCount = bitCount;
  info.stride = static_cast<size_t>(stride);
  info.bits = block + offset;
  return true;
}

void DibToPacked(const DibInfo& dib, uint8_t* dst, ptrdiff_t pitch, int bpp) {
  const int in = dib.bitCount / 8;
  for (int y = 0; y < dib.height; ++y) {
    const uint8_t* s = dib.Row(y);
    uint8_t* d = dst + y * pitch;
    // Equal pixel sizes need no reordering, so the row is copied whole, without the source's
    // padding.
    if (in == bpp) {
      std::memcpy(d, s, static_cast<size_t>(dib.width) * bpp);
      continue;
    }
    for (int x = 0; x < dib.width; ++x, s += in, d += bpp) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      if (bpp == 4) d[3] = 255;
    }
  }
}

Yuv BgrToYuv(uint8_t b, uint8_t g, uint8_t r) {
  // Chroma expects sums over four pixels, so one pixel is counted four times.
  return {Luma(b, g, r), ChromaU(4 * b, 4 * g, 4 * r),
          ChromaV(4 * b, 4 * g, 4 * r)};
}

void DibToI420(const DibInfo& dib, uint8_t* dst, ptrdiff_t pitch) {
  const int in = dib.bitCount / 8;
  const qvx::kernels::PlanarGeometry g = qvx::kernels::PlanarGeometryOf(
      dib.width, dib.height, static_cast<int32_t>(pitch));
  const ptrdiff_t cpitch = static_cast<ptrdiff_t>(g.chromaPitch);
  const int cw = g.chromaWidth, chh = g.chromaHeight;
  uint8_t* uPlane = dst + g.chromaOffset[0];
  uint8_t* vPlane = dst + g.chromaOffset[1];
  for (int y = 0; y < dib.height; ++y) {
    const uint8_t* s = dib.Row(y);
    uint8_t* d = dst + y * pitch;
    for (int x = 0; x < dib.width; ++x, s += in) d[x] = Luma(s[0], s[1], s[2]);
  }
  for (int cy = 0; cy < chh; ++cy) {
    // Each chroma sample reads two rows and two columns; halving rounds down, so 2 * cy + 1 stays
    // inside the picture. A 5 x 5 bitmap gets 25 luma samples but 2 x 2 chroma samples.
    const uint8_t* r0 = dib.Row(2 * cy);
    const uint8_t* r1 = dib.Row(2 * cy + 1);
    for (int cx = 0; cx < cw; ++cx) {
      const uint8_t* a = r0 + 2 * cx * in;
      const uint8_t* b = r1 + 2 * cx * in;
      const int bs = a[0] + a[in] + b[0] + b[in];
      const int gs = a[1] + a[in + 1] + b[1] + b[in + 1];
      const int rs = a[2] + a[in + 2] + b[2] + b[in + 2];
      uPlane[cy * cpitch + cx] = ChromaU(bs, gs, rs);
      vPlane[cy * cpitch + cx] = ChromaV(bs, gs, rs);
    }
  }
}

}  // namespace zel
