// What the effect base, the application frame and the effects need from
// the module they run in, declared here so that none of them depends on the
// module shell: the module's own CreateObject and CreateClip, the resource
// module's texts and bitmaps, the preview picture and the processor's SSE2
// flag. The shell installs its services at attach, before any object of
// the module exists, and takes them away at detach; tests install their
// own.
#pragma once

#include <cstdint>

#include "interfaces/guid.h"
#include "interfaces/result_codes.h"
#include "interfaces/surface.h"
#include "platform/platform.h"

namespace VideoEdit {

class ModuleServices {
 public:
  // The module's exported factories, reached without the export.
  virtual Result CreateObject(const CLSID* clsid, const IID* iid,
                              void** out) = 0;
  virtual Result CreateClip(const Platform::WChar* displayName, const IID* iid,
                            void** out) = 0;
  // String `id` of the resource module into buffer (at most capacity - 1
  // units and a terminator); false when it is not available.
  virtual bool LoadText(uint32_t id, Platform::WChar* buffer,
                        int32_t capacity) = 0;
  // Bitmap `id` as a packed device-independent bitmap in movable global
  // memory, which the caller frees: 0, VED_E_RESOURCE when the bitmap is
  // not available, E_FAIL when the memory cannot be had.
  virtual Result LoadBitmap(uint16_t id, Platform::GlobalHandle* dib) = 0;
  // The default preview picture, without a new reference; may be null.
  virtual ISurface* PreviewSurface() = 0;
  // CpuFeatures.HasSSE2: the pixel kernels' test for their vector forms.
  virtual bool HasSse2() = 0;

 protected:
  ~ModuleServices() = default;
};

// The installed services; with none installed every request fails.
ModuleServices& Services();
// Installs services (null: none) and returns the ones installed before.
ModuleServices* InstallServices(ModuleServices* services);

// Lends the surface library's class object, obtained through the module's
// CreateObject, to use(factory) and gives its reference back right after,
// the order every caller keeps. False, with use not called, when the class
// object cannot be had.
template <typename Use>
bool WithSurfaceFactory(Use&& use) {
  ISurfaceFactory* factory = nullptr;
  if (Failed(Services().CreateObject(&CLSID_Surface, &IID_ISurfaceFactory,
                                     reinterpret_cast<void**>(&factory))) ||
      factory == nullptr) {
    return false;
  }
  use(factory);
  factory->Release();
  return true;
}

// Bitmap `id` of the resource module made a surface of format 4 by the
// library's CreateFromDib, the bitmap's memory freed right after the call:
// 0, VED_E_RESOURCE when the bitmap is not available, VED_E_SURFACE when no
// surface can be made.
Result SurfaceFromBitmap(uint16_t id, ISurface** out);

}  // namespace VideoEdit
