#include "host/image_file.h"

#include <algorithm>
#include <memory>

#include "host/files.h"
#include "host/host_error.h"
#include "stb_image.h"
#include "stb_image_write.h"

namespace qvx::host {

bool PictureKindOf(const std::filesystem::path& path, PictureKind& kind) {
  std::string ext = PathText(path.extension());
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  });
  if (ext == ".png") {
    kind = PictureKind::kPng;
    return true;
  }
  if (ext == ".bmp") {
    kind = PictureKind::kBmp;
    return true;
  }
  return false;
}

namespace {

Image DecodeBmp(const std::vector<uint8_t>& bytes, const std::string& name) {
  if (bytes.size() > size_t(INT32_MAX)) throw HostError(name + " is too large");
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h,
                             &channels))
    throw HostError("cannot read the picture " + name + ": " +
                    stbi_failure_reason());
  if (w > kMaxPictureSide || h > kMaxPictureSide ||
      int64_t(w) * h > kMaxPicturePixels)
    throw HostError("the picture " + name + " is too large (" +
                    std::to_string(w) + "x" + std::to_string(h) + ")");
  const int want = (channels == 2 || channels == 4) ? 4 : 3;
  std::unique_ptr<stbi_uc, void (*)(void*)> data(
      stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels,
                            want),
      stbi_image_free);
  if (!data)
    throw HostError("cannot read the picture " + name + ": " +
                    stbi_failure_reason());
  Image image(w, h, want);
  std::copy_n(data.get(), image.pixels.size(), image.pixels.begin());
  return image;
}

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

std::vector<uint8_t> EncodeBmp(const Image& image, const std::string& name) {
  if (image.depth != 8)
    throw HostError("a BMP file holds 8-bit samples, and the picture for " +
                    name + " has " + std::to_string(image.depth) +
                    "-bit ones: write a .png");
  const Image rgb = ToRgb8(image);
  std::vector<uint8_t> bytes;
  if (!stbi_write_bmp_to_func(AppendBytes, &bytes, rgb.width, rgb.height,
                              rgb.channels, rgb.pixels.data()))
    throw HostError("cannot encode " + name);
  return bytes;
}

}  // namespace

Image LoadPicture(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  // A PNG is known by its signature, whatever its name says.
  static constexpr uint8_t kSignature[8] = {0x89, 'P',  'N',  'G',
                                            '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= 8 && std::equal(kSignature, kSignature + 8, bytes.data()))
    return DecodePng(bytes, PathText(path));
  return DecodeBmp(bytes, PathText(path));
}

void SavePicture(const std::filesystem::path& path, const Image& image) {
  PictureKind kind;
  if (!PictureKindOf(path, kind))
    throw UsageError("cannot tell the picture format of " + PathText(path) +
                     " (use .png or .bmp)");
  WriteFileAtomically(path, kind == PictureKind::kPng
                                ? EncodePng(image)
                                : EncodeBmp(image, PathText(path)));
}

}  // namespace qvx::host
