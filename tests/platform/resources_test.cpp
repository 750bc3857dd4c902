// Resource-only modules made from the fixture scripts, read through
// LoadStringW and FindResourceW.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Platform::WChar;
using Platform::WString;

fs::path Fixture(const char* name) {
  return qvx::test::FixtureDir() / "platform" / name;
}

// tiny.bmp without its 14-byte file header, worked out by hand: a 40-byte
// information header for 2 x 2 pixels at 24 bits, then two rows of 8
// bytes (bottom-up): blue, green; red, white; each padded with 2 zeros.
const unsigned char kTinyBitmap[56] = {
    40,   0,    0,   0,   2,    0,    0, 0, 2, 0, 0, 0,  // size, width, height
    1,    0,    24,  0,                                  // planes, bit count
    0,    0,    0,   0,   16,   0,    0, 0,  // compression, image size
    0x13, 0x0B, 0,   0,   0x13, 0x0B, 0, 0,  // 2835 pixels per metre
    0,    0,    0,   0,   0,    0,    0, 0,  // colours used, important
    255,  0,    0,   0,   255,  0,    0, 0,  // bottom row
    0,    0,    255, 255, 255,  255,  0, 0,  // top row
};

class ResourceModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path path = Fixture("strings.ae");
    module_ = Platform::LoadLibraryW(qvx::test::ToWString(path).c_str());
    ASSERT_NE(module_, nullptr) << path;
  }
  void TearDown() override {
    if (module_ != nullptr) {
      EXPECT_TRUE(Platform::FreeLibrary(module_));
    }
  }

  // What LoadStringW copies; empty when it answers 0.
  WString Load(uint32_t id, int32_t capacity = 100) {
    WString buffer(static_cast<size_t>(capacity) + 1, u'#');
    const int32_t n =
        Platform::LoadStringW(module_, id, buffer.data(), capacity);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, capacity);
    EXPECT_EQ(buffer[static_cast<size_t>(n)], 0) << "terminator for " << id;
    return buffer.substr(0, static_cast<size_t>(n));
  }

  Platform::ModuleHandle module_ = nullptr;
};

struct StringCase {
  uint32_t id;
  const WChar* text;
};

TEST_F(ResourceModuleTest, StringsAcrossBlockBoundaries) {
  const StringCase cases[] = {
      {1, VTEXT("One")},
      {2, VTEXT("Grüße, 日本語 😀")},
      {15, VTEXT("Fifteen")},  // last of block 1
      {16, VTEXT("Sixteen")},  // first of block 2
      {17, VTEXT("Seventeen")},
      {41, VTEXT("Forty-one")},
      {1000, VTEXT("Flip horizontal")},
      // Only the low word of the identifier names the string.
      {0x10000 + 16, VTEXT("Sixteen")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Platform::Utf16ToUtf8(Load(c.id)), Platform::Utf16ToUtf8(c.text))
        << "id " << c.id;
  }
}

TEST_F(ResourceModuleTest, EmptyAndMissingStringsGiveZero) {
  // 40 is empty; 0, 3 and 14 are gaps in existing blocks; 500 and 4000 are
  // in blocks that do not exist.
  for (uint32_t id : {40u, 0u, 3u, 14u, 18u, 500u, 4000u, 65535u}) {
    EXPECT_EQ(Load(id), VTEXT("")) << "id " << id;
  }
}

TEST_F(ResourceModuleTest, CapacityLimitsTheCopy) {
  EXPECT_EQ(Load(15, 4), VTEXT("Fif"));
  EXPECT_EQ(Load(15, 7), VTEXT("Fiftee"));
  EXPECT_EQ(Load(15, 8), VTEXT("Fifteen"));
  EXPECT_EQ(Load(15, 1), VTEXT(""));

  // Capacity 0 or less copies nothing at all.
  for (int32_t capacity : {0, -1}) {
    WChar buffer[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(Platform::LoadStringW(module_, 15, buffer, capacity), 0);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(buffer[1], '#');
  }
  EXPECT_EQ(Platform::LoadStringW(module_, 15, nullptr, 10), 0);
}

TEST_F(ResourceModuleTest, NonAsciiTextIsCutByUnits) {
  // "Grüße, 日本語 😀": 13 units, the emoji the last two.
  const WString full = Load(2);
  ASSERT_EQ(full.size(), 13u);
  EXPECT_EQ(full[7], static_cast<WChar>(0x65E5));
  EXPECT_EQ(full[11], static_cast<WChar>(0xD83D));
  EXPECT_EQ(full[12], static_cast<WChar>(0xDE00));
  EXPECT_EQ(Load(2, 9), full.substr(0, 8));
  // The cut is by units, as the original's, even inside a pair.
  EXPECT_EQ(Load(2, 13), full.substr(0, 12));
}

TEST_F(ResourceModuleTest, BitmapResourceBytes) {
  Platform::ResourceHandle found =
      Platform::FindResourceW(module_, 3000, Platform::kResourceTypeBitmap);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Platform::SizeofResource(module_, found), sizeof kTinyBitmap);
  Platform::LoadedResource loaded = Platform::LoadResource(module_, found);
  ASSERT_NE(loaded, nullptr);
  const void* bytes = Platform::LockResource(loaded);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::memcmp(bytes, kTinyBitmap, sizeof kTinyBitmap), 0);
}

TEST_F(ResourceModuleTest, LookupsThatMustFail) {
  // Wrong type, unknown identifier, a string block asked for as a bitmap.
  EXPECT_EQ(
      Platform::FindResourceW(module_, 3000, Platform::kResourceTypeString),
      nullptr);
  EXPECT_EQ(
      Platform::FindResourceW(module_, 3001, Platform::kResourceTypeBitmap),
      nullptr);
  EXPECT_EQ(
      Platform::FindResourceW(module_, 4001, Platform::kResourceTypeBitmap),
      nullptr);
  EXPECT_EQ(
      Platform::FindResourceW(nullptr, 3000, Platform::kResourceTypeBitmap),
      nullptr);
  // The string table itself is a resource: block 1 holds ids 0 to 15.
  EXPECT_NE(Platform::FindResourceW(module_, 1, Platform::kResourceTypeString),
            nullptr);
  EXPECT_EQ(Platform::GetProcAddress(module_, "DllMain"), nullptr);
}

TEST_F(ResourceModuleTest, FileNameOfTheModule) {
  WChar buffer[4096] = {};
  const uint32_t n = Platform::GetModuleFileNameW(module_, buffer, 4096);
  ASSERT_GT(n, 0u);
  EXPECT_TRUE(fs::equivalent(qvx::test::FromWString(WString(buffer, n)),
                             Fixture("strings.ae")));
}

TEST(ResourceOnlyModuleTest, ModuleWithoutStrings) {
  Platform::ModuleHandle module = Platform::LoadLibraryW(
      qvx::test::ToWString(Fixture("bitmap_only.ae")).c_str());
  ASSERT_NE(module, nullptr);
  WChar buffer[8] = {'#'};
  EXPECT_EQ(Platform::LoadStringW(module, 1, buffer, 8), 0);
  EXPECT_EQ(buffer[0], 0);
  Platform::ResourceHandle found =
      Platform::FindResourceW(module, 4001, Platform::kResourceTypeBitmap);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Platform::SizeofResource(module, found), sizeof kTinyBitmap);
  const void* bytes =
      Platform::LockResource(Platform::LoadResource(module, found));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::memcmp(bytes, kTinyBitmap, sizeof kTinyBitmap), 0);
  EXPECT_TRUE(Platform::FreeLibrary(module));
}

}  // namespace
