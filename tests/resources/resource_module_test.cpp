// The built QuorvantixRes.ae, read the way the module reads it: through the
// platform layer's LoadLibraryW, LoadStringW and bitmap resource calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "picgen/bmp.h"
#include "picgen/scene.h"
#include "picgen/thumbnails.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

using Platform::WChar;
using Platform::WString;

// Effect i owns one number in each block, so i = 9 has name 1009, info text 2009 and thumbnail
// 3009. The loops below run i from 0 to kTypes - 1.
constexpr uint32_t kFirstName = 1000;
constexpr uint32_t kFirstInfo = 2000;
constexpr uint16_t kFirstThumbnail = 3000;
constexpr uint16_t kPreview = 4001;
constexpr int kTypes = 10;

// Builds the value byte by byte, lowest first, so neither the host's byte order nor the alignment
// of p matters: 60 01 00 00 in hex gives 0x160, which is 352.
uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
         uint32_t(p[3]) << 24;
}
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// A bitmap resource as the module receives it: information header and rows.
struct BitmapResource {
  // Borrowed from the loaded module and never freed here. It stays null when the lookup fails, so
  // tests check it before they call an accessor, which would read through it.
  const uint8_t* data = nullptr;
  uint32_t size = 0;

  uint32_t headerSize() const { return Read32(data); }
  int32_t width() const { return int32_t(Read32(data + 4)); }
  int32_t height() const { return int32_t(Read32(data + 8)); }
  uint16_t planes() const { return Read16(data + 12); }
  uint16_t bitCount() const { return Read16(data + 14); }
  uint32_t compression() const { return Read32(data + 16); }
  uint32_t sizeImage() const { return Read32(data + 20); }
  uint32_t colorsUsed() const { return Read32(data + 32); }
  // Rows are padded to a multiple of four bytes: a width of 10 needs 30 bytes and takes 32, while
  // 352 needs 1056 and takes no padding.
  uint32_t stride() const { return (uint32_t(width()) * 3 + 3) / 4 * 4; }
  // Top-down y; the rows are stored bottom-up.
  const uint8_t* Pixel(int x, int y) const {
    // The rows start right after the 40-byte header, which holds only without a colour table. With
    // a height of 288, y = 0 reads stored row 287. Coordinates are not checked.
    return data + 40 + size_t(height() - 1 - y) * stride() + size_t(x) * 3;
  }
};

class ResourceModuleTest : public testing::Test {
 protected:
  // Loads the module once for the whole suite. A failed load leaves module_ null, and the fatal
  // check in SetUp then keeps each test body from running.
  static void SetUpTestSuite() {
    const WString path = qvx::test::ToWString(qvx::test::DistDir() / "plugins" /
                                              "QuorvantixRes.ae");
    module_ = Platform::LoadLibraryW(path.c_str());
  }
  static void TearDownTestSuite() {
    if (module_ != nullptr) Platform::FreeLibrary(module_);
    module_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(module_, nullptr) << "cannot load dist/plugins/QuorvantixRes.ae";
  }

  // The whole string (the buffer is far larger than any of ours).
  static WString Text(uint32_t id) {
    WChar buffer[1024] = {};
    // A count of zero or less becomes an empty string, which is how the tests below recognise a
    // missing one.
    const int32_t n = Platform::LoadStringW(module_, id, buffer, 1024);
    return WString(buffer, n > 0 ? size_t(n) : 0);
  }

  // Either failed step returns the default value with null data and size 0. The size is asked of
  // the found handle, not of the loaded one.
  static BitmapResource Bitmap(uint16_t id) {
    BitmapResource b;
    Platform::ResourceHandle found =
        Platform::FindResourceW(module_, id, Platform::kResourceTypeBitmap);
    if (found == nullptr) return b;
    Platform::LoadedResource loaded = Platform::LoadResource(module_, found);
    if (loaded == nullptr) return b;
    b.data = static_cast<const uint8_t*>(Platform::LockResource(loaded));
    b.size = Platform::SizeofResource(module_, found);
    return b;
  }

  static std::vector<uint16_t> AllBitmapIds() {
    std::vector<uint16_t> ids;
    for (int i = 0; i < kTypes; ++i)
      ids.push_back(uint16_t(kFirstThumbnail + i));
    ids.push_back(kPreview);
    return ids;
  }

  static Platform::ModuleHandle module_;
};

Platform::ModuleHandle ResourceModuleTest::module_ = nullptr;

std::string Narrow(const WString& text) { return Platform::Utf16ToUtf8(text); }

