#include "effects/reflect/mirror_kernel.h"

#include <cstddef>
#include <cstring>

#include "effects/geometric/kernels/pixel_kernels.h"
#include "effects/worker_support.h"
#include "module/cpu_features.h"

namespace VideoEdit {

namespace {

int32_t RectWidth(const RECT& r) { return r.right - r.left; }
int32_t RectHeight(const RECT& r) { return r.bottom - r.top; }

// A rectangle the kernel may touch: not inverted, inside the luma plane's
// rows and inside both the width and the row length. The chroma rows and
// columns that the halved coordinates name then lie inside the chroma
// planes as well.
bool Inside(const RECT& r, const SurfaceDesc& desc) {
  return IsOrdered(r) && FitsSurface(r, desc);
}

// Row order reversed, each row copied whole.
void MirrorRows(uint8_t* plane, ptrdiff_t pitch, const RECT& s, const RECT& d,
                int32_t rows, int32_t len) {
  for (int32_t k = 0; k < rows; ++k) {
    std::memcpy(plane + (d.bottom - 1 - k) * pitch + d.left,
                plane + (s.top + k) * pitch + s.left, static_cast<size_t>(len));
  }
}

}  // namespace

void MirrorReverseRow(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = srcEnd[-1 - i];
}

Result MirrorPlanarInPlace(ISurface* surface, const RECT* src, const RECT* dst,
                           uint16_t direction) {
  if (surface == nullptr || src == nullptr || dst == nullptr) return E_FAIL;
  const RECT s = *src;
  const RECT d = *dst;
  const int32_t w = RectWidth(s);
  const int32_t h = RectHeight(s);
  if (RectHeight(d) != h || RectWidth(d) != w) return E_FAIL;

  surface->AddRef();
  const SurfaceDesc desc = DescOf(surface);
  uint8_t* bits = nullptr;
  if (desc.format != kFormatI420 || !Inside(s, desc) || !Inside(d, desc) ||
      !GetPixels(surface, &bits)) {
    surface->Release();
    return E_FAIL;
  }
  if (direction != kMirrorTopBottom && direction != kMirrorLeftRight) {
    surface->Release();
    return E_FAIL;
  }

  const PlanarLayout p = LayoutOf(desc, bits);
  // Halved coordinates for the chroma planes; all values are non-negative.
  const RECT sc = {s.left / 2, s.top / 2, s.right / 2, s.bottom / 2};
  const RECT dc = {d.left / 2, d.top / 2, d.right / 2, d.bottom / 2};
  if (direction == kMirrorTopBottom) {
    MirrorRows(p.luma, p.pitch, s, d, h, w);
    for (uint8_t* plane : p.chroma) {
      MirrorRows(plane, p.chromaPitch, sc, dc, h / 2, w / 2);
    }
  } else {
    const bool sse2 = CpuFeatures.HasSSE2 != 0;
    for (int32_t k = 0; k < h; ++k) {
      uint8_t* to = p.luma + (d.top + k) * p.pitch + d.left;
      const uint8_t* end = p.luma + (s.top + k) * p.pitch + s.right;
      if (sse2) {
        ReverseCopyBytesSse2(to, end, w);
      } else {
        MirrorReverseRow(to, end, w);
      }
    }
    for (uint8_t* plane : p.chroma) {
      for (int32_t k = 0; k < h / 2; ++k) {
        uint8_t* to = plane + (dc.top + k) * p.chromaPitch + dc.left;
        const uint8_t* end = plane + (sc.top + k) * p.chromaPitch + sc.right;
        if (sse2) {
          MirrorReverseRowSse2(to, end, w / 2);
        } else {
          MirrorReverseRow(to, end, w / 2);
        }
      }
    }
  }
  surface->Release();
  return 0;
}

}  // namespace VideoEdit
