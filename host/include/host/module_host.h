// Loading the module and the libraries around it as a host does.
//
// A host directory holds ZelSurface.dll and plugins/, and plugins/ holds
// Quorvantix.dll and QuorvantixRes.ae. The host loads only Quorvantix.dll;
// the module finds the other two itself. The host reaches the module through
// its two exports, CreateObject and CreateClip, and the interfaces they hand
// out; every interface pointer goes into a RefPtr.
//
// Lifetime: every RefPtr obtained through an EffectModule must be gone
// before the EffectModule itself (declare the EffectModule first), since
// destroying it unloads the code those objects live in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "host/ref_ptr.h"
#include "interfaces/interfaces.h"
#include "platform/platform.h"

namespace qvx::host {

namespace fs = std::filesystem;
using VideoEdit::IClip;
using VideoEdit::IEffect;
using VideoEdit::IEnumTypeEffects;
using VideoEdit::ISurface;
using VideoEdit::ISurfaceFactory;

// The file names of the layout above.
struct ModuleLayout {
  fs::path dir;
  fs::path SurfaceLibrary() const { return dir / "ZelSurface.dll"; }
  fs::path Module() const { return dir / "plugins" / "Quorvantix.dll"; }
  fs::path Resources() const { return dir / "plugins" / "QuorvantixRes.ae"; }
};

// The directory above the one holding this executable (dist/ for dist/bin/),
// or, when that holds no surface library and the installed one does,
// QVX_MODULE_DIR_FROM_BIN from it (lib/quorvantix of an installed tree).
fs::path DefaultModuleDir();

// Platform::WString <-> UTF-8.
Platform::WString Wide(const std::string& utf8);
std::string Narrow(Platform::WStringView text);

// One loaded library, freed when the object goes.
class Library {
 public:
  // Throws HostError naming `what` when the file is missing or will not load.
  Library(const fs::path& path, const std::string& what);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  Platform::ModuleHandle handle() const { return handle_; }
  // Throws HostError when the library lacks the export.
  void* Export(const char* name) const;

 private:
  fs::path path_;
  Platform::ModuleHandle handle_ = nullptr;
};

struct EffectTypeInfo {
  std::string name;  // the display name, UTF-8
  std::string info;  // the information text, empty when unavailable
};

struct GroupInfo {
  int32_t group = 0;
  int32_t typeCount = 0;
  std::string textA, textB;
  int32_t result = 0;
};

class EffectModule {
 public:
  // Checks that the layout is complete, then loads the module.
  explicit EffectModule(const ModuleLayout& layout);

  // A new enumerator of effect types.
  RefPtr<IEnumTypeEffects> NewEnumerator() const;
  // Every display name the enumerator lists, in its order.
  std::vector<std::string> EffectNames() const;
  GroupInfo Group() const;

  // An effect by display name, answering IClip. An unknown name throws a
  // UsageError with the closest names and every name the module offers.
  RefPtr<IClip> CreateClip(const std::string& name) const;
  // The effect interface of the same object.
  static RefPtr<IEffect> EffectOf(IClip* clip);
  // The surface library's factory, as the module hands it out.
  RefPtr<ISurfaceFactory> SurfaceFactory() const;

 private:
  Library library_;
  VideoEdit::CreateObjectFn createObject_;
  VideoEdit::CreateClipFn createClip_;
};

// The display name and information text of one effect.
EffectTypeInfo DescribeEffect(IClip* clip);

// The surface library on its own, for work outside the module.
class SurfaceLibrary {
 public:
  explicit SurfaceLibrary(const fs::path& path);
  RefPtr<ISurfaceFactory> Factory() const;

 private:
  Library library_;
};

// The resource module, read as the module reads it.
class ResourceModule {
 public:
  explicit ResourceModule(const fs::path& path);
  // The bitmap resource's bytes (information header and rows); throws
  // HostError when absent.
  std::span<const uint8_t> Bitmap(uint16_t id) const;

 private:
  Library library_;
};

// A packed device-independent bitmap (the 40-byte header, the rows and 8
// spare bytes) in movable global memory, as CreateFromDib takes it. Checks
// the resource's header against its size. The caller frees it with
// Platform::GlobalFree.
Platform::GlobalHandle PackedDibFromResource(std::span<const uint8_t> bitmap);

}  // namespace qvx::host
