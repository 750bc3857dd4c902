/*
 * Walks a PE image in memory from its DOS header to the resource directory, then down the type, id
 * and language levels to a resource's bytes. Parse has to succeed first: it records the section
 * table and the directory's place in the file, which the const lookups then share. Offsets inside
 * the directory count from its start, while a data entry gives an RVA that goes through the
 * section table to become a file offset. Nothing is copied, so results point into the caller's
 * buffer.
 */
#include "platform/pe_resources.h"

#include <algorithm>

namespace Platform::pe {

namespace {

constexpr uint16_t kStringType = 6;  // RT_STRING

// The Windows loader refuses images with more sections than this.
constexpr uint16_t kMaxSections = 96;

constexpr size_t kDosHeaderSize = 64;
constexpr size_t kLfanewField = 0x3C;
constexpr size_t kCoffHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kDirectoryHeaderSize = 16;
constexpr size_t kDirectoryEntrySize = 8;
constexpr size_t kDataEntrySize = 16;
constexpr uint32_t kResourceDirectoryIndex = 2;

// In an entry's first word this bit marks a name instead of an id; in its second word it marks a
// sub-directory instead of a data entry.
constexpr uint32_t kHighBit = 0x80000000u;

uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p) {
  // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
  // overflow a signed int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// [offset, offset + length) lies inside [0, size), with no overflow.
constexpr bool Fits(size_t size, uint64_t offset, uint64_t length) {
  // The first test keeps size - offset from wrapping. With size 100 and offset 90, length 10 fits
  // and 11 does not; offset 101 fails even for length 0.
  return offset <= size && length <= size - offset;
}

}  // namespace

// The reset comes first, so a failed parse also drops the image of an earlier one and parsed()
// turns false.
bool ResourceReader::Parse(const uint8_t* data, size_t size) {
  *this = ResourceReader{};
  if (data == nullptr || !Fits(size, 0, kDosHeaderSize)) return false;
  if (data[0] != 'M' || data[1] != 'Z') return false;

  // Held in 64 bits so that the sums below cannot wrap where size_t has 32.
  const uint64_t peOffset = ReadU32(data + kLfanewField);
  if (!Fits(size, peOffset, 4 + kCoffHeaderSize)) return false;
  const uint8_t* pe = data + peOffset;
  if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return false;
  const uint8_t* coff = pe + 4;
  const uint16_t sectionCount = ReadU16(coff + 2);
  const uint16_t optionalSize = ReadU16(coff + 16);

  const uint64_t optionalOffset = peOffset + 4 + kCoffHeaderSize;
  if (!Fits(size, optionalOffset, optionalSize) || optionalSize < 2) {
    return false;
  }
  const uint8_t* optional = data + optionalOffset;
  size_t directories = 0;  // offset of the data directories in the header
  switch (ReadU16(optional)) {
    case 0x20b:  // PE32+
      directories = 112;
      break;
    case 0x10b:  // PE32
      directories = 96;
      break;
    default:
      return false;
  }
  if (optionalSize < directories) return false;
  // The directory count is the field just before the directories: at 108 for PE32+, at 92 for
  // PE32.
  const uint32_t directoryCount = ReadU32(optional + directories - 4);
  const uint64_t resourceEntry = directories + kResourceDirectoryIndex * 8;
  uint32_t resourceRva = 0;
  uint32_t resourceSize = 0;
  // For PE32+ the resource entry starts at 112 + 2 * 8 = 128, so the optional header needs 136
  // bytes to hold it. Otherwise both values stay 0 and the image counts as one without resources.
  if (directoryCount > kResourceDirectoryIndex &&
      Fits(optionalSize, resourceEntry, 8)) {
    resourceRva = ReadU32(optional + resourceEntry);
    resourceSize = ReadU32(optional + resourceEntry + 4);
  }

  const uint64_t tableOffset = optionalOffset + optionalSize;
  if (sectionCount > kMaxSections ||
      !Fits(size, tableOffset, uint64_t{sectionCount} * kSectionHeaderSize)) {
    return false;
  }

  // Set before the search below because SectionAt reads them.
  data_ = data;
  size_ = size;
  sectionTable_ = static_cast<size_t>(tableOffset);
  sectionCount_ = sectionCount;
  if (resourceRva == 0 || resourceSize == 0) return true;

  // The directory is read as far as it lies in the file; lookups beyond
  // that fail. Its header must be there.
  for (uint16_t i = 0; i < sectionCount_; ++i) {
    const Section s = SectionAt(i);
    // Only bytes that are both in the file and in the section's memory count: raw size 0x200 with
    // virtual size 0x150 gives 0x150. A virtual size of 0 leaves the raw size as the limit.
    const uint32_t limit =
        s.virtualSize != 0 ? std::min(s.rawSize, s.virtualSize) : s.rawSize;
    if (resourceRva < s.virtualAddress) continue;
    const uint64_t delta = uint64_t{resourceRva} - s.virtualAddress;
    if (delta >= limit) continue;
    const uint64_t offset = uint64_t{s.rawOffset} + delta;
    if (offset >= size_) break;
    const uint64_t available = std::min<uint64_t>(
        {uint64_t{resourceSize}, limit - delta, uint64_t{size_} - offset});
    if (available < kDirectoryHeaderSize) break;
    resourceOffset_ = static_cast<size_t>(offset);
    resourceSize_ = static_cast<size_t>(available);
    return true;
  }
  *this = ResourceReader{};
  return false;
}

ResourceReader::Section ResourceReader::SectionAt(uint16_t index) const {
  // Unchecked here: index must be below sectionCount_, and Parse has verified that the whole table
  // fits.
  const uint8_t* h = data_ + sectionTable_ + size_t{index} * kSectionHeaderSize;
  return Section{ReadU32(h + 12), ReadU32(h + 8), ReadU32(h + 16),
                 ReadU32(h + 20)};
}

bool ResourceReader::MapRva(uint32_t rva, uint32_t size, size_t* offset) const {
  for (uint16_t i = 0; i < sectionCount_; ++i) {
    const Section s = SectionAt(i);
    const uint32_t limit =
        s.virtualSize != 0 ? std::min(s.rawSize, s.virtualSize) : s.rawSize;
    if (rva < s.virtualAddress) continue;
    const uint64_t delta = uint64_t{rva} - s.virtualAddress;
    // A range must end within the same section. With a section at 0x1000 and limit 0x200, RVA
    // 0x11F0 maps for 0x10 bytes but not for 0x11.
    if (!Fits(limit, delta, size)) continue;
    const uint64_t fileOffset = uint64_t{s.rawOffset} + delta;
    if (!Fits(size_, fileOffset, size)) return false;
    *offset = static_cast<size_t>(fileOffset);
    return true;
  }
  return false;
}

// Scans in file order without relying on sorted entries, and writes target only on success.
bool ResourceReader::Lookup(uint32_t dirOffset, uint16_t id, bool anyId,
                            bool wantDirectory, uint32_t* target) const {
  if (!Fits(resourceSize_, dirOffset, kDirectoryHeaderSize)) return false;
  const uint8_t* dir = data_ + resourceOffset_ + dirOffset;
  const uint32_t count =
      uint32_t{ReadU16(dir + 12)} + uint32_t{ReadU16(dir + 14)};
  // The counts are believed only as far as the entries lie in the file,
  // which also bounds the scan.
  if (!Fits(resourceSize_, uint64_t{dirOffset} + kDirectoryHeaderSize,
            uint64_t{count} * kDirectoryEntrySize)) {
    return false;
  }
  const uint8_t* entries = dir + kDirectoryHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = entries + size_t{i} * kDirectoryEntrySize;
    const uint32_t name = ReadU32(entry);
    if ((name & kHighBit) != 0) continue;  // named entry
    if (!anyId && name != id) continue;
    const uint32_t value = ReadU32(entry + 4);
    const bool isDirectory = (value & kHighBit) != 0;
    // The tree has a fixed depth, so an entry that leads back up is taken
    // for what its level expects and fails there: no walk can loop.
    if (isDirectory != wantDirectory) return false;
    // Relative to the resource directory, as dirOffset is, so FindEntry can pass it straight to
    // the next Lookup.
    const uint32_t offset = value & ~kHighBit;
    const size_t needed = wantDirectory ? kDirectoryHeaderSize : kDataEntrySize;
    if (!Fits(resourceSize_, offset, needed)) return false;
    *target = offset;
    return true;
  }
  return false;
}

