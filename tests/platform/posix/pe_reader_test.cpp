// The POSIX resource reader on its own, fed whole, truncated and damaged
// copies of a real resource module. Every input lives in a heap block of
// exactly its size, so that the sanitizer build sees any read beyond it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/pe_resources.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Platform::pe::ByteSpan;
using Platform::pe::ResourceReader;
using Bytes = std::vector<uint8_t>;

// Runs the resource reader over a real module and over altered copies of it, and checks that it
// either refuses them or answers within the input. Fixture loads the file, Describe works out
// where its fields lie, and the tests overwrite chosen fields at those offsets. ReadCopy passes
// the result to ReadAll, which gathers the reader's answers into Findings to be compared with
// those of the intact file. The offsets hold for copies too, because the damage overwrites bytes
// and never inserts or removes them.
constexpr uint16_t kBitmap = 2;
constexpr uint16_t kString = 6;
// Strings are stored in blocks of sixteen, with id / 16 + 1 as the block number: 15 is the last of
// block 1, 16 the first of block 2, and 1000 lies in block 63. Tests index the results by position
// in this list, so strings[3] is id 15; a new id belongs at the end.
const uint16_t kStringIds[] = {0, 1, 2, 15, 16, 17, 40, 41, 1000};

// A file that cannot be opened gives an empty vector, not an error.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes Fixture() {
  return ReadFile(qvx::test::FixtureDir() / "platform" / "strings.ae");
}

// Reads low byte first, as PE files store numbers: 0x0B, 0x02 gives 0x020B. at() throws on an
// offset outside the file, so a wrong layout fails the test instead of reading beyond the vector.
uint16_t U16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
uint32_t U32(const Bytes& b, size_t at) {
  // The cast comes before the shift, since a 16-bit value would otherwise be promoted to signed
  // int and could overflow.
  return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}
