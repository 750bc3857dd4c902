/*
 * Holds the module-wide state and answers requests for objects. A class id leads to a new
 * enumerator or to the surface library's cached factory, while a display name is matched against
 * resource texts to find an effect type and build it. Attach must have loaded the resource module
 * and the surface library for these paths to succeed, and Detach releases what the globals hold.
 */
#include <new>

#include "core/effect.h"
#include "interfaces/interfaces.h"
#include "module/effect_classes.h"
#include "module/enum_type_effects.h"
#include "module/module_state.h"
#include "module/resource_operate.h"

namespace VideoEdit {

Platform::ModuleHandle ModuleInstance = nullptr;
CResourceOperate* ResourceModule = nullptr;
Platform::ModuleHandle SurfaceLibrary = nullptr;
// Owns one reference once filled; Detach swaps in nullptr and releases it before freeing the
// library that holds the object's code.
std::atomic<ISurfaceFactory*> SurfaceClassObject{nullptr};
ISurface* DefaultPreviewSurface = nullptr;

// CheckEffectCatalogue searches these ids and GetGroupInfo reports the count, so an effect left
// out here cannot be created by name even if it has a class.
const EffectCatalogueTable EffectCatalogue = {
    kEffectTypeCount,
    {TypeIdOf(EffectType::kRepeatingCubes),
     TypeIdOf(EffectType::kFlipHorizontal), TypeIdOf(EffectType::kFlipBoth),
     TypeIdOf(EffectType::kFlipVertical), TypeIdOf(EffectType::kLake),
     TypeIdOf(EffectType::kRotateLeft), TypeIdOf(EffectType::kRotateRight),
     TypeIdOf(EffectType::kTableMirror), TypeIdOf(EffectType::kWallMirror),
     TypeIdOf(EffectType::kMultiply)}};

// Ids in the order ModuleCreateClip compares names; if two effects had the same text, the earlier
// would win.
const int32_t kEffectTrialOrder[kEffectTypeCount] = {
    TypeIdOf(EffectType::kFlipHorizontal),
    TypeIdOf(EffectType::kFlipVertical),
    TypeIdOf(EffectType::kFlipBoth),
    TypeIdOf(EffectType::kWallMirror),
    TypeIdOf(EffectType::kTableMirror),
    TypeIdOf(EffectType::kRotateLeft),
    TypeIdOf(EffectType::kRotateRight),
    TypeIdOf(EffectType::kLake),
    TypeIdOf(EffectType::kMultiply),
    TypeIdOf(EffectType::kRepeatingCubes)};

Result CheckEffectCatalogue(int32_t typeId) {
  for (int32_t i = 0; i < EffectCatalogue.count; ++i) {
    if (EffectCatalogue.ids[i] == typeId) return VED_S_OK;
  }
  return VED_E_NOT_IN_CATALOGUE;
}

namespace {

// The cached class object, filled by the first successful request. The
// library is called without a lock; of two racing first requests one
// object wins the slot and the other gives its reference back.
Result SurfaceFactory(const CLSID* clsid, const IID* iid,
                      ISurfaceFactory** factory) {
  // Acquire pairs with the release in the exchange below, so a thread that sees the pointer also
  // sees the object's setup. Once the slot is filled, clsid and iid play no part.
  ISurfaceFactory* cached = SurfaceClassObject.load(std::memory_order_acquire);
  if (cached == nullptr) {
    if (iid == nullptr) return VED_E_INVALIDARG;
    if (SurfaceLibrary == nullptr) return E_FAIL;
    auto create = reinterpret_cast<CreateObjectFn>(
        Platform::GetProcAddress(SurfaceLibrary, "CreateObject"));
    if (create == nullptr) return E_FAIL;
    ISurfaceFactory* fresh = nullptr;
    if (Failed(create(clsid, iid, reinterpret_cast<void**>(&fresh))) ||
        fresh == nullptr) {
      return VED_E_INVALIDARG;
    }
    ISurfaceFactory* expected = nullptr;
    if (SurfaceClassObject.compare_exchange_strong(expected, fresh,
                                                   std::memory_order_acq_rel)) {
      cached = fresh;
    } else {
      // The failed exchange has put the winner's pointer in expected, so only this thread's spare
      // object is given up.
      fresh->Release();
      cached = expected;
    }
  }
  // The caller gets a reference of its own; the one from creation stays with the slot.
  cached->AddRef();
  *factory = cached;
  return VED_S_OK;
}

}  // namespace

Result ModuleCreateObject(const CLSID* clsid, const IID* iid, void** out) {
  if (clsid == nullptr || out == nullptr) return VED_E_INVALIDARG;
  if (*clsid == CLSID_EnumTypeEffects) {
    if (iid == nullptr) return VED_E_INVALIDARG;
    auto* enumerator = new (std::nothrow) CEnumTypeEffects();
    if (enumerator == nullptr) return E_FAIL;
    return HandOver(static_cast<IEnumTypeEffects*>(enumerator), iid, out);
  }
  if (*clsid == CLSID_Surface) {
    ISurfaceFactory* factory = nullptr;
    const Result result = SurfaceFactory(clsid, iid, &factory);
    if (Succeeded(result)) *out = factory;
    return result;
  }
  return VED_E_INVALIDARG;
}

Result ModuleCreateClip(const Platform::WChar* displayName, const IID* iid,
                        void** out) {
  if (displayName == nullptr || iid == nullptr || out == nullptr) {
    return VED_E_INVALIDARG;
  }
  // 0 stands for no match, so no effect may use it as its id.
  int32_t chosen = 0;
  for (int32_t typeId : kEffectTrialOrder) {
    Platform::WChar text[kClipNameCapacity] = {};
    if (!LoadResourceText(static_cast<uint32_t>(typeId), text,
                          kClipNameCapacity)) {
      // An effect whose text cannot be loaded is passed over, and the rest can still match.
      continue;
    }
    if (Platform::_wcsicmp(text, displayName) == 0) {
      chosen = typeId;
      break;
    }
  }
  if (chosen == 0) return VED_E_INVALIDARG;
  const Result listed = CheckEffectCatalogue(chosen);
  if (Failed(listed)) return listed;
  CEffect* effect = NewEffectOfType(chosen);
  if (effect == nullptr) return E_FAIL;
  return HandOver(static_cast<IEffect*>(effect), iid, out);
}

bool SurfaceLibraryPathFor(const Platform::WString& modulePath,
                           Platform::WString* libraryPath) {
  Platform::WString directory = modulePath;
  // The module's own directory, its separator kept.
  if (!Platform::RemoveLastPathComponent(directory, true)) return false;
  Platform::WString parent = directory;
  // Without dropping the separator, the next removal would not start from the directory's name.
  // The string cannot be empty here, since the separator was kept.
  parent.pop_back();
  // A module in the root of a drive or file system has no parent directory
  // to look in; it takes the library from its own.
  if (!Platform::RemoveLastPathComponent(parent, true)) parent = directory;
  *libraryPath = parent + kSurfaceLibraryName;
  return true;
}

}  // namespace VideoEdit
