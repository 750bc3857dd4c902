/*
 * Hands out effect display names one at a time from the resource texts, and describes the group
 * they belong to. Next and Reset share position_, the offset of the next name; GetGroupInfo
 * neither reads nor moves it.
 */
#include "module/enum_type_effects.h"

#include "module/module_state.h"
#include "module/resource_operate.h"

namespace VideoEdit {

uint32_t CEnumTypeEffects::AddRef() { return CVedUnknown::AddRef(); }

uint32_t CEnumTypeEffects::Release() { return CVedUnknown::Release(); }

Result CEnumTypeEffects::QueryInterface(const IID* iid, void** out) {
  if (iid == nullptr) return VED_E_INVALIDARG;
  // The id is judged before out, so an unknown id with a null out reports VED_E_UNSUPPORTED.
  if (!(*iid == IID_IEnumTypeEffects) && !(*iid == IID_IVedUnknown)) {
    return VED_E_UNSUPPORTED;
  }
  if (out == nullptr) return VED_E_INVALIDARG;
  // The conversion comes before the pointer turns into void*, which would lose any base-class
  // offset.
  IEnumTypeEffects* answer = this;
  *out = answer;
  answer->AddRef();
  return VED_S_OK;
}

Result CEnumTypeEffects::Next(WChar* buffer, int32_t capacity) {
  if (buffer == nullptr) return VED_E_INVALIDARG;
  if (!LoadResourceText(kFirstDisplayNameId + position_, buffer, capacity)) {
    return E_FAIL;
  }
  // Moves on only after a successful load, so a failed Next leaves the same name to be tried
  // again.
  ++position_;
  return VED_S_OK;
}

Result CEnumTypeEffects::Reset() {
  position_ = 0;
  return VED_S_OK;
}

Result CEnumTypeEffects::GetGroupInfo(int32_t* group, int32_t* typeCount,
                                      WChar* bufferA, int32_t capacityA,
                                      WChar* bufferB, int32_t capacityB) {
  // The count comes first: a host reads it even when the texts fail.
  if (typeCount != nullptr) *typeCount = EffectCatalogue.count;
  if (group == nullptr || typeCount == nullptr || bufferA == nullptr ||
      bufferB == nullptr) {
    return VED_E_INVALIDARG;
  }
  if (!LoadResourceText(kGroupFirstTextId, bufferB, capacityB)) return E_FAIL;
  WChar number[kGroupNumberCapacity] = {};
  if (!LoadResourceText(kGroupNumberId, number, kGroupNumberCapacity)) {
    return E_FAIL;
  }
  *group = Platform::_wtoi(number);
  // _wtoi gives 0 for text that holds no number, so 0 counts as failure; by then *group is already
  // overwritten.
  if (*group == 0) return E_FAIL;
  return LoadResourceText(kGroupSecondTextId, bufferA, capacityA) ? VED_S_OK
                                                                  : E_FAIL;
}

}  // namespace VideoEdit