void Put16(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// Where things lie in the fixture, found independently of the reader.
struct Layout {
  // These are offsets in the file, not addresses in a loaded image.
  size_t peHeader, coff, optional, sectionTable, rsrcSection;
  size_t resourceDirEntry;            // the data directory's RVA, size pair
  size_t root;                        // file offset of the resource directory
  std::vector<size_t> subdirEntries;  // entries that lead to directories
  // Each holds the data's RVA at +0 and its size at +4, which the damage below overwrites.
  std::vector<size_t> dataEntries;    // 16-byte data entries
};

// Follows the headers from the DOS header to the section table, turns the resource directory's RVA
// into a file offset and then collects the entries of the tree. It expects an intact PE32+ image.
Layout Describe(const Bytes& b) {
  Layout l{};
  l.peHeader = U32(b, 0x3C);
  l.coff = l.peHeader + 4;
  l.optional = l.coff + 20;
  EXPECT_EQ(U16(b, l.optional), 0x20b);
  l.sectionTable = l.optional + U16(b, l.coff + 16);
  // In a PE32+ optional header the data directories start at 112 and take 8 bytes each; the
  // resource directory has index 2, which gives 128.
  l.resourceDirEntry = l.optional + 112 + 2 * 8;
  const uint32_t rva = U32(b, l.resourceDirEntry);
  for (size_t i = 0; i < U16(b, l.coff + 2); ++i) {
    const size_t s = l.sectionTable + 40 * i;
    if (std::memcmp(&b.at(s), ".rsrc", 5) == 0) {
      l.rsrcSection = s;
      // File offset = the section's raw data pointer plus the distance of the RVA from the
      // section's start. With an RVA of 0x3010, a section at 0x3000 and raw data at 0x800, the
      // root is at 0x810.
      l.root = U32(b, s + 20) + (rva - U32(b, s + 12));
    }
  }
  EXPECT_NE(l.root, 0u);
  // The tree has three levels; walk it breadth first.
  std::vector<size_t> dirs = {l.root};
  for (int level = 0; level < 3; ++level) {
    std::vector<size_t> next;
    for (size_t dir : dirs) {
      // Named entries are counted at +12 and numbered ones at +14; both kinds follow the 16-byte
      // directory header in one array.
      const size_t count = U16(b, dir + 12) + U16(b, dir + 14);
      for (size_t i = 0; i < count; ++i) {
        const size_t entry = dir + 16 + 8 * i;
        const uint32_t value = U32(b, entry + 4);
        // The high bit marks a subdirectory. The other 31 bits are an offset from the root of the
        // tree, not from the directory that holds the entry.
        if (value & 0x80000000u) {
          l.subdirEntries.push_back(entry);
          next.push_back(l.root + (value & 0x7FFFFFFFu));
        } else {
          l.dataEntries.push_back(l.root + value);
        }
      }
    }
    dirs = next;
  }
  return l;
}

// What the reader finds in an image: every string and the bitmap.
struct Findings {
  bool parsed = false;
  std::vector<std::string> strings;  // "" for absent ones too; "?" failed
  // Runs parallel to strings and tells an existing empty string, such as id 40, from an absent
  // one.
  std::vector<bool> found;
  Bytes bitmap;
  bool bitmapFound = false;
};

// Asks for each listed string and the one bitmap, and checks that the returned ranges lie inside
// the input. After a failed parse no lookup is made and the findings stay empty.
Findings ReadAll(const uint8_t* data, size_t size) {
  Findings f;
  ResourceReader reader;
  f.parsed = reader.Parse(data, size);
  for (uint16_t id : kStringIds) {
    const uint8_t* units = nullptr;
    uint16_t length = 0;
    const bool ok = f.parsed && reader.FindString(id, &units, &length);
    f.found.push_back(ok);
    std::string text;
    if (ok) {
      // Every unit lies inside the input.
      EXPECT_GE(units, data);
      EXPECT_LE(units + 2 * size_t{length}, data + size);
      // Keeps the raw bytes, two for each unit, so that texts compare exactly without any
      // conversion.
      text.assign(reinterpret_cast<const char*>(units), 2 * size_t{length});
    }
    f.strings.push_back(text);
  }
  ByteSpan span;
  if (f.parsed && reader.Find(kBitmap, 3000, &span)) {
    f.bitmapFound = true;
    EXPECT_GE(span.data, data);
    EXPECT_LE(span.data + span.size, data + size);
    f.bitmap.assign(span.data, span.data + span.size);
  }
  return f;
}

// Reads a copy in a block of exactly its size.
Findings ReadCopy(const Bytes& bytes, size_t size) {
  // Size 0 is passed on as a null pointer; the one-byte block then only keeps the allocation
  // simple. size must not exceed bytes.size(), as that many bytes are copied.
  auto block = std::make_unique<uint8_t[]>(size == 0 ? 1 : size);
  if (size != 0) std::memcpy(block.get(), bytes.data(), size);
  return ReadAll(size == 0 ? nullptr : block.get(), size);
}

Findings ReadCopy(const Bytes& bytes) { return ReadCopy(bytes, bytes.size()); }

// Gives the low byte of each unit first, to match the file: "One" becomes 4F 00 6E 00 65 00.
std::string Utf16Bytes(const char16_t* text) {
  std::string out;
  for (; *text; ++text) {
    out.push_back(static_cast<char>(*text & 0xFF));
    out.push_back(static_cast<char>(*text >> 8));
  }
  return out;
}

TEST(PeReaderTest, ReadsTheWholeFixture) {
  const Bytes bytes = Fixture();
  ASSERT_FALSE(bytes.empty());
  const Findings f = ReadCopy(bytes);
  ASSERT_TRUE(f.parsed);
  for (bool found : f.found) EXPECT_TRUE(found);
  EXPECT_EQ(f.strings[1], Utf16Bytes(u"One"));
  EXPECT_EQ(f.strings[3], Utf16Bytes(u"Fifteen"));
  EXPECT_EQ(f.strings[4], Utf16Bytes(u"Sixteen"));
  EXPECT_EQ(f.strings[6], "");  // 40 is empty
  EXPECT_TRUE(f.bitmapFound);
  // A 40-byte information header and two rows of 8 bytes.
  EXPECT_EQ(f.bitmap.size(), 56u);
}

TEST(PeReaderTest, EveryTruncationFailsCleanlyOrReadsTheSame) {
  const Bytes bytes = Fixture();
  const Findings whole = ReadCopy(bytes);
  ASSERT_TRUE(whole.parsed);
  const Layout layout = Describe(bytes);
  size_t stringsFound = 0;
  for (size_t n = 0; n < bytes.size(); ++n) {
    const Findings f = ReadCopy(bytes, n);
    // Without the headers before the section table nothing can parse. For longer cuts either
    // outcome is allowed, provided that what is found matches the whole file.
    if (n < layout.sectionTable) {
      EXPECT_FALSE(f.parsed) << "length " << n;
    }
    for (size_t i = 0; i < f.found.size(); ++i) {
      if (f.found[i]) {
        ++stringsFound;
        EXPECT_EQ(f.strings[i], whole.strings[i]) << "length " << n;
      }
    }
    if (f.bitmapFound) {
      EXPECT_EQ(f.bitmap, whole.bitmap) << "length " << n;
    }
  }
  // Short of the end the strings that lie whole in the file are found.
  EXPECT_GT(stringsFound, 0u);
}

struct Damage {
  const char* what;
  std::function<void(Bytes&, const Layout&)> apply;
  // Damage to the tree below the headers must leave Parse successful and show only in the lookups.
  bool parses;             // whether the headers still pass
  bool movesData = false;  // found data may then be other bytes
};

TEST(PeReaderTest, DamagedHeadersAndDirectoriesFailCleanly) {
  const Bytes original = Fixture();
  const Layout l = Describe(original);
  const Damage cases[] = {
      {"no MZ", [](Bytes& b, const Layout&) { b[0] = 'X'; }, false},
      {"e_lfanew huge",
       [](Bytes& b, const Layout&) { Put32(b, 0x3C, 0xFFFFFFFFu); }, false},
      {"e_lfanew at the end",
       [](Bytes& b, const Layout&) {
         // Leaves two bytes where the four-byte signature should be.
         Put32(b, 0x3C, static_cast<uint32_t>(b.size() - 2));
       },
       false},
      {"e_lfanew at the DOS header",
       [](Bytes& b, const Layout&) { Put32(b, 0x3C, 0); }, false},
      {"no PE signature",
       [](Bytes& b, const Layout& x) { b[x.peHeader + 1] = 'X'; }, false},
      {"unknown optional header magic",
       [](Bytes& b, const Layout& x) { Put16(b, x.optional, 0x1234); }, false},
      {"optional header size past the file",
       [](Bytes& b, const Layout& x) { Put16(b, x.coff + 16, 0xFFFF); }, false},
      {"optional header too small",
       [](Bytes& b, const Layout& x) { Put16(b, x.coff + 16, 8); }, false},
      {"huge section count",
       [](Bytes& b, const Layout& x) { Put16(b, x.coff + 2, 0xFFFF); }, false},
      {"no sections",
       [](Bytes& b, const Layout& x) { Put16(b, x.coff + 2, 0); }, false},
      {"resource section data outside the file",
       [](Bytes& b, const Layout& x) {
         Put32(b, x.rsrcSection + 20, 0x7FFFFFF0u);
       },
       false},
      {"resource directory RVA nowhere",
       [](Bytes& b, const Layout& x) {
         // So close to 2^32 that a range check in 32 bits would wrap: 0xFFFFFFF0 + 0x10 is 0.
         Put32(b, x.resourceDirEntry, 0xFFFFFFF0u);
       },
       false},
      {"resource section sizes huge",
       [](Bytes& b, const Layout& x) {
         // Virtual size at +8 and raw size at +16. The section's start is intact, so the image
         // still parses, but the sizes cannot serve as bounds on the file.
         Put32(b, x.rsrcSection + 8, 0xFFFFFFFFu);
         Put32(b, x.rsrcSection + 16, 0xFFFFFFFFu);
       },
       true},
      {"resource directory size huge",
       [](Bytes& b, const Layout& x) {
         Put32(b, x.resourceDirEntry + 4, 0xFFFFFFFFu);
       },
       true},
      {"huge entry counts in the root",
       [](Bytes& b, const Layout& x) {
         // Claims 131070 entries of 8 bytes, about a megabyte of directory.
         Put16(b, x.root + 12, 0xFFFF);
         Put16(b, x.root + 14, 0xFFFF);
       },
       true},
      {"every subdirectory outside the file",
       [](Bytes& b, const Layout& x) {
         for (size_t e : x.subdirEntries) Put32(b, e + 4, 0xFFFFFFFFu);
       },
       true},
      {"every subdirectory back on the root",
       [](Bytes& b, const Layout& x) {
         // The subdirectory bit with offset 0 sends each level back to the root, so a walk that
         // simply follows directories would never end.
         for (size_t e : x.subdirEntries) Put32(b, e + 4, 0x80000000u);
       },
       true},
      {"every subdirectory taken for data",
       [](Bytes& b, const Layout& x) {
         for (size_t e : x.subdirEntries) {
           // With the high bit cleared, the bytes of a directory are offered as a data entry.
           Put32(b, e + 4, U32(b, e + 4) & 0x7FFFFFFFu);
         }
       },
       true},
      {"data outside every section",
       [](Bytes& b, const Layout& x) {
         for (size_t d : x.dataEntries) Put32(b, d, 0xFFFFFF00u);
       },
       true},
      {"data sizes huge",
       [](Bytes& b, const Layout& x) {
         for (size_t d : x.dataEntries) Put32(b, d + 4, 0xFFFFFFFFu);
       },
       true},
      {"data entries on the directory itself",
       [](Bytes& b, const Layout& x) {
         const uint32_t rva = U32(b, x.resourceDirEntry);
         // This address is valid, so lookups may succeed and return directory bytes; hence
         // movesData is set for this case.
         for (size_t d : x.dataEntries) Put32(b, d, rva);
       },
       true, true},
  };
  const Findings whole = ReadCopy(original);
  for (const auto& c : cases) {
    // Starts from a fresh copy, so that one case's damage does not carry over into the next.
    Bytes damaged = original;
    c.apply(damaged, l);
    const Findings f = ReadCopy(damaged);
    EXPECT_EQ(f.parsed, c.parses) << c.what;
    // Whatever is still found must be what the intact file holds, except
    // where the damage moved data onto other bytes of the file.
    for (size_t i = 0; i < f.found.size(); ++i) {
      if (f.found[i] && !c.movesData) {
        EXPECT_EQ(f.strings[i], whole.strings[i]) << c.what;
      }
    }
  }
}

TEST(PeReaderTest, DamageThatHidesEveryResource) {
  const Bytes original = Fixture();
  const Layout l = Describe(original);
  // Stricter than the cases above: the headers must still parse, yet not one string or bitmap may
  // be found.
  const std::function<void(Bytes&)> damages[] = {
      [&](Bytes& b) { Put16(b, l.root + 14, 0xFFFF); },
      [&](Bytes& b) {
        for (size_t e : l.subdirEntries) Put32(b, e + 4, 0xFFFFFFFFu);
      },
      [&](Bytes& b) {
        // Block 2, which holds ids 16 and 17, has the same number as the bitmap type in the root.
        // That lookup therefore gets one level further, but meets a directory where data is due.
        for (size_t e : l.subdirEntries) Put32(b, e + 4, 0x80000000u);
      },
      [&](Bytes& b) {
        for (size_t d : l.dataEntries) Put32(b, d + 4, 0xFFFFFFFFu);
      },
  };
  for (size_t i = 0; i < std::size(damages); ++i) {
    Bytes b = original;
    damages[i](b);
    const Findings f = ReadCopy(b);
    EXPECT_TRUE(f.parsed) << "damage " << i;
    for (bool found : f.found) EXPECT_FALSE(found) << "damage " << i;
    EXPECT_FALSE(f.bitmapFound) << "damage " << i;
  }
}

TEST(PeReaderTest, HugeStringCountFailsItsBlock) {
  Bytes b = Fixture();
  // String block 1 holds ids 0 to 15: id 0 empty, then "One".
  ResourceReader reader;
  ASSERT_TRUE(reader.Parse(b.data(), b.size()));
  ByteSpan block;
  ASSERT_TRUE(reader.Find(kString, 1, &block));
  // The span points into b itself, so the difference is the block's offset in the file.
  const size_t at = static_cast<size_t>(block.data - b.data());
  ASSERT_EQ(U16(b, at), 0u);      // id 0: empty
  // Each string is a 16-bit count followed by its units. The empty id 0 takes just its two count
  // bytes, which puts the count of id 1 at +2.
  ASSERT_EQ(U16(b, at + 2), 3u);  // id 1: "One"
  Put16(b, at + 2, 0xFFFF);
  const Findings f = ReadCopy(b);
  ASSERT_TRUE(f.parsed);
  EXPECT_TRUE(f.found[0]);   // id 0 lies before the damage
  EXPECT_FALSE(f.found[1]);  // id 1 would run past its block
  // A string is reached by stepping over the counts before it, so one bad count cuts off the rest
  // of the block.
  EXPECT_FALSE(f.found[3]);  // and so would everything after it
  EXPECT_TRUE(f.found[4]);   // block 2 is untouched
}

TEST(PeReaderTest, ImageWithoutResourcesParsesAndFindsNothing) {
  Bytes b = Fixture();
  const Layout l = Describe(b);
  // Only the size is cleared and the RVA stays; a size of 0 alone means that there is no resource
  // directory.
  Put32(b, l.resourceDirEntry + 4, 0);
  const Findings f = ReadCopy(b);
  EXPECT_TRUE(f.parsed);
  for (bool found : f.found) EXPECT_FALSE(found);
  EXPECT_FALSE(f.bitmapFound);
}

TEST(PeReaderTest, Pe32LayoutIsReadToo) {
  // The same image with a PE32 optional header: its data directories lie
  // 16 bytes earlier, after a 32-bit image base.
  Bytes b = Fixture();
  const Layout l = Describe(b);
  // Read before the move, because the shifted directories cover offset 108.
  const uint32_t count = U32(b, l.optional + 108);
  ASSERT_GE(count, 3u);
  // Source and target overlap: they are 16 bytes apart and at least 24 bytes long. The optional
  // header keeps its stated size, so the section table stays where it is.
  std::memmove(&b[l.optional + 96], &b[l.optional + 112], 8 * size_t{count});
  Put32(b, l.optional + 92, count);
  Put16(b, l.optional, 0x10b);
  const Findings f = ReadCopy(b);
  ASSERT_TRUE(f.parsed);
  EXPECT_EQ(f.strings, ReadCopy(Fixture()).strings);
  EXPECT_TRUE(f.bitmapFound);
}

TEST(PeReaderTest, NonPeInputsAreRefused) {
  std::vector<Bytes> inputs = {
      {},
      {'M', 'Z'},
      Bytes(64, 0),
      Bytes(4096, 0xFF),
  };
  Bytes text(200, 'a');
  text[0] = 'M';
  text[1] = 'Z';
  inputs.push_back(text);
  Bytes self = ReadFile("/proc/self/exe");
  // The first 8192 bytes are enough, since the file must already be refused by its start.
  self.resize(std::min<size_t>(self.size(), 8192));
  ASSERT_GT(self.size(), 64u);
  inputs.push_back(self);  // an ELF file
  for (const Bytes& input : inputs) {
    EXPECT_FALSE(ReadCopy(input).parsed) << input.size() << " bytes";
  }
  // A reader whose Parse failed must still answer lookups, with false or null.
  ResourceReader reader;
  EXPECT_FALSE(reader.Parse(nullptr, 100));
  const uint8_t* units = nullptr;
  uint16_t length = 0;
  EXPECT_FALSE(reader.FindString(1, &units, &length));
  EXPECT_EQ(reader.FindEntry(kBitmap, 3000), nullptr);
}

TEST(PeReaderTest, EntriesFromElsewhereAreRefused) {
  const Bytes bytes = Fixture();
  ResourceReader reader;
  ASSERT_TRUE(reader.Parse(bytes.data(), bytes.size()));
  // The entry points into bytes, which must therefore stay alive and unchanged while it is used.
  const uint8_t* entry = reader.FindEntry(kBitmap, 3000);
  ASSERT_NE(entry, nullptr);
  ByteSpan span;
  EXPECT_TRUE(reader.EntryData(entry, &span));
  // An address before the resource directory, and one at the end.
  EXPECT_FALSE(reader.EntryData(bytes.data(), &span));
  // Only 8 bytes remain here, too few for a 16-byte data entry.
  EXPECT_FALSE(reader.EntryData(bytes.data() + bytes.size() - 8, &span));
  // Large enough for an entry but outside the image, so it must be refused for its address alone.
  const uint8_t other[16] = {};
  EXPECT_FALSE(reader.EntryData(other, &span));
}

}  // namespace
