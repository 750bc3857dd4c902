// The repeating cubes effect: its faces and walls checked against the
// geometry of a 720 x 480 frame, the pictures upright on the faces and
// mirrored on the walls, the refusals, and golden checksums that must come
// out the same from every build (natively and under Wine alike).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "effects/reflect/cubes_geometry.h"
#include "effects/reflect/repeating_cubes_effect.h"
#include "tests/effects/support/fake_surface.h"
#include "tests/effects/support/sse2_flag.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;

constexpr int32_t kW = 720, kH = 480;

std::vector<uint8_t> Frame(int32_t w, int32_t h, uint8_t fill) {
  return std::vector<uint8_t>(CubesFrameBytes(w, h), fill);
}

// A fixed synthetic picture: luma from both coordinates, chroma planes
// from their own, so that a misplaced sample changes the checksum.
std::vector<uint8_t> Synthetic(int32_t w, int32_t h) {
  std::vector<uint8_t> f = Frame(w, h, 0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      f[y * w + x] = static_cast<uint8_t>((x * 7 + y * 13 + (x * y) / 5) & 255);
    }
  }
  const size_t plane = static_cast<size_t>(w / 2) * (h / 2);
  for (size_t i = 0; i < plane; ++i) {
    f[static_cast<size_t>(w) * h + i] =
        static_cast<uint8_t>((i * 5 + 17) % 253);
    f[static_cast<size_t>(w) * h + plane + i] =
        static_cast<uint8_t>((i * 11 + 3) % 241);
  }
  return f;
}

// Luma of the source as a function of the column alone, or the row alone.
std::vector<uint8_t> Coded(int32_t w, int32_t h, bool byColumn) {
  std::vector<uint8_t> f = Frame(w, h, 0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      f[y * w + x] = static_cast<uint8_t>(byColumn ? x * 255 / (w - 1)
                                                   : y * 255 / (h - 1));
    }
  }
  return f;
}

// Which luma samples a drawing writes: the source is all 0, the
// destination starts all 255.
std::vector<bool> Written(const std::vector<uint8_t>& out, int32_t w,
                          int32_t h) {
  std::vector<bool> written(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < written.size(); ++i) written[i] = out[i] != 255;
  return written;
}

void DrawWithoutRowZero(const uint8_t* src, uint8_t* dst, int32_t w,
                        int32_t h) {
  const CubeFaces f = CubeFacesFor(w, h);
  MapPictureToQuad(src, dst, f.top, h, w);
  MapPictureToQuad(src, dst, f.back, h, w);
  MapPictureToQuad(src, dst, f.bottom, h, w);
  DrawSideWalls(src, dst, w, h);
}

// The last step j of wall row r, per band.
// The last wall step of row r, where a face's inner columns begin.
int32_t LastStep(int32_t r, int32_t w, int32_t h) {
  if (r < h / 3) return (r * w) / h;
  if (r < (2 * h) / 3) return w / 3;
  return w - (r * w) / h;
}

TEST(CubesGeometry, FacesOf720x480) {
  const CubeFaces f = CubeFacesFor(kW, kH);
  auto same = [](QuadPoint p, int32_t x, int32_t y) {
    return p.x == x && p.y == y;
  };
  EXPECT_TRUE(same(f.top.topLeft, 0, 0));
  EXPECT_TRUE(same(f.top.topRight, 720, 0));
  EXPECT_TRUE(same(f.top.bottomRight, 480, 160));
  EXPECT_TRUE(same(f.top.bottomLeft, 240, 160));
  EXPECT_TRUE(same(f.back.topLeft, 240, 160));
  EXPECT_TRUE(same(f.back.topRight, 480, 160));
  EXPECT_TRUE(same(f.back.bottomRight, 480, 320));
  EXPECT_TRUE(same(f.back.bottomLeft, 240, 320));
  EXPECT_TRUE(same(f.bottom.topLeft, 240, 320));
  EXPECT_TRUE(same(f.bottom.topRight, 480, 320));
  EXPECT_TRUE(same(f.bottom.bottomRight, 720, 480));
  EXPECT_TRUE(same(f.bottom.bottomLeft, 0, 480));
  // b and d are twice the size divided by 3, not twice a third.
  const CubeFaces g = CubeFacesFor(8, 4);
  EXPECT_EQ(g.back.topRight.x, 5);
  EXPECT_EQ(g.back.bottomLeft.y, 2);
}

