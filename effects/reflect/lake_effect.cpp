#include "effects/reflect/lake_effect.h"

#include "effects/geometric/planar_flip.h"
#include "worker_support.h"

namespace VideoEdit {

namespace {

// The top-bottom mirror image of a packed picture, made as the flip effects
// make it: the library's half turn, then every row's pixels exchanged end
// for end.
Result MirrorPackedTopBottom(ISurface* surface, const SurfaceDesc& desc) {
  const int32_t expected = desc.format == kFormatBgr24 ? 3 : 4;
  PackedPicture picture;
  if (desc.bitsPerPixel / 8 != expected ||
      !DescribePacked(desc, nullptr, &picture)) {
    return E_FAIL;
  }
  surface->Rotate(180);
  if (!GetPixels(surface, &picture.bits)) return E_FAIL;
  ExchangeLeftRight(picture);
  return 0;
}

// The picture into the upper part of the receiver, its reflection into the
// lower; the placements' results are not consulted, the Update decides.
Result PlaceBoth(ISurface* receiver, ISurface* picture, ISurface* reflection,
                 const LakeRects& rects) {
  receiver->CopyFrom(&rects.upper, picture, nullptr, 0);
  receiver->CopyFrom(&rects.lower, reflection, nullptr, 0);
  return Failed(receiver->Update()) ? E_FAIL : 0;
}

}  // namespace

LakeRects LakeRectsFor(int32_t width, int32_t height) {
  const int32_t upper = height / 2 + height % 2;
  return {{0, 0, width, upper}, {0, upper, width, height}};
}

CLakeEffect::CLakeEffect() : CFramedEffect(EffectType::kLake) {}

CLakeEffect::~CLakeEffect() = default;

Result CLakeEffect::ProcessInPlace(ISurface* surface, int32_t, int32_t,
                                   int32_t) {
  if (surface == nullptr) return E_FAIL;
  const SurfaceDesc desc = DescOf(surface);
  const LakeRects rects = LakeRectsFor(desc.width, desc.height);
  ISurface* plain = nullptr;
  ISurface* mirrored = nullptr;
  if (!MakeSnapshots(desc, &plain, &mirrored)) return E_FAIL;

  Result result = 0;
  plain->CopyFrom(nullptr, surface, nullptr, 0);
  if (Failed(plain->Update())) result = E_FAIL;
  if (result == 0) {
    mirrored->CopyFrom(nullptr, surface, nullptr, 0);
    const RECT whole = WholePicture(desc);
    if (Failed(FlipPlanarInPlace(mirrored, &whole, kMirrorTopBottom)) ||
        Failed(mirrored->Update())) {
      result = E_FAIL;
    }
  }
  if (result == 0) result = PlaceBoth(surface, plain, mirrored, rects);
  plain->Release();
  mirrored->Release();
  return result;
}

// The same picture as in place: the reflection is the top-bottom mirror
// image on this path too, never the half turn alone.
Result CLakeEffect::ProcessCopy(ISurface* source, ISurface* destination,
                                int32_t, int32_t, int32_t) {
  if (source == nullptr || destination == nullptr) return E_FAIL;
  const SurfaceDesc desc = DescOf(source);
  if (desc.format != kFormatI420 && desc.format != kFormatBgr24 &&
      desc.format != kFormatBgra32) {
    return E_FAIL;
  }
  const LakeRects rects = LakeRectsFor(desc.width, desc.height);
  ISurface* mirrored = nullptr;
  if (!MakeSnapshots(desc, &mirrored, nullptr)) return E_FAIL;

  mirrored->CopyFrom(nullptr, source, nullptr, 0);
  Result result = 0;
  if (desc.format == kFormatI420) {
    const RECT whole = WholePicture(desc);
    result = FlipPlanarInPlace(mirrored, &whole, kMirrorTopBottom);
  } else {
    result = MirrorPackedTopBottom(mirrored, DescOf(mirrored));
  }
  if (Failed(result) || Failed(mirrored->Update())) result = E_FAIL;
  if (result == 0) result = PlaceBoth(destination, source, mirrored, rects);
  mirrored->Release();
  return result;
}

}  // namespace VideoEdit