// Case folding of A to Z only, as the module compares names.
WString FoldAsciiCase(WString text) {
  // Characters outside A to Z stay as they are, whatever the locale.
  for (WChar& c : text)
    if (c >= 'A' && c <= 'Z') c = WChar(c - 'A' + 'a');
  return text;
}

TEST_F(ResourceModuleTest, EveryStringTheModuleReadsIsPresent) {
  // Strings 1 to 3 stand alone; with the ten names and ten info texts that makes 23.
  std::vector<uint32_t> ids = {1, 2, 3};
  for (int i = 0; i < kTypes; ++i) {
    ids.push_back(kFirstName + i);
    ids.push_back(kFirstInfo + i);
  }
  for (uint32_t id : ids) EXPECT_FALSE(Text(id).empty()) << "string " << id;
}

TEST_F(ResourceModuleTest, GroupNumberIsANonZeroDecimal) {
  const WString text = Text(2);
  ASSERT_FALSE(text.empty());
  for (WChar c : text) EXPECT_TRUE(c >= '0' && c <= '9') << Narrow(text);
  // The digit check above would let "0" or "00" through, so the value is tested as well.
  EXPECT_NE(std::strtol(Narrow(text).c_str(), nullptr, 10), 0);
}

TEST_F(ResourceModuleTest, DisplayNamesAreShortPlainAndUniqueIgnoringCase) {
  std::vector<WString> folded;
  for (int i = 0; i < kTypes; ++i) {
    const WString name = Text(kFirstName + i);
    SCOPED_TRACE(Narrow(name));
    ASSERT_FALSE(name.empty());
    // The module compares at most 99 characters of a name.
    EXPECT_LT(name.size(), 99u);
    // Users type these: printable ASCII, no space at either end.
    for (WChar c : name) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
    EXPECT_NE(name.front(), ' ');
    EXPECT_NE(name.back(), ' ');
    // The list holds just the names with a smaller i, as a name is added after this loop. Each
    // pair is thus compared once and no name meets itself.
    for (const WString& earlier : folded)
      EXPECT_NE(FoldAsciiCase(name), earlier);
    folded.push_back(FoldAsciiCase(name));
  }
}

TEST_F(ResourceModuleTest, TextsAreSingleLines) {
  for (uint32_t id : {1u, 3u}) {
    // Codes below 0x20 include line feed, carriage return and tab, so a line break fails here.
    for (WChar c : Text(id)) EXPECT_GE(c, 0x20) << "string " << id;
  }
  for (int i = 0; i < kTypes; ++i)
    for (WChar c : Text(kFirstInfo + i))
      EXPECT_GE(c, 0x20) << "string " << kFirstInfo + i;
}

TEST_F(ResourceModuleTest,
       BitmapsAreUncompressed24BitBottomUpWithoutColourTable) {
  for (uint16_t id : AllBitmapIds()) {
    SCOPED_TRACE("bitmap " + std::to_string(id));
    const BitmapResource b = Bitmap(id);
    ASSERT_NE(b.data, nullptr);
    // The header accessors read within the first 40 bytes, so a shorter resource must stop the
    // test here.
    ASSERT_GE(b.size, 40u);
    EXPECT_EQ(b.headerSize(), 40u);
    EXPECT_GT(b.width(), 0);
    EXPECT_GT(b.height(), 0);
    EXPECT_EQ(b.planes(), 1u);
    EXPECT_EQ(b.bitCount(), 24u);
    EXPECT_EQ(b.compression(), 0u);
    EXPECT_EQ(b.colorsUsed(), 0u);
    // The module copies biSizeImage bytes from right after the header.
    const uint64_t image = uint64_t(b.stride()) * uint32_t(b.height());
    // The product is taken in 64 bits so that a bad header cannot wrap it. For 352 by 288 it is
    // 1056 * 288 = 304128, and the resource is 304168 bytes.
    EXPECT_EQ(b.sizeImage(), image);
    EXPECT_EQ(b.size, 40 + image);
  }
}

TEST_F(ResourceModuleTest, PreviewIs352By288AndThumbnailsShareOneSize) {
  const BitmapResource preview = Bitmap(kPreview);
  ASSERT_NE(preview.data, nullptr);
  EXPECT_EQ(preview.width(), 352);
  EXPECT_EQ(preview.height(), 288);
  const BitmapResource first = Bitmap(kFirstThumbnail);
  ASSERT_NE(first.data, nullptr);
  for (int i = 1; i < kTypes; ++i) {
    const BitmapResource b = Bitmap(uint16_t(kFirstThumbnail + i));
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(b.width(), first.width());
    EXPECT_EQ(b.height(), first.height());
  }
}

