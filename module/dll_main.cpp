// The module's entry point: attach builds the module-wide state, detach
// takes it down again.
#include <new>

#include "module/cpu_features.h"
#include "module/module_state.h"
#include "module/resource_operate.h"
#include "module/shell_services.h"
#include "module/tdib.h"
#include "platform/platform.h"

namespace VideoEdit {
namespace {

bool Attach() {
  // Before anything that makes an object: the objects reach the module
  // through these.
  InstallShellServices();
  // A resource module that cannot be had leaves the module running without
  // texts and pictures, as a missing file does.
  ResourceModule = new (std::nothrow) CResourceOperate();
  if (ResourceModule != nullptr)
    ResourceModule->LoadModule(kResourceModuleName);

  Platform::WChar own[Platform::kMaxPath] = {};
  const uint32_t length =
      Platform::GetModuleFileNameW(ModuleInstance, own, Platform::kMaxPath);
  if (length == 0) return false;
  Platform::WString libraryPath;
  if (!SurfaceLibraryPathFor(Platform::WString(own, length), &libraryPath)) {
    return false;
  }
  SurfaceLibrary = Platform::LoadLibraryW(libraryPath.c_str());
  if (SurfaceLibrary == nullptr) return false;

  ReadCpuFeatures();
  if (DefaultPreviewSurface == nullptr) BuildDefaultPreviewSurface();
  return true;
}

void Detach() {
  delete ResourceModule;
  ResourceModule = nullptr;
  if (ISurfaceFactory* factory = SurfaceClassObject.exchange(nullptr)) {
    factory->Release();
  }
  if (DefaultPreviewSurface != nullptr) {
    DefaultPreviewSurface->Release();
    DefaultPreviewSurface = nullptr;
  }
  if (SurfaceLibrary != nullptr) {
    Platform::FreeLibrary(SurfaceLibrary);
    SurfaceLibrary = nullptr;
  }
  RemoveShellServices();
}

bool ModuleEntry(Platform::ModuleHandle instance, uint32_t reason,
                 void* /*reserved*/) {
  ModuleInstance = instance;
  switch (reason) {
    case 1:
      return Attach();
    case 0:
      Detach();
      return true;
    default:
      return true;
  }
}

}  // namespace
}  // namespace VideoEdit

QVX_DEFINE_DLL_ENTRY_POINT(VideoEdit::ModuleEntry)
