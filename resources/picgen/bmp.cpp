/*
 * Builds the whole BMP image in memory, then leaves writing it to a separate function that takes
 * any bytes. The size fields are worked out from the stride before a pixel is appended. Nothing is
 * patched afterwards, so the order of the appends alone puts each field at its offset.
 */
#include "picgen/bmp.h"

#include <fstream>

namespace qvx::picgen {

namespace {

// Low byte first by shifting, so the file is little-endian whatever the host; Put32 sends its low
// half first for the same reason.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

// Rounds the row's bytes up to a multiple of 4: width 5 gives 15, then 18 / 4 * 4 = 16.
uint32_t BmpStride(int width) {
  return (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
}

std::vector<uint8_t> EncodeBmp(const Picture& picture) {
  const uint32_t stride = BmpStride(picture.width());
  const uint32_t imageSize = stride * static_cast<uint32_t>(picture.height());
  const uint32_t offset = kFileHeaderSize + kInfoHeaderSize;
  std::vector<uint8_t> out;
  out.reserve(offset + imageSize);

  out.push_back('B');
  out.push_back('M');
  Put32(out, offset + imageSize);
  Put32(out, 0);  // reserved
  Put32(out, offset);

  Put32(out, kInfoHeaderSize);
  Put32(out, static_cast<uint32_t>(picture.width()));
  Put32(out, static_cast<uint32_t>(picture.height()));  // positive: bottom-up
  Put16(out, 1);                                        // planes
  Put16(out, 24);                                       // bits a pixel
  Put32(out, 0);                                        // uncompressed
  Put32(out, imageSize);
  Put32(out, 3780);  // 96 dots an inch, in pixels a metre
  Put32(out, 3780);
  Put32(out, 0);  // colours used: none, no table
  Put32(out, 0);  // colours important

  for (int y = picture.height() - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width(); ++x) {
      const Rgb& p = picture.at(x, y);
      out.push_back(p.b);
      out.push_back(p.g);
      out.push_back(p.r);
    }
    // Must add up to the same stride that imageSize was computed from; width 5 gets one zero byte.
    for (uint32_t pad = static_cast<uint32_t>(picture.width()) * 3;
         pad < stride; ++pad)
      out.push_back(0);
  }
  return out;
}

bool WriteFileBytes(const std::string& path,
                    const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Flushing first brings out errors still held in the buffer; a failed open also ends here as
  // false.
  return static_cast<bool>(file.flush());
}

}  // namespace qvx::picgen