TEST(CubesGeometry, FacesFillTheirRows) {
  const std::vector<uint8_t> src = Frame(kW, kH, 0);
  const CubeFaces f = CubeFacesFor(kW, kH);
  struct Face {
    const QuadCorners* q;
    int32_t first, last;  // rows written
  } faces[] = {{&f.top, 1, 160}, {&f.back, 161, 320}, {&f.bottom, 321, 479}};
  for (const Face& face : faces) {
    std::vector<uint8_t> out = Frame(kW, kH, 255);
    ASSERT_TRUE(MapPictureToQuad(src.data(), out.data(), *face.q, kH, kW));
    const std::vector<bool> w = Written(out, kW, kH);
    for (int32_t y = 0; y < kH; ++y) {
      int written = 0;
      for (int32_t x = 0; x < kW; ++x) written += w[y * kW + x];
      if (y >= face.first && y <= face.last) {
        EXPECT_GT(written, 0) << "row " << y;
      } else {
        EXPECT_EQ(written, 0) << "row " << y;
      }
      // The back face: exactly columns 240 to 479 of its rows.
      if (face.q == &f.back && y >= 161 && y <= 320) {
        for (int32_t x = 0; x < kW; ++x) {
          EXPECT_EQ(w[y * kW + x], x >= 240 && x <= 479) << x << "," << y;
        }
      }
    }
  }
}

TEST(CubesGeometry, WallsOf720x480) {
  const std::vector<uint8_t> src = Frame(kW, kH, 0);
  std::vector<uint8_t> out = Frame(kW, kH, 255);
  DrawSideWalls(src.data(), out.data(), kW, kH);
  const std::vector<bool> w = Written(out, kW, kH);
  // Middle band: columns 0..240 and 479..719.
  for (int32_t y = 160; y < 320; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      ASSERT_EQ(w[y * kW + x], x <= 240 || x >= 479) << x << "," << y;
    }
  }
  // Row 0: the walls write columns 0 and 719 and no face reaches it.
  std::vector<uint8_t> all = Frame(kW, kH, 255);
  DrawWithoutRowZero(src.data(), all.data(), kW, kH);
  for (int32_t x = 0; x < kW; ++x) {
    EXPECT_EQ(all[x] != 255, x == 0 || x == 719) << x;
  }
}

// In a 720-wide frame every wall row ends with a step that reads column
// 719 of the same row, and no step reads it before. The last step of some
// rows of 720 x 480, worked out by hand: (r * 720) / 480 in the top band,
// 240 in the middle one, 720 - (r * 720) / 480 in the bottom one.
TEST(CubesGeometry, LastWallStepTakesTheLastColumn) {
  std::vector<uint8_t> src = Frame(kW, kH, 0);
  for (int32_t y = 0; y < kH; ++y) src[y * kW + 719] = 200;
  std::vector<uint8_t> out = Frame(kW, kH, 77);
  DrawSideWalls(src.data(), out.data(), kW, kH);
  struct Row {
    int32_t r, last;
  } rows[] = {{1, 1},     {2, 3},     {3, 4},     {159, 238}, {160, 240},
              {250, 240}, {319, 240}, {320, 240}, {400, 120}, {479, 2}};
  for (const Row& row : rows) {
    const uint8_t* line = out.data() + row.r * kW;
    EXPECT_EQ(line[row.last], 200) << "row " << row.r;
    EXPECT_EQ(line[kW - 1 - row.last], 200) << "row " << row.r;
    EXPECT_EQ(line[row.last - 1], 0) << "row " << row.r;
    EXPECT_EQ(line[row.last + 1], 77) << "row " << row.r;  // past the wall
  }
  // Row 0 has one step only, j = 0, which reads column 0.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 77);
}

