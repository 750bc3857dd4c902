// Any bytes as the packed DIB handed to CreateFromDib: the first byte picks
// the new surface's format, the rest is the global block. A refusal is a
// failure code; a surface must have the picture's size and, when packed,
// its pixels.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interfaces/surface.h"
#include "platform/platform.h"
#include "surface/surface_impl.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "create_from_dib_fuzz: %s\n", what);
  std::abort();
}

int32_t ReadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The DIB's pixel (x, y from the top), read the way the header describes it.
const uint8_t* DibPixel(const uint8_t* dib, int x, int y) {
  const uint32_t headerSize = static_cast<uint32_t>(ReadI32(dib));
  const int32_t width = ReadI32(dib + 4);
  const int32_t height = ReadI32(dib + 8);
  uint16_t bits;
  std::memcpy(&bits, dib + 14, 2);
  const uint32_t colours = static_cast<uint32_t>(ReadI32(dib + 32));
  const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
  const int rows = height < 0 ? -height : height;
  const int stored = height < 0 ? y : rows - 1 - y;
  return dib + headerSize + size_t(colours) * 4 + size_t(stored) * stride +
         size_t(x) * (bits / 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace VideoEdit;
  // Big enough for pictures of a few thousand pixels; larger inputs only
  // cost time.
  if (size == 0 || size > (size_t{1} << 16)) return 0;
  static constexpr int32_t kFormats[] = {kFormatBgr24, kFormatBgra32,
                                         kFormatI420};
  const int32_t format = kFormats[data[0] % 3];
  const size_t dibBytes = size - 1;
  Platform::GlobalHandle memory =
      Platform::GlobalAlloc(Platform::kGmemMoveable, dibBytes);
  if (memory == nullptr) Fail("no global memory");
  void* target = Platform::GlobalLock(memory);
  if (dibBytes > 0) std::memcpy(target, data + 1, dibBytes);
  Platform::GlobalUnlock(memory);

  ISurface* surface = nullptr;
  const Result made =
      zel::SurfaceFactory()->CreateFromDib(memory, 2, 1, format, &surface);
  if (Failed(made)) {
    if (surface != nullptr) Fail("a refusal that hands out a surface");
    Platform::GlobalFree(memory);
    return 0;
  }
  if (surface == nullptr) Fail("success without a surface");
  const auto* dib = static_cast<const uint8_t*>(Platform::GlobalLock(memory));
  const int32_t width = ReadI32(dib + 4);
  const int32_t height =
      ReadI32(dib + 8) < 0 ? -ReadI32(dib + 8) : ReadI32(dib + 8);
  SurfaceDesc desc{};
  desc.size = sizeof(desc);
  uint8_t* bits = nullptr;
  if (Failed(surface->GetDesc(&desc)) || Failed(surface->GetBits(&bits)) ||
      bits == nullptr)
    Fail("a surface that describes no pixels");
  if (desc.width != width || desc.height != height || desc.format != format)
    Fail("a surface of the wrong size or format");
  if (format != kFormatI420) {
    uint16_t inBits;
    std::memcpy(&inBits, dib + 14, 2);
    const int out = format == kFormatBgr24 ? 3 : 4;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t* s = DibPixel(dib, x, y);
        const uint8_t* d =
            bits + size_t(y) * size_t(desc.pitch) + size_t(x) * out;
        if (std::memcmp(s, d, 3) != 0) Fail("a pixel that is not the DIB's");
        if (out == 4 && d[3] != (inBits == 32 ? s[3] : 255))
          Fail("a wrong alpha");
      }
    }
  }
  Platform::GlobalUnlock(memory);
  surface->Release();
  Platform::GlobalFree(memory);
  return 0;
}