const uint8_t* ResourceReader::FindEntry(uint16_t type, uint16_t id) const {
  if (resourceSize_ == 0) return nullptr;
  uint32_t typeDir = 0, nameDir = 0, dataEntry = 0;
  if (!Lookup(0, type, false, true, &typeDir) ||
      !Lookup(typeDir, id, false, true, &nameDir) ||
      !Lookup(nameDir, 0, true, false, &dataEntry)) {
    return nullptr;
  }
  return data_ + resourceOffset_ + dataEntry;
}

bool ResourceReader::EntryData(const uint8_t* entry, ByteSpan* out) const {
  if (entry == nullptr || resourceSize_ == 0) return false;
  // Only entries inside this image's resource directory are accepted.
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data_) + resourceOffset_;
  // Compared as integers because ordering pointers from unrelated buffers is not defined.
  const uintptr_t at = reinterpret_cast<uintptr_t>(entry);
  if (at < begin || !Fits(resourceSize_, at - begin, kDataEntrySize)) {
    return false;
  }
  const uint32_t rva = ReadU32(entry);
  const uint32_t size = ReadU32(entry + 4);
  size_t offset = 0;
  if (!MapRva(rva, size, &offset)) return false;
  out->data = data_ + offset;
  out->size = size;
  return true;
}

bool ResourceReader::Find(uint16_t type, uint16_t id, ByteSpan* out) const {
  return EntryData(FindEntry(type, id), out);
}

// String 37 lies in block 37 / 16 + 1 = 3 at index 5, so five counted strings are stepped over. An
// empty slot there still succeeds with length 0; a missing or cut-off block returns false.
bool ResourceReader::FindString(uint16_t id, const uint8_t** units,
                                uint16_t* length) const {
  ByteSpan block;
  if (!Find(kStringType, static_cast<uint16_t>(id / 16 + 1), &block)) {
    return false;
  }
  size_t pos = 0;
  // Needs no bound of its own: the index sought is at most 15, and a block that ends sooner fails
  // the checks.
  for (unsigned i = 0;; ++i) {
    if (!Fits(block.size, pos, 2)) return false;
    const uint16_t count = ReadU16(block.data + pos);
    if (!Fits(block.size, pos + 2, uint64_t{count} * 2)) return false;
    if (i == id % 16u) {
      *units = block.data + pos + 2;
      *length = count;
      return true;
    }
    pos += 2 + size_t{count} * 2;
  }
}

}  // namespace Platform::pe