TEST(CubesGeometry, TopFaceRowShowsOneSourceRow) {
  std::vector<uint8_t> src = Frame(kW, kH, 0);
  for (int32_t y = 0; y < kH; ++y) {
    std::memset(src.data() + y * kW, (y * 3) & 255, kW);
  }
  std::vector<uint8_t> out = Frame(kW, kH, 1);  // (y * 3) & 255 is never 1
  ASSERT_TRUE(MapPictureToQuad(src.data(), out.data(), CubeFacesFor(kW, kH).top,
                               kH, kW));
  for (int32_t y = 1; y <= 160; ++y) {
    const int32_t v = (479 * y) / 160;
    int count = 0;
    for (int32_t x = 0; x < kW; ++x) {
      const uint8_t got = out[y * kW + x];
      if (got == 1) continue;
      ++count;
      ASSERT_EQ(got, (v * 3) & 255) << x << "," << y;
    }
    EXPECT_GT(count, 0) << "row " << y;
  }
}

// The faces show the picture upright: across a row the source column grows
// with x, down a column the source row grows with y.
TEST(CubesGeometry, FacesAreUpright) {
  for (bool byColumn : {true, false}) {
    const std::vector<uint8_t> src = Coded(kW, kH, byColumn);
    std::vector<uint8_t> out = Frame(kW, kH, 0);
    DrawRepeatingCubes(src.data(), out.data(), kW, kH);
    auto luma = [&](int32_t x, int32_t y) { return out[y * kW + x]; };
    if (byColumn) {
      // Inside the walls of rows on the top, back and bottom faces.
      for (int32_t y : {80, 159, 200, 319, 400, 470}) {
        const int32_t wall = LastStep(y, kW, kH);
        for (int32_t x = wall + 2; x < kW - wall - 2; ++x) {
          ASSERT_LE(luma(x, y), luma(x + 1, y)) << x << "," << y;
        }
        EXPECT_LT(luma(wall + 2, y), luma(kW - wall - 3, y)) << y;
      }
    } else {
      for (int32_t x : {250, 360, 470}) {
        for (int32_t y = 161; y < 320; ++y) {
          ASSERT_LE(luma(x, y), luma(x, y + 1)) << x << "," << y;
        }
        EXPECT_LT(luma(x, 161), luma(x, 320));
      }
      // Top and bottom faces, down the middle column.
      for (int32_t y = 1; y < 160; ++y)
        ASSERT_LE(luma(360, y), luma(360, y + 1));
      for (int32_t y = 321; y < 479; ++y) {
        ASSERT_LE(luma(360, y), luma(360, y + 1));
      }
    }
  }
}

TEST(CubesGeometry, WallsAreMirrorImages) {
  for (auto [w, h] : {std::pair{kW, kH}, std::pair{64, 36}, std::pair{2, 2}}) {
    FakeSurface pic(w, h, kFormatI420);
    pic.FillRandom(static_cast<uint32_t>(w + h));
    const std::vector<uint8_t> src = pic.Snapshot();
    std::vector<uint8_t> out = Frame(w, h, 0);
    DrawRepeatingCubes(src.data(), out.data(), w, h);
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t j = 0; j <= LastStep(r, w, h); ++j) {
        ASSERT_EQ(out[r * w + j], out[r * w + (w - 1 - j)])
            << w << "x" << h << " " << j << "," << r;
      }
    }
  }
}

// Every sample is written by a face or a wall but (some of) the inner luma
// samples of row 0; the effect fills those from the source's row 0, so the
// output does not depend on what the destination held.
TEST(CubesGeometry, OnlyRowZeroIsLeftAndTheEffectFillsIt) {
  for (auto [w, h] :
       {std::pair{2, 2}, std::pair{4, 2}, std::pair{2, 4}, std::pair{6, 6},
        std::pair{64, 36}, std::pair{100, 50}, std::pair{kW, kH}}) {
    FakeSurface pic(w, h, kFormatI420);
    pic.FillRandom(static_cast<uint32_t>(w * h));
    const std::vector<uint8_t> src = pic.Snapshot();
    std::vector<uint8_t> a = Frame(w, h, 0), b = Frame(w, h, 255);
    DrawWithoutRowZero(src.data(), a.data(), w, h);
    DrawWithoutRowZero(src.data(), b.data(), w, h);
    for (size_t i = 0; i < a.size(); ++i) {
      const bool rowZeroInside = i > 0 && i < static_cast<size_t>(w - 1);
      if (!rowZeroInside) {
        ASSERT_EQ(a[i], b[i]) << w << "x" << h << " sample " << i;
      }
    }
    std::vector<uint8_t> c = Frame(w, h, 0), d = Frame(w, h, 255);
    DrawRepeatingCubes(src.data(), c.data(), w, h);
    DrawRepeatingCubes(src.data(), d.data(), w, h);
    EXPECT_EQ(c, d) << w << "x" << h;
    for (int32_t x = 1; x < w - 1; ++x) {
      if (a[x] != b[x]) {
        EXPECT_EQ(c[x], src[x]) << w << "x" << h << " " << x;
      }
    }
  }
}

