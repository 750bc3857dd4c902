/*
 * Forwards the calls of the ModuleServices interface to the module's own factories, resources and
 * globals. The one shared object has no fields, so each call sees the globals as they are at that
 * moment.
 */
#include "module/shell_services.h"

#include "core/module_services.h"
#include "module/cpu_features.h"
#include "module/module_state.h"
#include "module/resource_operate.h"
#include "module/tdib.h"

namespace VideoEdit {

namespace {

class ShellServices final : public ModuleServices {
 public:
  Result CreateObject(const CLSID* clsid, const IID* iid, void** out) override {
    return ModuleCreateObject(clsid, iid, out);
  }
  Result CreateClip(const Platform::WChar* displayName, const IID* iid,
                    void** out) override {
    return ModuleCreateClip(displayName, iid, out);
  }
  bool LoadText(uint32_t id, Platform::WChar* buffer,
                int32_t capacity) override {
    return LoadResourceText(id, buffer, capacity);
  }
  // VED_E_RESOURCE means the bitmap could not be loaded, E_FAIL that its global copy could not be
  // made. On success the caller must free the handle, because the local block goes with dib.
  Result LoadBitmap(uint16_t id, Platform::GlobalHandle* out) override {
    *out = nullptr;
    CTDib dib;
    if (!dib.LoadBitmap(ResourceHandle(), id)) return VED_E_RESOURCE;
    *out = dib.ToGlobal();
    return *out != nullptr ? VED_S_OK : E_FAIL;
  }
  // No AddRef here, so the caller gets no reference of its own.
  ISurface* PreviewSurface() override { return DefaultPreviewSurface; }
  bool HasSse2() override { return CpuFeatures.HasSSE2 != 0; }
};

ShellServices shell;

}  // namespace

void InstallShellServices() { InstallServices(&shell); }

void RemoveShellServices() { InstallServices(nullptr); }

}  // namespace VideoEdit
