// What the effect workers and their kernels share: a surface's description
// and pixels, the layouts of format-4 and packed pictures, and working
// surfaces made through the surface library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interfaces/rect.h"
#include "interfaces/result_codes.h"
#include "interfaces/surface.h"
#include "kernels/layout.h"

namespace VideoEdit {

// GetDesc's result is not consulted: whatever the record holds is used.
inline SurfaceDesc DescOf(ISurface* surface) {
  SurfaceDesc desc = {};
  desc.size = sizeof(SurfaceDesc);
  surface->GetDesc(&desc);
  return desc;
}

// A reference held on a surface while a kernel works on it.
class Held {
 public:
  explicit Held(ISurface* surface) : surface_(surface) { surface_->AddRef(); }
  ~Held() { surface_->Release(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  ISurface* surface_;
};

// References on a source and a destination, taken and given back in that
// order.
class HeldPair {
 public:
  HeldPair(ISurface* first, ISurface* second) : first_(first), second_(second) {
    first_->AddRef();
    second_->AddRef();
  }
  ~HeldPair() {
    first_->Release();
    second_->Release();
  }
  HeldPair(const HeldPair&) = delete;
  HeldPair& operator=(const HeldPair&) = delete;

 private:
  ISurface* first_;
  ISurface* second_;
};

// False, with *bits null, when GetBits fails or hands back no pixels.
inline bool GetPixels(ISurface* surface, uint8_t** bits) {
  *bits = nullptr;
  return Succeeded(surface->GetBits(bits)) && *bits != nullptr;
}

inline RECT WholePicture(const SurfaceDesc& desc) {
  return {0, 0, desc.width, desc.height};
}

// A rectangle with 0 <= left <= right and 0 <= top <= bottom.
inline bool IsOrdered(const RECT& r) {
  return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom;
}

// Inside the picture and inside the rows the planes are laid out with, so
// that the chroma rectangle derived from it lies inside the chroma planes.
inline bool FitsSurface(const RECT& r, const SurfaceDesc& desc) {
  return r.right <= desc.width && r.right <= desc.pitch &&
         r.bottom <= desc.height;
}

// Where the three planes of a format-4 surface lie (kernels/layout.h).
inline qvx::kernels::PlanarLayout LayoutOf(const SurfaceDesc& desc,
                                           uint8_t* bits) {
  return qvx::kernels::PlanarLayoutOf(bits, desc.height, desc.pitch);
}

// The pixel grid of a format-1 or format-2 surface.
struct PackedPicture {
  uint8_t* bits;
  int32_t width;
  int32_t height;
  ptrdiff_t pitch;
  int32_t bytesPerPixel;

  uint8_t* Pixel(int32_t x, int32_t y) const {
    return bits + y * pitch + static_cast<ptrdiff_t>(x) * bytesPerPixel;
  }
};

// A description whose rows cannot hold width pixels would put the last
// row's pixels past the picture, so it is refused, as are pixels of under a
// byte and negative sizes.
bool DescribePacked(const SurfaceDesc& desc, uint8_t* bits, PackedPicture* out);
// The surface's pixels described by desc.
bool OpenPacked(ISurface* surface, const SurfaceDesc& desc, PackedPicture* out);
// Pixel x meets pixel width - 1 - x in every row; a middle pixel stays, and
// so do the bytes past each row's last pixel. Vector forms (chosen by
// the module's SSE2 flag) for pixels of 3 and 4 bytes.
void ExchangeLeftRight(const PackedPicture& picture);
// Pixel x of every row of to takes pixel width - 1 - x of the same row of
// from; the pictures have the same size and pixel size.
void MirroredCopy(const PackedPicture& from, const PackedPicture& to);

// Surfaces of desc made by the library's class object, which is given back
// as soon as they exist; a null place is skipped. False leaves none.
bool MakeSnapshots(const SurfaceDesc& desc, ISurface** first,
                   ISurface** second);

}  // namespace VideoEdit