TEST(CubesGeometry, MapRefusesBadArguments) {
  std::vector<uint8_t> src = Frame(4, 4, 1), dst = Frame(4, 4, 2);
  const QuadCorners q = CubeFacesFor(4, 4).back;
  EXPECT_FALSE(MapPictureToQuad(nullptr, dst.data(), q, 4, 4));
  EXPECT_FALSE(MapPictureToQuad(src.data(), nullptr, q, 4, 4));
  EXPECT_FALSE(MapPictureToQuad(src.data(), dst.data(), q, -1, 4));
  EXPECT_FALSE(MapPictureToQuad(src.data(), dst.data(), q, 4, -1));
  EXPECT_EQ(dst, Frame(4, 4, 2));
  EXPECT_TRUE(MapPictureToQuad(src.data(), dst.data(), q, 4, 4));
}

// ---------------------------------------------------------------- the effect

// Golden checksums (FNV-1a of the whole output frame) of the synthetic
// picture. They were taken once from this implementation after the geometry
// tests above had checked it against the 720 x 480 layout; a change means
// the bytes changed, on some platform or in the code.
struct Golden {
  int32_t w, h;
  uint32_t fnv;
};
constexpr Golden kGolden[] = {{720, 480, 0x6239e80fu}, {64, 36, 0xcb01b0a2u}};

TEST(RepeatingCubes, GoldenChecksumsOnBothPaths) {
  for (const Golden& g : kGolden) {
    FakeFactory factory;
    FakeSurface inPlace(g.w, g.h, kFormatI420);
    inPlace.Load(Synthetic(g.w, g.h));
    FakeSurface source(g.w, g.h, kFormatI420);
    source.Load(Synthetic(g.w, g.h));
    ASSERT_EQ(CRepeatingCubesEffect().ApplyInPlace(&inPlace, 0, 0, 0), 0);
    ISurface* out = nullptr;
    ASSERT_EQ(CRepeatingCubesEffect().Apply(&source, &out, 3, 4, 5), 0);
    auto* copy = dynamic_cast<FakeSurface*>(out);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Snapshot(), inPlace.Snapshot());
    EXPECT_EQ(Fnv1a(inPlace.bytes(), inPlace.size()), g.fnv)
        << g.w << "x" << g.h << " gives 0x" << std::hex
        << Fnv1a(inPlace.bytes(), inPlace.size());
    EXPECT_EQ(source.Snapshot(), Synthetic(g.w, g.h));
    EXPECT_EQ(copy->Count("Update"), 0);
    out->Release();
  }
}

struct Refusal {
  int32_t w, h, format, pitch;
};

class CubesRefusal : public ::testing::TestWithParam<Refusal> {};

