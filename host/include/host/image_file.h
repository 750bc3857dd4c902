// PNG and BMP pictures. PNG goes through libpng where the build has it
// (the native build) and otherwise through stb_image, with a 16-bit writer
// of the tool's own around stb's compressor (the Windows build); BMP goes
// through stb_image and stb_image_write everywhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "host/picture.h"

namespace qvx::host {

enum class PictureKind { kPng, kBmp };

// By extension, case-insensitive; false for anything else.
bool PictureKindOf(const std::filesystem::path& path, PictureKind& kind);

// Largest picture read, so that a hostile header cannot ask for gigabytes:
// the pixels by default (twice an 8K frame), settable; the side and the
// file always.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr int64_t kDefaultMaxPicturePixels = int64_t(8192) * 8192;
inline constexpr uintmax_t kMaxPictureFileBytes = uintmax_t(1) << 30;
void SetMaxPicturePixels(int64_t pixels);
int64_t MaxPicturePixels();
// Throws HostError naming the file when a picture of this size is refused.
void CheckPictureSize(int64_t width, int64_t height, const std::string& name);

// The picture as the file holds it: grey, grey and alpha, RGB or RGBA, of 8
// or 16 bits a sample. A palette becomes RGB (RGBA with its transparency),
// samples of fewer than 8 bits are widened to 8. The decoder is the one the
// extension names (.png, .bmp); the file must begin with its signature.
// Throws HostError naming the file and what is wrong.
Image LoadPicture(const std::filesystem::path& path);
// The same from a file's bytes; `name` is the file named in a refusal.
Image DecodePicture(PictureKind kind, const std::vector<uint8_t>& bytes,
                    const std::string& name);
// PNG or BMP by the extension, written atomically. PNG keeps every channel
// layout and both depths; BMP holds 8-bit RGB or RGBA, so grey is written
// as RGB and 16-bit samples are refused. Throws HostError.
void SavePicture(const std::filesystem::path& path, const Image& image);

// The PNG form alone; `name` is the file named in a refusal.
Image DecodePng(std::span<const uint8_t> bytes, const std::string& name);
std::vector<uint8_t> EncodePng(const Image& image);
// What either PNG encoder takes: 1 to 4 channels of 8 or 16 bits, a size
// of at least 1x1. Throws HostError otherwise.
void CheckPngLayout(const Image& image);

}  // namespace qvx::host
