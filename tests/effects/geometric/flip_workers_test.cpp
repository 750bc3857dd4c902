// The flip effects' workers and the effects through the application frame,
// on surface doubles: hand-worked fixtures for formats 1, 2 and 4, the calls
// made on the surfaces, reference counts and the failure results.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <vector>

#include "effects/geometric/flip_effects.h"
#include "tests/effects/geometric/flip_reference.h"
#include "tests/effects/support/fake_surface.h"
#include "tests/effects/support/planar_fixtures.h"
#include "tests/effects/support/sse2_flag.h"
#include "tests/effects/support/test_services.h"

namespace {

using qvx::test::FakeFactory;
using qvx::test::FakeSurface;
using qvx::test::kFive;
using qvx::test::kFiveBothWays;
using qvx::test::kFiveLeftRight;
using qvx::test::kFiveTopBottom;
using qvx::test::MirrorPlanes;
using qvx::test::Sse2Flag;
using namespace VideoEdit;
using Bytes = std::vector<uint8_t>;

using InPlaceFn = Result (*)(ISurface*, int32_t, int32_t, int32_t);
using CopyFn = Result (*)(ISurface*, ISurface*, int32_t, int32_t, int32_t);

// Checks three flip effects at two levels, comparing whole surface buffers byte for byte with
// expected pictures. The worker tests reach each effect's static in-place and copy functions
// through a small table of function pointers, so one loop body can serve several effects. The
// frame tests call Apply and ApplyInPlace on effect objects instead, with a fake factory that has
// to be installed first because the destination surfaces come from it. The doubles also record
// calls and reference counts, which show the order of turn and commit, and that a refusal left
// things as they were. Expected pictures come from hand-written tables or from MirrorPlanes.
struct Workers {
  const char* name;
  InPlaceFn inPlace;
  CopyFn copy;
};
// Reverses the columns within each row. These tests run it on formats 1, 2 and 4, and in none of
// them may it commit the surface.
const Workers kHoriz = {"horiz", &CFliphorizEffect::ProcessInPlace,
                        &CFliphorizEffect::ProcessCopy};
// Exchanges rows and works on format 4 only. Formats 1 and 2 are failures for it, so it is left
// out of the packed fixtures and appears among the refusals.
const Workers kVert = {"vert", &CFlipvertEffect::ProcessInPlace,
                       &CFlipvertEffect::ProcessCopy};
// Takes two routes: formats 1 and 2 go through the surface's own Rotate(180) followed by Update,
// while format 4 is mirrored with no commit at all.
const Workers kBoth = {"both", &CFliphorizvertEffect::ProcessInPlace,
                       &CFliphorizvertEffect::ProcessCopy};

// ------------------------------------------------ formats 1 and 2, by hand

struct PackedFixture {
  const char* name;
  // The pitch is the distance between row starts in bytes, so it must be at least w times the
  // bytes of a pixel: 3 x 3 = 9 in the first fixture, whose pitch is 11.
  int32_t w, h, format, pitch;
  // The full buffer, h times pitch bytes with the padding included, because it is loaded into the
  // surface as one block.
  Bytes before;
  Bytes leftRight;  // also the expected bytes of a copy, padding aside
  // The rows change places but the padding does not travel with them: 0xA0 still ends the first
  // row although that row now holds the pixels of the last one.
  Bytes bothWays;
};

// Padding bytes (past each row's last pixel) are 0xA0.. and 0xB0.. and
// must stay where they are.
std::vector<PackedFixture> PackedFixtures() {
  // Pixels move as units and keep their inner byte order: in the first fixture 1, 2, 3 goes to the
  // end of its row as 1, 2, 3. With a single row both results are equal, and with a single column
  // left-right changes nothing, so those shapes catch a mirror applied along the wrong axis.
  return {
      {"format 1, 3x2, pitch 11",
       3,
       2,
       kFormatBgr24,
       11,
       {1,  2,  3,  4,  5,  6,  7,  8,  9,  0xA0, 0xA1,  //
        11, 12, 13, 14, 15, 16, 17, 18, 19, 0xB0, 0xB1},
       {7,  8,  9,  4,  5,  6,  1,  2,  3,  0xA0, 0xA1,  //
        17, 18, 19, 14, 15, 16, 11, 12, 13, 0xB0, 0xB1},
       {17, 18, 19, 14, 15, 16, 11, 12, 13, 0xA0, 0xA1,  //
        7,  8,  9,  4,  5,  6,  1,  2,  3,  0xB0, 0xB1}},
      {"format 2, 5x1, pitch 24",
       5,
       1,
       kFormatBgra32,
       24,
       {10, 11, 12, 13, 20, 21, 22, 23, 30,   31,   32,   33,
        40, 41, 42, 43, 50, 51, 52, 53, 0xA0, 0xA1, 0xA2, 0xA3},
       {50, 51, 52, 53, 40, 41, 42, 43, 30,   31,   32,   33,
        20, 21, 22, 23, 10, 11, 12, 13, 0xA0, 0xA1, 0xA2, 0xA3},
       {50, 51, 52, 53, 40, 41, 42, 43, 30,   31,   32,   33,
        20, 21, 22, 23, 10, 11, 12, 13, 0xA0, 0xA1, 0xA2, 0xA3}},
      {"format 2, 1x3",
       1,
       3,
       kFormatBgra32,
       4,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       {9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}},
      {"format 1, 2x3, pitch 8",
       2,
       3,
       kFormatBgr24,
       8,
       {1,  2,  3,  4,  5,  6,  0xA0, 0xA1,  //
        11, 12, 13, 14, 15, 16, 0xB0, 0xB1,  //
        21, 22, 23, 24, 25, 26, 0xC0, 0xC1},
       {4,  5,  6,  1,  2,  3,  0xA0, 0xA1,  //
        14, 15, 16, 11, 12, 13, 0xB0, 0xB1,  //
        24, 25, 26, 21, 22, 23, 0xC0, 0xC1},
       {24, 25, 26, 21, 22, 23, 0xA0, 0xA1,  //
        14, 15, 16, 11, 12, 13, 0xB0, 0xB1,  //
        4,  5,  6,  1,  2,  3,  0xC0, 0xC1}},
  };
}

// The expected destination of a copy: the picture's bytes, and the
// destination's own filler wherever the source had padding.
Bytes AsCopy(const PackedFixture& f, const Bytes& expected, uint8_t filler) {
  // The expected in-place picture is reused, since a copy differs from it only in the bytes past
  // each row's pixels.
  Bytes out = expected;
  // Bytes of a row that hold pixels. For the 3 pixel wide format 1 fixture this is 9, so offsets 9
  // and 10 of each 11-byte row become filler.
  const int32_t row = f.w * (f.format == kFormatBgr24 ? 3 : 4);
  for (int32_t y = 0; y < f.h; ++y) {
    for (int32_t x = row; x < f.pitch; ++x) out[y * f.pitch + x] = filler;
  }
  return out;
}

// Only the left-right and both-ways workers run here, each in place and then as a copy between two
// surfaces of the same layout.
TEST(FlipWorkers, PackedFixturesInPlaceAndCopy) {
  for (const PackedFixture& f : PackedFixtures()) {
    struct Case {
      const Workers* w;
      const Bytes* expected;
    };
    for (Case c : {Case{&kHoriz, &f.leftRight}, Case{&kBoth, &f.bothWays}}) {
      FakeSurface s(f.w, f.h, f.format, f.pitch);
      // The fixture bytes must fill the surface exactly before they are loaded. A wrong pitch or a
      // missing byte in the table stops here instead of looking like a worker error.
      ASSERT_EQ(s.size(), f.before.size()) << f.name;
      s.Load(f.before);
      EXPECT_EQ(c.w->inPlace(&s, 0, 0, 0), 0) << f.name;
      EXPECT_EQ(s.Snapshot(), *c.expected) << f.name << " " << c.w->name;

      FakeSurface src(f.w, f.h, f.format, f.pitch);
      FakeSurface dst(f.w, f.h, f.format, f.pitch);
      src.Load(f.before);
      // 0xEE occurs in none of the packed fixtures, so a pixel the copy skips shows up, and so
      // does a source padding byte carried over into the destination.
      std::fill(dst.bytes(), dst.bytes() + dst.size(), 0xEE);
      EXPECT_EQ(c.w->copy(&src, &dst, 0, 0, 0), 0) << f.name;
      EXPECT_EQ(dst.Snapshot(), AsCopy(f, *c.expected, 0xEE))
          << f.name << " copy " << c.w->name;
      EXPECT_EQ(src.Snapshot(), f.before) << f.name;
      // Counts cannot be negative, so a sum of zero means neither call was made. The half turn of
      // a copy belongs on the destination, and turning the source would spoil the caller's
      // picture.
      EXPECT_EQ(src.Count("Update") + src.Count("Rotate(180)"), 0);
    }
  }
}

// Formats 1 and 2 of the both-ways effect: the half turn, then one commit,
// and nothing else that writes. The left-right effect never commits.
TEST(FlipWorkers, BothWaysPackedTurnsHalfThenCommitsOnce) {
  // Both packed formats must follow the same sequence of calls, so the whole sequence is repeated
  // with new surfaces for each.
  for (int32_t format : {kFormatBgr24, kFormatBgra32}) {
    FakeSurface s(4, 3, format);
    s.FillPattern(1);
    ASSERT_EQ(kBoth.inPlace(&s, 0, 0, 0), 0);
    // The complete call list is compared, so an additional GetBits or a second commit would fail
    // as surely as a missing turn.
    EXPECT_EQ(s.calls(),
              (std::vector<std::string>{"GetDesc", "Rotate(180)", "Update"}));

    FakeSurface src(4, 3, format), dst(4, 3, format);
    src.FillPattern(2);
    ASSERT_EQ(kBoth.copy(&src, &dst, 0, 0, 0), 0);
    EXPECT_EQ(dst.Count("Update"), 1);
    ASSERT_EQ(dst.calls().back(), "Update");
    // The turn has to come directly before the final commit. What the copy does earlier to bring
    // the pixels over is left open here.
    EXPECT_EQ(dst.calls()[dst.calls().size() - 2], "Rotate(180)");
    EXPECT_EQ(src.Count("Update") + src.Count("Rotate(180)"), 0);

    // The commit's failure is the worker's; the turn's result is not read.
    FakeSurface failing(4, 3, format);
    failing.updateResult = E_FAIL;
    EXPECT_EQ(kBoth.inPlace(&failing, 0, 0, 0), E_FAIL);
    FakeSurface fsrc(4, 3, format), fdst(4, 3, format);
    // A failure code other than E_FAIL, so the comparison shows that the worker answers with its
    // own E_FAIL instead of passing the commit's code through.
    fdst.updateResult = static_cast<Result>(0x80000001u);
    EXPECT_EQ(kBoth.copy(&fsrc, &fdst, 0, 0, 0), E_FAIL);

    // One surface for the in-place call and a pair for the copy, so that the counts of each role
    // can be looked at separately.
    FakeSurface h(4, 3, format), hs(4, 3, format), hd(4, 3, format);
    ASSERT_EQ(kHoriz.inPlace(&h, 0, 0, 0), 0);
    ASSERT_EQ(kHoriz.copy(&hs, &hd, 0, 0, 0), 0);
    for (FakeSurface* t : {&h, &hs, &hd}) {
      EXPECT_EQ(t->Count("Update"), 0);
      EXPECT_EQ(t->Count("Rotate(180)"), 0);
    }
  }
}

// ---------------------------------------------------------------- format 4

TEST(FlipWorkers, PlanarFiveByFiveByHand) {
  struct Case {
    const Workers* w;
    const Bytes* expected;
  };
  // The table is worked through with the SSE2 setting on and off, and both must give the same
  // hand-written bytes.
  for (bool sse2 : {true, false}) {
    Sse2Flag flag(sse2);
    for (Case c :
         {Case{&kHoriz, &kFiveLeftRight}, Case{&kVert, &kFiveTopBottom},
          Case{&kBoth, &kFiveBothWays}}) {
      // At 5 x 5 the luma plane takes 25 bytes and each chroma plane 2 x 2, because halves round
      // down, for 33 bytes in all. The odd luma size leaves a middle column or row that must stay
      // in place.
      FakeSurface s(5, 5, kFormatI420);
      s.Load(kFive);
      EXPECT_EQ(c.w->inPlace(&s, 0, 0, 0), 0);
      EXPECT_EQ(s.Snapshot(), *c.expected) << c.w->name;
      FakeSurface src(5, 5, kFormatI420), dst(5, 5, kFormatI420);
      src.Load(kFive);
      EXPECT_EQ(c.w->copy(&src, &dst, 0, 0, 0), 0);
      EXPECT_EQ(dst.Snapshot(), *c.expected) << c.w->name << " copy";
      EXPECT_EQ(src.Snapshot(), kFive);
      // The both-ways worker commits packed pictures but not planar ones, so its count must be
      // zero here too. A single remaining reference is the one each surface started with.
      for (FakeSurface* t : {&s, &src, &dst}) {
        EXPECT_EQ(t->Count("Update"), 0) << c.w->name;
        EXPECT_EQ(t->refs(), 1u);
      }
    }
  }
}

// Widths 1, below, at and above one vector block, odd and even heights.
TEST(FlipWorkers, PlanarSizesAgainstPlaneReference) {
  std::mt19937 rng(6001);
  // Chroma rows are half as wide, rounded down, so these widths also take chroma around a block:
  // 31 gives 15, 32 and 33 give 16. Width 1 leaves no chroma columns at all.
  for (int32_t w : {1, 2, 5, 15, 16, 17, 31, 32, 33, 64}) {
    for (int32_t h : {1, 2, 5, 6, 7}) {
      // Serves only to produce random bytes of the right length for this size. Its snapshot is
      // then the common input of the three workers.
      FakeSurface seed(w, h, kFormatI420);
      seed.FillRandom(rng());
      const Bytes before = seed.Snapshot();
      struct Case {
        const Workers* w;
        bool lr, tb;
      };
      for (Case c : {Case{&kHoriz, true, false}, Case{&kVert, false, true},
                     Case{&kBoth, true, true}}) {
        // The width is passed again as the pitch, because these surfaces are made without a pitch
        // of their own and their rows carry no padding.
        const Bytes expected = MirrorPlanes(before, w, h, w, c.lr, c.tb);
        FakeSurface s(w, h, kFormatI420);
        s.Load(before);
        // The checks in this loop stop the test at the first wrong size, which keeps one defect
        // from being reported for every size that follows.
        ASSERT_EQ(c.w->inPlace(&s, 0, 0, 0), 0);
        ASSERT_EQ(s.Snapshot(), expected) << c.w->name << " " << w << "x" << h;
        FakeSurface src(w, h, kFormatI420), dst(w, h, kFormatI420);
        src.Load(before);
        ASSERT_EQ(c.w->copy(&src, &dst, 0, 0, 0), 0);
        ASSERT_EQ(dst.Snapshot(), expected) << c.w->name << " copy " << w;
      }
    }
  }
}

// ----------------------------------------------------------------- refusals

TEST(FlipWorkers, UnsupportedFormatsAndBadArgumentsFail) {
  struct Case {
    const Workers* w;
    int32_t format;
  };
  // Vertical flipping is tried with both packed formats, which the other two workers accept.
  // Format 3 is refused by all three, and 0 and 5 lie outside the formats 1 to 4.
  const Case cases[] = {{&kVert, kFormatBgr24},
                        {&kVert, kFormatBgra32},
                        {&kVert, 3},
                        {&kHoriz, 3},
                        {&kBoth, 3},
                        {&kHoriz, 0},
                        {&kBoth, 5}};
  for (Case c : cases) {
    // A pitch of 24 holds six pixels of 4 bytes, so the rows are wide enough even for format 2 and
    // the refusal has to come from the format.
    FakeSurface s(6, 4, c.format, 24), d(6, 4, c.format, 24);
    // The two patterns differ, so a copy that went ahead before failing would show in the
    // destination.
    s.FillPattern(1);
    d.FillPattern(2);
    const Bytes sb = s.Snapshot(), db = d.Snapshot();
    EXPECT_EQ(c.w->inPlace(&s, 0, 0, 0), E_FAIL) << c.w->name << c.format;
    EXPECT_EQ(c.w->copy(&s, &d, 0, 0, 0), E_FAIL) << c.w->name << c.format;
    EXPECT_EQ(s.Snapshot(), sb);
    EXPECT_EQ(d.Snapshot(), db);
    // The format has to be judged from the description alone, before the pixels are asked for.
    EXPECT_EQ(s.Count("GetBits") + d.Count("GetBits"), 0);
    EXPECT_EQ(s.refs(), 1u);
    EXPECT_EQ(d.refs(), 1u);
  }
  FakeSurface s(6, 4, kFormatI420);
  // Each null is paired with a usable surface where there is a second argument, so the null is the
  // only reason to fail.
  for (const Workers* w : {&kHoriz, &kVert, &kBoth}) {
    EXPECT_EQ(w->inPlace(nullptr, 0, 0, 0), E_FAIL) << w->name;
    EXPECT_EQ(w->copy(nullptr, &s, 0, 0, 0), E_FAIL) << w->name;
    EXPECT_EQ(w->copy(&s, nullptr, 0, 0, 0), E_FAIL) << w->name;
  }
}

// Packed pictures whose pixels cannot be reached, or whose destination
// cannot hold the picture, are refused before a byte moves.
TEST(FlipWorkers, PackedRefusalsWriteNothing) {
  for (const Workers* w : {&kHoriz, &kBoth}) {
    FakeSurface bits(4, 2, kFormatBgr24);
    bits.failGetBits = true;
    EXPECT_EQ(kHoriz.inPlace(&bits, 0, 0, 0), E_FAIL);
    FakeSurface src(4, 2, kFormatBgr24), dst(4, 2, kFormatBgr24);
    src.FillPattern(3);
    dst.FillPattern(4);
    const Bytes db = dst.Snapshot();
    // From here one condition at a time is broken and then restored, so each refusal has a single
    // cause. The destination's bits are refused first while the source is still readable.
    dst.failGetBits = true;
    EXPECT_EQ(w->copy(&src, &dst, 0, 0, 0), E_FAIL) << w->name;
    dst.failGetBits = false;
    src.failGetBits = true;
    EXPECT_EQ(w->copy(&src, &dst, 0, 0, 0), E_FAIL) << w->name;
    src.failGetBits = false;
    // Rows narrower than the picture's pixels.
    src.desc().pitch = 11;
    // Four pixels of 3 bytes need 12 bytes a row, so a pitch of 11 is one byte short and reading
    // the last pixel would run into the next row.
    EXPECT_EQ(w->copy(&src, &dst, 0, 0, 0), E_FAIL) << w->name;
    src.desc().pitch = 12;
    // A destination of another size or pixel size.
    dst.desc().width = 3;
    EXPECT_EQ(w->copy(&src, &dst, 0, 0, 0), E_FAIL) << w->name;
    dst.desc().width = 4;
    // Only the bit count disagrees here and the format field still says format 1, so both fields
    // have to be compared and not just the format.
    dst.desc().bitsPerPixel = 32;
    EXPECT_EQ(w->copy(&src, &dst, 0, 0, 0), E_FAIL) << w->name;
    dst.desc().bitsPerPixel = 24;
    dst.desc().format = kFormatBgra32;
    EXPECT_EQ(w->copy(&src, &dst, 0, 0, 0), E_FAIL) << w->name;
    // One comparison is enough for the whole series, because nothing reloads the destination in
    // between and a byte written by an earlier refusal would still be there.
    EXPECT_EQ(dst.Snapshot(), db) << w->name;
    EXPECT_EQ(dst.Count("Update"), 0) << w->name;
  }
  FakeSurface narrow(4, 2, kFormatBgra32);
  // Four pixels of 4 bytes need 16, so the in-place path must refuse a row of 15 just as the copy
  // does.
  narrow.desc().pitch = 15;
  narrow.FillPattern(5);
  const Bytes nb = narrow.Snapshot();
  EXPECT_EQ(kHoriz.inPlace(&narrow, 0, 0, 0), E_FAIL);
  narrow.desc().bitsPerPixel = 7;  // under one byte a pixel
  EXPECT_EQ(kHoriz.inPlace(&narrow, 0, 0, 0), E_FAIL);
  EXPECT_EQ(narrow.Snapshot(), nb);
}

// ------------------------------------------------------ through the frame

// The module's cached surface class object is the test factory for the
// test's duration (it installs itself, and puts back what it found).
class FlipFrame : public ::testing::Test {
 protected:
  // Stops the test unless no other factory was installed before this one and the services now hand
  // out this one. Otherwise surfaces could be made elsewhere and the counts below would mean
  // nothing.
  void SetUp() override {
    ASSERT_EQ(factory_.previous(), nullptr);
    ASSERT_EQ(qvx::test::TestServices().factory, &factory_);
  }
  // Only the fixture's own reference may be left, which shows that the effects gave back any they
  // took on the factory.
  void TearDown() override { EXPECT_EQ(factory_.refs(), 1u); }
  template <typename Effect>
  static IEffect* Make() {
    // The explicit AddRef gives the caller the one reference it must release. The tests rely on
    // this when they expect the final Release to return 0.
    IEffect* e = new Effect();
    e->AddRef();
    return e;
  }
  // A fresh reference on each flip effect, with its 5 x 5 result.
  struct EffectCase {
    IEffect* effect;
    const Bytes* expected;
  };
  // Makes three new effects on each call and passes their references to the caller, so a loop over
  // the result has to release the effect of each case.
  static std::vector<EffectCase> EachEffect() {
    return {{Make<CFliphorizEffect>(), &kFiveLeftRight},
            {Make<CFlipvertEffect>(), &kFiveTopBottom},
            {Make<CFliphorizvertEffect>(), &kFiveBothWays}};
  }
  // GoogleTest builds a new fixture object for each test, so the list of made surfaces starts
  // empty and a test may expect its first surface at index 0.
  FakeFactory factory_;
};

TEST_F(FlipFrame, ApplyInPlaceTransformsAndKeepsTheCount) {
  for (EffectCase c : EachEffect()) {
    FakeSurface s(5, 5, kFormatI420);
    s.Load(kFive);
    EXPECT_EQ(c.effect->ApplyInPlace(&s, 3, 4000, 0), 0);
    EXPECT_EQ(s.Snapshot(), *c.expected);
    EXPECT_EQ(s.refs(), 1u);
    // Working in place must not create a surface, not even a temporary one.
    EXPECT_EQ(factory_.requests().size(), 0u);
    // The frame reports a null surface itself with VED_E_INVALIDARG. Called directly, a worker
    // answers the same mistake with E_FAIL.
    EXPECT_EQ(c.effect->ApplyInPlace(nullptr, 0, 0, 0), VED_E_INVALIDARG);
    EXPECT_EQ(c.effect->Release(), 0u);
  }
}

TEST_F(FlipFrame, ApplyOnAnInPlaceSourceHandsItBack) {
  IEffect* e = Make<CFliphorizvertEffect>();
  FakeSurface s(5, 5, kFormatI420);
  s.Load(kFive);
  // This field of the description, not the method called, sends Apply down its in-place path.
  s.desc().inPlace = 1;
  s.tagFirst = 7;
  ISurface* out = nullptr;
  ASSERT_EQ(e->Apply(&s, &out, 0, 4000, 0), 0);
  EXPECT_EQ(out, &s);
  EXPECT_EQ(s.refs(), 2u);  // the caller's new reference
  EXPECT_EQ(s.Snapshot(), kFiveBothWays);
  EXPECT_EQ(factory_.requests().size(), 0u);
  // Source and result are the same object, so its tags are already right and must not be read or
  // written.
  EXPECT_EQ(s.Count("GetTag") + s.Count("SetTag"), 0);
  out->Release();
  EXPECT_EQ(e->Release(), 0u);
}

TEST_F(FlipFrame, ApplyCopiesIntoANewSurfaceWithTheTags) {
  for (EffectCase c : EachEffect()) {
    FakeSurface s(5, 5, kFormatI420);
    s.Load(kFive);
    s.tagFirst = 41;
    s.tagSecond = -3;
    ISurface* out = nullptr;
    // The factory keeps counting across the loop, so the count before the call is also the index
    // of the surface the call is about to make.
    const size_t made = factory_.madeCount();
    ASSERT_EQ(c.effect->Apply(&s, &out, 0, 4000, 0), 0);
    ASSERT_EQ(factory_.madeCount(), made + 1);
    FakeSurface* d = factory_.made(made);
    EXPECT_EQ(factory_.reservedSeen(), 0);
    EXPECT_EQ(out, d);
    EXPECT_EQ(d->refs(), 1u);
    EXPECT_EQ(s.refs(), 1u);
    EXPECT_EQ(d->Snapshot(), *c.expected);
    EXPECT_EQ(s.Snapshot(), kFive);
    EXPECT_EQ(d->tagFirst, 41);
    EXPECT_EQ(d->tagSecond, -3);
    EXPECT_EQ(d->desc().width, 5);
    EXPECT_EQ(d->desc().format, kFormatI420);
    out->Release();
    // The double can still be read after its last release because the factory keeps hold of it,
    // which lets the test see the count reach zero.
    EXPECT_EQ(d->refs(), 0u);
    // With nowhere to put the result Apply refuses, and the source must come out with its single
    // reference.
    EXPECT_EQ(c.effect->Apply(&s, nullptr, 0, 4000, 0), VED_E_INVALIDARG);
    EXPECT_EQ(s.refs(), 1u);
    EXPECT_EQ(c.effect->Release(), 0u);
  }
}

// The both-ways effect on formats 1 and 2 through the copy path: the
// destination is turned by half a turn and committed once, and the result
// is the source mirrored both ways.
TEST_F(FlipFrame, BothWaysPackedCopyCommitsOnceOnTheDestination) {
  const PackedFixture f = PackedFixtures()[0];
  IEffect* e = Make<CFliphorizvertEffect>();
  FakeSurface s(f.w, f.h, f.format, f.pitch);
  s.Load(f.before);
  ISurface* out = nullptr;
  ASSERT_EQ(e->Apply(&s, &out, 0, 4000, 0), 0);
  ASSERT_EQ(factory_.madeCount(), 1u);
  FakeSurface* d = factory_.made(0);
  EXPECT_EQ(d->Count("Update"), 1);
  EXPECT_EQ(d->calls().back(), "Update");
  EXPECT_EQ(s.Count("Update"), 0);
  // The filler is 0 because the copy moves pixels only: bytes 9 and 10 of each row keep the zeros
  // of the newly made destination instead of the source's 0xA0 and 0xB0 bytes.
  EXPECT_EQ(d->Snapshot(), AsCopy(f, f.bothWays, 0));
  out->Release();
  EXPECT_EQ(e->Release(), 0u);
}

// A worker that fails: the frame reports VED_E_PROCESS, the destination
// it made is gone and the caller's pointer is null; counts are back.
TEST_F(FlipFrame, FailingWorkerReleasesTheDestination) {
  IEffect* vert = Make<CFlipvertEffect>();
  for (int32_t format : {kFormatBgr24, kFormatBgra32}) {
    FakeSurface s(4, 2, format);
    s.FillPattern(9);
    const Bytes before = s.Snapshot();
    ISurface* out = &s;  // something to be overwritten
    EXPECT_EQ(vert->Apply(&s, &out, 0, 4000, 0), VED_E_PROCESS);
    EXPECT_EQ(out, nullptr);
    // Guards the index on the next line, where subtracting 1 from a count of zero would wrap
    // around.
    ASSERT_GT(factory_.madeCount(), 0u);
    EXPECT_EQ(factory_.made(factory_.madeCount() - 1)->refs(), 0u);
    EXPECT_EQ(s.refs(), 1u);
    EXPECT_EQ(vert->ApplyInPlace(&s, 0, 4000, 0), VED_E_PROCESS);
    EXPECT_EQ(s.refs(), 1u);
    EXPECT_EQ(s.Snapshot(), before);
  }
  EXPECT_EQ(vert->Release(), 0u);

  for (IEffect* e : {Make<CFliphorizEffect>(), Make<CFliphorizvertEffect>()}) {
    // The last two arguments are format 3 and pitch 4. These two effects accept formats 1 and 2,
    // so it takes a format none of the workers supports to make them fail.
    FakeSurface s(4, 2, 3, 4);
    ISurface* out = nullptr;
    EXPECT_EQ(e->Apply(&s, &out, 0, 4000, 0), VED_E_PROCESS);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory_.made(factory_.madeCount() - 1)->refs(), 0u);
    EXPECT_EQ(e->ApplyInPlace(&s, 0, 4000, 0), VED_E_PROCESS);
    EXPECT_EQ(s.refs(), 1u);
    EXPECT_EQ(e->Apply(nullptr, &out, 0, 0, 0), VED_E_INVALIDARG);
    EXPECT_EQ(e->Release(), 0u);
  }
}

TEST_F(FlipFrame, NoDestinationMadeGivesSurfaceResult) {
  // Makes the very first creation fail, so Apply has no destination and the worker has nothing to
  // write to. The result code differs from the one for a failing worker.
  factory_.failFrom = 0;
  IEffect* e = Make<CFliphorizEffect>();
  FakeSurface s(4, 2, kFormatI420);
  s.FillPattern(1);
  const Bytes before = s.Snapshot();
  ISurface* out = nullptr;
  EXPECT_EQ(e->Apply(&s, &out, 0, 4000, 0), VED_E_SURFACE);
  EXPECT_EQ(s.refs(), 1u);
  EXPECT_EQ(s.Snapshot(), before);
  EXPECT_EQ(e->Release(), 0u);
}

}  // namespace
