// Block layouts of CTDib and the bitmap resources it accepts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "module/tdib.h"
#include "tests/support/test_support.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;

// The inputs come first, then the expected values. The rows start after the 40-byte header and 4
// bytes per colour, and 8 spare bytes follow them: 3x2 at 8 bits gives 40 + 256 * 4 = 1064, then
// 1064 + 8 + 8 = 1080.
struct LayoutCase {
  int32_t width, height, bitCount;
  uint32_t stride, image, colours, bitsOffset, size;
};

class BlockLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BlockLayout, HeaderAndOffsets) {
  const LayoutCase& c = GetParam();
  CTDib dib;
  ASSERT_TRUE(dib.CreateBlock(c.width, c.height, c.bitCount));
  const BitmapInfoHeader* h = dib.Header();
  // The header opens the block, so the offsets checked below can all be measured from Block().
  ASSERT_EQ(static_cast<void*>(dib.Block()), static_cast<const void*>(h));
  EXPECT_EQ(h->biSize, 40u);
  EXPECT_EQ(h->biWidth, c.width);
  EXPECT_EQ(h->biHeight, c.height);
  EXPECT_EQ(h->biPlanes, 1);
  EXPECT_EQ(h->biBitCount, c.bitCount);
  EXPECT_EQ(h->biCompression, 0u);
  EXPECT_EQ(h->biSizeImage, c.image);
  EXPECT_EQ(h->biXPelsPerMeter, 3780);
  EXPECT_EQ(h->biYPelsPerMeter, 3780);
  EXPECT_EQ(h->biClrUsed, c.colours);
  EXPECT_EQ(h->biClrImportant, c.colours);
  EXPECT_EQ(dib.Stride(), c.stride);
  EXPECT_EQ(dib.ColourTable() - dib.Block(), 40);
  EXPECT_EQ(dib.Bits() - dib.Block(), static_cast<ptrdiff_t>(c.bitsOffset));
  EXPECT_EQ(dib.Size(), c.size);
  // The rows and the 8 spare bytes end the block.
  EXPECT_EQ(c.bitsOffset + c.image + 8, c.size);
}

// The widths are chosen so that most rows need padding: 9 pixels of 1 bit fill 2 bytes and 5
// pixels of 4 bits fill 3, and both strides become 4. The 16-bit and 32-bit cases have no colour
// table.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BlockLayout,
    ::testing::Values(LayoutCase{10, 3, 24, 32, 96, 0, 40, 144},
                      LayoutCase{1, 1, 24, 4, 4, 0, 40, 52},
                      LayoutCase{3, 2, 8, 4, 8, 256, 1064, 1080},
                      LayoutCase{9, 2, 1, 4, 8, 2, 48, 64},
                      LayoutCase{5, 1, 4, 4, 4, 16, 104, 116},
                      LayoutCase{3, 2, 16, 8, 16, 0, 40, 64},
                      LayoutCase{3, 2, 32, 12, 24, 0, 40, 72},
                      // Top-down rows: as many as the height's magnitude.
                      LayoutCase{2, -3, 24, 8, 24, 0, 40, 72}));

// Some sizes fail only through arithmetic: 0x40000000 pixels of 4 bytes make 2^32 bytes, one more
// than 32 bits can hold, and INT32_MIN has no positive counterpart to use as a row count.
TEST(CreateBlock, RefusesSizesThatDoNotFitOrMeanNothing) {
  const struct {
    int32_t width, height, bitCount;
  } cases[] = {{0, 3, 24},
               {-4, 3, 24},
               {4, 0, 24},
               {4, 3, 0},
               {4, 3, 2},
               {4, 3, 33},
               {0x7FFFFFFF, 0x7FFFFFFF, 32},
               {0x40000000, 1, 32},
               {65536, 65536, 24},
               {4, INT32_MIN, 24}};
  for (const auto& c : cases) {
    CTDib dib;
    // A valid block is made first, so the null checks prove that a refused call also drops what
    // the object held before.
    ASSERT_TRUE(dib.CreateBlock(2, 2, 24));
    EXPECT_FALSE(dib.CreateBlock(c.width, c.height, c.bitCount))
        << c.width << "x" << c.height << "x" << c.bitCount;
    EXPECT_EQ(dib.Block(), nullptr);
    EXPECT_EQ(dib.Header(), nullptr);
    EXPECT_EQ(dib.Bits(), nullptr);
    EXPECT_EQ(dib.ColourTable(), nullptr);
  }
}

TEST(ToGlobal, CopiesTheWholeBlockWithItsSpareBytes) {
  CTDib dib;
  // Without a block there is nothing to copy, and the result is null rather than an empty
  // allocation.
  EXPECT_EQ(dib.ToGlobal(), nullptr);
  ASSERT_TRUE(dib.CreateBlock(10, 3, 24));
  // Starts at 40 to keep the header intact and runs to Size(), so the spare bytes carry a pattern
  // too and the comparison covers them.
  for (uint32_t i = 40; i < dib.Size(); ++i) {
    dib.Block()[i] = static_cast<uint8_t>(i * 7);
  }
  Platform::GlobalHandle memory = dib.ToGlobal();
  ASSERT_NE(memory, nullptr);
  // 40 bytes of header, 3 rows of 32 and 8 spare bytes make 144.
  ASSERT_EQ(Platform::GlobalSize(memory), 144u);
  const void* copy = Platform::GlobalLock(memory);
  EXPECT_EQ(std::memcmp(copy, dib.Block(), 144), 0);
  Platform::GlobalUnlock(memory);
  // The handle belongs to the caller of ToGlobal. GlobalFree returns null on success.
  EXPECT_EQ(Platform::GlobalFree(memory), nullptr);
}

