// The resource module beside Quorvantix.dll, which holds every text and
// picture the module shows.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace VideoEdit {

inline constexpr Platform::WChar kResourceModuleName[] =
    VTEXT("QuorvantixRes.ae");

class CResourceOperate {
 public:
  CResourceOperate() = default;
  virtual ~CResourceOperate();

  CResourceOperate(const CResourceOperate&) = delete;
  CResourceOperate& operator=(const CResourceOperate&) = delete;

  // Loads fileName from the directory of the module that ModuleInstance
  // names. False when the path or the file is unavailable.
  bool LoadModule(const Platform::WChar* fileName);
  // At most capacity - 1 units and a terminator. False, with nothing
  // written, without a module, buffer or room for one unit, or when the
  // string is missing or empty.
  bool LoadText(uint32_t id, Platform::WChar* buffer, int32_t capacity) const;
  Platform::ModuleHandle GetHandle() const { return module_; }

 private:
  Platform::ModuleHandle module_ = nullptr;
};

// Null-safe reading of the module's one resource module.
bool LoadResourceText(uint32_t id, Platform::WChar* buffer, int32_t capacity);
Platform::ModuleHandle ResourceHandle();

}  // namespace VideoEdit