// Share of the pixels whose colours differ clearly (by more than 48 summed
// over the three channels) between a and the picture that pixel (x, y) of
// b maps to through `where`.
template <typename Where>
double ShareDiffering(const BitmapResource& a, const BitmapResource& b,
                      Where where) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      // The mapping changes these copies through references, leaving the loop counters alone. It
      // must stay inside b.
      int bx = x, by = y;
      where(bx, by);
      const uint8_t* p = a.Pixel(x, y);
      const uint8_t* q = b.Pixel(bx, by);
      // The bytes are promoted to int, so a difference may be negative before abs. Channels that
      // differ by 16 each sum to 48 and do not count; 17 each give 51 and do.
      const int d =
          std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
      if (d > 48) ++differing;
    }
  return double(differing) / (double(a.width()) * a.height());
}

TEST_F(ResourceModuleTest, PreviewLooksDifferentMirroredEitherWay) {
  const BitmapResource p = Bitmap(kPreview);
  ASSERT_NE(p.data, nullptr);
  const int w = p.width(), h = p.height();
  // The picture is compared with itself, column 0 against column 351 and so on. A differing pair
  // counts twice, once from each side, so the share is of the whole picture.
  const double leftRight =
      ShareDiffering(p, p, [w](int& x, int&) { x = w - 1 - x; });
  const double topBottom =
      ShareDiffering(p, p, [h](int&, int& y) { y = h - 1 - y; });
  EXPECT_GT(leftRight, 0.25) << "left-right mirror too like the original";
  EXPECT_GT(topBottom, 0.50) << "top-bottom mirror too like the original";
}

TEST_F(ResourceModuleTest, ThumbnailsDifferFromEachOther) {
  for (int i = 0; i < kTypes; ++i)
    for (int j = i + 1; j < kTypes; ++j) {
      const BitmapResource a = Bitmap(uint16_t(kFirstThumbnail + i));
      const BitmapResource b = Bitmap(uint16_t(kFirstThumbnail + j));
      ASSERT_NE(a.data, nullptr);
      ASSERT_NE(b.data, nullptr);
      // Equal sizes are required first because the unchanged coordinates of a are used to read b.
      ASSERT_EQ(a.width(), b.width());
      ASSERT_EQ(a.height(), b.height());
      EXPECT_GT(ShareDiffering(a, b, [](int&, int&) {}), 0.10)
          << "thumbnails " << kFirstThumbnail + i << " and "
          << kFirstThumbnail + j;
    }
}

// Each identifier carries the picture that the generator makes for it, so
// a thumbnail cannot end up under another effect's identifier.
TEST_F(ResourceModuleTest, BitmapsAreTheGeneratorsPicturesUnderTheirIds) {
  namespace pg = qvx::picgen;
  const pg::Picture preview = pg::DrawPreview();
  // A fatal check inside the lambda leaves just the lambda, so the remaining pictures are still
  // compared.
  auto expectSame = [](const BitmapResource& b, const pg::Picture& picture) {
    const std::vector<uint8_t> file = pg::EncodeBmp(picture);
    ASSERT_NE(b.data, nullptr);
    // A bitmap resource lacks the file header that EncodeBmp writes, so that part is skipped. The
    // sizes must agree before std::equal, which reads as many bytes from b.data as the file has
    // left.
    ASSERT_EQ(b.size, file.size() - pg::kFileHeaderSize);
    EXPECT_TRUE(
        std::equal(file.begin() + pg::kFileHeaderSize, file.end(), b.data));
  };
  {
    SCOPED_TRACE("preview");
    expectSame(Bitmap(kPreview), preview);
  }
  for (const pg::ThumbnailRecipe& recipe : pg::Thumbnails()) {
    SCOPED_TRACE(recipe.fileName);
    expectSame(Bitmap(recipe.bitmapId), pg::MakeThumbnail(recipe, preview));
  }
  // Guards the indexing below, which then pins the recipes to the order 3000, 3001 and so on.
  ASSERT_EQ(pg::Thumbnails().size(), size_t(kTypes));
  for (int i = 0; i < kTypes; ++i)
    EXPECT_EQ(pg::Thumbnails()[i].bitmapId, kFirstThumbnail + i);
}

TEST_F(ResourceModuleTest, NoResourceBeyondTheTablesIsMistakenForOne) {
  // The enumerator stops at the first missing name after 1009.
  EXPECT_TRUE(Text(kFirstName + kTypes).empty());
  // The thumbnail block must end at 3009 too, so 3010 is not found.
  EXPECT_EQ(Platform::FindResourceW(module_, uint16_t(kFirstThumbnail + kTypes),
                                    Platform::kResourceTypeBitmap),
            nullptr);
}

}  // namespace
