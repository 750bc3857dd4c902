/*
 * Loads a resource module that lies beside this module's own file and reads strings from it.
 * LoadModule needs ModuleInstance to be set, since it derives the directory from that handle. The
 * free functions go through the shared ResourceModule pointer and answer false or null while it is
 * null.
 */
#include "module/resource_operate.h"

#include "module/module_state.h"

namespace VideoEdit {

CResourceOperate::~CResourceOperate() {
  if (module_ != nullptr) Platform::FreeLibrary(module_);
}

bool CResourceOperate::LoadModule(const Platform::WChar* fileName) {
  if (fileName == nullptr) return false;
  Platform::WChar own[Platform::kMaxPath] = {};
  if (Platform::GetModuleFileNameW(ModuleInstance, own, Platform::kMaxPath) ==
      0) {
    return false;
  }
  Platform::WChar drive[Platform::kMaxDrive] = {};
  Platform::WChar dir[Platform::kMaxDir] = {};
  Platform::_wsplitpath(own, drive, dir, nullptr, nullptr);
  // The directory part keeps its closing separator, so the file name can follow directly: "C:",
  // "\Apps\" and "x.ae" give "C:\Apps\x.ae".
  Platform::WString path = drive;
  path += dir;
  path += fileName;
  // An earlier module is let go only once the new path is known; if the load then fails, the
  // object holds none.
  if (module_ != nullptr) Platform::FreeLibrary(module_);
  module_ = Platform::LoadLibraryW(path.c_str());
  return module_ != nullptr;
}

bool CResourceOperate::LoadText(uint32_t id, Platform::WChar* buffer,
                                int32_t capacity) const {
  // LoadStringW with no room would hand out a pointer into the resource.
  if (module_ == nullptr || buffer == nullptr || capacity < 1) return false;
  return Platform::LoadStringW(module_, id, buffer, capacity) > 0;
}

bool LoadResourceText(uint32_t id, Platform::WChar* buffer, int32_t capacity) {
  return ResourceModule != nullptr &&
         ResourceModule->LoadText(id, buffer, capacity);
}

Platform::ModuleHandle ResourceHandle() {
  return ResourceModule != nullptr ? ResourceModule->GetHandle() : nullptr;
}

}  // namespace VideoEdit
