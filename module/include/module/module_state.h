// State that lives from attach to detach, the effect catalogue and the
// module's own factories.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/effect_types.h"
#include "interfaces/guid.h"
#include "interfaces/result_codes.h"
#include "interfaces/surface.h"
#include "platform/platform.h"

namespace VideoEdit {

class CResourceOperate;

extern Platform::ModuleHandle ModuleInstance;
extern CResourceOperate* ResourceModule;
extern Platform::ModuleHandle SurfaceLibrary;
// Filled at most once between attach and detach; atomic so that two first
// requests cannot both fill it.
extern std::atomic<ISurfaceFactory*> SurfaceClassObject;
extern ISurface* DefaultPreviewSurface;

struct EffectCatalogueTable {
  int32_t count;
  int32_t ids[kEffectTypeCount];
};
extern const EffectCatalogueTable EffectCatalogue;

// The order in which CreateClip compares display names.
extern const int32_t kEffectTrialOrder[kEffectTypeCount];

inline constexpr uint32_t kClipNameCapacity = 100;

Result CheckEffectCatalogue(int32_t typeId);

// What the exports do; the module's own code calls these, never the
// exported symbols (the surface library exports a CreateObject too).
Result ModuleCreateObject(const CLSID* clsid, const IID* iid, void** out);
Result ModuleCreateClip(const Platform::WChar* displayName, const IID* iid,
                        void** out);

// Gives a new object (count 0) to the caller for iid: AddRef, query,
// Release on the object's first interface.
template <typename First>
Result HandOver(First* object, const IID* iid, void** out) {
  object->AddRef();
  const Result result = object->QueryInterface(iid, out);
  object->Release();
  return result;
}

// The surface library's path for a module at modulePath: the parent of the
// module's directory, or the module's own directory when it has no parent.
// False when modulePath holds no directory.
bool SurfaceLibraryPathFor(const Platform::WString& modulePath,
                           Platform::WString* libraryPath);

inline constexpr Platform::WChar kSurfaceLibraryName[] =
    VTEXT("ZelSurface.dll");

}  // namespace VideoEdit
