// The table and wall mirrors and their in-place kernel, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects/geometric/planar_flip.h"
#include "effects/reflect/mirror_effects.h"
#include "effects/reflect/mirror_kernel.h"
#include "tests/effects/support/fake_surface.h"
#include "tests/effects/support/sse2_flag.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;

// Plane views over a copy of a format-4 frame, for writing expectations.
struct Frame {
  // All planes lie back to back in b. p is the luma pitch, which may exceed w, so offsets are
  // built from p and the padding bytes travel with the frame.
  std::vector<uint8_t> b;
  int32_t w, h, p;
  uint8_t& Y(int32_t x, int32_t y) { return b[y * p + x]; }
  // Chroma rows are p / 2 bytes apart and each chroma plane has h / 2 of them. For a 4x4 frame
  // with pitch 4, plane 0 starts at byte 16 and the other at 20.
  uint8_t& C(int plane, int32_t x, int32_t y) {
    const size_t c1 = static_cast<size_t>(h) * p;
    const size_t c2 = c1 + static_cast<size_t>(h / 2) * (p / 2);
    return b[(plane == 0 ? c1 : c2) + y * (p / 2) + x];
  }
};

// The pitch comes from the surface's own description, so the views also fit cases that ask for
// padded rows.
Frame FrameOf(FakeSurface& s) {
  return {s.Snapshot(), s.desc().width, s.desc().height, s.desc().pitch};
}

// The table mirror as its description reads, one sample at a time: the
// bottom luma rows take the top ones in reverse order, and the chroma rows
// of the bottom half take those of the top half.
Frame ReferenceTable(Frame f) {
  const int32_t h = f.h / 2;
  for (int32_t k = 0; k < h; ++k) {
    // Sources stay in rows below h and targets start at row h when f.h is even, so working in
    // place never reads a row already replaced. With six rows, 5, 4 and 3 take 0, 1 and 2.
    for (int32_t x = 0; x < f.w; ++x) f.Y(x, f.h - 1 - k) = f.Y(x, k);
  }
  for (int plane = 0; plane < 2; ++plane) {
    for (int32_t k = 0; k < h / 2; ++k) {
      for (int32_t x = 0; x < f.w / 2; ++x) {
        // Rows count back from the last chroma row. When half the height is odd, the middle row
        // belongs to neither half and stays: with f.h = 6 there are three chroma rows, row 2 takes
        // row 0 and row 1 is kept.
        f.C(plane, x, f.h / 2 - 1 - k) = f.C(plane, x, k);
      }
    }
  }
  return f;
}

// The right half of each row takes the left half in reverse, so the two columns at the centre
// become equal. In a row of six, columns 3, 4 and 5 take 2, 1 and 0.
Frame ReferenceWall(Frame f) {
  const int32_t w = f.w / 2;
  for (int32_t y = 0; y < f.h; ++y) {
    for (int32_t x = 0; x < w; ++x) f.Y(w + x, y) = f.Y(w - 1 - x, y);
  }
  const int32_t cw = w / 2;  // chroma bytes of the kept half
  for (int plane = 0; plane < 2; ++plane) {
    for (int32_t y = 0; y < f.h / 2; ++y) {
      for (int32_t x = 0; x < cw; ++x) {
        // The chroma axis is at w / 2, counted from the left, not from the end of the row. With
        // f.w = 6, w is 3 and cw is 1: column 1 takes column 0, and column 2, the last one, is
        // kept. This differs from the table mirror, which keeps the middle row.
        f.C(plane, w / 2 + x, y) = f.C(plane, w / 2 - 1 - x, y);
      }
    }
  }
  return f;
}

// ------------------------------------------------- fixtures worked by hand

