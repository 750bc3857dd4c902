// The enumerator through which a host lists the effect types and reads
// their group information.
#pragma once

#include <cstdint>

#include "core/effect_types.h"
#include "core/ved_unknown_base.h"
#include "interfaces/interfaces.h"

namespace VideoEdit {

inline constexpr uint32_t kGroupFirstTextId = 1;
inline constexpr uint32_t kGroupNumberId = 2;
inline constexpr uint32_t kGroupSecondTextId = 3;
// Display names begin at the same number as the effect types, so moving the first type identifier
// moves this string id with it.
inline constexpr uint32_t kFirstDisplayNameId = kFirstEffectTypeId;
// Signed, like the capacities that Next and GetGroupInfo take.
inline constexpr int32_t kGroupNumberCapacity = 1024;

class CEnumTypeEffects : public IEnumTypeEffects, public CVedUnknown {
 public:
  CEnumTypeEffects() = default;
  ~CEnumTypeEffects() override = default;

  uint32_t AddRef() override;
  uint32_t Release() override;
  Result QueryInterface(const IID* iid, void** out) override;

  Result Next(WChar* buffer, int32_t capacity) override;
  Result Reset() override;
  Result GetGroupInfo(int32_t* group, int32_t* typeCount, WChar* bufferA,
                      int32_t capacityA, WChar* bufferB,
                      int32_t capacityB) override;

 private:
  // Each enumerator has a position of its own, starting at 0, so two of them can be at different
  // places in the list.
  uint32_t position_ = 0;
};

}  // namespace VideoEdit
