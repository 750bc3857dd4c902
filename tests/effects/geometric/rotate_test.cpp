// The quarter-turn effects: the destination's description, the order of the
// calls on it (the library does the pixel work, so the order is the
// contract), the tags stored only after success, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/geometric/rotate_effects.h"
#include "tests/effects/support/fake_surface.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;

struct DescCase {
  int32_t width, height, format;
  RECT rect;
  int32_t wantWidth, wantHeight, wantPitch;
};

class RotationDesc : public ::testing::TestWithParam<DescCase> {};

TEST_P(RotationDesc, DestinationIsDescribedFromTheRect) {
  const DescCase c = GetParam();
  for (int left = 0; left < 2; ++left) {
    FakeFactory factory;
    FakeSurface source(c.width, c.height, c.format);
    source.desc().rect = c.rect;
    source.desc().reserved16 = 77;
    source.desc().reserved44 = 88;
    ISurface* out = nullptr;
    CRotateLeftEffect l;
    CRotateRightEffect r;
    IEffect* effect = left ? static_cast<IEffect*>(&l) : &r;
    ASSERT_EQ(effect->Apply(&source, &out, 0, 0, 0), 0);
    ASSERT_EQ(factory.requests().size(), 1u);
    SurfaceDesc want = source.desc();
    want.width = c.wantWidth;
    want.height = c.wantHeight;
    want.pitch = c.wantPitch;
    const SurfaceDesc& got = factory.requests()[0];
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.pitch, want.pitch);
    EXPECT_EQ(got.format, want.format);
    EXPECT_EQ(got.bitsPerPixel, want.bitsPerPixel);
    EXPECT_EQ(got.rect.left, want.rect.left);
    EXPECT_EQ(got.rect.right, want.rect.right);
    EXPECT_EQ(got.reserved16, 77);
    EXPECT_EQ(got.reserved44, 88);
    // Whatever it was created as, it ends at the source's full size.
    SurfaceDesc end{};
    end.size = sizeof end;
    factory.made(0)->GetDesc(&end);
    EXPECT_EQ(end.width, c.width);
    EXPECT_EQ(end.height, c.height);
    EXPECT_EQ(out->Release(), 0u);
    EXPECT_EQ(source.refs(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rects, RotationDesc,
    ::testing::Values(
        // Empty rect: the source's description unchanged.
        DescCase{640, 480, kFormatI420, {0, 0, 0, 0}, 640, 480, 640},
        DescCase{640, 480, kFormatBgr24, {10, 20, 10, 400}, 640, 480, 1920},
        // Format 4: down to a multiple of 4, then up to even.
        DescCase{640, 480, kFormatI420, {0, 0, 639, 479}, 636, 476, 636},
        DescCase{640, 480, kFormatI420, {3, 5, 101, 55}, 96, 48, 96},
        // Formats 1 and 2: up to even, rows padded to 4 bytes.
        DescCase{640, 480, kFormatBgr24, {0, 0, 101, 50}, 102, 50, 308},
        DescCase{640, 480, kFormatBgra32, {0, 0, 101, 50}, 102, 50, 408},
        DescCase{640, 480, kFormatBgr24, {0, 0, 5, 3}, 6, 4, 20}));

// The whole sequence of one Apply, across the source and the destination.
template <typename Effect>
void ExpectSequence(const RECT& rect, const std::string& srcRect,
                    const std::string& rotate, const std::string& resize) {
  std::vector<std::string> journal;
  FakeFactory factory;
  factory.journal = &journal;
  FakeSurface source(64, 48, kFormatI420);
  source.name = "src";
  source.journal = &journal;
  source.desc().rect = rect;
  source.tagFirst = 11;
  source.tagSecond = 22;
  ISurface* out = nullptr;
  Effect effect;
  ASSERT_EQ(effect.Apply(&source, &out, 1, 2, 3), 0);
  const std::vector<std::string> expected = {
      "src.AddRef",
      "src.GetDesc",
      "src.GetTag",
      "src.GetDesc",
      "made0.CopyFrom(null;src;" + srcRect + ";0)",
      "made0.Update",
      "made0." + rotate,
      "made0.Update",
      "made0." + resize,
      "made0.Update",
      "src.Release",
      "made0.SetTag(11,22)",
  };
  EXPECT_EQ(journal, expected);
  EXPECT_EQ(factory.made(0)->refs(), 1u);
  EXPECT_EQ(factory.refs(), 1u);
  out->Release();
}

TEST(Rotation, LeftTurnsBy270AndResizesWithModes1And6) {
  ExpectSequence<CRotateLeftEffect>({0, 0, 0, 0}, "null", "Rotate(270)",
                                    "Resize(64,48,1,6)");
  ExpectSequence<CRotateLeftEffect>({0, 0, 63, 47}, "0,0,63,47", "Rotate(270)",
                                    "Resize(64,48,1,6)");
}

TEST(Rotation, RightTurnsBy90AndResizesWithModes1And1) {
  ExpectSequence<CRotateRightEffect>({0, 0, 0, 0}, "null", "Rotate(90)",
                                     "Resize(64,48,1,1)");
  ExpectSequence<CRotateRightEffect>({4, 8, 36, 40}, "4,8,36,40", "Rotate(90)",
                                     "Resize(64,48,1,1)");
}

TEST(Rotation, InPlaceIsRefusedAndTouchesNothing) {
  FakeFactory factory;
  CRotateLeftEffect left;
  CRotateRightEffect right;
  for (IEffect* effect :
       {static_cast<IEffect*>(&left), static_cast<IEffect*>(&right)}) {
    FakeSurface s(8, 8, kFormatI420);
    s.FillPattern(5);
    s.desc().inPlace = 1;
    const std::vector<uint8_t> before = s.Snapshot();
    EXPECT_EQ(effect->ApplyInPlace(&s, 0, 0, 0), VED_E_PROCESS);
    EXPECT_EQ(effect->ApplyInPlace(nullptr, 0, 0, 0), VED_E_INVALIDARG);
    EXPECT_EQ(s.Snapshot(), before);
    EXPECT_EQ(s.refs(), 1u);
    EXPECT_EQ(s.Count("Rotate"), 0);
    EXPECT_EQ(s.Count("CopyFrom"), 0);
    // Apply ignores inPlace: a new surface is made all the same.
    ISurface* out = nullptr;
    ASSERT_EQ(effect->Apply(&s, &out, 0, 0, 0), 0);
    EXPECT_NE(out, &s);
    EXPECT_EQ(s.Snapshot(), before);
    out->Release();
  }
  EXPECT_EQ(factory.madeCount(), 2u);
  EXPECT_TRUE(factory.AllReleased());
}

TEST(Rotation, NoDestinationGivesSurfaceErrorAndNoTags) {
  FakeFactory factory;
  factory.failFrom = 0;
  FakeSurface s(8, 8, kFormatI420);
  ISurface* out = nullptr;
  EXPECT_EQ(CRotateRightEffect().Apply(&s, &out, 0, 0, 0), VED_E_SURFACE);
  EXPECT_EQ(s.refs(), 1u);
  EXPECT_EQ(factory.refs(), 1u);
  EXPECT_EQ(CRotateRightEffect().Apply(nullptr, &out, 0, 0, 0),
            VED_E_INVALIDARG);
}

TEST(Rotation, WorkerRefusesMissingSurfaces) {
  FakeSurface s(4, 4, kFormatI420);
  EXPECT_EQ(CRotateLeftEffect::ProcessCopy(nullptr, &s, 0, 0, 0), E_FAIL);
  EXPECT_EQ(CRotateRightEffect::ProcessCopy(&s, nullptr, 0, 0, 0), E_FAIL);
  EXPECT_TRUE(s.calls().empty());
}

// With the double's quarter turn and nearest-sample resize, a square
// picture turned right and scaled to the same size is the turned picture.
TEST(Rotation, SquarePictureEndsTurned) {
  FakeFactory factory;
  FakeSurface source(4, 4, kFormatBgra32);
  source.FillPattern(1);
  const std::vector<uint8_t> src = source.Snapshot();
  for (int left = 0; left < 2; ++left) {
    ISurface* out = nullptr;
    Result r = left ? CRotateLeftEffect().Apply(&source, &out, 0, 0, 0)
                    : CRotateRightEffect().Apply(&source, &out, 0, 0, 0);
    ASSERT_EQ(r, 0);
    FakeSurface* d = factory.made(factory.madeCount() - 1);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        // Right: (x, y) shows source (y, 3 - x); left: (3 - y, x).
        const int sx = left ? 3 - y : y;
        const int sy = left ? x : 3 - x;
        for (int k = 0; k < 4; ++k) {
          EXPECT_EQ(d->bytes()[y * 16 + x * 4 + k], src[sy * 16 + sx * 4 + k])
              << x << "," << y << " left " << left;
        }
      }
    }
    out->Release();
  }
}

}  // namespace
}  // namespace qvx::test