// Frames the drawing would leave, or whose halvings or products do not
// hold: refused before any sample is read or written, on both paths.
TEST_P(CubesRefusal, FrameIsLeftAlone) {
  const Refusal c = GetParam();
  // A small real buffer; the description may claim more than it holds, so
  // that any access would be caught.
  FakeSurface s(2, 2, c.format);
  s.desc().width = c.w;
  s.desc().height = c.h;
  s.desc().pitch = c.pitch != 0 ? c.pitch : c.w;
  s.FillPattern(6);
  const std::vector<uint8_t> before = s.Snapshot();
  EXPECT_EQ(CRepeatingCubesEffect().ApplyInPlace(&s, 0, 0, 0), VED_E_PROCESS);
  EXPECT_EQ(s.Snapshot(), before);
  s.desc().inPlace = 1;
  ISurface* out = nullptr;
  EXPECT_EQ(CRepeatingCubesEffect().Apply(&s, &out, 0, 0, 0), VED_E_PROCESS);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(s.refs(), 1u);
  // The copying worker, given a destination that claims the same size.
  FakeSurface d(2, 2, c.format);
  d.desc() = s.desc();
  d.FillPattern(1);
  const std::vector<uint8_t> target = d.Snapshot();
  EXPECT_EQ(CRepeatingCubesEffect::ProcessCopy(&s, &d, 0, 0, 0), E_FAIL);
  EXPECT_EQ(s.Snapshot(), before);
  EXPECT_EQ(d.Snapshot(), target);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, CubesRefusal,
    ::testing::Values(
        Refusal{1, 1, kFormatI420, 0}, Refusal{3, 3, kFormatI420, 0},
        Refusal{5, 4, kFormatI420, 0}, Refusal{4, 5, kFormatI420, 0},
        Refusal{0, 2, kFormatI420, 0}, Refusal{2, 0, kFormatI420, 0},
        Refusal{-2, 2, kFormatI420, 0}, Refusal{65536, 65536, kFormatI420, 0},
        Refusal{46342, 30902, kFormatI420, 0}, Refusal{2, 2, kFormatI420, 4},
        Refusal{2, 2, kFormatI420, 1}, Refusal{2, 2, kFormatBgr24, 6},
        Refusal{2, 2, kFormatBgra32, 8}));

TEST(RepeatingCubes, SizeLimits) {
  EXPECT_TRUE(CubesFrameFits(2, 2));
  EXPECT_TRUE(CubesFrameFits(1920, 1080));
  EXPECT_FALSE(CubesFrameFits(3, 2));
  EXPECT_FALSE(CubesFrameFits(2, 1));
  // 715827882 * 2 * 3 = 2^32 - 4 fits in 32 bits; the next even width
  // does not.
  EXPECT_TRUE(CubesFrameFits(715827882, 2));
  EXPECT_FALSE(CubesFrameFits(715827884, 2));
  EXPECT_FALSE(CubesFrameFits(65536, 65536));
}

void* Refuse(size_t) { return nullptr; }

TEST(RepeatingCubes, NoWorkingBufferGivesFailureUntouched) {
  FakeSurface s(8, 6, kFormatI420);
  s.FillPattern(2);
  const std::vector<uint8_t> before = s.Snapshot();
  const CubesBufferAllocator saved = CubesBufferAlloc;
  CubesBufferAlloc = &Refuse;
  EXPECT_EQ(CRepeatingCubesEffect().ApplyInPlace(&s, 0, 0, 0), VED_E_PROCESS);
  CubesBufferAlloc = saved;
  EXPECT_EQ(s.Snapshot(), before);
  EXPECT_EQ(s.refs(), 1u);
}

TEST(RepeatingCubes, FailingBitsAndMissingSurfaces) {
  FakeSurface s(8, 6, kFormatI420), d(8, 6, kFormatI420);
  s.failGetBits = true;
  EXPECT_EQ(CRepeatingCubesEffect::ProcessInPlace(&s, 0, 0, 0), E_FAIL);
  EXPECT_EQ(CRepeatingCubesEffect::ProcessCopy(&s, &d, 0, 0, 0), E_FAIL);
  s.failGetBits = false;
  d.failGetBits = true;
  EXPECT_EQ(CRepeatingCubesEffect::ProcessCopy(&s, &d, 0, 0, 0), E_FAIL);
  EXPECT_EQ(CRepeatingCubesEffect::ProcessInPlace(nullptr, 0, 0, 0), E_FAIL);
  EXPECT_EQ(CRepeatingCubesEffect::ProcessCopy(nullptr, &d, 0, 0, 0), E_FAIL);
  EXPECT_EQ(CRepeatingCubesEffect::ProcessCopy(&s, nullptr, 0, 0, 0), E_FAIL);
  // A destination of another size is not written with the source's layout.
  FakeSurface small(4, 6, kFormatI420);
  EXPECT_EQ(CRepeatingCubesEffect::ProcessCopy(&s, &small, 0, 0, 0), E_FAIL);
}

TEST(RepeatingCubes, TimeDurationAndValueChangeNothing) {
  std::vector<uint8_t> results[2];
  for (int i = 0; i < 2; ++i) {
    FakeSurface s(64, 36, kFormatI420);
    s.Load(Synthetic(64, 36));
    ASSERT_EQ(CRepeatingCubesEffect().ApplyInPlace(&s, i * 99, i, -7 * i), 0);
    results[i] = s.Snapshot();
  }
  EXPECT_EQ(results[0], results[1]);
}

