#include "effects/reflect/mirror_kernel.h"

#include "core/module_services.h"
#include "effects/geometric/planar_flip.h"
#include "kernels/planar.h"
#include "worker_support.h"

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

qvx::kernels::Rect KernelRect(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

}  // namespace

Result MirrorPlanarInPlace(ISurface* surface, const RECT* src, const RECT* dst,
                           uint16_t direction) {
  if (surface == nullptr || src == nullptr || dst == nullptr) return E_FAIL;
  const RECT s = *src;
  const RECT d = *dst;
  if (RectHeight(d) != RectHeight(s) || RectWidth(d) != RectWidth(s)) {
    return E_FAIL;
  }

  const Held held(surface);
  const SurfaceDesc desc = DescOf(surface);
  uint8_t* bits = nullptr;
  if (desc.format != kFormatI420 || !Inside(s, desc) || !Inside(d, desc) ||
      !GetPixels(surface, &bits) ||
      (direction != kMirrorTopBottom && direction != kMirrorLeftRight)) {
    return E_FAIL;
  }
  const qvx::kernels::PlanarLayout p = LayoutOf(desc, bits);
  if (direction == kMirrorTopBottom) {
    qvx::kernels::MirrorCopyTopBottom(p, p, KernelRect(s), KernelRect(d));
  } else {
    qvx::kernels::MirrorCopyLeftRight(p, p, KernelRect(s), KernelRect(d),
                                      Services().HasSse2());
  }
  return 0;
}

}  // namespace VideoEdit
