// The table of named, typed parameter values that every effect carries.
// Only the serializers fill and read it; no picture work looks at it.
#pragma once

#include <cstdint>

#include "interfaces/interfaces.h"
#include "platform/platform.h"

namespace VideoEdit {

inline constexpr uint32_t kParamNameCapacity = 260;  // 259 units + zero

struct ParamName {
  Platform::WChar text[kParamNameCapacity];
};

class VedEffectDataType;

struct ParamTable {
  uint32_t paramCount;
  ParamName* paramNames;
  int32_t* paramTypes;
  VedEffectDataType** paramData;
  Platform::CriticalSection paramLock;
};

// Empty table, lock made.
void InitParamTable(ParamTable* table);
// Frees every entry and deletes the lock.
void DestroyParamTable(ParamTable* table);
// Replaces the table with count (> 0) empty entries; false, and the table as
// it was, when memory cannot be had. The caller holds paramLock.
bool ReplaceParamTable(ParamTable* table, uint32_t count);

Result SaveParamTable(ParamTable* table, ISerializeNode* node);
Result LoadParamTable(ParamTable* table, ISerializeNode* node);
Result LoadParamTable2(ParamTable* table, ISerialize2Node* node);

}  // namespace VideoEdit
