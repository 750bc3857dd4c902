// Any bytes through the picture decoders: the first byte picks the decoder
// (even: PNG, odd: BMP), the rest is the file. A refusal is a HostError; a
// picture must have the size and samples its description gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/host_error.h"
#include "host/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvx::host;
  if (size == 0) return 0;
  // Small pictures keep the run at thousands of inputs a second; the limit
  // itself is what is checked here, not its value.
  SetMaxPicturePixels(int64_t(1) << 16);
  const PictureKind kind =
      data[0] % 2 == 0 ? PictureKind::kPng : PictureKind::kBmp;
  const std::vector<uint8_t> bytes(data + 1, data + size);
  try {
    const Image image = DecodePicture(kind, bytes, "input");
    const size_t expected =
        size_t(image.width) * size_t(image.height) * size_t(image.pixelBytes());
    if (image.width <= 0 || image.height <= 0 ||
        int64_t(image.width) * image.height > MaxPicturePixels() ||
        image.pixels.size() != expected) {
      std::fprintf(stderr, "picture_fuzz: a picture of the wrong size\n");
      std::abort();
    }
  } catch (const HostError&) {
  }
  return 0;
}
