/*
 * Keeps the one process-wide pointer to the module's services and builds surfaces from bitmap
 * resources through it. A stand-by object that refuses every request sits behind the pointer
 * whenever nothing is installed, so callers reach services without a null test. Making a surface
 * takes two borrowed services in turn: the bitmap's memory first, then the surface factory.
 */
#include "core/module_services.h"

#include <atomic>

namespace VideoEdit {

namespace {

// Before attach and after detach: nothing is available.
class NoServices final : public ModuleServices {
 public:
  Result CreateObject(const CLSID*, const IID*, void** out) override {
    if (out != nullptr) *out = nullptr;
    return E_FAIL;
  }
  Result CreateClip(const Platform::WChar*, const IID*, void** out) override {
    if (out != nullptr) *out = nullptr;
    return E_FAIL;
  }
  bool LoadText(uint32_t, Platform::WChar*, int32_t) override { return false; }
  Result LoadBitmap(uint16_t, Platform::GlobalHandle* dib) override {
    if (dib != nullptr) *dib = nullptr;
    return VED_E_RESOURCE;
  }
  ISurface* PreviewSurface() override { return nullptr; }
  bool HasSse2() override { return false; }
};

NoServices none;
std::atomic<ModuleServices*> installed{&none};

}  // namespace

ModuleServices& Services() {
  return *installed.load(std::memory_order_acquire);
}

// VED_E_RESOURCE passes through unchanged, while every other failure becomes VED_E_SURFACE.
Result SurfaceFromBitmap(uint16_t id, ISurface** out) {
  *out = nullptr;
  Platform::GlobalHandle memory = nullptr;
  const Result loaded = Services().LoadBitmap(id, &memory);
  if (loaded == VED_E_RESOURCE) return VED_E_RESOURCE;
  if (Failed(loaded) || memory == nullptr) return VED_E_SURFACE;
  Result made = E_FAIL;
  const bool lent = WithSurfaceFactory([&](ISurfaceFactory* factory) {
    made = factory->CreateFromDib(memory, 2, 1, 4, out);
    Platform::GlobalFree(memory);
  });
  // The callback did not run, so the memory is still held here; on the other path it was freed
  // inside the callback.
  if (!lent) {
    Platform::GlobalFree(memory);
    return VED_E_SURFACE;
  }
  if (Failed(made) || *out == nullptr) {
    *out = nullptr;
    return VED_E_SURFACE;
  }
  return VED_S_OK;
}

ModuleServices* InstallServices(ModuleServices* services) {
  ModuleServices* before = installed.exchange(
      services != nullptr ? services : &none, std::memory_order_acq_rel);
  // The stand-by object is reported as null, so a caller can hand the result back later to restore
  // the earlier state.
  return before == &none ? nullptr : before;
}

}  // namespace VideoEdit
