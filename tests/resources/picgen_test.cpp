// The generator's transforms on tiny pictures whose expected pixels were
// worked out by hand. Source pixels are labelled by value so that an
// expectation reads as "which source pixel lands here".
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "picgen/bmp.h"
#include "picgen/picture.h"
#include "picgen/scene.h"
#include "picgen/transforms.h"

namespace qvx::picgen {
namespace {

// Pixel with label v: red v, green 255 - v, blue v / 2, so that a
// transform that mixed up channels would show.
Rgb Label(int v) {
  return Rgb{static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v),
             static_cast<uint8_t>(v / 2)};
}

Picture FromLabels(std::initializer_list<std::vector<int>> rows) {
  const int height = static_cast<int>(rows.size());
  const int width = static_cast<int>(rows.begin()->size());
  Picture p(width, height);
  int y = 0;
  for (const std::vector<int>& row : rows) {
    for (int x = 0; x < width; ++x) p.at(x, y) = Label(row[x]);
    ++y;
  }
  return p;
}

// Label of pixel (x, y) is 10 * y + x.
Picture Grid(int width, int height) {
  Picture p(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.at(x, y) = Label(10 * y + x);
  return p;
}

// a b c / d e f
Picture ThreeByTwo() { return FromLabels({{1, 2, 3}, {4, 5, 6}}); }

struct TransformCase {
  const char* name;
  Picture (*apply)(const Picture&);
  Picture source;
  Picture expected;
};

class TransformTest : public testing::TestWithParam<TransformCase> {};

TEST_P(TransformTest, GivesTheHandWorkedPicture) {
  const TransformCase& c = GetParam();
  const Picture result = c.apply(c.source);
  ASSERT_EQ(result.width(), c.expected.width());
  ASSERT_EQ(result.height(), c.expected.height());
  for (int y = 0; y < result.height(); ++y)
    for (int x = 0; x < result.width(); ++x)
      EXPECT_EQ(result.at(x, y), c.expected.at(x, y))
          << "at (" << x << ", " << y << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Picgen, TransformTest,
    testing::Values(
        TransformCase{"FlipLeftRight", FlipLeftRight, ThreeByTwo(),
                      FromLabels({{3, 2, 1}, {6, 5, 4}})},
        TransformCase{"FlipTopBottom", FlipTopBottom, ThreeByTwo(),
                      FromLabels({{4, 5, 6}, {1, 2, 3}})},
        TransformCase{"FlipBoth", FlipBoth, ThreeByTwo(),
                      FromLabels({{6, 5, 4}, {3, 2, 1}})},
        // A quarter turn to the left brings the top-right corner to the
        // top left.
        TransformCase{"RotateLeftSquare", RotateLeft,
                      FromLabels({{1, 2}, {3, 4}}),
                      FromLabels({{2, 4}, {1, 3}})},
        TransformCase{"RotateRightSquare", RotateRight,
                      FromLabels({{1, 2}, {3, 4}}),
                      FromLabels({{3, 1}, {4, 2}})},
        // 3x2 turns to 2x3 (c f / b e / a d); scaled back to 3x2 it takes
        // columns 0, 0, 1 and rows 0, 1.
        TransformCase{"RotateLeftKeepsTheSize", RotateLeft, ThreeByTwo(),
                      FromLabels({{3, 3, 6}, {2, 2, 5}})},
        // 4x2 turns to 2x4 (e a / f b / g c / h d); scaled back it takes
        // columns 0, 0, 1, 1 and rows 0, 2.
        TransformCase{"RotateRightKeepsTheSize", RotateRight,
                      FromLabels({{1, 2, 3, 4}, {5, 6, 7, 8}}),
                      FromLabels({{5, 5, 1, 1}, {7, 7, 3, 3}})},
        TransformCase{"TableMirrorEven", TableMirror,
                      FromLabels({{1, 2}, {3, 4}, {5, 6}, {7, 8}}),
                      FromLabels({{1, 2}, {3, 4}, {3, 4}, {1, 2}})},
        TransformCase{"TableMirrorOddKeepsTheMiddleRow", TableMirror,
                      FromLabels({{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}),
                      FromLabels({{1, 2}, {3, 4}, {5, 6}, {3, 4}, {1, 2}})},
        TransformCase{"WallMirrorEven", WallMirror,
                      FromLabels({{1, 2, 3, 4}, {5, 6, 7, 8}}),
                      FromLabels({{1, 2, 2, 1}, {5, 6, 6, 5}})},
        TransformCase{"WallMirrorOddKeepsTheMiddleColumn", WallMirror,
                      FromLabels({{1, 2, 3, 4, 5}}),
                      FromLabels({{1, 2, 3, 2, 1}})},
        // Upper half: rows 0, 2 of the source; lower half: the same two
        // rows, upside down.
        TransformCase{"LakeEven", Lake,
                      FromLabels({{1, 2}, {3, 4}, {5, 6}, {7, 8}}),
                      FromLabels({{1, 2}, {5, 6}, {5, 6}, {1, 2}})},
        // Height 5: upper 3 rows take source rows 0, 1, 3; lower 2 rows
        // take rows 0, 2 turned over.
        TransformCase{"LakeOddGivesTheUpperHalfTheExtraRow", Lake,
                      FromLabels({{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}),
                      FromLabels({{1, 2}, {3, 4}, {7, 8}, {5, 6}, {1, 2}})},
        // 6x6: columns and rows 0, 2, 4 are empty, 1, 3, 5 are 2 wide, so
        // nine 2x2 tiles each take source pixels (0|3, 0|3).
        TransformCase{"MultiplySixBySix", Multiply, Grid(6, 6),
                      FromLabels({{0, 3, 0, 3, 0, 3},
                                  {30, 33, 30, 33, 30, 33},
                                  {0, 3, 0, 3, 0, 3},
                                  {30, 33, 30, 33, 30, 33},
                                  {0, 3, 0, 3, 0, 3},
                                  {30, 33, 30, 33, 30, 33}})},
        // 6x6 box: a = c = 2, d = 4. Row 0 is the top face's far edge;
        // rows 1 and 4 have walls 1 and 2 wide around a face; rows 2, 3
        // have walls 2 wide taking source columns 0 and 3 of the same
        // row, around the back face; row 5 is the bottom face's near edge.
        TransformCase{"RepeatingCubesSixBySix", RepeatingCubes, Grid(6, 6),
                      FromLabels({{0, 1, 2, 3, 4, 5},
                                  {10, 30, 31, 33, 34, 10},
                                  {20, 23, 0, 3, 23, 20},
                                  {30, 33, 30, 33, 33, 30},
                                  {40, 43, 0, 3, 43, 40},
                                  {30, 31, 32, 33, 34, 35}})}),
    [](const testing::TestParamInfo<TransformCase>& test_info) {
      return std::string(test_info.param.name);
    });

TEST(Picgen, TileBoundariesKeepInnerEdgesEvenAndGiveTheRestToTheLast) {
  using B = std::array<int, 7>;
  EXPECT_EQ(TileBoundaries(720), (B{0, 120, 240, 360, 480, 600, 720}));
  EXPECT_EQ(TileBoundaries(176), (B{0, 28, 58, 86, 116, 144, 176}));
  EXPECT_EQ(TileBoundaries(352), (B{0, 58, 116, 174, 232, 290, 352}));
  EXPECT_EQ(TileBoundaries(88), (B{0, 14, 28, 42, 56, 70, 88}));
  EXPECT_EQ(TileBoundaries(5), (B{0, 0, 0, 0, 0, 0, 5}));
}

TEST(Picgen, ScaleNearestTakesTheFirstPixelOfEachSpan) {
  const Picture source = FromLabels({{1, 2, 3, 4}});
  EXPECT_EQ(ScaleNearest(source, 2, 1), FromLabels({{1, 3}}));
  EXPECT_EQ(ScaleNearest(source, 8, 2),
            FromLabels({{1, 1, 2, 2, 3, 3, 4, 4}, {1, 1, 2, 2, 3, 3, 4, 4}}));
  EXPECT_EQ(ScaleNearest(source, 0, 1).width(), 0);
}

TEST(Picgen, ReduceAveragesBlocksRoundingToNearest) {
  Picture source(4, 2);
  // Left block: red 0,1,1,1 (0.75 -> 1), green 0,0,0,1 (0.25 -> 0), blue
  // 10,20,30,40 (25). Right block: red 2,2,3,3 (2.5 -> 3), the rest 255.
  const Rgb px[2][4] = {{{0, 0, 10}, {1, 0, 20}, {2, 255, 255}, {2, 255, 255}},
                        {{1, 0, 30}, {1, 1, 40}, {3, 255, 255}, {3, 255, 255}}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) source.at(x, y) = px[y][x];
  const Picture reduced = Reduce(source, 2);
  ASSERT_EQ(reduced.width(), 2);
  ASSERT_EQ(reduced.height(), 1);
  EXPECT_EQ(reduced.at(0, 0), (Rgb{1, 0, 25}));
  EXPECT_EQ(reduced.at(1, 0), (Rgb{3, 255, 255}));
  // A remainder row or column is dropped.
  EXPECT_EQ(Reduce(Picture(5, 3), 2).width(), 2);
  EXPECT_EQ(Reduce(Picture(5, 3), 2).height(), 1);
}

TEST(Picgen, BmpOfTwoByTwoIsBottomUpBgrWithPaddedRows) {
  Picture p(2, 2);
  p.at(0, 0) = {0x11, 0x12, 0x13};
  p.at(1, 0) = {0x21, 0x22, 0x23};
  p.at(0, 1) = {0x31, 0x32, 0x33};
  p.at(1, 1) = {0x41, 0x42, 0x43};
  const std::vector<uint8_t> expected = {
      'B',  'M',  70,   0,    0,    0,           // file size
      0,    0,    0,    0,                       // reserved
      54,   0,    0,    0,                       // offset of the rows
      40,   0,    0,    0,                       // header size
      2,    0,    0,    0,                       // width
      2,    0,    0,    0,                       // height: bottom-up
      1,    0,                                   // planes
      24,   0,                                   // bits a pixel
      0,    0,    0,    0,                       // uncompressed
      16,   0,    0,    0,                       // image size: 8 * 2
      0xC4, 0x0E, 0,    0,                       // 3780 pixels a metre
      0xC4, 0x0E, 0,    0,                       //
      0,    0,    0,    0,                       // colours used
      0,    0,    0,    0,                       // colours important
      0x33, 0x32, 0x31, 0x43, 0x42, 0x41, 0, 0,  // bottom row first, BGR
      0x13, 0x12, 0x11, 0x23, 0x22, 0x21, 0, 0,
  };
  EXPECT_EQ(EncodeBmp(p), expected);
}

TEST(Picgen, BmpStrideRoundsRowsUpToFourBytes) {
  EXPECT_EQ(BmpStride(1), 4u);
  EXPECT_EQ(BmpStride(2), 8u);
  EXPECT_EQ(BmpStride(4), 12u);
  EXPECT_EQ(BmpStride(10), 32u);
  EXPECT_EQ(BmpStride(352), 1056u);
}

TEST(Picgen, PreviewIsDrawnTheSameEveryTime) {
  const Picture a = DrawPreview();
  EXPECT_EQ(a.width(), kPreviewWidth);
  EXPECT_EQ(a.height(), kPreviewHeight);
  EXPECT_EQ(a, DrawPreview());
}

}  // namespace
}  // namespace qvx::picgen
