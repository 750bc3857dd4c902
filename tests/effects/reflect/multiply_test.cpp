// The multiply effect: its tile grid and the order in which the tiles are
// placed.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "effects/reflect/multiply_effect.h"
#include "tests/effects/support/fake_surface.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;
using Bounds = std::array<uint32_t, 7>;

// An odd base alternates between one less and one more than itself, and the last tile takes the
// rest. For 176 the base is 29, so the tiles measure 28, 30, 28, 30, 28 and 32.
TEST(MultiplyGrid, Boundaries) {
  struct Case {
    uint32_t length;
    Bounds bounds;
  } cases[] = {
      {720, {0, 120, 240, 360, 480, 600, 720}},
      {480, {0, 80, 160, 240, 320, 400, 480}},
      {481, {0, 80, 160, 240, 320, 400, 481}},
      {176, {0, 28, 58, 86, 116, 144, 176}},
      {144, {0, 24, 48, 72, 96, 120, 144}},
      {352, {0, 58, 116, 174, 232, 290, 352}},
      {288, {0, 48, 96, 144, 192, 240, 288}},
      {5, {0, 0, 0, 0, 0, 0, 5}},
      {0, {0, 0, 0, 0, 0, 0, 0}},
      {6, {0, 0, 2, 2, 4, 4, 6}},  // base 1 is odd: 0, 2, 0, 2, 0, rest
  };
  for (const Case& c : cases) {
    // Each length is tried once as the width and once as the height beside a fixed 10, so the two
    // axes must follow the same rule independently.
    EXPECT_EQ(MultiplyTileGrid(c.length, 10).x, c.bounds) << c.length;
    EXPECT_EQ(MultiplyTileGrid(10, c.length).y, c.bounds) << c.length;
  }
}

TEST(MultiplyGrid, InnerBoundariesAreEvenAndPairsMeasureTwiceTheBase) {
  for (uint32_t length = 0; length < 2000; ++length) {
    const Bounds b = MultiplyTileGrid(length, length).x;
    const uint32_t base = length / 6;
    EXPECT_EQ(b[0], 0u);
    EXPECT_EQ(b[6], length);
    for (int i = 1; i < 6; ++i) {
      // Even boundaries also fall on whole samples in chroma planes of half the size.
      EXPECT_EQ(b[i] % 2, 0u) << length;
      EXPECT_LE(b[i - 1], b[i]) << length;
    }
    // The last boundary is left out because it absorbs the remainder: for 176, b[6] - b[4] is 60,
    // while twice the base is 58.
    for (int i = 0; i + 2 <= 5; ++i) {
      EXPECT_EQ(b[i + 2] - b[i], 2 * base) << length << " at " << i;
    }
  }
}