TEST(TableMirror, FourByFour) {
  FakeSurface s(4, 4, kFormatI420);
  s.Load({0,  1,  2,  3,   // luma row 0
          4,  5,  6,  7,   // row 1
          8,  9,  10, 11,  // row 2
          12, 13, 14, 15,  // row 3
          20, 21, 22, 23,  // first chroma plane, 2 rows of 2
          30, 31, 32, 33});
  CTablemirrorEffect effect;
  ASSERT_EQ(effect.ApplyInPlace(&s, 0, 0, 0), 0);
  EXPECT_EQ(s.Snapshot(),
            (std::vector<uint8_t>{0, 1, 2, 3, 4,  5,  6,  7,  4,  5,  6,  7,
                                  0, 1, 2, 3, 20, 21, 20, 21, 30, 31, 30, 31}));
  // The effect must give back whatever references it took on the caller's surface.
  EXPECT_EQ(s.refs(), 1u);
}

TEST(WallMirror, FourByFour) {
  FakeSurface s(4, 4, kFormatI420);
  s.Load({0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
          12, 13, 14, 15, 20, 21, 22, 23, 30, 31, 32, 33});
  CWallmirrorEffect effect;
  ASSERT_EQ(effect.ApplyInPlace(&s, 0, 0, 0), 0);
  EXPECT_EQ(s.Snapshot(), (std::vector<uint8_t>{
                              0,  1,  1,  0,  4,  5,  5,  4,  8,  9,  9,  8,
                              12, 13, 13, 12, 20, 20, 22, 22, 30, 30, 32, 32}));
}

// Half of six is three, so the three chroma rows cannot split evenly: 1, 2, 3 becomes 1, 2, 1,
// with the middle row untouched.
TEST(TableMirror, HeightSix) {
  FakeSurface s(2, 6, kFormatI420);
  // Luma rows 0..5 of 2 bytes, then 3 chroma rows of 1 byte per plane.
  s.Load({10, 11, 20, 21, 30, 31, 40, 41, 50, 51, 60, 61, 1, 2, 3, 4, 5, 6});
  CTablemirrorEffect effect;
  ASSERT_EQ(effect.ApplyInPlace(&s, 0, 0, 0), 0);
  EXPECT_EQ(s.Snapshot(),
            (std::vector<uint8_t>{10, 11, 20, 21, 30, 31, 30, 31, 20, 21, 10,
                                  11, 1, 2, 1, 4, 5, 4}));
}

// The odd half again, now across the row: chroma 20, 21, 22 becomes 20, 20, 22. The column next to
// the kept one is written and the last one stays.
TEST(WallMirror, WidthSix) {
  FakeSurface s(6, 2, kFormatI420);
  s.Load({0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 20, 21, 22, 30, 31, 32});
  CWallmirrorEffect effect;
  ASSERT_EQ(effect.ApplyInPlace(&s, 0, 0, 0), 0);
  EXPECT_EQ(s.Snapshot(),
            (std::vector<uint8_t>{0, 1, 2, 2, 1, 0, 10, 11, 12, 12, 11, 10, 20,
                                  20, 22, 30, 30, 32}));
}

// Half of two is one luma row or column, and half of that rounds down to zero chroma samples, so
// 50 and 60 must survive.
TEST(Mirrors, TwoByTwoCopyOneLumaRowOrColumnAndKeepChroma) {
  {
    FakeSurface s(2, 2, kFormatI420);
    s.Load({1, 2, 3, 4, 50, 60});
    CTablemirrorEffect effect;
    ASSERT_EQ(effect.ApplyInPlace(&s, 0, 0, 0), 0);
    EXPECT_EQ(s.Snapshot(), (std::vector<uint8_t>{1, 2, 1, 2, 50, 60}));
  }
  {
    FakeSurface s(2, 2, kFormatI420);
    s.Load({1, 2, 3, 4, 50, 60});
    CWallmirrorEffect effect;
    ASSERT_EQ(effect.ApplyInPlace(&s, 0, 0, 0), 0);
    EXPECT_EQ(s.Snapshot(), (std::vector<uint8_t>{1, 1, 3, 3, 50, 60}));
  }
}

