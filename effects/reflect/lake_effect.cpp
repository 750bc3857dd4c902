#include "effects/reflect/lake_effect.h"

#include <cstddef>
#include <cstring>

#include "core/apply_frame.h"
#include "effects/geometric/kernels/pixel_kernels.h"
#include "module/module_state.h"

namespace VideoEdit {

namespace {

// Snapshots of the source's description, as the library makes them; the
// class object is given back as soon as they exist. False leaves none.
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

// The top-bottom mirror image of a packed picture, made as the flip effects
// make it: the library's half turn, then every row's pixels exchanged end
// for end.
Result MirrorPackedTopBottom(ISurface* surface, const SurfaceDesc& desc) {
  const int32_t pixelBytes = desc.bitsPerPixel / 8;
  const int32_t expected = desc.format == kFormatBgr24 ? 3 : 4;
  if (pixelBytes != expected || desc.width < 0 || desc.height < 0 ||
      desc.pitch < desc.width * pixelBytes) {
    return E_FAIL;
  }
  surface->Rotate(180);
  uint8_t* bits = nullptr;
  if (Failed(surface->GetBits(&bits)) || bits == nullptr) return E_FAIL;
  for (int32_t y = 0; y < desc.height; ++y) {
    uint8_t* row = bits + static_cast<ptrdiff_t>(y) * desc.pitch;
    for (int32_t x = 0; x < desc.width / 2; ++x) {
      uint8_t held[4];
      uint8_t* a = row + x * pixelBytes;
      uint8_t* b = row + (desc.width - 1 - x) * pixelBytes;
      std::memcpy(held, a, static_cast<size_t>(pixelBytes));
      std::memcpy(a, b, static_cast<size_t>(pixelBytes));
      std::memcpy(b, held, static_cast<size_t>(pixelBytes));
    }
  }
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

SurfaceDesc DescOf(ISurface* surface) {
  SurfaceDesc desc{};
  desc.size = sizeof(SurfaceDesc);
  surface->GetDesc(&desc);
  return desc;
}

}  // namespace

LakeRects LakeRectsFor(int32_t width, int32_t height) {
  const int32_t upper = height / 2 + height % 2;
  return {{0, 0, width, upper}, {0, upper, width, height}};
}

CLakeEffect::CLakeEffect() : CEffect(1007, 2007, 3007) {}

CLakeEffect::~CLakeEffect() = default;

Result CLakeEffect::Apply(ISurface* source, ISurface** destination,
                          int32_t time, int32_t duration, int32_t value) {
  return ApplyCommonFrame(source, destination, time, duration, value,
                          &ProcessInPlace, &ProcessCopy);
}

Result CLakeEffect::ApplyInPlace(ISurface* surface, int32_t time,
                                 int32_t duration, int32_t value) {
  return ApplyInPlaceCommonFrame(surface, time, duration, value,
                                 &ProcessInPlace);
}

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
    const RECT whole = {0, 0, desc.width, desc.height};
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
    const RECT whole = {0, 0, desc.width, desc.height};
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