// ------------------------------------------------------------- the maps

// The index of the first byte where two frames differ, or -1.
ptrdiff_t FirstDifference(const std::vector<uint8_t>& a,
                          const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return static_cast<ptrdiff_t>(i);
  }
  return -1;
}

// Small, odd-aspect and common frames; 22 x 8 and 34 x 10 have samples
// between the edges of a face that nothing draws.
constexpr std::pair<int32_t, int32_t> kMappedSizes[] = {
    {2, 2},   {4, 2},   {2, 4},   {6, 10},    {10, 6},    {22, 8},     {34, 10},
    {62, 36}, {130, 2}, {2, 130}, {176, 144}, {720, 480}, {1920, 1080}};

// What the drawing makes of a random picture, into a destination of other
// random bytes.
std::vector<uint8_t> Drawn(const std::vector<uint8_t>& source, int32_t w,
                           int32_t h) {
  FakeSurface noise(w, h, kFormatI420);
  noise.FillRandom(99);
  std::vector<uint8_t> out = noise.Snapshot();
  DrawRepeatingCubes(source.data(), out.data(), w, h);
  return out;
}

// Both workers against the drawing, with the vector gathers and without:
// the first frame of a size builds its map, the second finds it kept.
TEST(RepeatingCubesMap, BothWorkersGiveTheDrawingsBytes) {
  for (bool sse2 : {false, true}) {
    const Sse2Flag flag(sse2);
    DropCubesMaps();
    for (auto [w, h] : kMappedSizes) {
      FakeSurface pic(w, h, kFormatI420);
      pic.FillRandom(static_cast<uint32_t>(w * 131 + h));
      const std::vector<uint8_t> source = pic.Snapshot();
      const std::vector<uint8_t> want = Drawn(source, w, h);
      for (int frame = 0; frame < 2; ++frame) {
        FakeSurface inPlace(w, h, kFormatI420);
        inPlace.Load(source);
        ASSERT_EQ(CRepeatingCubesEffect::ProcessInPlace(&inPlace, 0, 0, 0), 0);
        EXPECT_EQ(FirstDifference(inPlace.Snapshot(), want), -1)
            << "in place " << w << "x" << h << " sse2 " << sse2 << " frame "
            << frame;
        FakeSurface copy(w, h, kFormatI420);
        copy.FillRandom(static_cast<uint32_t>(frame + 5));
        ASSERT_EQ(CRepeatingCubesEffect::ProcessCopy(&pic, &copy, 0, 0, 0), 0);
        EXPECT_EQ(FirstDifference(copy.Snapshot(), want), -1)
            << "copy " << w << "x" << h << " sse2 " << sse2 << " frame "
            << frame;
        EXPECT_EQ(FirstDifference(pic.Snapshot(), source), -1);
      }
    }
  }
}

// Counts the blocks the workers ask for and refuses the one numbered
// `refuse` (1 for the first; 0 refuses none).
int allocations = 0;
int refuse = 0;
void* CountingAlloc(size_t bytes) {
  return ++allocations == refuse ? nullptr : std::malloc(bytes);
}

class CountedAllocations {
 public:
  explicit CountedAllocations(int refused) : saved_(CubesBufferAlloc) {
    allocations = 0;
    refuse = refused;
    CubesBufferAlloc = &CountingAlloc;
  }
  ~CountedAllocations() { CubesBufferAlloc = saved_; }
  CountedAllocations(const CountedAllocations&) = delete;
  CountedAllocations& operator=(const CountedAllocations&) = delete;

 private:
  CubesBufferAllocator saved_;
};

