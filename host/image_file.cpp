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

Image LoadPicture(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  if (bytes.size() > size_t(INT32_MAX))
    throw HostError(PathText(path) + " is too large");
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h,
                             &channels))
    throw HostError("cannot read the picture " + PathText(path) + ": " +
                    stbi_failure_reason());
  const int want = (channels == 2 || channels == 4) ? 4 : 3;
  std::unique_ptr<stbi_uc, void (*)(void*)> data(
      stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels,
                            want),
      stbi_image_free);
  if (!data)
    throw HostError("cannot read the picture " + PathText(path) + ": " +
                    stbi_failure_reason());
  Image image(w, h, want);
  std::copy_n(data.get(), image.pixels.size(), image.pixels.begin());
  return image;
}

namespace {

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

void SavePicture(const std::filesystem::path& path, const Image& image) {
  PictureKind kind;
  if (!PictureKindOf(path, kind))
    throw UsageError("cannot tell the picture format of " + PathText(path) +
                     " (use .png or .bmp)");
  std::vector<uint8_t> bytes;
  const int ok = kind == PictureKind::kPng
                     ? stbi_write_png_to_func(AppendBytes, &bytes, image.width,
                                              image.height, image.channels,
                                              image.pixels.data(),
                                              image.width * image.channels)
                     : stbi_write_bmp_to_func(AppendBytes, &bytes, image.width,
                                              image.height, image.channels,
                                              image.pixels.data());
  if (!ok) throw HostError("cannot encode " + PathText(path));
  WriteFileAtomically(path, bytes);
}

}  // namespace qvx::host
