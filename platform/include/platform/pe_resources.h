// A reader of the resource directory of a PE image held in memory. It
// reads; it never maps or runs anything. Every offset and size in the
// image is checked against the buffer before it is used, so a truncated or
// hostile file makes the parse or the lookup fail and nothing more.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform::pe {

struct ByteSpan {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

class ResourceReader {
 public:
  // Checks the headers of the image in [data, data + size) and finds its
  // resource directory. The buffer must outlive the reader. An image
  // without resources parses; its lookups find nothing.
  bool Parse(const uint8_t* data, size_t size);

  // The 16-byte data entry of the first language of resource type/id, or
  // null. The entry lies inside the buffer.
  const uint8_t* FindEntry(uint16_t type, uint16_t id) const;
  // The bytes that a data entry (from FindEntry) describes.
  bool EntryData(const uint8_t* entry, ByteSpan* out) const;
  // FindEntry and EntryData together.
  bool Find(uint16_t type, uint16_t id, ByteSpan* out) const;

  // A string from the string tables (blocks of 16 counted strings; the
  // block of string id is id / 16 + 1). `units` points at the string's
  // UTF-16 units, little-endian and not necessarily aligned; an absent or
  // empty string has length 0.
  bool FindString(uint16_t id, const uint8_t** units, uint16_t* length) const;

  bool parsed() const { return data_ != nullptr; }

 private:
  struct Section {
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawSize;
    uint32_t rawOffset;
  };

  // The file range of [rva, rva + size), or false when any of it lies
  // outside the file data of one section.
  bool MapRva(uint32_t rva, uint32_t size, size_t* offset) const;
  // The sub-directory or data entry (per wantDirectory) that the
  // directory at dirOffset (relative to the resource directory) gives for
  // id; the first entry of any id when anyId.
  bool Lookup(uint32_t dirOffset, uint16_t id, bool anyId, bool wantDirectory,
              uint32_t* target) const;

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  // Section headers, read where they lie.
  size_t sectionTable_ = 0;
  uint16_t sectionCount_ = 0;
  // The resource directory, mapped into the file; empty when absent.
  size_t resourceOffset_ = 0;
  size_t resourceSize_ = 0;

  Section SectionAt(uint16_t index) const;
};

}  // namespace Platform::pe
