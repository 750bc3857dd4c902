// A host directory made for one test: ZelSurface.dll (the recording double,
// a library without the export, or nothing) beside plugins/, which holds a
// copy of the built Quorvantix.dll and, when asked, a test resource module
// as QuorvantixRes.ae. The module is loaded the way a host loads it.
#pragma once

#include <string>

#include "interfaces/interfaces.h"
#include "interfaces/surface.h"
#include "platform/platform.h"
#include "tests/module/surface_double.h"
#include "tests/support/test_support.h"

namespace qvx::test {

enum class SurfaceLibraryKind { kDouble, kWithoutExport, kMissing };

struct LayoutOptions {
  // A file under fixtures/module, or empty for no resource module.
  std::string resources = "full.ae";
  SurfaceLibraryKind surface = SurfaceLibraryKind::kDouble;
  SurfaceDoubleConfig config;
  // Put a file one directory off: the resource module into the host
  // directory, the surface library into plugins/.
  bool resourcesInHostDir = false;
  bool surfaceInPluginDir = false;
};

class ModuleLayout {
 public:
  explicit ModuleLayout(const LayoutOptions& options = LayoutOptions());
  ~ModuleLayout();
  ModuleLayout(const ModuleLayout&) = delete;
  ModuleLayout& operator=(const ModuleLayout&) = delete;

  bool loaded() const { return module_ != nullptr; }
  // Frees the module (its detach runs); the double stays for inspection.
  void UnloadModule();

  VideoEdit::Result CreateObject(const VideoEdit::CLSID* clsid,
                                 const VideoEdit::IID* iid, void** out) const;
  VideoEdit::Result CreateClip(const Platform::WChar* name,
                               const VideoEdit::IID* iid, void** out) const;
  // The effect made from a UTF-8 display name, or null.
  template <typename T>
  T* Clip(const std::string& name, const VideoEdit::IID& iid) const {
    void* out = nullptr;
    const Platform::WString text = Platform::Utf8ToUtf16(name);
    if (CreateClip(text.c_str(), &iid, &out) != 0) return nullptr;
    return static_cast<T*>(out);
  }

  // Null unless the double is the surface library.
  const SurfaceDoubleApi* surface() const { return api_; }
  std::string Log() const { return api_ != nullptr ? LogOf(api_) : ""; }
  const fs::path& root() const { return scratch_.path(); }

 private:
  ScratchDir scratch_;
  Platform::ModuleHandle surfaceLibrary_ = nullptr;
  Platform::ModuleHandle module_ = nullptr;
  const SurfaceDoubleApi* api_ = nullptr;
  VideoEdit::CreateObjectFn createObject_ = nullptr;
  VideoEdit::CreateClipFn createClip_ = nullptr;
};

// UTF-16 text of a buffer up to its terminator, as UTF-8.
std::string Utf8Of(const Platform::WChar* text);

}  // namespace qvx::test