// ---------------------------------------------------------------- loading

class LoadBitmap : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = Platform::LoadLibraryW(
        ToWString(FixtureDir() / "module" / "bitmaps.ae").c_str());
    // A fatal failure here skips the test body, but TearDown still runs, hence its null check.
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (module_ != nullptr) Platform::FreeLibrary(module_);
  }
  Platform::ModuleHandle module_ = nullptr;
};

// The fixture's 24-bit rows: pixel (x, y) holds seed + 16x, seed + 32y,
// 3 seed + x + y; rows padded with zeros to a multiple of 4.
std::vector<uint8_t> Rows24(int width, int height, int seed) {
  // Same rounding as the stride of a DIB: 10 pixels take 30 bytes and the row 32.
  const int stride = (width * 3 + 3) / 4 * 4;
  std::vector<uint8_t> rows(static_cast<size_t>(stride * height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = rows.data() + y * stride + x * 3;
      // With seed 5, pixel (1, 2) holds 21, 69 and 18. The casts keep the low byte should a sum
      // pass 255.
      p[0] = static_cast<uint8_t>(seed + x * 16);
      p[1] = static_cast<uint8_t>(seed + y * 32);
      p[2] = static_cast<uint8_t>(3 * seed + x + y);
    }
  }
  return rows;
}

// biSizeImage covers the padded rows but not the spare bytes after them. The object must hold a
// block, since Header() is dereferenced.
std::vector<uint8_t> RowsOf(const CTDib& dib) {
  return std::vector<uint8_t>(dib.Bits(),
                              dib.Bits() + dib.Header()->biSizeImage);
}

TEST_F(LoadBitmap, TakesHeaderAndRowsOfA24BitPicture) {
  CTDib dib;
  ASSERT_TRUE(dib.LoadBitmap(module_, 100));
  EXPECT_EQ(dib.Header()->biWidth, 10);
  EXPECT_EQ(dib.Header()->biHeight, 3);
  EXPECT_EQ(dib.Header()->biXPelsPerMeter, 3780);
  EXPECT_EQ(dib.Size(), 144u);
  EXPECT_EQ(RowsOf(dib), Rows24(10, 3, 5));
}

// The two pictures use separate value ranges, 1 to 16 and 101 to 116, so rows taken from the wrong
// one would show. Rows stay in stored order, and the sign of the height alone tells which way up
// they are.
TEST_F(LoadBitmap, ThirtyTwoBitRowsComeFromTheResourceEitherWayUp) {
  std::vector<uint8_t> up(16);
  std::vector<uint8_t> down(16);
  for (int i = 0; i < 16; ++i) {
    up[i] = static_cast<uint8_t>(1 + i);
    down[i] = static_cast<uint8_t>(101 + i);
  }
  CTDib dib;
  ASSERT_TRUE(dib.LoadBitmap(module_, 103));
  EXPECT_EQ(dib.Header()->biHeight, 2);
  EXPECT_EQ(RowsOf(dib), up);
  // Loading into the same object again must replace the first picture completely.
  ASSERT_TRUE(dib.LoadBitmap(module_, 107));
  EXPECT_EQ(dib.Header()->biHeight, -2);
  EXPECT_EQ(RowsOf(dib), down);
}

// One pixel takes 3 bytes, so each row ends in one zero byte. Treating the rows as packed would
// shift the second row by one.
TEST_F(LoadBitmap, OnePixelWideRowsArePadded) {
  CTDib dib;
  ASSERT_TRUE(dib.LoadBitmap(module_, 108));
  EXPECT_EQ(dib.Stride(), 4u);
  EXPECT_EQ(RowsOf(dib), (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0}));
}

// Each refusal must leave the object without a block, so that ToGlobal gives null as well. The
// text in what names the case when a check fails.
TEST_F(LoadBitmap, RefusesMissingShortAndUnsupportedResources) {
  const struct {
    uint16_t id;
    const char* what;
  } cases[] = {{101, "rows two bytes short"}, {102, "sizes overflow"},
               {104, "colour table"},         {105, "compressed"},
               {106, "core header"},          {109, "header cut short"},
               {110, "2 bits a pixel"},       {111, "row too long"},
               {4001, "no such bitmap"}};
  for (const auto& c : cases) {
    CTDib dib;
    EXPECT_FALSE(dib.LoadBitmap(module_, c.id)) << c.what;
    EXPECT_EQ(dib.Block(), nullptr) << c.what;
    EXPECT_EQ(dib.ToGlobal(), nullptr) << c.what;
  }
  CTDib dib;
  // Picture 100 loads from the fixture elsewhere, so here only the null module can cause the
  // refusal.
  EXPECT_FALSE(dib.LoadBitmap(nullptr, 100));
}

}  // namespace
}  // namespace qvx::test
