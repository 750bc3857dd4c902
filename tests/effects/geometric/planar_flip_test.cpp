// The surface-level kernels: a sweep of sizes, pitches, rectangles and both
// directions against a separate element-by-element reference with SSE2 on
// and off; hand-worked fixtures; and every refusal, which must leave the
// surfaces and their reference counts as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "effects/geometric/planar_flip.h"
#include "tests/effects/support/fake_surface.h"
#include "tests/effects/support/planar_fixtures.h"
#include "tests/effects/support/sse2_flag.h"
#include "tests/kernels/scratch_spy.h"

namespace {

using qvx::test::Concat;
using qvx::test::FakeSurface;
using qvx::test::kFive;
using qvx::test::kFiveLeftRight;
using qvx::test::kFiveTopBottom;
using qvx::test::ScratchSpy;
using qvx::test::Sse2Flag;
using namespace VideoEdit;
using Bytes = std::vector<uint8_t>;

// Byte positions of a format-4 picture, written out from its layout.
struct Planar {
  // Both belong to the whole picture and not to a rectangle, since the start of each chroma plane
  // depends on the full luma height and pitch.
  int32_t h, p;
  size_t Luma(int32_t y, int32_t x) const {
    return static_cast<size_t>(y) * p + x;
  }
  // Skips the luma plane, then one whole chroma plane when plane is 1. With h 6 and p 4, plane 1,
  // row 2, column 1 is 24 + 6 + 4 + 1 = 35, the last byte of a 36-byte picture.
  size_t Chroma(int plane, int32_t y, int32_t x) const {
    // An odd pitch rounds down, so a luma pitch of 5 gives chroma rows 2 bytes apart.
    const size_t c = static_cast<size_t>(p / 2);
    return static_cast<size_t>(h) * p + plane * (h / 2) * c + y * c + x;
  }
};

// Works on its own copy of the bytes, so the caller's input stays usable. Direction 1 exchanges
// columns and the other branch exchanges rows, with the rectangle's right and bottom edges
// excluded.
Bytes RefInPlace(Bytes b, Planar g, RECT r, uint16_t dir) {
  const int32_t l = r.left, t = r.top, rr = r.right, bb = r.bottom;
  if (dir == 1) {
    // Half the width, rounded down, is the number of exchanges per row. A middle column is left
    // alone, and going further would undo exchanges already made.
    for (int32_t y = t; y < bb; ++y)
      for (int32_t i = 0; i < (rr - l) / 2; ++i)
        std::swap(b[g.Luma(y, l + i)], b[g.Luma(y, rr - 1 - i)]);
    // The halving is done twice, first to chroma width and then to pairs, rounding down each time.
    // A rectangle 5 wide gives 5 / 2 / 2 = 1 exchange, and one 3 wide gives none.
    for (int plane = 0; plane < 2; ++plane)
      for (int32_t k = 0; k < (bb - t) / 2; ++k)
        for (int32_t i = 0; i < (rr - l) / 2 / 2; ++i)
          std::swap(b[g.Chroma(plane, t / 2 + k, l / 2 + i)],
                    b[g.Chroma(plane, t / 2 + k, rr / 2 - 1 - i)]);
  } else {
    for (int32_t i = 0; i < (bb - t) / 2; ++i)
      for (int32_t x = l; x < rr; ++x)
        std::swap(b[g.Luma(t + i, x)], b[g.Luma(bb - 1 - i, x)]);
    // The column range is the halved left edge plus the halved width, not the halved right edge.
    // For columns 1 to 4 that is 0 up to 0 + 1, one column, whereas 4 / 2 would have taken in a
    // second.
    for (int plane = 0; plane < 2; ++plane)
      for (int32_t i = 0; i < (bb - t) / 2 / 2; ++i)
        for (int32_t x = l / 2; x < l / 2 + (rr - l) / 2; ++x)
          std::swap(b[g.Chroma(plane, t / 2 + i, x)],
                    b[g.Chroma(plane, bb / 2 - 1 - i, x)]);
  }
  return b;
}

// Reads from one buffer and writes to another, each with its own geometry. The row count comes
// from the source rectangle and the row length from the destination's, so the two rectangles must
// be of equal size.
Bytes RefCopy(const Bytes& s, Planar sg, Bytes d, Planar dg, RECT sr, RECT dr,
              uint16_t dir) {
  const int32_t rows = sr.bottom - sr.top, len = dr.right - dr.left;
  // Direction 1 fills the destination from left to right while reading the source from its right
  // edge. Direction 0 reads rows downwards and writes them upwards from the bottom edge.
  for (int32_t k = 0; k < rows; ++k)
    for (int32_t i = 0; i < len; ++i)
      d[dir == 1 ? dg.Luma(dr.top + k, dr.left + i)
                 : dg.Luma(dr.bottom - 1 - k, dr.left + i)] =
          s[dir == 1 ? sg.Luma(sr.top + k, sr.right - 1 - i)
                     : sg.Luma(sr.top + k, sr.left + i)];
  // Each edge is halved separately, so odd corners matter. Source columns 1 to 4 copied to the
  // same place give one chroma column, read at 4 / 2 - 1 = 1 and written at 1 / 2 = 0.
  for (int plane = 0; plane < 2; ++plane)
    for (int32_t k = 0; k < rows / 2; ++k)
      for (int32_t i = 0; i < len / 2; ++i)
        d[dir == 1 ? dg.Chroma(plane, dr.top / 2 + k, dr.left / 2 + i)
                   : dg.Chroma(plane, dr.bottom / 2 - 1 - k, dr.left / 2 + i)] =
            s[dir == 1 ? sg.Chroma(plane, sr.top / 2 + k, sr.right / 2 - 1 - i)
                       : sg.Chroma(plane, sr.top / 2 + k, sr.left / 2 + i)];
  return d;
}

// Gives a half-open rectangle inside the picture, possibly empty. The added 1 lets an edge reach
// the picture's size and keeps the modulus above zero: with w 6 and l 6, the width is a remainder
// by 1, so r is 6.
RECT RandomRect(std::mt19937& rng, int32_t w, int32_t h) {
  const int32_t l = static_cast<int32_t>(rng() % (w + 1));
  const int32_t r = l + static_cast<int32_t>(rng() % (w - l + 1));
  const int32_t t = static_cast<int32_t>(rng() % (h + 1));
  const int32_t b = t + static_cast<int32_t>(rng() % (h - t + 1));
  return {l, t, r, b};
}

TEST(PlanarFlip, SweepMatchesReferenceWithAndWithoutSse2) {
  // A fixed seed replays the same rectangles and bytes on each run, so a reported failure can be
  // repeated.
  std::mt19937 rng(5001);
  // Height 1 has no chroma rows, 2 and 3 have one, and 6 and 7 have an odd three, where the middle
  // chroma row has no partner.
  const int32_t heights[] = {1, 2, 3, 4, 5, 6, 7, 9, 16, 17};
  // Goes past four blocks of 16 bytes with each possible remainder, and takes chroma rows up to 36
  // bytes, so the half-width planes cross block boundaries as well.
  for (int32_t w = 1; w <= 72; ++w) {
    for (int32_t h : heights) {
      // Rows are tried both packed tightly and with 5 spare bytes. The odd number changes the
      // parity of the pitch, and so how the chroma pitch rounds.
      for (int32_t extra : {0, 5}) {
        const int32_t p = w + extra;
        const Planar g{h, p};
        // The first trial is the whole picture, and the two random ones reach odd corners and
        // empty rectangles.
        for (int trial = 0; trial < 3; ++trial) {
          RECT r = trial == 0 ? RECT{0, 0, w, h} : RandomRect(rng, w, h);
          for (uint16_t dir : {uint16_t{0}, uint16_t{1}}) {
            FakeSurface seed(w, h, kFormatI420, p);
            seed.FillRandom(rng());
            const Bytes before = seed.Snapshot();
            // Computed once and compared with both SSE2 settings, so the two forms are held to the
            // same answer and not merely to each other.
            const Bytes expected = RefInPlace(before, g, r, dir);
            for (bool sse2 : {true, false}) {
              Sse2Flag flag(sse2);
              FakeSurface s(w, h, kFormatI420, p);
              s.Load(before);
              ASSERT_EQ(FlipPlanarInPlace(&s, &r, dir), 0);
              ASSERT_EQ(s.Snapshot(), expected)
                  << "in place w " << w << " h " << h << " p " << p << " rect "
                  << r.left << "," << r.top << "," << r.right << "," << r.bottom
                  << " dir " << dir << " sse2 " << sse2;
              ASSERT_EQ(s.refs(), 1u);
            }
            // The copy: source rectangle r, destination at another place.
            const int32_t rw = r.right - r.left, rh = r.bottom - r.top;
            // The offset is chosen so that the rectangle still fits: with w 10 and rw 4 it runs
            // from 0 to 6. It may be odd where the source offset is even, which makes the two sets
            // of chroma edges round differently.
            const int32_t dl = static_cast<int32_t>(rng() % (w - rw + 1));
            const int32_t dt = static_cast<int32_t>(rng() % (h - rh + 1));
            const RECT dr = {dl, dt, dl + rw, dt + rh};
            FakeSurface dseed(w, h, kFormatI420, p);
            // Random old contents let the comparison also catch writes outside the destination
            // rectangle, in the padding or in the wrong plane.
            dseed.FillRandom(rng());
            const Bytes dbefore = dseed.Snapshot();
            const Bytes dexpected = RefCopy(before, g, dbefore, g, r, dr, dir);
            for (bool sse2 : {true, false}) {
              Sse2Flag flag(sse2);
              // New surfaces for each setting, so the second run cannot pass on the strength of
              // what the first one wrote.
              FakeSurface s(w, h, kFormatI420, p), d(w, h, kFormatI420, p);
              s.Load(before);
              d.Load(dbefore);
              ASSERT_EQ(FlipPlanarCopy(&s, &d, &r, &dr, dir), 0);
              ASSERT_EQ(d.Snapshot(), dexpected)
                  << "copy w " << w << " h " << h << " p " << p << " dir "
                  << dir << " sse2 " << sse2;
              // The copy must leave its source unchanged, including the part inside the rectangle
              // it read.
              ASSERT_EQ(s.Snapshot(), before);
              ASSERT_EQ(s.refs(), 1u);
              ASSERT_EQ(d.refs(), 1u);
            }
          }
        }
      }
    }
  }
}

// 4 x 6, pitch 4: chroma three rows of two bytes per plane.
const Bytes kSix = Concat({{0, 1, 2, 3},
                           {10, 11, 12, 13},
                           {20, 21, 22, 23},
                           {30, 31, 32, 33},
                           {40, 41, 42, 43},
                           {50, 51, 52, 53},
                           {100, 101, 110, 111, 120, 121},
                           {200, 201, 210, 211, 220, 221}});
// Six luma rows make three exchanges, but each chroma plane has only three rows: the outer two
// change places and 110, 111 or 210, 211 stays in the middle.
const Bytes kSixTopBottom = Concat({{50, 51, 52, 53},
                                    {40, 41, 42, 43},
                                    {30, 31, 32, 33},
                                    {20, 21, 22, 23},
                                    {10, 11, 12, 13},
                                    {0, 1, 2, 3},
                                    {120, 121, 110, 111, 100, 101},
                                    {220, 221, 210, 211, 200, 201}});

// Rows at, below and above one 16-byte block: height 2, one chroma row.
Bytes Row(int from, int to) {  // from, from +- 1, ..., to
  Bytes r;
  // The loop has no end condition of its own because the test comes after the push. That way both
  // ends are included, and equal ends give a single byte. Row(3, 1) gives 3, 2, 1.
  for (int v = from;; v += from <= to ? 1 : -1) {
    r.push_back(static_cast<uint8_t>(v));
    if (v == to) break;
  }
  return r;
}

struct Fixture {
  const char* name;
  int32_t w, h;
  // Holds w x h luma bytes and then two planes of w / 2 by h / 2, halves rounded down. A 15 x 2
  // picture takes 30 + 7 + 7 = 44 bytes.
  Bytes before;
  // 1 mirrors left-right and 0 top-bottom, the same values the kernels take.
  uint16_t dir;
  Bytes after;
};

std::vector<Fixture> Fixtures() {
  // The surfaces are made without a pitch, so the rows follow one another directly. A case of
  // height 2 has a single chroma row per plane, which left-right reverses and top-bottom leaves as
  // it is.
  return {
      {"5x5 left-right", 5, 5, kFive, 1, kFiveLeftRight},
      {"5x5 top-bottom", 5, 5, kFive, 0, kFiveTopBottom},
      {"4x6 top-bottom", 4, 6, kSix, 0, kSixTopBottom},
      // Width 1: no chroma columns, nothing moves left-right.
      {"1x3 left-right", 1, 3, {7, 8, 9}, 1, {7, 8, 9}},
      {"1x3 top-bottom", 1, 3, {7, 8, 9}, 0, {9, 8, 7}},
      {"15x2 left-right", 15, 2,
       Concat({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
               {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
                114, 115},
               {201, 202, 203, 204, 205, 206, 207},
               {231, 232, 233, 234, 235, 236, 237}}),
       1,
       Concat({{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
               {115, 114, 113, 112, 111, 110, 109, 108, 107, 106, 105, 104, 103,
                102, 101},
               {207, 206, 205, 204, 203, 202, 201},
               {237, 236, 235, 234, 233, 232, 231}})},
      {"16x2 left-right", 16, 2,
       Concat({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
               {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
                114, 115, 116},
               {201, 202, 203, 204, 205, 206, 207, 208},
               {231, 232, 233, 234, 235, 236, 237, 238}}),
       1,
       Concat({{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
               {116, 115, 114, 113, 112, 111, 110, 109, 108, 107, 106, 105, 104,
                103, 102, 101},
               {208, 207, 206, 205, 204, 203, 202, 201},
               {238, 237, 236, 235, 234, 233, 232, 231}})},
      {"17x2 left-right", 17, 2,
       Concat({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
               {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
                114, 115, 116, 117},
               {201, 202, 203, 204, 205, 206, 207, 208},
               {231, 232, 233, 234, 235, 236, 237, 238}}),
       1,
       Concat({{17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
               {117, 116, 115, 114, 113, 112, 111, 110, 109, 108, 107, 106, 105,
                104, 103, 102, 101},
               {208, 207, 206, 205, 204, 203, 202, 201},
               {238, 237, 236, 235, 234, 233, 232, 231}})},
      // 33 = two blocks and one byte; the middle byte stays.
      {"33x2 left-right", 33, 2,
       Concat({Row(1, 33), Row(101, 133), Row(201, 216), Row(231, 246)}), 1,
       Concat({Row(33, 1), Row(133, 101), Row(216, 201), Row(246, 231)})},
      {"17x2 top-bottom", 17, 2,
       Concat({Row(1, 17), Row(101, 117), Row(201, 208), Row(231, 238)}), 0,
       Concat({Row(101, 117), Row(1, 17), Row(201, 208), Row(231, 238)})},
  };
}

TEST(PlanarFlip, HandWorkedFixturesInPlaceAndCopy) {
  for (const Fixture& f : Fixtures()) {
    for (bool sse2 : {true, false}) {
      Sse2Flag flag(sse2);
      const RECT whole = {0, 0, f.w, f.h};
      FakeSurface s(f.w, f.h, kFormatI420);
      // Checks the hand-written table against the layout before loading it, since a missing chroma
      // byte would otherwise pass for a kernel fault.
      ASSERT_EQ(s.size(), f.before.size()) << f.name;
      s.Load(f.before);
      EXPECT_EQ(FlipPlanarInPlace(&s, &whole, f.dir), 0) << f.name;
      EXPECT_EQ(s.Snapshot(), f.after) << f.name << " in place, sse2 " << sse2;

      FakeSurface src(f.w, f.h, kFormatI420), dst(f.w, f.h, kFormatI420);
      src.Load(f.before);
      std::fill(dst.bytes(), dst.bytes() + dst.size(), 0xEE);
      // With the whole picture as both rectangles, the copy has to give exactly the bytes of the
      // in-place form, so one expected result serves both.
      EXPECT_EQ(FlipPlanarCopy(&src, &dst, &whole, &whole, f.dir), 0);
      EXPECT_EQ(dst.Snapshot(), f.after) << f.name << " copy, sse2 " << sse2;
      EXPECT_EQ(src.Snapshot(), f.before) << f.name;
    }
  }
}

// Height 6: the copy writes all three chroma rows of each plane, row j to
// row 2 - j, leaving none of the destination's old bytes.
TEST(PlanarFlip, HeightSixCopyWritesEveryChromaRow) {
  FakeSurface src(4, 6, kFormatI420), dst(4, 6, kFormatI420);
  src.Load(kSix);
  // The largest value in the source is 221, so 0xEE, which is 238, can only be left over from this
  // fill.
  std::fill(dst.bytes(), dst.bytes() + dst.size(), 0xEE);
  const RECT whole = {0, 0, 4, 6};
  ASSERT_EQ(FlipPlanarCopy(&src, &dst, &whole, &whole, 0), 0);
  // Counting the leftovers over all 36 bytes finds a skipped row directly, whichever plane it is
  // in.
  EXPECT_EQ(std::count(dst.bytes(), dst.bytes() + dst.size(), 0xEE), 0);
  EXPECT_EQ(dst.Snapshot(), kSixTopBottom);
}

// A sub-rectangle with odd corners; only its bytes and its chroma bytes
// change. 6 x 4 picture, rectangle (1, 1, 4, 4): rows 1..3, columns 1..3.
TEST(PlanarFlip, OddSubRectangleLeftRight) {
  const Bytes before = Concat({{0, 1, 2, 3, 4, 5},
                               {10, 11, 12, 13, 14, 15},
                               {20, 21, 22, 23, 24, 25},
                               {30, 31, 32, 33, 34, 35},
                               {100, 101, 102, 110, 111, 112},
                               {200, 201, 202, 210, 211, 212}});
  // Luma: columns 1 and 3 exchange in rows 1 to 3. Chroma: floor(3/2) = 1,
  // halved again 0 exchanges, so the chroma planes stay.
  const Bytes after = Concat({{0, 1, 2, 3, 4, 5},
                              {10, 13, 12, 11, 14, 15},
                              {20, 23, 22, 21, 24, 25},
                              {30, 33, 32, 31, 34, 35},
                              {100, 101, 102, 110, 111, 112},
                              {200, 201, 202, 210, 211, 212}});
  for (bool sse2 : {true, false}) {
    Sse2Flag flag(sse2);
    FakeSurface s(6, 4, kFormatI420);
    s.Load(before);
    const RECT r = {1, 1, 4, 4};
    ASSERT_EQ(FlipPlanarInPlace(&s, &r, 1), 0);
    // The whole buffer is compared, so row 0 and columns 0, 4 and 5, which lie outside the
    // rectangle, are checked along with the exchanged bytes.
    EXPECT_EQ(s.Snapshot(), after);
  }
}

// The planes of each surface are found from its own description: a larger
// destination with a wider pitch receives the rectangle where it belongs.
TEST(PlanarFlip, CopyIntoDestinationOfAnotherLayout) {
  std::mt19937 rng(5002);
  for (bool sse2 : {true, false}) {
    Sse2Flag flag(sse2);
    // The destination's chroma starts at 6 x 14 = 84 with rows 7 apart, while the source's starts
    // at 4 x 8 = 32 with rows 4 apart. Using one layout for both surfaces would put the chroma in
    // the wrong place.
    FakeSurface s(8, 4, kFormatI420), d(12, 6, kFormatI420, 14);
    s.FillRandom(rng());
    d.FillRandom(rng());
    const Bytes dbefore = d.Snapshot();
    // Both rectangles are 8 x 4. The destination corner (2, 2) halves to chroma row 1, column 1,
    // so its first chroma byte is at 84 + 7 + 1 = 92.
    const RECT sr = {0, 0, 8, 4}, dr = {2, 2, 10, 6};
    for (uint16_t dir : {uint16_t{0}, uint16_t{1}}) {
      // Puts the old bytes back, so the second direction is judged against the same starting
      // picture as the first.
      d.Load(dbefore);
      ASSERT_EQ(FlipPlanarCopy(&s, &d, &sr, &dr, dir), 0);
      // The braces give height and then pitch, the field order of Planar. The width is not needed
      // to find a byte.
      EXPECT_EQ(d.Snapshot(),
                RefCopy(s.Snapshot(), {4, 8}, dbefore, {6, 14}, sr, dr, dir));
    }
  }
}

TEST(PlanarFlip, EmptyRectanglesAreAcceptedAndChangeNothing) {
  // Covers no width, no height, and neither of them at both extreme corners. An edge equal to the
  // picture's size still counts as inside.
  for (RECT r : {RECT{3, 0, 3, 4}, RECT{0, 2, 6, 2}, RECT{0, 0, 0, 0},
                 RECT{6, 4, 6, 4}}) {
    for (uint16_t dir : {uint16_t{0}, uint16_t{1}}) {
      FakeSurface s(6, 4, kFormatI420), d(6, 4, kFormatI420);
      s.FillPattern(3);
      d.FillPattern(9);
      const Bytes sb = s.Snapshot(), db = d.Snapshot();
      // An empty rectangle is a success with nothing to do. Only a rectangle whose edges are in
      // the wrong order is an error.
      EXPECT_EQ(FlipPlanarInPlace(&s, &r, dir), 0);
      EXPECT_EQ(FlipPlanarCopy(&s, &d, &r, &r, dir), 0);
      EXPECT_EQ(s.Snapshot(), sb);
      EXPECT_EQ(d.Snapshot(), db);
    }
  }
}

// Each kernel holds a reference on its surfaces while it works, gives it
// back, and never commits.
TEST(PlanarFlip, HoldsReferencesWhileWorkingAndCallsNoUpdate) {
  FakeSurface s(8, 4, kFormatI420), d(8, 4, kFormatI420);
  const RECT whole = {0, 0, 8, 4};
  for (uint16_t dir : {uint16_t{0}, uint16_t{1}}) {
    ASSERT_EQ(FlipPlanarInPlace(&s, &whole, dir), 0);
    // The test's own reference plus the one the kernel has taken by the time it asks for the
    // pixels. A count of 1 would mean the surface could disappear while being worked on.
    EXPECT_EQ(s.refsAtGetBits(), 2u);
    ASSERT_EQ(FlipPlanarCopy(&s, &d, &whole, &whole, dir), 0);
    EXPECT_EQ(s.refsAtGetBits(), 2u);
    EXPECT_EQ(d.refsAtGetBits(), 2u);
  }
  for (FakeSurface* t : {&s, &d}) {
    EXPECT_EQ(t->refs(), 1u);
    EXPECT_EQ(t->Count("Update"), 0);
    // The calls of both directions add up here, so the totals match only if the references taken
    // were given back.
    EXPECT_EQ(t->Count("AddRef"), t->Count("Release"));
  }
}

struct InPlaceRefusal {
  const char* name;
  // Passed as it stands, including edges that are negative or in the wrong order.
  RECT rect;
  uint16_t dir;
  int32_t format;
  // Lets the surface accept the description but refuse its pixels, so the kernel has to give back
  // its reference on a late exit.
  bool failGetBits;
  int32_t widthOverride;  // 0: as made
  // Matters for top-bottom, which needs a scratch block. The refusal has to come before the first
  // row is written, or the picture would be left half turned.
  bool refuseScratch;
  bool noSurfaceCall;  // refused before any call on the surface
};

TEST(PlanarFlip, InPlaceRefusalsLeaveSurfaceAlone) {
  // Each case breaks one condition where it can. For the pitch case the width is raised to 7, so a
  // right edge of 7 passes the width check and only the pitch of 6 is left to stop it.
  const InPlaceRefusal cases[] = {
      {"top above bottom", {0, 3, 6, 2}, 1, 4, false, 0, false, true},
      {"left right of right", {4, 0, 3, 4}, 0, 4, false, 0, false, true},
      {"negative left", {-1, 0, 6, 4}, 1, 4, false, 0, false, true},
      {"negative top", {0, -2, 6, 4}, 0, 4, false, 0, false, true},
      {"direction 2", {0, 0, 6, 4}, 2, 4, false, 0, false, false},
      {"format 1", {0, 0, 6, 4}, 1, 1, false, 0, false, false},
      {"format 2", {0, 0, 6, 4}, 0, 2, false, 0, false, false},
      {"format 3", {0, 0, 6, 4}, 1, 3, false, 0, false, false},
      {"GetBits fails", {0, 0, 6, 4}, 1, 4, true, 0, false, false},
      {"right beyond width", {0, 0, 7, 4}, 1, 4, false, 0, false, false},
      {"bottom beyond height", {0, 0, 6, 5}, 0, 4, false, 0, false, false},
      {"right beyond pitch", {0, 0, 7, 4}, 1, 4, false, 7, false, false},
      {"no scratch", {0, 0, 6, 4}, 0, 4, false, 0, true, false},
  };
  for (const InPlaceRefusal& c : cases) {
    for (bool sse2 : {true, false}) {
      Sse2Flag flag(sse2);
      ScratchSpy spy(c.refuseScratch);
      FakeSurface s(6, 4, kFormatI420);
      s.FillPattern(5);
      // The format and width are changed after the surface is made, so the buffer keeps its 6 x 4
      // planar size while the description says something else.
      s.desc().format = c.format;
      if (c.widthOverride != 0) s.desc().width = c.widthOverride;
      s.failGetBits = c.failGetBits;
      const Bytes before = s.Snapshot();
      EXPECT_EQ(FlipPlanarInPlace(&s, &c.rect, c.dir), E_FAIL) << c.name;
      EXPECT_EQ(s.Snapshot(), before) << c.name;
      EXPECT_EQ(s.refs(), 1u) << c.name;
      // Holds for refusals before the first call, where both counts are zero, and for later ones,
      // where each reference taken has to be returned.
      EXPECT_EQ(s.Count("AddRef"), s.Count("Release")) << c.name;
      // Checked only for the cases that ask for it. The others are free to read the description or
      // take a reference before they refuse.
      if (c.noSurfaceCall) {
        EXPECT_TRUE(s.calls().empty()) << c.name;
      }
    }
  }
  const RECT whole = {0, 0, 6, 4};
  EXPECT_EQ(FlipPlanarInPlace(nullptr, &whole, 1), E_FAIL);
  FakeSurface s(6, 4, kFormatI420);
  EXPECT_EQ(FlipPlanarInPlace(&s, nullptr, 1), E_FAIL);
  // A null rectangle is noticed before the surface is touched, like a malformed one.
  EXPECT_TRUE(s.calls().empty());
}

struct CopyRefusal {
  const char* name;
  // The two must be equal in width and height, as the copy does not scale. Their positions may
  // differ.
  RECT srect, drect;
  uint16_t dir;
  int32_t srcFormat, dstFormat;
  bool srcGetBitsFails, dstGetBitsFails;
  // The size the destination is made with. The source is 6 x 4 in each case, so a smaller value
  // here puts the full rectangle outside the destination only.
  int32_t dstWidth, dstHeight;
  bool noSurfaceCall;
};

TEST(PlanarFlip, CopyRefusalsLeaveBothSurfacesAlone) {
  const RECT w = {0, 0, 6, 4};
  // In the cases about bounds both rectangles keep the same size, so the size check cannot answer
  // first. A source of 1 to 7 is still 6 wide, and only its right edge passes the source's width
  // of 6.
  const CopyRefusal cases[] = {
      {"heights differ", w, {0, 0, 6, 3}, 1, 4, 4, false, false, 6, 4, true},
      {"widths differ", w, {0, 0, 5, 4}, 0, 4, 4, false, false, 6, 4, true},
      {"negative source", {-1, 0, 5, 4}, w, 1, 4, 4, false, false, 6, 4, true},
      {"negative destination",
       w,
       {0, -1, 6, 3},
       0,
       4,
       4,
       false,
       false,
       6,
       4,
       true},
      {"inverted both",
       {5, 0, 1, 4},
       {5, 0, 1, 4},
       1,
       4,
       4,
       false,
       false,
       6,
       4,
       true},
      {"direction 2", w, w, 2, 4, 4, false, false, 6, 4, false},
      {"source format 1", w, w, 1, 1, 4, false, false, 6, 4, false},
      {"source format 2", w, w, 0, 2, 4, false, false, 6, 4, false},
      {"destination format 2", w, w, 1, 4, 2, false, false, 6, 4, false},
      {"source GetBits fails", w, w, 1, 4, 4, true, false, 6, 4, false},
      {"destination GetBits fails", w, w, 0, 4, 4, false, true, 6, 4, false},
      {"outside the source",
       {1, 0, 7, 4},
       w,
       1,
       4,
       4,
       false,
       false,
       8,
       4,
       false},
      {"below the source", {0, 1, 6, 5}, w, 0, 4, 4, false, false, 8, 6, false},
      {"outside a smaller destination", w, w, 1, 4, 4, false, false, 4, 4,
       false},
      {"below a shorter destination", w, w, 0, 4, 4, false, false, 6, 2, false},
  };
  for (const CopyRefusal& c : cases) {
    for (bool sse2 : {true, false}) {
      Sse2Flag flag(sse2);
      FakeSurface s(6, 4, kFormatI420), d(c.dstWidth, c.dstHeight, kFormatI420);
      // Different patterns, so bytes that reached the destination before the refusal would be
      // seen.
      s.FillPattern(1);
      d.FillPattern(2);
      s.desc().format = c.srcFormat;
      d.desc().format = c.dstFormat;
      s.failGetBits = c.srcGetBitsFails;
      d.failGetBits = c.dstGetBitsFails;
      const Bytes sb = s.Snapshot(), db = d.Snapshot();
      EXPECT_EQ(FlipPlanarCopy(&s, &d, &c.srect, &c.drect, c.dir), E_FAIL)
          << c.name;
      EXPECT_EQ(s.Snapshot(), sb) << c.name;
      EXPECT_EQ(d.Snapshot(), db) << c.name;
      // Both surfaces are examined even when only one is at fault, since a reference may already
      // have been taken on the good one.
      for (FakeSurface* t : {&s, &d}) {
        EXPECT_EQ(t->refs(), 1u) << c.name;
        EXPECT_EQ(t->Count("AddRef"), t->Count("Release")) << c.name;
        if (c.noSurfaceCall) {
          EXPECT_TRUE(t->calls().empty()) << c.name;
        }
      }
    }
  }
  FakeSurface s(6, 4, kFormatI420), d(6, 4, kFormatI420);
  // One argument at a time is null and the rest are valid. None of these calls may touch the
  // surface that was given, which the empty call lists confirm at the end.
  EXPECT_EQ(FlipPlanarCopy(nullptr, &d, &w, &w, 1), E_FAIL);
  EXPECT_EQ(FlipPlanarCopy(&s, nullptr, &w, &w, 1), E_FAIL);
  EXPECT_EQ(FlipPlanarCopy(&s, &d, nullptr, &w, 1), E_FAIL);
  EXPECT_EQ(FlipPlanarCopy(&s, &d, &w, nullptr, 1), E_FAIL);
  EXPECT_TRUE(s.calls().empty());
  EXPECT_TRUE(d.calls().empty());
}

// Scratch is asked for once per top-bottom call, before anything is
// written: one luma pitch for the plain form, at most 16 bytes for SSE2.
TEST(PlanarFlip, TopBottomTakesOneScratchBlock) {
  const RECT whole = {0, 0, 40, 6};
  {
    // Each setting has its own block, so the first flag and spy are gone before the second pair is
    // created and the requests are not mixed.
    Sse2Flag flag(false);
    ScratchSpy spy(false);
    FakeSurface s(40, 6, kFormatI420, 44);
    ASSERT_EQ(FlipPlanarInPlace(&s, &whole, 0), 0);
    // The request is the pitch of 44 and not the rectangle's width of 40. Chroma rows are only 22
    // apart, so the same block is large enough for them and no second request follows.
    EXPECT_EQ(spy.requests(), std::vector<size_t>{44});
  }
  {
    Sse2Flag flag(true);
    ScratchSpy spy(false);
    FakeSurface s(40, 6, kFormatI420, 44);
    ASSERT_EQ(FlipPlanarInPlace(&s, &whole, 0), 0);
    // Must hold before the first request is read on the next line. The exact size is left open
    // below the limit.
    ASSERT_EQ(spy.requests().size(), 1u);
    EXPECT_LE(spy.requests()[0], 16u);
  }
}

}  // namespace