// The in-place worker asks for its working frame, then for a map of a new
// size: first the plain indices, then the compiled map; the copying worker
// only for the map. Refusing any of them fails the worker with nothing
// written, and the next frame works.
TEST(RepeatingCubesMap, RefusedMemoryLeavesTheFramesAlone) {
  struct Case {
    bool inPlace;
    int refused;
  } cases[] = {{true, 1}, {true, 2}, {true, 3}, {false, 1}, {false, 2}};
  for (const Case& c : cases) {
    DropCubesMaps();
    FakeSurface s(8, 6, kFormatI420), d(8, 6, kFormatI420);
    s.FillPattern(2);
    d.FillPattern(3);
    const std::vector<uint8_t> source = s.Snapshot(), target = d.Snapshot();
    {
      const CountedAllocations counted(c.refused);
      EXPECT_EQ(c.inPlace ? CRepeatingCubesEffect::ProcessInPlace(&s, 0, 0, 0)
                          : CRepeatingCubesEffect::ProcessCopy(&s, &d, 0, 0, 0),
                E_FAIL)
          << c.inPlace << " " << c.refused;
      EXPECT_EQ(allocations, c.refused);
    }
    EXPECT_EQ(s.Snapshot(), source);
    EXPECT_EQ(d.Snapshot(), target);
    EXPECT_EQ(CubesMapsAlive(), 0);
    ASSERT_EQ(CRepeatingCubesEffect::ProcessCopy(&s, &d, 0, 0, 0), 0);
    EXPECT_EQ(d.Snapshot(), Drawn(source, 8, 6));
  }
  DropCubesMaps();
}

// A size's map is built once and found again; the kept maps stay within
// their four slots however many sizes pass, and all go when dropped.
TEST(RepeatingCubesMap, MapsAreKeptAndBounded) {
  DropCubesMaps();
  EXPECT_EQ(CubesMapsAlive(), 0);
  for (int32_t w = 2; w <= 20; w += 2) {
    FakeSurface s(w, 4, kFormatI420), d(w, 4, kFormatI420);
    s.FillRandom(static_cast<uint32_t>(w));
    const CountedAllocations counted(0);
    ASSERT_EQ(CRepeatingCubesEffect::ProcessCopy(&s, &d, 0, 0, 0), 0);
    EXPECT_EQ(allocations, 2) << w << ": the plain indices and the map";
    ASSERT_EQ(CRepeatingCubesEffect::ProcessCopy(&s, &d, 0, 0, 0), 0);
    ASSERT_EQ(CRepeatingCubesEffect::ProcessInPlace(&s, 0, 0, 0), 0);
    EXPECT_EQ(allocations, 3) << w << ": only the working frame is new";
    EXPECT_LE(CubesMapsAlive(), 4);
  }
  EXPECT_EQ(CubesMapsAlive(), 4);
  DropCubesMaps();
  EXPECT_EQ(CubesMapsAlive(), 0);
}

// Workers on many threads at once, on more sizes than there are slots, so
// that maps are taken, put back and displaced concurrently: every frame
// still comes out as drawn, and no more maps remain than the slots hold.
TEST(RepeatingCubesMap, ThreadsTakeAndReturnMapsSafely) {
  DropCubesMaps();
  constexpr std::pair<int32_t, int32_t> sizes[] = {
      {62, 36}, {64, 36}, {22, 8}, {30, 20}, {176, 144}, {100, 50}};
  std::vector<std::vector<uint8_t>> sources, wants;
  for (auto [w, h] : sizes) {
    FakeSurface pic(w, h, kFormatI420);
    pic.FillRandom(static_cast<uint32_t>(w + h));
    sources.push_back(pic.Snapshot());
    wants.push_back(Drawn(sources.back(), w, h));
  }
  constexpr int kThreads = 8, kFrames = 60;
  int failures[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int f = 0; f < kFrames; ++f) {
        const size_t k = static_cast<size_t>(t + f) % std::size(sizes);
        const auto [w, h] = sizes[k];
        FakeSurface s(w, h, kFormatI420), d(w, h, kFormatI420);
        s.Load(sources[k]);
        const bool inPlace = (t + f) % 2 == 0;
        const Result r =
            inPlace ? CRepeatingCubesEffect::ProcessInPlace(&s, 0, 0, 0)
                    : CRepeatingCubesEffect::ProcessCopy(&s, &d, 0, 0, 0);
        if (r != 0 || (inPlace ? s : d).Snapshot() != wants[k]) ++failures[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(failures[t], 0) << "thread " << t;
  EXPECT_LE(CubesMapsAlive(), 4);
  DropCubesMaps();
  EXPECT_EQ(CubesMapsAlive(), 0);
}

}  // namespace
}  // namespace qvx::test
