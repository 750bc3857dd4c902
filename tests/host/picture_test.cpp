/*
 * Holds picture conversion to hand-worked numbers: RGB to limited-range YUV and back, then chroma
 * copied between a frame and a surface. A frame's chroma planes round odd sizes up while the
 * surface's round them down, so the copies must drop or repeat samples at the edges. Each test
 * builds its own small frame, and no state is shared.
 */
#include <gtest/gtest.h>

#include "host/picture.h"
#include "host/surface_convert.h"

namespace qvx::host {
namespace {

// Fills the image in list order without a bounds check, so the list must hold no more than w * h
// pixels.
Image Pixels(int w, int h, std::initializer_list<std::array<uint8_t, 3>> rgb) {
  Image image(w, h, 3);
  size_t i = 0;
  for (const auto& p : rgb)
    for (uint8_t c : p) image.pixels[i++] = c;
  return image;
}

// Published BT.601 limited-range values of the primaries and of black and
// white.
TEST(PictureConvert, PrimariesToYuv) {
  struct Case {
    std::array<uint8_t, 3> rgb;
    uint8_t y, u, v;
  } cases[] = {
      {{0, 0, 0}, 16, 128, 128},        {{255, 255, 255}, 235, 128, 128},
      {{255, 0, 0}, 82, 90, 240},       {{0, 0, 255}, 41, 240, 110},
      {{128, 128, 128}, 126, 128, 128},
  };
  for (const Case& c : cases) {
    // The expected luma differs in every case, so it is enough to name the one that failed.
    SCOPED_TRACE(int(c.y));
    const YuvFrame f = RgbToYuv(Pixels(1, 1, {c.rgb}));
    EXPECT_EQ(f.y[0], c.y);
    EXPECT_EQ(f.u[0], c.u);
    EXPECT_EQ(f.v[0], c.v);
  }
}

TEST(PictureConvert, ChromaOfOddEdgesUsesOnlyTheRealPixels) {
  // 3x1: the first chroma sample covers two red pixels, the second only the
  // one blue pixel.
  const YuvFrame f =
      RgbToYuv(Pixels(3, 1, {{255, 0, 0}, {255, 0, 0}, {0, 0, 255}}));
  ASSERT_EQ(f.u.size(), 2u);
  EXPECT_EQ(f.y, (std::vector<uint8_t>{82, 82, 41}));
  EXPECT_EQ(f.u, (std::vector<uint8_t>{90, 240}));
  EXPECT_EQ(f.v, (std::vector<uint8_t>{240, 110}));
}

TEST(PictureConvert, YuvToRgbWorkedValues) {
  // Both pixels share the single chroma sample. At 128 its terms vanish, leaving (298*219 + 128)
  // >> 8 = 255 for luma 235 and 0 for luma 16.
  YuvFrame f(2, 1);
  f.y = {235, 16};
  f.u = {128};
  f.v = {128};
  Image image = YuvToRgb(f);
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{255, 255, 255, 0, 0, 0}));
  // Red: (298*66 + 409*112 + 128) >> 8 = 256 -> 255;
  // (298*66 + 100*38 - 208*112 + 128) >> 8 = 1; (298*66 - 516*38 + 128) >> 8 =
  // 0.
  f.y = {82, 82};
  f.u = {90};
  f.v = {240};
  image = YuvToRgb(f);
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{255, 1, 0, 255, 1, 0}));
}

// Stream chroma of a 5x3 picture is 3x2; a format-4 surface holds 2x1.
TEST(SurfaceChroma, IntoASurfaceDropsTheLastOddColumnAndRow) {
  YuvFrame f(5, 3);
  f.u = {1, 2, 3, 4, 5, 6};
  f.v = {11, 12, 13, 14, 15, 16};
  uint8_t u[2] = {}, v[2] = {};
  CopyChromaToSurface(f, u, v, 2, 1);
  EXPECT_EQ(u[0], 1);
  EXPECT_EQ(u[1], 2);
  EXPECT_EQ(v[0], 11);
  EXPECT_EQ(v[1], 12);
}

TEST(SurfaceChroma, OutOfASurfaceRepeatsTheLastColumnAndRow) {
  const uint8_t u[2] = {7, 8}, v[2] = {17, 18};
  YuvFrame f(5, 3);
  CopyChromaFromSurface(u, v, 2, 1, f);
  // Column 2 repeats column 1, giving 7, 8, 8; the second row then repeats the first.
  EXPECT_EQ(f.u, (std::vector<uint8_t>{7, 8, 8, 7, 8, 8}));
  EXPECT_EQ(f.v, (std::vector<uint8_t>{17, 18, 18, 17, 18, 18}));
}

TEST(SurfaceChroma, EvenSizesPassUnchanged) {
  YuvFrame f(4, 4);
  f.u = {1, 2, 3, 4};
  f.v = {5, 6, 7, 8};
  uint8_t u[4], v[4];
  CopyChromaToSurface(f, u, v, 2, 2);
  YuvFrame back(4, 4);
  CopyChromaFromSurface(u, v, 2, 2, back);
  EXPECT_EQ(back.u, f.u);
  EXPECT_EQ(back.v, f.v);
}

TEST(SurfaceChroma, ASurfaceWithoutChromaGivesNeutralGrey) {
  YuvFrame f(1, 1);
  // Neither starting value is 128, so a plane left unwritten would fail the test.
  f.u = {0};
  f.v = {255};
  CopyChromaFromSurface(nullptr, nullptr, 0, 0, f);
  EXPECT_EQ(f.u[0], 128);
  EXPECT_EQ(f.v[0], 128);
}

}  // namespace
}  // namespace qvx::host
