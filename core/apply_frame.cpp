#include "core/apply_frame.h"

#include <cstdint>
#include <limits>

#include "core/module_services.h"
#include "interfaces/rect.h"

namespace VideoEdit {
namespace {

SurfaceDesc DescOf(ISurface* surface) {
  SurfaceDesc desc{};
  desc.size = sizeof(SurfaceDesc);
  // The result is not consulted: whatever the record holds is used.
  surface->GetDesc(&desc);
  return desc;
}

// A new surface of desc through the surface library's class object, stored
// in *destination. False when either the class object or the surface cannot
// be had; the class object's reference is given back on every path.
bool MakeDestination(const SurfaceDesc& desc, ISurface** destination) {
  Result made = E_FAIL;
  const bool lent = WithSurfaceFactory([&](ISurfaceFactory* factory) {
    int32_t reserved = 0;
    made = factory->CreateSurface(&desc, &reserved, destination);
  });
  return lent && Succeeded(made) && *destination != nullptr;
}

}  // namespace

Result ApplyInPlaceCommonFrame(ISurface* surface, int32_t time,
                               int32_t duration, int32_t value,
                               InPlaceWorker inPlace) {
  if (surface == nullptr) return VED_E_INVALIDARG;
  surface->AddRef();
  const Result worked =
      inPlace != nullptr ? inPlace(surface, time, duration, value) : E_FAIL;
  surface->Release();
  return Failed(worked) ? VED_E_PROCESS : VED_S_OK;
}

Result ApplyCommonFrame(ISurface* source, ISurface** destination, int32_t time,
                        int32_t duration, int32_t value, InPlaceWorker inPlace,
                        CopyWorker copy) {
  if (source == nullptr || destination == nullptr) return VED_E_INVALIDARG;
  source->AddRef();
  const SurfaceDesc desc = DescOf(source);

  if (desc.inPlace != 0) {
    const Result worked =
        inPlace != nullptr ? inPlace(source, time, duration, value) : E_FAIL;
    if (Failed(worked)) {
      source->Release();
      return VED_E_PROCESS;
    }
    // The reference taken above passes to the caller.
    *destination = source;
    return VED_S_OK;
  }

  if (!MakeDestination(desc, destination)) {
    source->Release();
    return VED_E_SURFACE;
  }
  ISurface* target = *destination;
  // The tags are in place before the worker runs.
  int32_t first = 0;
  int32_t second = 0;
  source->GetTag(&first, &second);
  target->SetTag(first, second);

  const Result worked =
      copy != nullptr ? copy(source, target, time, duration, value) : E_FAIL;
  source->Release();
  if (Failed(worked)) {
    target->Release();
    *destination = nullptr;
    return VED_E_PROCESS;
  }
  return VED_S_OK;
}

Result ApplyInPlaceRotationFrame(ISurface* surface) {
  return surface == nullptr ? VED_E_INVALIDARG : VED_E_PROCESS;
}

Result ApplyRotationFrame(ISurface* source, ISurface** destination,
                          int32_t time, int32_t duration, int32_t value,
                          CopyWorker copy) {
  if (source == nullptr || destination == nullptr) return VED_E_INVALIDARG;
  source->AddRef();
  SurfaceDesc desc = DescOf(source);

  if (!IsRectEmpty(&desc.rect)) {
    // In 64 bits: a rectangle spanning the whole 32-bit range still has a
    // width to work out.
    const int64_t w = int64_t{desc.rect.right} - desc.rect.left;
    const int64_t h = int64_t{desc.rect.bottom} - desc.rect.top;
    int64_t width = 0;
    int64_t height = 0;
    int64_t pitch = -2;
    if (desc.format == kFormatBgr24 || desc.format == kFormatBgra32 ||
        desc.format == kFormatI420) {
      int64_t fullW = w;
      int64_t fullH = h;
      if (desc.format == kFormatI420) {
        fullW = w - w % 4;
        fullH = h - h % 4;
      }
      width = fullW + fullW % 2;
      height = fullH + fullH % 2;
      if (desc.format == kFormatBgr24) {
        pitch = (24 * width + 31) / 32 * 4;
      } else if (desc.format == kFormatBgra32) {
        pitch = (32 * width + 31) / 32 * 4;
      } else {
        pitch = width;
      }
    }
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (width > kMax || height > kMax || pitch > kMax) {
      source->Release();
      return VED_E_SURFACE;
    }
    desc.width = static_cast<int32_t>(width);
    desc.height = static_cast<int32_t>(height);
    desc.pitch = static_cast<int32_t>(pitch);
  }

  if (!MakeDestination(desc, destination)) {
    source->Release();
    return VED_E_SURFACE;
  }
  ISurface* target = *destination;
  int32_t first = 0;
  int32_t second = 0;
  source->GetTag(&first, &second);

  const Result worked =
      copy != nullptr ? copy(source, target, time, duration, value) : E_FAIL;
  source->Release();
  if (Failed(worked)) {
    target->Release();
    *destination = nullptr;
    return VED_E_PROCESS;
  }
  // Stored only once the worker has succeeded.
  target->SetTag(first, second);
  return VED_S_OK;
}

}  // namespace VideoEdit
