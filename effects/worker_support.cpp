/*
 * Shared helpers for the effect workers: checked descriptions of packed pictures, left-right
 * reversal in place or into a second picture, and temporary surfaces. The reversals use row
 * kernels picked by pixel size and SSE2 support, and fall back to plain loops that give the same
 * pixel order.
 */
#include "worker_support.h"

#include <cstring>
#include <utility>

#include "core/module_services.h"
#include "kernels/kernels.h"

namespace VideoEdit {

// Leaves out untouched on failure. The division drops spare bits, so 12 bits per pixel passes as 1
// byte; callers that need a packed format must test for it themselves. The 64-bit product keeps a
// huge width from overflowing past the pitch test.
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

namespace {

namespace k = qvx::kernels;

// The row kernels of a pixel size; null (plain loops) for other sizes.
struct PixelRowKernels {
  k::SwapMirrorFn swap = nullptr;
  k::ReverseCopyFn reverse = nullptr;
};

PixelRowKernels RowKernelsFor(int32_t bytesPerPixel) {
  const bool sse2 = Services().HasSse2();
  if (bytesPerPixel == 3) {
    return {k::PickTier(k::kSwapMirrorPixels24Tiers, sse2),
            k::PickTier(k::kReverseCopyPixels24Tiers, sse2)};
  }
  if (bytesPerPixel == 4) {
    return {k::PickTier(k::kSwapMirrorPixels32Tiers, sse2),
            k::PickTier(k::kReverseCopyPixels32Tiers, sse2)};
  }
  return {};
}

}  // namespace

// Swaps width / 2 pairs per row, so an odd middle pixel stays put: width 5 exchanges 0 with 4 and
// 1 with 3. The kernel takes the row's end, one pixel past the last.
void ExchangeLeftRight(const PackedPicture& p) {
  const PixelRowKernels rows = RowKernelsFor(p.bytesPerPixel);
  for (int32_t y = 0; y < p.height; ++y) {
    if (rows.swap != nullptr) {
      if (p.width > 1)
        rows.swap(p.Pixel(0, y), p.Pixel(p.width, y), p.width / 2);
      continue;
    }
    for (int32_t x = 0; x < p.width / 2; ++x) {
      uint8_t* a = p.Pixel(x, y);
      uint8_t* b = p.Pixel(p.width - 1 - x, y);
      for (int32_t c = 0; c < p.bytesPerPixel; ++c) std::swap(a[c], b[c]);
    }
  }
}

// Size and pixel size come from s alone, so d must match them. The pictures must not overlap, or
// pixels would be read after being overwritten.
void MirroredCopy(const PackedPicture& s, const PackedPicture& d) {
  const PixelRowKernels rows = RowKernelsFor(s.bytesPerPixel);
  const size_t bpp = static_cast<size_t>(s.bytesPerPixel);
  for (int32_t y = 0; y < s.height; ++y) {
    if (rows.reverse != nullptr) {
      if (s.width > 0)
        rows.reverse(d.Pixel(0, y), s.Pixel(s.width, y), s.width);
      continue;
    }
    for (int32_t x = 0; x < s.width; ++x) {
      std::memcpy(d.Pixel(x, y), s.Pixel(s.width - 1 - x, y), bpp);
    }
  }
}

// Makes both surfaces or neither; a null argument is skipped. Callers must start their pointers at
// null: if the first creation fails, the second is never reset, yet the cleanup releases whatever
// non-null pointer it finds. On success the caller owns the surfaces and releases them.
bool MakeSnapshots(const SurfaceDesc& desc, ISurface** first,
                   ISurface** second) {
  ISurface** places[2] = {first, second};
  bool made = true;
  const bool lent = WithSurfaceFactory([&](ISurfaceFactory* factory) {
    for (ISurface** place : places) {
      if (place == nullptr || !made) continue;
      int32_t reserved = 0;
      *place = nullptr;
      if (Failed(factory->CreateSurface(&desc, &reserved, place)) ||
          *place == nullptr) {
        made = false;
      }
    }
  });
  if (lent && made) return true;
  for (ISurface** place : places) {
    if (place != nullptr && *place != nullptr) {
      (*place)->Release();
      *place = nullptr;
    }
  }
  return false;
}

}  // namespace VideoEdit
