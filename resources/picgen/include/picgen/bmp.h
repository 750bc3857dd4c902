// Writes pictures as Windows BMP files: 24 bits a pixel, uncompressed,
// 40-byte information header, no colour table, rows bottom-up, each row
// padded to a multiple of 4 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picgen/picture.h"

namespace qvx::picgen {

inline constexpr uint32_t kFileHeaderSize = 14;
inline constexpr uint32_t kInfoHeaderSize = 40;

uint32_t BmpStride(int width);
// The whole file: file header, information header, pixel rows.
std::vector<uint8_t> EncodeBmp(const Picture& picture);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace qvx::picgen
