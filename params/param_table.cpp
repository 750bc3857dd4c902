#include "params/param_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "params/param_records.h"

namespace VideoEdit {

VedEffectPlainBlock::VedEffectPlainBlock(const uint8_t* bytes, size_t size)
    : size_(size), bytes_{} {
  std::memcpy(bytes_, bytes, size);
}

VedEffectMotion::VedEffectMotion() : leading_{}, fields_{} {
  std::memcpy(leading_, kTypeTag, sizeof(leading_));
}

void VedEffectMotion::FromStored(const uint8_t* stored) {
  std::memcpy(leading_, stored, sizeof(leading_));
  std::memcpy(fields_, stored + sizeof(leading_), sizeof(fields_));
}

void VedEffectMotion::ToStored(uint8_t* stored) const {
  std::memcpy(stored, leading_, sizeof(leading_));
  std::memcpy(stored + sizeof(leading_), fields_, sizeof(fields_));
}

bool StoredBytesOf(int32_t code, const VedEffectDataType* block, uint8_t* out) {
  const size_t size = ParamBlockSize(code);
  if (size == 0 || block == nullptr) return false;
  // The loader makes exactly this record for the code, so the code names
  // the block's class.
  if (code == 4) {
    static_cast<const VedEffectMotion*>(block)->ToStored(out);
  } else {
    std::memcpy(out, static_cast<const VedEffectPlainBlock*>(block)->Bytes(),
                size);
  }
  return true;
}

VedEffectDataType* MakeBlock(int32_t code, const uint8_t* stored) {
  const size_t size = ParamBlockSize(code);
  if (size == 0) return nullptr;
  if (code == 4) {
    auto* motion = new (std::nothrow) VedEffectMotion();
    if (motion != nullptr) motion->FromStored(stored);
    return motion;
  }
  return new (std::nothrow) VedEffectPlainBlock(stored, size);
}

namespace {

// Zeroed arrays come from calloc: an entry of zeros is an empty entry, and a
// large table costs no writes until its entries are filled.
void FreeEntries(uint32_t count, ParamName* names, int32_t* types,
                 VedEffectDataType** data) {
  if (data != nullptr) {
    for (uint32_t i = 0; i < count; ++i) delete data[i];
  }
  std::free(data);
  std::free(types);
  std::free(names);
}

// Grows one array from old to count elements, the new ones zero. On failure
// the array stays as it was. Zeroed memory from calloc rather than realloc
// and a memset: large blocks come zeroed from the system, so entries that no
// value fills cost no writes.
template <typename T>
bool GrowArray(T** array, uint32_t old, uint32_t count) {
  void* grown = std::calloc(count, sizeof(T));
  if (grown == nullptr) return false;
  if (old > 0) std::memcpy(grown, *array, size_t{old} * sizeof(T));
  std::free(*array);
  *array = static_cast<T*>(grown);
  return true;
}

}  // namespace

bool ReserveParamEntries(ParamEntries* entries, uint32_t count) {
  const uint32_t old = entries->capacity;
  if (count <= old) return true;
  // Each array is valid at its own size after a failure, and only the
  // common size counts.
  if (!GrowArray(&entries->names, old, count) ||
      !GrowArray(&entries->types, old, count) ||
      !GrowArray(&entries->data, old, count))
    return false;
  entries->capacity = count;
  return true;
}

void FreeParamEntries(ParamEntries* entries) {
  FreeEntries(entries->capacity, entries->names, entries->types, entries->data);
  *entries = kNoParamEntries;
}

void InstallParamEntries(ParamTable* table, ParamEntries* entries) {
  FreeEntries(table->paramCount, table->paramNames, table->paramTypes,
              table->paramData);
  table->paramCount = entries->capacity;
  table->paramNames = entries->names;
  table->paramTypes = entries->types;
  table->paramData = entries->data;
  *entries = kNoParamEntries;
}

void InitParamTable(ParamTable* table) {
  table->paramCount = 0;
  table->paramNames = nullptr;
  table->paramTypes = nullptr;
  table->paramData = nullptr;
  Platform::VomInitCriticalSection(&table->paramLock);
}

void DestroyParamTable(ParamTable* table) {
  FreeEntries(table->paramCount, table->paramNames, table->paramTypes,
              table->paramData);
  table->paramCount = 0;
  table->paramNames = nullptr;
  table->paramTypes = nullptr;
  table->paramData = nullptr;
  Platform::VomDeleteCriticalSection(&table->paramLock);
}

bool ReplaceParamTable(ParamTable* table, uint32_t count) {
  if (count == 0) return false;
  // The largest array first: when it cannot be had, nothing else is tried.
  auto* names = static_cast<ParamName*>(std::calloc(count, sizeof(ParamName)));
  if (names == nullptr) return false;
  auto* data = static_cast<VedEffectDataType**>(
      std::calloc(count, sizeof(VedEffectDataType*)));
  auto* types =
      data == nullptr
          ? nullptr
          : static_cast<int32_t*>(std::calloc(count, sizeof(int32_t)));
  if (types == nullptr) {
    std::free(data);
    std::free(names);
    return false;
  }
  FreeEntries(table->paramCount, table->paramNames, table->paramTypes,
              table->paramData);
  table->paramCount = count;
  table->paramNames = names;
  table->paramTypes = types;
  table->paramData = data;
  return true;
}

}  // namespace VideoEdit