// -------------------------------------------------------- wider coverage

struct MirrorCase {
  int32_t w, h, pitch;
};

class MirrorSizes : public ::testing::TestWithParam<MirrorCase> {};

// Both forms against the sample-by-sample reference, the bytes past each
// row's width included (they must stay as they were).
TEST_P(MirrorSizes, MatchReferenceWithAndWithoutSse2) {
  const MirrorCase c = GetParam();
  for (bool sse2 : {false, true}) {
    // The flag lives for one pass of the outer loop, so both mirrors run under the same setting.
    Sse2Flag flag(sse2);
    for (int which = 0; which < 2; ++which) {
      FakeSurface s(c.w, c.h, kFormatI420, c.pitch);
      // The seed leaves out sse2, so both forms start from the same picture: the 34x8 wall case
      // uses 34009 each time.
      s.FillRandom(static_cast<uint32_t>(c.w * 1000 + c.h + which));
      // This must be taken before the effect runs, since the reference is computed from the
      // unmirrored bytes.
      const Frame before = FrameOf(s);
      const Frame expected =
          which == 0 ? ReferenceTable(before) : ReferenceWall(before);
      Result r = which == 0 ? CTablemirrorEffect().ApplyInPlace(&s, 0, 0, 0)
                            : CWallmirrorEffect().ApplyInPlace(&s, 0, 0, 0);
      ASSERT_EQ(r, 0) << c.w << "x" << c.h << " sse2 " << sse2;
      EXPECT_EQ(s.Snapshot(), expected.b)
          << (which == 0 ? "table " : "wall ") << c.w << "x" << c.h << " pitch "
          << c.pitch << " sse2 " << sse2;
    }
  }
}

// The wall mirror copies half a row, so widths 30, 32 and 34 give luma runs of 15, 16 and 17
// bytes. Heights 6 and 10 have odd halves, 130x2 leaves the table mirror no chroma row to copy,
// and the pitches 10, 41 and 96 are wider than their rows.
INSTANTIATE_TEST_SUITE_P(
    Rows, MirrorSizes,
    ::testing::Values(MirrorCase{2, 4, 0}, MirrorCase{8, 4, 0},
                      MirrorCase{30, 4, 0}, MirrorCase{32, 4, 0},
                      MirrorCase{34, 8, 0}, MirrorCase{64, 6, 0},
                      MirrorCase{66, 10, 0}, MirrorCase{100, 12, 0},
                      MirrorCase{130, 2, 0}, MirrorCase{6, 4, 10},
                      MirrorCase{34, 6, 41}, MirrorCase{70, 8, 96},
                      MirrorCase{176, 144, 0}));

// Row lengths around the vector block, straight through the kernel: every
// chroma length 1..40 (luma up to 160) in both forms, same bytes.
TEST(MirrorKernel, VectorAndPlainAgreeForAllShortRows) {
  // Each half is w / 2 luma and w / 4 chroma bytes wide, so the step of 4 raises the chroma length
  // by one each time, ending at 80 and 40 bytes for w = 160.
  for (int32_t w = 4; w <= 160; w += 4) {
    std::vector<uint8_t> results[2];
    for (bool sse2 : {false, true}) {
      Sse2Flag flag(sse2);
      FakeSurface s(w, 4, kFormatI420);
      s.FillRandom(static_cast<uint32_t>(w));
      const RECT src = {0, 0, w / 2, 4};
      const RECT dst = {w / 2, 0, w, 4};
      ASSERT_EQ(MirrorPlanarInPlace(&s, &src, &dst, kMirrorLeftRight), 0);
      results[sse2 ? 1 : 0] = s.Snapshot();
    }
    // This shows only that the two forms agree. Whether the bytes are right is settled by the
    // comparison with the reference above.
    EXPECT_EQ(results[0], results[1]) << "width " << w;
  }
}

