// The built module loaded from the dist layout, beside the real surface
// library and resource module, the way a host loads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interfaces/interfaces.h"
#include "platform/platform.h"

namespace qvx::test {

// Type ids run from here in the order the enumerator lists the names.
inline constexpr int32_t kFirstTypeId = 1000;

// Both factory exports of a loaded module; false when either is missing.
bool FindModuleExports(Platform::ModuleHandle module,
                       VideoEdit::CreateObjectFn* createObject,
                       VideoEdit::CreateClipFn* createClip);

class DistModule {
 public:
  DistModule() = default;
  ~DistModule();
  DistModule(const DistModule&) = delete;
  DistModule& operator=(const DistModule&) = delete;

  // Loads dist/plugins/Quorvantix.dll and finds both exports; false, with
  // error() naming what is missing, otherwise.
  bool Load();
  const std::string& error() const { return error_; }

  VideoEdit::Result CreateObject(const VideoEdit::CLSID* clsid,
                                 const VideoEdit::IID* iid, void** out) const;
  VideoEdit::Result CreateClip(const Platform::WChar* name,
                               const VideoEdit::IID* iid, void** out) const;
  // The display names in the enumerator's order; the result is the
  // enumerator's creation.
  VideoEdit::Result ListNames(std::vector<Platform::WString>* names) const;

 private:
  Platform::ModuleHandle module_ = nullptr;
  VideoEdit::CreateObjectFn createObject_ = nullptr;
  VideoEdit::CreateClipFn createClip_ = nullptr;
  std::string error_;
};

}  // namespace qvx::test
