// The table of named, typed parameter values that every effect carries.
// Only the serializers fill and read it; no picture work looks at it.
#pragma once

#include <cstdint>

#include "interfaces/interfaces.h"
#include "platform/platform.h"

namespace VideoEdit {

inline constexpr uint32_t kParamNameCapacity = 260;  // 259 units + zero

// A stored count is taken only up to this many entries (an entry costs some
// 530 bytes, so a table stays below 35 MB), and only when the node holds
// all but at most kMaxUnstoredParams of them as values: a count past the
// values it comes with gives empty entries, which cost memory that nothing
// in the file pays for.
inline constexpr uint32_t kMaxParamCount = 65536;
inline constexpr uint32_t kMaxUnstoredParams = 1024;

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

// Entries being read, kept apart from the table so that a load refused
// halfway leaves the table as it was. Entries below capacity are empty until
// filled.
struct ParamEntries {
  uint32_t capacity;
  ParamName* names;
  int32_t* types;
  VedEffectDataType** data;
};

inline constexpr ParamEntries kNoParamEntries = {0, nullptr, nullptr, nullptr};
// Grows entries to at least count; false, and the entries as they were,
// when memory cannot be had.
bool ReserveParamEntries(ParamEntries* entries, uint32_t count);
void FreeParamEntries(ParamEntries* entries);
// Frees the table's entries and gives it entries (capacity > 0), which is
// left empty. The caller holds paramLock.
void InstallParamEntries(ParamTable* table, ParamEntries* entries);

// The loads refuse a parameter node whose count is out of the bounds above
// with VED_E_OUT_OF_RANGE, leaving the table as it was, and go on with the
// next node.
Result SaveParamTable(ParamTable* table, ISerializeNode* node);
Result LoadParamTable(ParamTable* table, ISerializeNode* node);
Result LoadParamTable2(ParamTable* table, ISerialize2Node* node);

}  // namespace VideoEdit
