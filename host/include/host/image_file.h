// PNG and BMP pictures, through stb_image and stb_image_write.
#pragma once

#include <filesystem>
#include <string>

#include "host/picture.h"

namespace qvx::host {

enum class PictureKind { kPng, kBmp };

// By extension, case-insensitive; false for anything else.
bool PictureKindOf(const std::filesystem::path& path, PictureKind& kind);

// Throws HostError with the decoder's reason. RGBA when the file has alpha,
// else RGB.
Image LoadPicture(const std::filesystem::path& path);
// PNG or BMP by the extension, written atomically. Throws HostError.
void SavePicture(const std::filesystem::path& path, const Image& image);

}  // namespace qvx::host