TEST(MirrorKernel, RefusesUnequalOrOutsideRectanglesWithoutTouching) {
  FakeSurface s(8, 4, kFormatI420);
  s.FillPattern(3);
  const std::vector<uint8_t> before = s.Snapshot();
  struct Case {
    RECT src, dst;
  } cases[] = {
      {{0, 0, 4, 4}, {4, 0, 7, 4}},   // widths differ
      {{0, 0, 8, 2}, {0, 2, 8, 3}},   // heights differ
      {{0, 0, 4, 4}, {5, 0, 9, 4}},   // beyond the width
      {{0, 0, 8, 3}, {0, 2, 8, 5}},   // beyond the height
      {{-2, 0, 2, 4}, {4, 0, 8, 4}},  // negative
      {{4, 0, 0, 4}, {8, 0, 4, 4}},   // inverted
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MirrorPlanarInPlace(&s, &c.src, &c.dst, kMirrorLeftRight),
              E_FAIL);
  }
  // These rectangles are valid, so each of the next three refusals has a single cause: the mode 2,
  // the null surface or the failing GetBits.
  const RECT src = {0, 0, 4, 4}, dst = {4, 0, 8, 4};
  EXPECT_EQ(MirrorPlanarInPlace(&s, &src, &dst, 2), E_FAIL);
  EXPECT_EQ(MirrorPlanarInPlace(nullptr, &src, &dst, 1), E_FAIL);
  // Set last, because it would otherwise hide the reasons for the earlier refusals.
  s.failGetBits = true;
  EXPECT_EQ(MirrorPlanarInPlace(&s, &src, &dst, 1), E_FAIL);
  // One comparison covers all the calls above, as the surface was never reloaded between them.
  EXPECT_EQ(s.Snapshot(), before);
  EXPECT_EQ(s.refs(), 1u);
  EXPECT_EQ(s.Count("OverRelease"), 0);
}

// --------------------------------------------------------- through frames

TEST(Mirrors, OddHalvesAreRefusedAndLeaveTheFrame) {
  FakeFactory factory;
  struct Case {
    IEffect* effect;
    int32_t w, h;
  };
  CTablemirrorEffect table;
  CWallmirrorEffect wall;
  for (const Case& c : {Case{&table, 4, 5}, Case{&wall, 5, 4}}) {
    FakeSurface s(c.w, c.h, kFormatI420);
    s.FillPattern(9);
    const std::vector<uint8_t> before = s.Snapshot();
    EXPECT_EQ(c.effect->ApplyInPlace(&s, 0, 0, 0), VED_E_PROCESS);
    EXPECT_EQ(s.Snapshot(), before);
    // Starting from a non-null pointer proves that a failing Apply clears out rather than leaving
    // it alone.
    ISurface* out = &s;
    EXPECT_EQ(c.effect->Apply(&s, &out, 0, 0, 0), VED_E_PROCESS);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(s.Snapshot(), before);
    EXPECT_EQ(s.refs(), 1u);
  }
  EXPECT_TRUE(factory.AllReleased());
}

TEST(Mirrors, PackedFormatsAreRefused) {
  FakeFactory factory;
  CTablemirrorEffect table;
  CWallmirrorEffect wall;
  for (IEffect* effect :
       {static_cast<IEffect*>(&table), static_cast<IEffect*>(&wall)}) {
    for (int32_t format : {kFormatBgr24, kFormatBgra32}) {
      // Both sides are even, so the format alone can be the reason for the refusal.
      FakeSurface s(4, 4, format);
      s.FillPattern(1);
      const std::vector<uint8_t> before = s.Snapshot();
      EXPECT_EQ(effect->ApplyInPlace(&s, 0, 0, 0), VED_E_PROCESS);
      ISurface* out = nullptr;
      EXPECT_EQ(effect->Apply(&s, &out, 0, 0, 0), VED_E_PROCESS);
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(s.Snapshot(), before);
      EXPECT_EQ(s.refs(), 1u);
    }
  }
  EXPECT_TRUE(factory.AllReleased());
}