// The rectangles come from MultiplyTileGrid itself, so this list checks order and arguments only.
// The grid's numbers are held by the two tests above.
std::vector<std::string> ExpectedTiles(int32_t w, int32_t h) {
  const TileGrid g =
      MultiplyTileGrid(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  std::vector<std::string> calls;
  for (int k = 0; k < 6; ++k) {
    for (int i = 0; i < 6; ++i) {
      calls.push_back("CopyFrom(" + std::to_string(g.x[i]) + "," +
                      std::to_string(g.y[k]) + "," +
                      std::to_string(g.x[i + 1]) + "," +
                      std::to_string(g.y[k + 1]) + ";src;null;0)");
    }
  }
  calls.push_back("Update");
  return calls;
}

TEST(Multiply, TilesArePlacedRowByRowThenOneUpdate) {
  // In 4x481 the width is below six, so the first five columns are empty and the sixth spans 0 to
  // 4. All 36 placements are still expected, the empty ones included.
  for (auto [w, h] : {std::pair{720, 480}, std::pair{176, 144},
                      std::pair{352, 288}, std::pair{4, 481}}) {
    {
      FakeFactory factory;
      FakeSurface s(w, h, kFormatI420);
      ASSERT_EQ(CMultiplyEffect().ApplyInPlace(&s, 0, 0, 0), 0);
      std::vector<std::string> expected = ExpectedTiles(w, h);
      expected.insert(expected.begin(), "GetDesc");
      EXPECT_EQ(s.operations(), expected) << w << "x" << h;
      ASSERT_EQ(factory.madeCount(), 1u);
      // In place, the tiles overwrite the picture they are drawn from, so the whole picture is
      // first copied into one extra surface.
      EXPECT_EQ(
          factory.made(0)->operations(),
          (std::vector<std::string>{"CopyFrom(null;src;null;0)", "Update"}));
      EXPECT_TRUE(factory.AllReleased());
      EXPECT_EQ(factory.refs(), 1u);
    }
    {
      FakeFactory factory;
      FakeSurface s(w, h, kFormatBgr24);
      ISurface* out = nullptr;
      ASSERT_EQ(CMultiplyEffect().Apply(&s, &out, 0, 0, 0), 0);
      std::vector<std::string> expected = ExpectedTiles(w, h);
      expected.insert(expected.begin(), "SetTag(0,0)");
      EXPECT_EQ(factory.made(0)->operations(), expected);
      // The copying path reads the untouched source directly, so the destination is the only
      // surface made.
      EXPECT_EQ(factory.madeCount(), 1u);
      out->Release();
    }
  }
}

// With the double's nearest-sample placement: both paths write the same
// bytes, and tile (i, k) shows the picture squeezed into it.
TEST(Multiply, BothPathsGiveTheSamePicture) {
  FakeFactory factory;
  const int32_t w = 72, h = 48;
  FakeSurface inPlace(w, h, kFormatI420);
  inPlace.FillRandom(3);
  const std::vector<uint8_t> src = inPlace.Snapshot();
  FakeSurface source(w, h, kFormatI420);
  source.Load(src);
  ASSERT_EQ(CMultiplyEffect().ApplyInPlace(&inPlace, 0, 0, 0), 0);
  ISurface* out = nullptr;
  ASSERT_EQ(CMultiplyEffect().Apply(&source, &out, 0, 0, 0), 0);
  // Surface 0 is the snapshot made by ApplyInPlace and surface 1 the output of Apply, so this
  // index depends on the order of the two calls. The comparison covers chroma too, which the loop
  // below does not.
  EXPECT_EQ(factory.made(1)->Snapshot(), inPlace.Snapshot());
  // Tiles are 12 x 8: luma (x, y) from source (x mod 12 * 6, y mod 8 * 6).
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Luma (13, 9) lies in the second tile across and down, at offset (1, 1), and so shows
      // source sample (6, 6).
      ASSERT_EQ(inPlace.bytes()[y * w + x], src[(y % 8) * 6 * w + (x % 12) * 6])
          << x << "," << y;
    }
  }
  out->Release();
  EXPECT_TRUE(factory.AllReleased());
}

TEST(Multiply, FailuresReleaseTheSnapshot) {
  {
    FakeFactory factory;
    FakeSurface s(12, 12, kFormatI420);
    s.updateResult = E_FAIL;
    EXPECT_EQ(CMultiplyEffect().ApplyInPlace(&s, 0, 0, 0), VED_E_PROCESS);
    // Update comes after all 6 x 6 placements, so its failure is reported with the tiles already
    // written.
    EXPECT_EQ(s.Count("CopyFrom"), 36);
    EXPECT_TRUE(factory.AllReleased());
  }
  {
    FakeFactory factory;
    // Even the first surface cannot be made, so there is no snapshot and the frame must keep its
    // bytes.
    factory.failFrom = 0;
    FakeSurface s(12, 12, kFormatI420);
    s.FillPattern(1);
    const auto before = s.Snapshot();
    EXPECT_EQ(CMultiplyEffect().ApplyInPlace(&s, 0, 0, 0), VED_E_PROCESS);
    EXPECT_EQ(s.Snapshot(), before);
    EXPECT_EQ(factory.refs(), 1u);
  }
  {
    // The destination's Update fails: it is released and not handed out.
    FakeFactory factory;
    factory.madeUpdateResult = E_FAIL;
    FakeSurface s(12, 12, kFormatI420);
    ISurface* out = nullptr;
    EXPECT_EQ(CMultiplyEffect().Apply(&s, &out, 0, 0, 0), VED_E_PROCESS);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory.made(0)->Count("CopyFrom"), 36);
    EXPECT_TRUE(factory.AllReleased());
    EXPECT_EQ(s.refs(), 1u);
  }
}

}  // namespace
}  // namespace qvx::test
