#include "effects/worker_support.h"

#include <utility>

#include "module/module_state.h"

namespace VideoEdit {

bool DescribePacked(const SurfaceDesc& desc, uint8_t* bits,
                    PackedPicture* out) {
  const int32_t bpp = desc.bitsPerPixel / 8;
  if (bpp < 1 || desc.width < 0 || desc.height < 0 ||
      int64_t{desc.width} * bpp > desc.pitch) {
    return false;
  }
  *out = {bits, desc.width, desc.height, desc.pitch, bpp};
  return true;
}

bool OpenPacked(ISurface* surface, const SurfaceDesc& desc,
                PackedPicture* out) {
  uint8_t* bits = nullptr;
  return GetPixels(surface, &bits) && DescribePacked(desc, bits, out);
}

void ExchangeLeftRight(const PackedPicture& p) {
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width / 2; ++x) {
      uint8_t* a = p.Pixel(x, y);
      uint8_t* b = p.Pixel(p.width - 1 - x, y);
      for (int32_t k = 0; k < p.bytesPerPixel; ++k) std::swap(a[k], b[k]);
    }
  }
}

bool MakeSnapshots(const SurfaceDesc& desc, ISurface** first,
                   ISurface** second) {
  ISurfaceFactory* factory = nullptr;
  if (Failed(ModuleCreateObject(&CLSID_Surface, &IID_ISurfaceFactory,
                                reinterpret_cast<void**>(&factory))) ||
      factory == nullptr) {
    return false;
  }
  ISurface** places[2] = {first, second};
  bool made = true;
  for (ISurface** place : places) {
    if (place == nullptr || !made) continue;
    int32_t reserved = 0;
    *place = nullptr;
    if (Failed(factory->CreateSurface(&desc, &reserved, place)) ||
        *place == nullptr) {
      made = false;
    }
  }
  factory->Release();
  if (!made) {
    for (ISurface** place : places) {
      if (place != nullptr && *place != nullptr) {
        (*place)->Release();
        *place = nullptr;
      }
    }
  }
  return made;
}

}  // namespace VideoEdit