// The copying path gives the in-place bytes, also where half the height or
// width is odd and one chroma row or column straddles the two halves.
TEST(Mirrors, CopyPathGivesTheInPlacePicture) {
  CTablemirrorEffect table;
  CWallmirrorEffect wall;
  for (IEffect* effect :
       {static_cast<IEffect*>(&table), static_cast<IEffect*>(&wall)}) {
    for (bool sse2 : {false, true}) {
      Sse2Flag flag(sse2);
      FakeFactory factory;
      // 68x44 has even halves, 34 and 22. 70x42 and 6x6 have odd ones, where a chroma row or
      // column is left over and must still hold the source's samples.
      for (auto [w, h] :
           {std::pair{68, 44}, std::pair{70, 42}, std::pair{6, 6}}) {
        FakeSurface source(w, h, kFormatI420);
        source.FillRandom(static_cast<uint32_t>(w * h));
        source.tagFirst = 7;
        source.tagSecond = -3;
        FakeSurface inPlace(w, h, kFormatI420);
        inPlace.Load(source.Snapshot());
        ASSERT_EQ(effect->ApplyInPlace(&inPlace, 0, 0, 0), 0);

        const std::vector<uint8_t> original = source.Snapshot();
        ISurface* out = nullptr;
        // The arguments differ from the zeros given to ApplyInPlace, so equal pictures also show
        // that they do not affect the result.
        ASSERT_EQ(effect->Apply(&source, &out, 5, 6, 7), 0);
        // The factory serves all three sizes, so the newest surface is the one to look at, not the
        // first.
        ASSERT_EQ(out, factory.made(factory.madeCount() - 1));
        EXPECT_EQ(factory.made(factory.madeCount() - 1)->Snapshot(),
                  inPlace.Snapshot())
            << w << "x" << h;
        EXPECT_EQ(factory.made(factory.madeCount() - 1)->tagFirst, 7);
        EXPECT_EQ(factory.made(factory.madeCount() - 1)->tagSecond, -3);
        EXPECT_EQ(source.Snapshot(), original);
        EXPECT_EQ(source.refs(), 1u);
        EXPECT_EQ(out->Release(), 0u);
      }
    }
  }
}

// The copying path copies the kept half over, or the whole picture where a
// chroma row or column lies outside both halves; the kernel's own calls on
// the destination follow and are its affair.
TEST(Mirrors, CopyPathCopiesTheKeptHalfFirst) {
  // Heights 4 and 6 have halves 2 and 3, widths 8 and 6 have halves 4 and 3. An even half is
  // copied by rectangle, an odd one makes the whole picture be copied.
  struct Case {
    bool table;
    int32_t w, h;
    const char* copy;
  } cases[] = {
      {true, 8, 4, "CopyFrom(0,0,8,2;src;0,0,8,2;0)"},
      {true, 8, 6, "CopyFrom(null;src;null;0)"},
      {false, 8, 4, "CopyFrom(0,0,4,4;src;0,0,4,4;0)"},
      {false, 6, 4, "CopyFrom(null;src;null;0)"},
  };
  for (const Case& c : cases) {
    FakeFactory factory;
    FakeSurface source(c.w, c.h, kFormatI420);
    ISurface* out = nullptr;
    const Result r = c.table
                         ? CTablemirrorEffect().Apply(&source, &out, 0, 0, 0)
                         : CWallmirrorEffect().Apply(&source, &out, 0, 0, 0);
    ASSERT_EQ(r, 0);
    const std::vector<std::string> expected = {"SetTag(0,0)", c.copy, "Update"};
    const std::vector<std::string> calls = factory.made(0)->operations();
    // This has to stop the test first, because begin() + 3 below would run past the end of a
    // shorter list.
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
              expected)
        << c.w << "x" << c.h;
    out->Release();
  }
}

}  // namespace
}  // namespace qvx::test
