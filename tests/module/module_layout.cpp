/*
 * Builds a temporary host directory, loads the module from its plugins/ folder and forwards calls
 * to the module's two exports. The constructor copies the files first, then loads and configures
 * the double, and loads the module last. Teardown runs the other way, so the double outlives the
 * module's detach, which still calls into it. A module that fails to load does not throw: the
 * handle stays null, loaded() reports it, and neither export may be called.
 */
#include "tests/module/module_layout.h"

#include <stdexcept>

#include "tests/support/dist_module.h"

namespace qvx::test {

ModuleLayout::ModuleLayout(const LayoutOptions& options) {
  const fs::path plugins = root() / "plugins";
  fs::create_directory(plugins);
  fs::copy_file(DistDir() / "plugins" / "Quorvantix.dll",
                plugins / "Quorvantix.dll");
  if (!options.resources.empty()) {
    fs::copy_file(
        FixtureDir() / "module" / options.resources,
        (options.resourcesInHostDir ? root() : plugins) / "QuorvantixRes.ae");
  }
  const fs::path library =
      (options.surfaceInPluginDir ? plugins : root()) / "ZelSurface.dll";
  switch (options.surface) {
    case SurfaceLibraryKind::kDouble:
      fs::copy_file(FixtureDir() / "module" / "double" / "ZelSurface.dll",
                    library);
      break;
    case SurfaceLibraryKind::kWithoutExport:
      fs::copy_file(FixtureDir() / "module" / "empty" / "ZelSurface.dll",
                    library);
      break;
    case SurfaceLibraryKind::kMissing:
      break;
  }
  if (options.surface == SurfaceLibraryKind::kDouble) {
    // Loaded first so that it is configured before the module's attach
    // reaches it; the module's own load finds this same instance.
    surfaceLibrary_ = Platform::LoadLibraryW(ToWString(library).c_str());
    if (surfaceLibrary_ == nullptr) throw std::runtime_error("double load");
    using GetApi = const SurfaceDoubleApi* (*)();
    auto getApi = reinterpret_cast<GetApi>(
        Platform::GetProcAddress(surfaceLibrary_, "SurfaceDoubleGetApi"));
    if (getApi == nullptr) throw std::runtime_error("double api");
    api_ = getApi();
    // The reset comes before this layout's config and before the module loads, so the log read
    // later begins with the module's attach.
    api_->Reset();
    api_->Configure(&options.config);
  }
  module_ =
      Platform::LoadLibraryW(ToWString(plugins / "Quorvantix.dll").c_str());
  // A null module is a result that some tests expect, so only a module that loaded but lacks its
  // exports throws.
  if (module_ != nullptr &&
      !FindModuleExports(module_, &createObject_, &createClip_)) {
    throw std::runtime_error("module exports");
  }
}

ModuleLayout::~ModuleLayout() {
  UnloadModule();
  // Members are destroyed after this body, so the scratch directory still exists while both
  // libraries are freed.
  if (surfaceLibrary_ != nullptr) Platform::FreeLibrary(surfaceLibrary_);
}

// Clearing the handle makes a second call harmless, which matters because the destructor calls
// this again after a test has unloaded the module itself.
void ModuleLayout::UnloadModule() {
  if (module_ != nullptr) Platform::FreeLibrary(module_);
  module_ = nullptr;
  createObject_ = nullptr;
  createClip_ = nullptr;
}

VideoEdit::Result ModuleLayout::CreateObject(const VideoEdit::CLSID* clsid,
                                             const VideoEdit::IID* iid,
                                             void** out) const {
  return createObject_(clsid, iid, out);
}

VideoEdit::Result ModuleLayout::CreateClip(const Platform::WChar* name,
                                           const VideoEdit::IID* iid,
                                           void** out) const {
  return createClip_(name, iid, out);
}

std::string Utf8Of(const Platform::WChar* text) {
  return Platform::Utf16ToUtf8(
      Platform::WStringView(text, Platform::wcslen16(text)));
}

}  // namespace qvx::test
