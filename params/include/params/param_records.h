// The records that hold parameter values in the table. The serializers make
// and read them; the type code of the entry tells which record a block is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VideoEdit {

// Block size in bytes of the codes that carry one, 0 for every other code.
constexpr size_t ParamBlockSize(int32_t code) {
  switch (code) {
    case 1:
      return 12;
    case 2:
      return 16;
    case 3:
      return 4;
    case 4:
      return 104;
    default:
      return 0;
  }
}
inline constexpr size_t kMaxParamBlockSize = 104;

class VedEffectDataType {
 public:
  VedEffectDataType() = default;
  VedEffectDataType(const VedEffectDataType&) = delete;
  VedEffectDataType& operator=(const VedEffectDataType&) = delete;
  virtual ~VedEffectDataType() = default;
};

// Codes 1 to 3: bytes the module knows no structure of.
class VedEffectPlainBlock final : public VedEffectDataType {
 public:
  static constexpr size_t kCapacity = 16;
  // size must be 1 to kCapacity.
  VedEffectPlainBlock(const uint8_t* bytes, size_t size);
  size_t Size() const { return size_; }
  const uint8_t* Bytes() const { return bytes_; }

 private:
  size_t size_;
  uint8_t bytes_[kCapacity];
};

// Code 4. Its stored form is 104 bytes: the leading slot, then the 24
// fields. The leading slot is kept as data of its own, apart from the
// object's type information, so that stored bytes never overwrite what
// destruction relies on.
class VedEffectMotion final : public VedEffectDataType {
 public:
  static constexpr size_t kStoredSize = 104;
  static constexpr size_t kFieldCount = 24;
  // The leading slot of a newly made record.
  static constexpr uint8_t kTypeTag[8] = {'V', 'E', 'D', 'M', 'O', 'T', 'N', 0};

  VedEffectMotion();
  void FromStored(const uint8_t* stored);  // kStoredSize bytes
  void ToStored(uint8_t* stored) const;    // kStoredSize bytes
  const uint8_t* LeadingSlot() const { return leading_; }
  int32_t Field(size_t i) const { return fields_[i]; }

 private:
  uint8_t leading_[8];
  int32_t fields_[kFieldCount];
};
static_assert(sizeof(int32_t) * VedEffectMotion::kFieldCount + 8 ==
              VedEffectMotion::kStoredSize);

// Writes the stored bytes of the block of an entry with this code into out
// (ParamBlockSize(code) bytes); false when the code has no block or the
// block is absent.
bool StoredBytesOf(int32_t code, const VedEffectDataType* block, uint8_t* out);
// A new block of the code's size from stored bytes, or null when the code
// has none or memory cannot be had.
VedEffectDataType* MakeBlock(int32_t code, const uint8_t* stored);

}  // namespace VideoEdit
