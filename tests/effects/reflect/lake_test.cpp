// The lake effect: the rectangles, the calls, and the picture above its
// top-bottom mirror image on both paths and in every format it takes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects/reflect/lake_effect.h"
#include "tests/effects/support/fake_surface.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;

std::string Rect(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom);
}

TEST(Lake, RectanglesSplitAtHalfTheHeightRoundedUp) {
  struct Case {
    int32_t w, h;
    const char* upper;
    const char* lower;
  } cases[] = {{720, 480, "0,0,720,240", "0,240,720,480"},
               {720, 481, "0,0,720,241", "0,241,720,481"},
               {5, 1, "0,0,5,1", "0,1,5,1"},
               {3, 3, "0,0,3,2", "0,2,3,3"}};
  for (const Case& c : cases) {
    const LakeRects r = LakeRectsFor(c.w, c.h);
    EXPECT_EQ(Rect(r.upper), c.upper);
    EXPECT_EQ(Rect(r.lower), c.lower);
  }
}

TEST(Lake, InPlaceCallsWithOddHeight) {
  FakeFactory factory;
  FakeSurface s(16, 481, kFormatI420);
  ASSERT_EQ(CLakeEffect().ApplyInPlace(&s, 0, 0, 0), 0);
  const std::vector<std::string> onSurface = {
      "GetDesc", "CopyFrom(0,0,16,241;src;null;0)",
      "CopyFrom(0,241,16,481;src;null;0)", "Update"};
  EXPECT_EQ(s.operations(), onSurface);
  ASSERT_EQ(factory.madeCount(), 2u);
  EXPECT_EQ(factory.made(0)->operations(),
            (std::vector<std::string>{"CopyFrom(null;src;null;0)", "Update"}));
  // The mirror kernel works on the second snapshot before its Update.
  const std::vector<std::string> second = factory.made(1)->operations();
  ASSERT_GE(second.size(), 3u);
  EXPECT_EQ(second.front(), "CopyFrom(null;src;null;0)");
  EXPECT_EQ(second.back(), "Update");
  EXPECT_EQ(factory.made(1)->Count("GetBits"), 1);
  EXPECT_TRUE(factory.AllReleased());
  EXPECT_EQ(factory.refs(), 1u);
  EXPECT_EQ(s.refs(), 1u);
}

// Luma row r holds r / 2: with the double's 2:1 nearest-sample squeeze the
// upper half counts 0..239 down the frame and the lower half 239..0, so
// the picture's bottom edge meets its reflection at rows 239 and 240.
TEST(Lake, BottomEdgeMeetsItsReflectionOnBothPaths) {
  for (int path = 0; path < 2; ++path) {
    FakeFactory factory;
    FakeSurface s(8, 480, kFormatI420);
    for (int32_t r = 0; r < 480; ++r) {
      std::memset(s.bytes() + r * 8, r / 2, 8);
    }
    FakeSurface* result = &s;
    ISurface* out = nullptr;
    if (path == 0) {
      ASSERT_EQ(CLakeEffect().ApplyInPlace(&s, 0, 0, 0), 0);
    } else {
      ASSERT_EQ(CLakeEffect().Apply(&s, &out, 0, 0, 0), 0);
      result = dynamic_cast<FakeSurface*>(out);
      ASSERT_NE(result, nullptr);
      ASSERT_NE(result, &s);
    }
    for (int32_t r = 0; r < 480; ++r) {
      const int expected = r < 240 ? r : 479 - r;
      ASSERT_EQ(result->bytes()[r * 8 + 3], expected) << "row " << r;
    }
    if (out != nullptr) out->Release();
    EXPECT_TRUE(factory.AllReleased());
  }
}

// Both paths, format 4: the same bytes, and the lower half the mirror image
// (not the half turn), worked out from the double's nearest-sample rule.
TEST(Lake, BothPathsGiveTheSameMirroredPicture) {
  for (int32_t h : {12, 13, 30}) {
    FakeFactory factory;
    const int32_t w = 10;
    FakeSurface inPlace(w, h, kFormatI420);
    inPlace.FillRandom(static_cast<uint32_t>(h));
    const std::vector<uint8_t> src = inPlace.Snapshot();
    FakeSurface source(w, h, kFormatI420);
    source.Load(src);
    ASSERT_EQ(CLakeEffect().ApplyInPlace(&inPlace, 0, 0, 0), 0);
    ISurface* out = nullptr;
    ASSERT_EQ(CLakeEffect().Apply(&source, &out, 9, 8, 7), 0);
    auto* copy = dynamic_cast<FakeSurface*>(out);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Snapshot(), inPlace.Snapshot()) << "height " << h;
    EXPECT_EQ(source.Snapshot(), src);

    const int32_t up = h / 2 + h % 2, down = h - up;
    for (int32_t y = 0; y < h; ++y) {
      const int32_t from = y < up ? y * h / up : h - 1 - (y - up) * h / down;
      for (int32_t x = 0; x < w; ++x) {
        ASSERT_EQ(copy->bytes()[y * w + x], src[from * w + x])
            << "height " << h << " row " << y << " column " << x;
      }
    }
    out->Release();
    EXPECT_TRUE(factory.AllReleased());
  }
}

