/*
 * Loads the built Quorvantix.dll and forwards calls to its two factory exports, so that tests
 * reach it through its binary interface. Load comes first and must succeed, since the other
 * methods call the stored function pointers unchecked. ListNames goes through the same object
 * factory to walk the effect names.
 */
#include "tests/support/dist_module.h"

#include "tests/support/test_support.h"

namespace qvx::test {

// Both outputs are written even on failure, which lets Load tell which export is missing.
bool FindModuleExports(Platform::ModuleHandle module,
                       VideoEdit::CreateObjectFn* createObject,
                       VideoEdit::CreateClipFn* createClip) {
  *createObject = reinterpret_cast<VideoEdit::CreateObjectFn>(
      Platform::GetProcAddress(module, "CreateObject"));
  *createClip = reinterpret_cast<VideoEdit::CreateClipFn>(
      Platform::GetProcAddress(module, "CreateClip"));
  return *createObject != nullptr && *createClip != nullptr;
}

// Objects made by the module must be released before this, as their code goes with it.
DistModule::~DistModule() {
  if (module_ != nullptr) Platform::FreeLibrary(module_);
}

bool DistModule::Load() {
  const fs::path dll = DistDir() / "plugins" / "Quorvantix.dll";
  module_ = Platform::LoadLibraryW(ToWString(dll).c_str());
  if (module_ == nullptr) {
    error_ = "cannot load " + dll.string();
    return false;
  }
  if (!FindModuleExports(module_, &createObject_, &createClip_)) {
    // The module stays loaded on this path and the destructor frees it. If both exports are
    // missing, CreateObject is the one named.
    error_ = createObject_ == nullptr ? "no CreateObject export"
                                      : "no CreateClip export";
    return false;
  }
  return true;
}

VideoEdit::Result DistModule::CreateObject(const VideoEdit::CLSID* clsid,
                                           const VideoEdit::IID* iid,
                                           void** out) const {
  return createObject_(clsid, iid, out);
}

VideoEdit::Result DistModule::CreateClip(const Platform::WChar* name,
                                         const VideoEdit::IID* iid,
                                         void** out) const {
  return createClip_(name, iid, out);
}

VideoEdit::Result DistModule::ListNames(
    std::vector<Platform::WString>* names) const {
  VideoEdit::IEnumTypeEffects* types = nullptr;
  const VideoEdit::Result made = createObject_(
      &VideoEdit::CLSID_EnumTypeEffects, &VideoEdit::IID_IEnumTypeEffects,
      reinterpret_cast<void**>(&types));
  // Success is judged by the pointer; the factory's own result is what the caller gets either way.
  if (types == nullptr) return made;
  // Reused for each name and copied into names, which is appended to and not cleared. The first
  // non-zero result from Next ends the walk.
  Platform::WChar name[256];
  while (types->Next(name, 256) == 0) names->emplace_back(name);
  types->Release();
  return made;
}

}  // namespace qvx::test
