/*
 * Fills the module's global state for one test and empties it again. The constructor resets the
 * surface double, sets the module handle, loads the resources, caches the class object and may
 * then build the preview surface; only after that does it mark the log. The destructor releases
 * what those globals hold and nulls them, so the next environment starts fresh. Since the state is
 * global, two environments must not overlap.
 */
#include "tests/core/module_env.h"

#include <stdexcept>

#include "module/module_state.h"
#include "module/resource_operate.h"
#include "module/shell_services.h"
#include "module/tdib.h"

namespace qvx::test {

using namespace VideoEdit;

ModuleEnv::ModuleEnv(const std::string& resources, bool buildPreview) {
  SurfaceDouble()->Reset();
  InstallShellServices();
  ModuleInstance = Platform::CurrentModule();
  ResourceModule = new CResourceOperate();
  if (!resources.empty()) {
    // For "full.ae" this gives .., fixtures, module and full.ae, joined by the platform's
    // separator.
    Platform::WString name = Platform::Utf8ToUtf16("..");
    for (const std::string& part :
         {std::string("fixtures"), std::string("module"), resources}) {
      name += Platform::kPathSeparator;
      name += Platform::Utf8ToUtf16(part);
    }
    if (!ResourceModule->LoadModule(name.c_str())) {
      throw std::runtime_error("fixture resource module " + resources);
    }
  }
  void* factory = nullptr;
  if (SurfaceDoubleCreateObject(&CLSID_Surface, &IID_ISurfaceFactory,
                                &factory) != 0) {
    throw std::runtime_error("surface double");
  }
  // The cached pointer owns the reference just received, until the destructor releases it.
  SurfaceClassObject = static_cast<ISurfaceFactory*>(factory);
  if (buildPreview) BuildDefaultPreviewSurface();
  setupLog_ = LogOf(SurfaceDouble()).size();
}

std::string ModuleEnv::Log() const {
  // The double must not be reset during a test: a log shorter than the mark would make substr
  // throw.
  return LogOf(SurfaceDouble()).substr(setupLog_);
}

ModuleEnv::~ModuleEnv() {
  delete ResourceModule;
  ResourceModule = nullptr;
  if (ISurfaceFactory* factory = SurfaceClassObject.exchange(nullptr)) {
    factory->Release();
  }
  if (DefaultPreviewSurface != nullptr) {
    DefaultPreviewSurface->Release();
    DefaultPreviewSurface = nullptr;
  }
  ModuleInstance = nullptr;
  RemoveShellServices();
}

}  // namespace qvx::test