// Packed pictures on the copying path: the half turn followed by the
// left-right exchange, so the lower half is the top-bottom mirror image,
// pixels in their own order and the padding of each row left alone.
TEST(Lake, PackedCopyPathMirrorsTopBottom) {
  for (int32_t format : {kFormatBgr24, kFormatBgra32}) {
    FakeFactory factory;
    const int32_t w = 5, h = 8, px = format == kFormatBgr24 ? 3 : 4;
    FakeSurface source(w, h, format);
    source.FillRandom(static_cast<uint32_t>(format));
    const std::vector<uint8_t> src = source.Snapshot();
    ISurface* out = nullptr;
    ASSERT_EQ(CLakeEffect().Apply(&source, &out, 0, 0, 0), 0);
    FakeSurface* snapshot = factory.made(1);
    EXPECT_EQ(snapshot->Count("Rotate(180)"), 1);
    FakeSurface* d = factory.made(0);
    ASSERT_EQ(out, d);
    for (int32_t y = 0; y < h; ++y) {
      const int32_t from = y < 4 ? 2 * y : h - 1 - 2 * (y - 4);
      EXPECT_EQ(0,
                std::memcmp(d->bytes() + y * w * px, src.data() + from * w * px,
                            static_cast<size_t>(w * px)))
          << "format " << format << " row " << y;
    }
    out->Release();
    EXPECT_TRUE(factory.AllReleased());
  }
}

TEST(Lake, InPlaceRefusesPackedFormatsUntouched) {
  FakeFactory factory;
  FakeSurface s(6, 6, kFormatBgr24);
  s.FillPattern(2);
  const std::vector<uint8_t> before = s.Snapshot();
  EXPECT_EQ(CLakeEffect().ApplyInPlace(&s, 0, 0, 0), VED_E_PROCESS);
  EXPECT_EQ(s.Snapshot(), before);
  EXPECT_EQ(s.Count("CopyFrom"), 0);
  EXPECT_TRUE(factory.AllReleased());
  EXPECT_EQ(s.refs(), 1u);
}

TEST(Lake, OtherFormatsAreRefusedOnTheCopyPath) {
  FakeFactory factory;
  FakeSurface s(6, 6, 3);
  ISurface* out = nullptr;
  EXPECT_EQ(CLakeEffect().Apply(&s, &out, 0, 0, 0), VED_E_PROCESS);
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(factory.AllReleased());
}

TEST(Lake, FailuresLeaveNothingAliveAndTheSurfaceUntouched) {
  for (int fail = 0; fail < 2; ++fail) {
    FakeFactory factory;
    factory.failFrom = fail;
    FakeSurface s(8, 8, kFormatI420);
    s.FillPattern(4);
    const std::vector<uint8_t> before = s.Snapshot();
    EXPECT_EQ(CLakeEffect().ApplyInPlace(&s, 0, 0, 0), VED_E_PROCESS);
    EXPECT_EQ(s.Snapshot(), before);
    EXPECT_TRUE(factory.AllReleased());
    EXPECT_EQ(factory.refs(), 1u);
  }
  {
    FakeFactory factory;
    factory.failFrom = 1;  // the frame's destination, then no snapshot
    FakeSurface s(8, 8, kFormatI420);
    ISurface* out = nullptr;
    EXPECT_EQ(CLakeEffect().Apply(&s, &out, 0, 0, 0), VED_E_PROCESS);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(factory.AllReleased());
    EXPECT_EQ(factory.refs(), 1u);
    EXPECT_EQ(s.refs(), 1u);
  }
  {
    FakeFactory factory;
    FakeSurface s(8, 8, kFormatI420);
    s.updateResult = E_FAIL;
    EXPECT_EQ(CLakeEffect().ApplyInPlace(&s, 0, 0, 0), VED_E_PROCESS);
    EXPECT_TRUE(factory.AllReleased());
  }
}

TEST(Lake, TimeDurationAndValueChangeNothing) {
  FakeFactory factory;
  std::vector<uint8_t> results[2];
  for (int i = 0; i < 2; ++i) {
    FakeSurface s(12, 10, kFormatI420);
    s.FillPattern(8);
    ASSERT_EQ(CLakeEffect().ApplyInPlace(&s, i * 1000, i * 77, -i), 0);
    results[i] = s.Snapshot();
  }
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
}  // namespace qvx::test
