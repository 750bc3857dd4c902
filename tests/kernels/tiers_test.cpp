// Every tier of every kernel against its plain form, in the manner of a
// checkasm: random contents, every length from 1 to 80 and longer ones
// that are no multiple of any block, random offsets, and buffers that end
// exactly where readable memory ends, so an access past the end faults.
// Only the tiers the processor offers (and QVX_CPU_MASK leaves) run.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kernels/cpu.h"
#include "kernels/kernels.h"
#include "kernels/layout.h"
#include "kernels/planar.h"
#include "kernels/scale_split.h"
#include "tests/support/exact_buffer.h"

namespace {

namespace k = qvx::kernels;
using qvx::test::ExactBuffer;
using Bytes = std::vector<uint8_t>;

template <typename Fn>
struct Tier {
  const char* name;
  Fn fn;
};

// The vector tiers of a table that this machine may run.
template <typename Fn>
std::vector<Tier<Fn>> VectorTiers(const k::Tiers<Fn>& t) {
  const uint32_t flags = k::CpuFlags();
  std::vector<Tier<Fn>> out;
  if (t.sse2 != nullptr && (flags & k::kCpuSse2))
    out.push_back({"sse2", t.sse2});
  if (t.ssse3 != nullptr && (flags & k::kCpuSsse3)) {
    out.push_back({"ssse3", t.ssse3});
  }
  if (t.avx2 != nullptr && (flags & k::kCpuAvx2))
    out.push_back({"avx2", t.avx2});
  if (t.avx512 != nullptr && (flags & k::kCpuAvx512)) {
    out.push_back({"avx512", t.avx512});
  }
  return out;
}

std::vector<int32_t> Lengths() {
  std::vector<int32_t> n;
  for (int32_t i = 1; i <= 80; ++i) n.push_back(i);
  for (int32_t i : {95, 96, 97, 127, 128, 129, 191, 255, 256, 257, 1000, 1927})
    n.push_back(i);
  return n;
}

void Fill(ExactBuffer& b, std::mt19937& rng) {
  for (size_t i = 0; i < b.size(); ++i) b.data()[i] = uint8_t(rng());
}

// Where a range of `bytes` sits in its buffer: a random offset, and half
// the time nothing after it.
struct Placement {
  size_t before, after;
  size_t size(size_t bytes) const { return before + bytes + after; }
};
Placement Place(std::mt19937& rng, int trial) {
  return {rng() % 64, trial % 2 == 0 ? 0 : rng() % 64};
}

constexpr int kTrials = 4;

// (dst, srcEnd, n) with elements of `bytes` bytes.
void CheckReverseCopy(const char* op, const k::Tiers<k::ReverseCopyFn>& tiers,
                      int bytes) {
  std::mt19937 rng(11);
  for (const auto& tier : VectorTiers(tiers)) {
    for (int32_t n : Lengths()) {
      for (int trial = 0; trial < kTrials; ++trial) {
        const size_t len = size_t(n) * bytes;
        const Placement ps = Place(rng, trial), pd = Place(rng, trial + 1);
        ExactBuffer src(ps.size(len)), want(pd.size(len)), got(pd.size(len));
        Fill(src, rng);
        Fill(want, rng);
        got.Load(want.Snapshot());
        const Bytes source = src.Snapshot();
        const uint8_t* end = src.data() + ps.before + len;
        tiers.plain(want.data() + pd.before, end, n);
        tier.fn(got.data() + pd.before, end, n);
        ASSERT_EQ(got.Snapshot(), want.Snapshot())
            << op << " " << tier.name << " n=" << n;
        ASSERT_EQ(src.Snapshot(), source) << op << " " << tier.name;
      }
    }
  }
}

// (left, rightEnd, n): a row reversed where it lies, and two rows
// exchanged reversed.
void CheckSwapMirror(const char* op, const k::Tiers<k::SwapMirrorFn>& tiers,
                     int bytes) {
  std::mt19937 rng(12);
  for (const auto& tier : VectorTiers(tiers)) {
    for (int32_t n : Lengths()) {
      for (int trial = 0; trial < kTrials; ++trial) {
        const size_t len = size_t(n) * bytes;
        const Placement p = Place(rng, trial);
        // One row of n elements: n / 2 exchanges.
        ExactBuffer want(p.size(len)), got(p.size(len));
        Fill(want, rng);
        got.Load(want.Snapshot());
        tiers.plain(want.data() + p.before, want.data() + p.before + len,
                    n / 2);
        tier.fn(got.data() + p.before, got.data() + p.before + len, n / 2);
        ASSERT_EQ(got.Snapshot(), want.Snapshot())
            << op << " " << tier.name << " row n=" << n;
        // Two rows of n elements each.
        ExactBuffer a0(len), b0(len), a1(len), b1(len);
        Fill(a0, rng);
        Fill(b0, rng);
        a1.Load(a0.Snapshot());
        b1.Load(b0.Snapshot());
        tiers.plain(a0.data(), b0.data() + len, n);
        tier.fn(a1.data(), b1.data() + len, n);
        ASSERT_EQ(a1.Snapshot(), a0.Snapshot()) << op << " " << tier.name;
        ASSERT_EQ(b1.Snapshot(), b0.Snapshot()) << op << " " << tier.name;
      }
    }
  }
}

TEST(KernelTiers, ByteAndPixelReversals) {
  CheckReverseCopy("ReverseCopyBytes", k::kReverseCopyBytesTiers, 1);
  CheckReverseCopy("ReverseCopyPixels24", k::kReverseCopyPixels24Tiers, 3);
  CheckReverseCopy("ReverseCopyPixels32", k::kReverseCopyPixels32Tiers, 4);
}

TEST(KernelTiers, MirrorExchanges) {
  CheckSwapMirror("SwapMirrorBytes", k::kSwapMirrorBytesTiers, 1);
  CheckSwapMirror("SwapMirrorPixels24", k::kSwapMirrorPixels24Tiers, 3);
  CheckSwapMirror("SwapMirrorPixels32", k::kSwapMirrorPixels32Tiers, 4);
}

TEST(KernelTiers, RowExchange) {
  std::mt19937 rng(13);
  uint8_t scratch[16];
  for (const auto& tier : VectorTiers(k::kSwapRowBytesTiers)) {
    for (int32_t n : Lengths()) {
      ExactBuffer a0(static_cast<size_t>(n)), b0(static_cast<size_t>(n)),
          a1(static_cast<size_t>(n)), b1(static_cast<size_t>(n));
      Fill(a0, rng);
      Fill(b0, rng);
      const Bytes a = a0.Snapshot(), b = b0.Snapshot();
      a1.Load(a);
      b1.Load(b);
      tier.fn(a1.data(), b1.data(), n, scratch);
      ASSERT_EQ(a1.Snapshot(), b) << tier.name << " n=" << n;
      ASSERT_EQ(b1.Snapshot(), a) << tier.name << " n=" << n;
    }
  }
}

// Three pixels written out by hand: the plain form against bytes worked
// out apart from it, and each tier, whose blocks it does not fill.
TEST(KernelTiers, SplitAndJoinThreePixels) {
  const Bytes packed = {0x10, 0x20, 0x30, 0x40, 0x11, 0x21,
                        0x31, 0x41, 0xA0, 0xB0, 0xC0, 0xFF};
  const Bytes planes[4] = {{0x10, 0x11, 0xA0},
                           {0x20, 0x21, 0xB0},
                           {0x30, 0x31, 0xC0},
                           {0x40, 0x41, 0xFF}};
  std::vector<Tier<k::SplitPixels32Fn>> splits = {{"plain", k::SplitPixels32}};
  for (const auto& t : VectorTiers(k::kSplitPixels32Tiers)) splits.push_back(t);
  for (const auto& tier : splits) {
    Bytes got[4] = {Bytes(3), Bytes(3), Bytes(3), Bytes(3)};
    tier.fn(packed.data(), got[0].data(), got[1].data(), got[2].data(),
            got[3].data(), 3);
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(got[c], planes[c]) << tier.name << " plane " << c;
    }
  }
  std::vector<Tier<k::JoinPixels32Fn>> joins = {{"plain", k::JoinPixels32}};
  for (const auto& t : VectorTiers(k::kJoinPixels32Tiers)) joins.push_back(t);
  for (const auto& tier : joins) {
    Bytes got(12);
    tier.fn(planes[0].data(), planes[1].data(), planes[2].data(),
            planes[3].data(), got.data(), 3);
    EXPECT_EQ(got, packed) << tier.name;
  }
}

// Every count to 200 and some longer, each of the five ranges in a buffer
// of its own at a random offset, half the time ending the buffer.
std::vector<int32_t> PlaneCounts() {
  std::vector<int32_t> n;
  for (int32_t i = 0; i <= 200; ++i) n.push_back(i);
  for (int32_t i : {255, 256, 257, 1000, 1920, 1927, 4099}) n.push_back(i);
  return n;
}

// A range of `bytes` in a buffer of random contents, and a copy of it.
struct Placed {
  Placement at;
  ExactBuffer want, got;
  Placed(std::mt19937& rng, int trial, size_t bytes)
      : at(Place(rng, trial)), want(at.size(bytes)), got(at.size(bytes)) {
    Fill(want, rng);
    got.Load(want.Snapshot());
  }
  uint8_t* Want() { return want.data() + at.before; }
  uint8_t* Got() { return got.data() + at.before; }
};

TEST(KernelTiers, PlaneSplits) {
  std::mt19937 rng(15);
  for (const auto& tier : VectorTiers(k::kSplitPixels32Tiers)) {
    for (int32_t n : PlaneCounts()) {
      for (int trial = 0; trial < kTrials; ++trial) {
        Placed src(rng, trial, 4 * size_t(n));
        const Bytes source = src.want.Snapshot();
        std::vector<Placed> p;
        for (int c = 0; c < 4; ++c) p.emplace_back(rng, trial + c + 1, n);
        k::SplitPixels32(src.Want(), p[0].Want(), p[1].Want(), p[2].Want(),
                         p[3].Want(), n);
        tier.fn(src.Want(), p[0].Got(), p[1].Got(), p[2].Got(), p[3].Got(), n);
        for (int c = 0; c < 4; ++c) {
          ASSERT_EQ(p[c].got.Snapshot(), p[c].want.Snapshot())
              << tier.name << " n=" << n << " plane " << c;
        }
        ASSERT_EQ(src.want.Snapshot(), source) << tier.name << " n=" << n;
      }
    }
  }
}

TEST(KernelTiers, PlaneJoins) {
  std::mt19937 rng(16);
  for (const auto& tier : VectorTiers(k::kJoinPixels32Tiers)) {
    for (int32_t n : PlaneCounts()) {
      for (int trial = 0; trial < kTrials; ++trial) {
        std::vector<Placed> p;
        for (int c = 0; c < 4; ++c) p.emplace_back(rng, trial + c, n);
        Bytes planes[4];
        for (int c = 0; c < 4; ++c) planes[c] = p[c].want.Snapshot();
        Placed dst(rng, trial + 1, 4 * size_t(n));
        k::JoinPixels32(p[0].Want(), p[1].Want(), p[2].Want(), p[3].Want(),
                        dst.Want(), n);
        tier.fn(p[0].Want(), p[1].Want(), p[2].Want(), p[3].Want(), dst.Got(),
                n);
        ASSERT_EQ(dst.got.Snapshot(), dst.want.Snapshot())
            << tier.name << " n=" << n;
        for (int c = 0; c < 4; ++c) {
          ASSERT_EQ(p[c].want.Snapshot(), planes[c])
              << tier.name << " n=" << n << " plane " << c;
        }
      }
    }
  }
}

// A run of rows in a buffer of its own: `rows` rows of len bytes, pitch
// apart (the first row the highest for a negative pitch), after `before`
// bytes and followed by `after`.
struct RowRun {
  int32_t len, rows;
  ptrdiff_t pitch;
  size_t before, after;
  size_t Span() const {
    return size_t(rows - 1) * size_t(pitch < 0 ? -pitch : pitch) + size_t(len);
  }
  size_t Size() const { return before + Span() + after; }
  // Where row 0 starts.
  size_t First() const {
    return before + (pitch < 0 ? size_t(rows - 1) * size_t(-pitch) : 0);
  }
};

// One run of each tier against the plain form into copies of the same
// destination, streamed and not; the source must stay as it was.
void CheckRuns(const RowRun& from, const RowRun& to, std::mt19937& rng,
               const std::vector<Tier<k::ReverseCopyRowsFn>>& reverse,
               const std::vector<Tier<k::CopyRowsFn>>& copy) {
  ExactBuffer src(from.Size()), want(to.Size()), got(to.Size());
  Fill(src, rng);
  Fill(want, rng);
  const Bytes source = src.Snapshot(), before = want.Snapshot();
  const uint8_t* row0 = src.data() + from.First();
  uint8_t* wantRow0 = want.data() + to.First();
  uint8_t* gotRow0 = got.data() + to.First();
  const auto where = [&](const char* tier, bool stream) {
    return std::string(tier) + (stream ? " streamed" : "") +
           " len=" + std::to_string(to.len) +
           " rows=" + std::to_string(to.rows) +
           " pitches=" + std::to_string(from.pitch) + "," +
           std::to_string(to.pitch) + " dst at " +
           std::to_string(reinterpret_cast<uintptr_t>(gotRow0) % 64);
  };
  for (bool stream : {false, true}) {
    want.Load(before);
    k::ReverseCopyRows(wantRow0, to.pitch, row0 + to.len, from.pitch, to.len,
                       to.rows, stream);
    const Bytes reversed = want.Snapshot();
    for (const auto& tier : reverse) {
      got.Load(before);
      tier.fn(gotRow0, to.pitch, row0 + to.len, from.pitch, to.len, to.rows,
              stream);
      ASSERT_EQ(got.Snapshot(), reversed)
          << "reverse " << where(tier.name, stream);
    }
    want.Load(before);
    k::CopyRows(wantRow0, to.pitch, row0, from.pitch, to.len, to.rows, stream);
    const Bytes copied = want.Snapshot();
    for (const auto& tier : copy) {
      got.Load(before);
      tier.fn(gotRow0, to.pitch, row0, from.pitch, to.len, to.rows, stream);
      ASSERT_EQ(got.Snapshot(), copied) << "copy " << where(tier.name, stream);
    }
    ASSERT_EQ(src.Snapshot(), source);
  }
}

// Runs of rows of every length, one to seven rows, rows further apart than
// their length, either run walking back, and both ending where readable
// memory ends; the destination's rows at random places in their lines.
TEST(KernelTiers, RowRuns) {
  std::mt19937 rng(19);
  const auto reverse = VectorTiers(k::kReverseCopyRowsTiers);
  const auto copy = VectorTiers(k::kCopyRowsTiers);
  for (int32_t len : Lengths()) {
    for (int32_t rows : {1, 2, 7}) {
      for (int trial = 0; trial < kTrials; ++trial) {
        const ptrdiff_t sp =
            (len + ptrdiff_t(rng() % 70)) * (trial & 1 ? -1 : 1);
        const ptrdiff_t dp =
            (len + ptrdiff_t(rng() % 70)) * (trial & 2 ? -1 : 1);
        const RowRun from{len, rows, sp, rng() % 64,
                          trial % 3 == 0 ? 0 : rng() % 64};
        const RowRun to{len, rows, dp, rng() % 64,
                        trial % 3 == 1 ? 0 : rng() % 64};
        CheckRuns(from, to, rng, reverse, copy);
      }
    }
  }
}

// The first destination row at every offset in its 64-byte line, for
// lengths around the streamed forms' whole lines: every head and tail they
// can have.
TEST(KernelTiers, RowRunsAtEveryLineOffset) {
  std::mt19937 rng(20);
  const auto reverse = VectorTiers(k::kReverseCopyRowsTiers);
  const auto copy = VectorTiers(k::kCopyRowsTiers);
  for (int32_t len : {1, 31, 63, 64, 65, 127, 128, 130, 200, 1000}) {
    for (size_t offset = 0; offset < 64; ++offset) {
      // Row 0 lies `offset` bytes into a line when the buffer's end, where
      // it is allocated, is on a line.
      RowRun to{len, 3, ptrdiff_t(len) + 64 + ptrdiff_t(offset % 7), offset, 0};
      to.after = (64 - to.Size() % 64) % 64;
      const RowRun from{len, 3, ptrdiff_t(len) + 3, rng() % 64, 0};
      CheckRuns(from, to, rng, reverse, copy);
    }
  }
}

// Row copies within one buffer whose rows overlap, as rectangles of one
// picture may: the wider forms give what memmove row after row gives.
TEST(KernelTiers, RowCopiesThatOverlap) {
  std::mt19937 rng(21);
  const int32_t len = 150, rows = 4;
  const ptrdiff_t pitch = 200;
  for (const auto& tier : VectorTiers(k::kCopyRowsTiers)) {
    for (ptrdiff_t shift : {-201, -70, -1, 0, 1, 5, 64, 199}) {
      for (bool back : {false, true}) {
        const size_t span = size_t(rows - 1) * size_t(pitch) + size_t(len);
        ExactBuffer want(span + 2 * 256), got(span + 2 * 256);
        Fill(want, rng);
        got.Load(want.Snapshot());
        const size_t src = 256,
                     dst = size_t(ptrdiff_t(src) + shift) +
                           (back ? size_t(rows - 1) * size_t(pitch) : 0);
        const ptrdiff_t dp = back ? -pitch : pitch;
        k::CopyRows(want.data() + dst, dp, want.data() + src, pitch, len, rows,
                    false);
        tier.fn(got.data() + dst, dp, got.data() + src, pitch, len, rows, true);
        ASSERT_EQ(got.Snapshot(), want.Snapshot())
            << tier.name << " shift " << shift << (back ? " back" : "");
      }
    }
  }
}

// A rectangle's copy in one plane as the planar operations' contract reads:
// destination row dstRow(k), byte dstLeft + x, takes source row srcTop + k,
// byte srcLeft + x, or srcRight - 1 - x when reversed.
struct PlaneCopy {
  int32_t srcTop, srcLeft, srcRight, dstLeft, rows, len;
  bool reversed;
  int32_t (*dstRow)(int32_t base, int32_t rows, int32_t k);
  int32_t dstBase;
};
int32_t Down(int32_t base, int32_t, int32_t k) { return base + k; }
int32_t Up(int32_t base, int32_t, int32_t k) { return base - k; }

void ApplyPlaneCopy(const uint8_t* src, uint8_t* dst, ptrdiff_t pitch,
                    const PlaneCopy& c) {
  for (int32_t k = 0; k < c.rows; ++k) {
    const uint8_t* from = src + (c.srcTop + k) * pitch;
    uint8_t* to = dst + c.dstRow(c.dstBase, c.rows, k) * pitch + c.dstLeft;
    for (int32_t x = 0; x < c.len; ++x) {
      to[x] = c.reversed ? from[c.srcRight - 1 - x] : from[c.srcLeft + x];
    }
  }
}

// The planar copies on pictures large enough that they stream (the
// threshold follows this processor's cache), against each plane's rows
// worked out directly: a whole picture into another each way, a rectangle
// that starts at odd coordinates, and the half of one picture mirrored
// into its other half. Odd widths and pitches put the rows at every
// offset in their lines.
TEST(KernelTiers, PictureCopiesThatStream) {
  const int64_t threshold = k::StreamingThreshold();
  if (threshold > (int64_t{32} << 20)) {
    GTEST_SKIP() << "streaming starts at " << threshold << " bytes";
  }
  const int32_t width = 1999, pitch = 2061;
  // Enough rows that half the width streams.
  int32_t height = int32_t(threshold / (width / 2) * 2 / 3) + 8;
  height += height % 2;
  const k::PlanarGeometry g = k::PlanarGeometryOf(width, height, pitch);
  std::mt19937 rng(22);
  Bytes source(static_cast<size_t>(g.bytes)), start(source.size());
  for (uint8_t& b : source) b = uint8_t(rng());
  for (uint8_t& b : start) b = uint8_t(rng());

  enum Op { kLeftRight, kTopBottom, kBothWays };
  struct Case {
    const char* name;
    Op op;
    k::Rect s, d;
    bool samePicture;
  } cases[] = {
      {"left-right",
       kLeftRight,
       {0, 0, width, height},
       {0, 0, width, height},
       false},
      {"top-bottom",
       kTopBottom,
       {0, 0, width, height},
       {0, 0, width, height},
       false},
      {"both ways",
       kBothWays,
       {0, 0, width, height},
       {0, 0, width, height},
       false},
      {"left-right odd",
       kLeftRight,
       {3, 1, width - 2, height - 2},
       {1, 0, width - 4, height - 3},
       false},
      {"top-bottom odd",
       kTopBottom,
       {3, 1, width - 2, height - 2},
       {1, 0, width - 4, height - 3},
       false},
      {"both ways inside",
       kBothWays,
       {2, 2, width - 3, height - 1},
       {2, 2, width - 3, height - 1},
       false},
      {"wall half",
       kLeftRight,
       {0, 0, width / 2, height},
       {width - width / 2, 0, width - width / 2 + width / 2, height},
       true},
      {"table half",
       kTopBottom,
       {0, 0, width, height / 2},
       {0, height - height / 2, width, height - height / 2 + height / 2},
       true},
  };
  for (const Case& c : cases) {
    const int32_t rows = c.s.bottom - c.s.top, len = c.s.right - c.s.left;
    ASSERT_TRUE(k::StreamsWrites(int64_t{rows} * len +
                                 2 * int64_t{rows / 2} * (len / 2)))
        << c.name;
    // Expected: the destination (or the one picture) as it starts, each
    // plane's rows written as the contract reads.
    Bytes expected = c.samePicture ? source : start;
    const Bytes& from = c.samePicture ? expected : source;
    for (int plane = 0; plane < 3; ++plane) {
      const bool luma = plane == 0;
      const int64_t at = luma ? 0 : g.chromaOffset[plane - 1];
      const ptrdiff_t p = luma ? pitch : ptrdiff_t(g.chromaPitch);
      const auto half = [&](int32_t v) { return luma ? v : v / 2; };
      PlaneCopy pc{};
      pc.srcTop = half(c.s.top);
      pc.srcLeft = half(c.s.left);
      pc.srcRight = half(c.s.right);
      pc.dstLeft = half(c.d.left);
      pc.rows = luma ? rows : rows / 2;
      pc.len = luma ? len : len / 2;
      pc.reversed = c.op != kTopBottom;
      pc.dstRow = c.op == kLeftRight ? &Down : &Up;
      pc.dstBase = c.op == kLeftRight   ? half(c.d.top)
                   : c.op == kTopBottom ? half(c.d.bottom) - 1
                                        : half(c.d.top) + pc.rows - 1;
      // The rectangles of one picture do not overlap.
      ApplyPlaneCopy(from.data() + at, expected.data() + at, p, pc);
    }
    Bytes got = c.samePicture ? source : start;
    Bytes in = source;
    uint8_t* toBits = got.data();
    uint8_t* fromBits = c.samePicture ? got.data() : in.data();
    const k::PlanarLayout fromLayout =
        k::PlanarLayoutOf(fromBits, height, pitch);
    const k::PlanarLayout toLayout = k::PlanarLayoutOf(toBits, height, pitch);
    const bool sse2 = (k::CpuFlags() & k::kCpuSse2) != 0;
    switch (c.op) {
      case kLeftRight:
        k::MirrorCopyLeftRight(fromLayout, toLayout, c.s, c.d, sse2);
        break;
      case kTopBottom:
        k::MirrorCopyTopBottom(fromLayout, toLayout, c.s, c.d);
        break;
      case kBothWays:
        k::MirrorCopyBothWays(fromLayout, toLayout, c.s, sse2);
        break;
    }
    ASSERT_TRUE(got == expected) << c.name;
    if (!c.samePicture) {
      ASSERT_TRUE(in == source) << c.name;
    }
  }
}

TEST(KernelTiers, TwoByTwoBox) {
  std::mt19937 rng(14);
  for (const auto& tier : VectorTiers(k::kBox2x2Tiers)) {
    for (int ch : {1, 3, 4}) {
      for (int32_t n : Lengths()) {
        for (int trial = 0; trial < kTrials; ++trial) {
          const size_t in = size_t(2 * n) * ch, out = size_t(n) * ch;
          const Placement p0 = Place(rng, trial), p1 = Place(rng, trial + 1),
                          pd = Place(rng, trial);
          ExactBuffer r0(p0.size(in)), r1(p1.size(in)), want(pd.size(out)),
              got(pd.size(out));
          Fill(r0, rng);
          Fill(r1, rng);
          Fill(want, rng);
          got.Load(want.Snapshot());
          const uint8_t* a = r0.data() + p0.before;
          const uint8_t* b = r1.data() + p1.before;
          k::Box2x2(a, b, want.data() + pd.before, n, ch);
          tier.fn(a, b, got.data() + pd.before, n, ch);
          ASSERT_EQ(got.Snapshot(), want.Snapshot())
              << tier.name << " ch=" << ch << " n=" << n;
        }
      }
    }
  }
}

// Non-negative weights summing to 16384, as the filters make them; a 2:1
// pair of 8192s and a single 16384 among them.
std::vector<int16_t> Weights(std::mt19937& rng, int taps) {
  if (taps == 1) return {k::kWeightOne};
  std::vector<int16_t> w(static_cast<size_t>(taps));
  int left = k::kWeightOne;
  for (int i = 0; i + 1 < taps; ++i) {
    w[size_t(i)] = int16_t(rng() % uint32_t(left / 2 + 1));
    left -= w[size_t(i)];
  }
  w[size_t(taps) - 1] = int16_t(left);
  std::shuffle(w.begin(), w.end(), rng);
  return w;
}

// The weights of output i of an area shrink from s to d samples, as the
// surface library makes them: each sample's share of the output's span,
// in 14 bits with cumulative rounding.
std::vector<int16_t> BoxWeights(int s, int d, int i) {
  const int j0 = i * s / d, j1 = ((i + 1) * s - 1) / d;
  std::vector<int16_t> w;
  int cum = 0, prev = 0;
  for (int j = j0; j <= j1; ++j) {
    cum += std::min((j + 1) * d, (i + 1) * s) - std::max(j * d, i * s);
    const int total = (cum * k::kWeightOne + s / 2) / s;
    w.push_back(int16_t(total - prev));
    prev = total;
  }
  return w;
}

// Weights of the shrinks the effects make, which the byte-product forms
// take; random weights mostly take the 16-bit forms.
std::vector<std::vector<int16_t>> ShrinkWeights() {
  std::vector<std::vector<int16_t>> all;
  const int ratios[][2] = {{6, 1},   {3, 2},       {3, 1}, {5, 1},
                           {7, 1},   {8, 1},       {4, 1}, {16, 9},
                           {37, 23}, {1081, 1080}, {11, 2}};
  for (const auto& r : ratios)
    for (int i = 0; i < std::min(r[1], 4); ++i)
      all.push_back(BoxWeights(r[0], r[1], i));
  return all;
}

TEST(KernelTiers, ShrinkWeightsTakeTheByteProducts) {
  for (const auto& w : ShrinkWeights()) {
    // Only the near-identity 1081:1080 has weights too large to split.
    k::WeightSplit split;
    EXPECT_EQ(k::SplitWeights(w.data(), int(w.size()), split), w[0] < 16000)
        << w.size() << " taps from " << w[0];
  }
  // 3:2 and 16:9 two-tap rows also take the rounding multiply.
  for (auto [s, d] : {std::pair{3, 2}, std::pair{16, 9}}) {
    for (int i = 0; i < d; ++i) {
      const auto w = BoxWeights(s, d, i);
      if (w.size() == 2) {
        EXPECT_TRUE(k::RoundingMultiplyExact(w[1])) << w[1];
      }
    }
  }
  EXPECT_FALSE(k::RoundingMultiplyExact(12345));
  EXPECT_FALSE(k::RoundingMultiplyExact(k::kWeightOne));  // 2 w1 overflows
}

TEST(KernelTiers, VerticalFilters) {
  std::mt19937 rng(15);
  const auto v8to16 = VectorTiers(k::kScaleV8to16Tiers);
  const auto v16to8 = VectorTiers(k::kScaleV16to8Tiers);
  const auto v8to8 = VectorTiers(k::kScaleV8to8Tiers);
  const auto shrinks = ShrinkWeights();
  size_t next = 0;
  for (int drawn : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13}) {
    for (int32_t n : Lengths()) {
      std::vector<int16_t> w = Weights(rng, drawn);
      if (drawn == 2 && n % 3 == 0) w = {8192, 8192};
      // Every other length, the next shrink's weights instead, of whatever
      // taps they have; now and then a bilinear edge's.
      if (drawn == 2 && n % 2 == 1) w = shrinks[next++ % shrinks.size()];
      if (drawn == 3 && n % 7 == 0) w = {0, 16384};
      const int taps = int(w.size());
      std::vector<ExactBuffer> rows8;
      std::vector<std::vector<uint16_t>> rows16;
      std::vector<const uint8_t*> p8;
      std::vector<const uint16_t*> p16;
      for (int t = 0; t < taps; ++t) {
        rows8.emplace_back(static_cast<size_t>(n));
        Fill(rows8.back(), rng);
        rows16.emplace_back(static_cast<size_t>(n));
        for (uint16_t& v : rows16.back()) v = uint16_t(rng() % (255 * 128 + 1));
      }
      // Extremes too, where a wrong rounding or a saturation would show.
      if (n % 5 == 0)
        for (auto& r : rows8) std::fill(r.data(), r.data() + n, uint8_t(255));
      for (auto& r : rows8) p8.push_back(r.data());
      for (auto& r : rows16) p16.push_back(r.data());
      std::vector<uint16_t> want16(static_cast<size_t>(n)),
          got16(static_cast<size_t>(n));
      k::ScaleV8to16(p8.data(), w.data(), taps, want16.data(), n);
      for (const auto& tier : v8to16) {
        std::fill(got16.begin(), got16.end(), 0);
        tier.fn(p8.data(), w.data(), taps, got16.data(), n);
        ASSERT_EQ(got16, want16)
            << "V8to16 " << tier.name << " taps=" << taps << " n=" << n;
      }
      ExactBuffer want(static_cast<size_t>(n)), got(static_cast<size_t>(n));
      k::ScaleV16to8(p16.data(), w.data(), taps, want.data(), n);
      for (const auto& tier : v16to8) {
        tier.fn(p16.data(), w.data(), taps, got.data(), n);
        ASSERT_EQ(got.Snapshot(), want.Snapshot())
            << "V16to8 " << tier.name << " taps=" << taps << " n=" << n;
      }
      k::ScaleV8to8(p8.data(), w.data(), taps, want.data(), n);
      for (const auto& tier : v8to8) {
        tier.fn(p8.data(), w.data(), taps, got.data(), n);
        ASSERT_EQ(got.Snapshot(), want.Snapshot())
            << "V8to8 " << tier.name << " taps=" << taps << " n=" << n;
      }
    }
  }
}

TEST(KernelTiers, QuarterAndHalfTurns) {
  std::mt19937 rng(16);
  // Around the blocks of every tier: 8 x 16, 16 x 32 and 16 x 64.
  const int sizes[] = {1,  2,  7,  8,  9,  15, 16, 17,  31,
                       32, 33, 40, 63, 64, 65, 67, 100, 130};
  for (const auto& tier : VectorTiers(k::kRotatePlaneTiers)) {
    for (int bpp : {1, 3, 4}) {
      for (int w : sizes) {
        for (int h : sizes) {
          for (int degrees : {90, 180, 270}) {
            const bool quarter = degrees != 180;
            const int dw = quarter ? h : w, dh = quarter ? w : h;
            const ptrdiff_t sp = ptrdiff_t(w) * bpp + rng() % 5;
            const ptrdiff_t dp = ptrdiff_t(dw) * bpp + rng() % 5;
            ExactBuffer src(size_t(sp) * (h - 1) + size_t(w) * bpp);
            const size_t out = size_t(dp) * (dh - 1) + size_t(dw) * bpp;
            ExactBuffer want(out), got(out);
            Fill(src, rng);
            Fill(want, rng);
            got.Load(want.Snapshot());
            k::RotatePlane(src.data(), sp, w, h, want.data(), dp, degrees, bpp);
            tier.fn(src.data(), sp, w, h, got.data(), dp, degrees, bpp);
            ASSERT_EQ(got.Snapshot(), want.Snapshot())
                << tier.name << " " << w << "x" << h << " bpp " << bpp << " "
                << degrees;
          }
        }
      }
    }
  }
}

// Packed pixels on every side of the 4 x 4, 8 x 8 and 16 x 16 blocks and
// of the row reversals' blocks: every length up to 70 against a spread of
// others, some long odd ones, pitches that are no multiple of the pixel,
// and starting bytes at every alignment.
TEST(KernelTiers, PackedQuarterAndHalfTurns) {
  std::mt19937 rng(18);
  std::vector<int> all;
  for (int n = 1; n <= 70; ++n) all.push_back(n);
  for (int n : {97, 129, 257, 301}) all.push_back(n);
  const int spread[] = {1,  3,  4,  5,  8,  9,  15, 16,  17, 31,
                        32, 33, 47, 63, 64, 65, 70, 129, 301};
  struct Shape {
    int w, h;
  };
  std::vector<Shape> shapes;
  for (int a : all) {
    for (int b : spread) {
      shapes.push_back({a, b});
      shapes.push_back({b, a});
    }
  }
  const auto tiers = VectorTiers(k::kRotatePlaneTiers);
  for (const auto& [w, h] : shapes) {
    for (int bpp : {3, 4}) {
      for (int degrees : {90, 180, 270}) {
        const bool quarter = degrees != 180;
        const int dw = quarter ? h : w, dh = quarter ? w : h;
        const ptrdiff_t sp = ptrdiff_t(w) * bpp + rng() % 9;
        const ptrdiff_t dp = ptrdiff_t(dw) * bpp + rng() % 9;
        const size_t sBefore = rng() % 16, dBefore = rng() % 16;
        ExactBuffer src(sBefore + size_t(sp) * (h - 1) + size_t(w) * bpp);
        const size_t out = dBefore + size_t(dp) * (dh - 1) + size_t(dw) * bpp;
        ExactBuffer want(out), got(out);
        Fill(src, rng);
        Fill(want, rng);
        const Bytes before = want.Snapshot();
        const uint8_t* from = src.data() + sBefore;
        k::RotatePlane(from, sp, w, h, want.data() + dBefore, dp, degrees, bpp);
        for (const auto& tier : tiers) {
          got.Load(before);
          tier.fn(from, sp, w, h, got.data() + dBefore, dp, degrees, bpp);
          ASSERT_EQ(got.Snapshot(), want.Snapshot())
              << tier.name << " " << w << "x" << h << " bpp " << bpp << " "
              << degrees << " pitches " << sp << ", " << dp;
        }
      }
    }
  }
}

// The chroma plane of a picture turned with each form, plain included,
// against a reference worked from luma positions: a result sample takes the
// source sample that holds the first of its luma samples, or, where that
// one's source luma has no chroma (an odd size's last row or column), the
// next luma of its 2 x 2 block that has. Luma sizes on either side of twice
// every block edge.
TEST(KernelTiers, ChromaTurnsFollowTheirLuma) {
  std::mt19937 rng(17);
  std::vector<Tier<k::RotatePlaneFn>> tiers = {{"plain", k::RotatePlane}};
  for (const auto& tier : VectorTiers(k::kRotatePlaneTiers))
    tiers.push_back(tier);
  std::vector<int> sizes;
  for (int c : {1, 2, 3, 8, 9, 16, 17, 32, 33, 64, 65}) {
    sizes.push_back(2 * c);
    sizes.push_back(2 * c + 1);
  }
  for (int w : sizes) {
    for (int h : sizes) {
      for (int degrees : {90, 180, 270}) {
        const bool quarter = degrees != 180;
        const int cw = w / 2, ch = h / 2;
        const int dw = quarter ? h : w, dh = quarter ? w : h;
        const int dcw = dw / 2, dch = dh / 2;
        const ptrdiff_t sp = cw + rng() % 5, dp = dcw + rng() % 5;
        ExactBuffer src(size_t(sp) * (ch - 1) + size_t(cw));
        const size_t out = size_t(dp) * (dch - 1) + size_t(dcw);
        ExactBuffer got(out);
        Fill(src, rng);
        Bytes before(out);
        for (uint8_t& b : before) b = uint8_t(rng());
        Bytes want = before;
        for (int y = 0; y < dch; ++y) {
          for (int x = 0; x < dcw; ++x) {
            for (int corner = 0; corner < 4; ++corner) {
              const int lx = 2 * x + corner % 2, ly = 2 * y + corner / 2;
              int sx = w - 1 - lx, sy = h - 1 - ly;
              if (degrees == 90) sx = ly, sy = h - 1 - lx;
              if (degrees == 270) sx = w - 1 - ly, sy = lx;
              if (sx / 2 < cw && sy / 2 < ch) {
                want[size_t(y * dp + x)] = src.data()[(sy / 2) * sp + sx / 2];
                break;
              }
            }
          }
        }
        for (const auto& tier : tiers) {
          got.Load(before);
          k::TurnChromaPlane(tier.fn, src.data(), sp, w, h, got.data(), dp,
                             degrees);
          ASSERT_EQ(got.Snapshot(), want)
              << tier.name << " luma " << w << "x" << h << " " << degrees;
        }
      }
    }
  }
}

// Index patterns for the gather: the vector forms look up blocks of close
// indices in a window that ends at the block's last index, so the patterns
// span strides below, at and beyond what a window holds, order within a
// window that is not increasing, and indices at the start and at the very
// end of the source.
struct GatherPattern {
  const char* name;
  int32_t stride;  // source bytes per index, for the source's size
  // Fills index (n entries) for a source of `size` bytes.
  void (*fill)(std::vector<uint32_t>& index, size_t size, int32_t stride,
               std::mt19937& rng);
};

// Increasing by `stride` and ending at the source's last byte.
void StridedToEnd(std::vector<uint32_t>& index, size_t size, int32_t stride,
                  std::mt19937&) {
  const size_t n = index.size();
  for (size_t i = 0; i < n; ++i) {
    index[i] = uint32_t(size - 1 - (n - 1 - i) * size_t(stride));
  }
}

// Steps of 0 to stride, from a random start; the last reads the end.
void RandomWalk(std::vector<uint32_t>& index, size_t size, int32_t stride,
                std::mt19937& rng) {
  uint32_t at = uint32_t(rng() % 300);
  for (uint32_t& i : index) {
    i = std::min<uint32_t>(at, uint32_t(size - 1));
    at += rng() % uint32_t(stride + 1);
  }
  index.back() = uint32_t(size - 1);
}

// Strided to the end, then shuffled within runs of 8.
void ShuffledRuns(std::vector<uint32_t>& index, size_t size, int32_t stride,
                  std::mt19937& rng) {
  StridedToEnd(index, size, stride, rng);
  for (size_t i = 0; i + 8 <= index.size(); i += 8) {
    std::shuffle(index.begin() + ptrdiff_t(i), index.begin() + ptrdiff_t(i + 8),
                 rng);
  }
}

// Decreasing by stride, from the end.
void Backwards(std::vector<uint32_t>& index, size_t size, int32_t stride,
               std::mt19937& rng) {
  StridedToEnd(index, size, stride, rng);
  std::reverse(index.begin(), index.end());
}

// Anywhere in the source, the last index at its end.
void Anywhere(std::vector<uint32_t>& index, size_t size, int32_t,
              std::mt19937& rng) {
  for (uint32_t& i : index) i = uint32_t(rng() % size);
  index.back() = uint32_t(size - 1);
}

// Indices within the first bytes of the source, where no window fits
// before them.
void NearTheStart(std::vector<uint32_t>& index, size_t size, int32_t stride,
                  std::mt19937& rng) {
  for (size_t i = 0; i < index.size(); ++i) {
    index[i] = uint32_t(std::min(size - 1, (i * size_t(stride)) % 300));
  }
  if (rng() % 2 != 0) index.back() = uint32_t(size - 1);
}

const GatherPattern kGatherPatterns[] = {
    {"stride 0", 0, StridedToEnd},   {"stride 1", 1, StridedToEnd},
    {"stride 2", 2, StridedToEnd},   {"stride 3", 3, StridedToEnd},
    {"stride 4", 4, StridedToEnd},   {"stride 5", 5, StridedToEnd},
    {"stride 17", 17, StridedToEnd}, {"stride 18", 18, StridedToEnd},
    {"stride 40", 40, StridedToEnd}, {"walk 3", 3, RandomWalk},
    {"walk 6", 6, RandomWalk},       {"shuffled 1", 1, ShuffledRuns},
    {"shuffled 4", 4, ShuffledRuns}, {"backwards", 1, Backwards},
    {"anywhere", 1, Anywhere},       {"near the start", 2, NearTheStart},
};

// The compiled windows in every form, plain included, against GatherBytes
// on the same patterns: compiled, then applied.
TEST(KernelTiers, WindowedGather) {
  std::mt19937 rng(18);
  std::vector<Tier<k::GatherWindowsFn>> tiers = {
      {"plain", k::kGatherWindowsTiers.plain}};
  for (const auto& t : VectorTiers(k::kGatherWindowsTiers)) tiers.push_back(t);
  for (const GatherPattern& p : kGatherPatterns) {
    for (int32_t n : Lengths()) {
      for (int trial = 0; trial < kTrials; ++trial) {
        const size_t size =
            size_t(n) * size_t(std::max(p.stride, 1)) + 3 + rng() % 300;
        ExactBuffer src(size);
        Fill(src, rng);
        std::vector<uint32_t> index(static_cast<size_t>(n));
        p.fill(index, size, p.stride, rng);
        const size_t groups = size_t(n) / 16;
        std::vector<uint32_t> bases(groups);
        std::vector<uint8_t> offsets(groups * 16);
        const int32_t count = k::ChooseWindows(index.data(), n, bases.data());
        std::vector<uint32_t> spread(static_cast<size_t>(count));
        k::FillWindows(index.data(), n, bases.data(), offsets.data(),
                       spread.data());
        const k::WindowedIndex windows = {n, bases.data(), offsets.data(),
                                          spread.data()};
        ExactBuffer want(size_t(n) + 1), got(size_t(n) + 1);
        Fill(want, rng);
        k::GatherBytes(src.data(), index.data(), want.data(), n);
        for (const auto& tier : tiers) {
          Fill(got, rng);
          got.data()[n] = want.data()[n];
          tier.fn(src.data(), windows, got.data());
          ASSERT_EQ(got.Snapshot(), want.Snapshot())
              << tier.name << " " << p.name << " n=" << n;
        }
      }
    }
  }
}

// What fits a window is compiled into one: runs of close indices leave no
// group spread, and four groups that fit one window share it.
TEST(KernelTiers, WindowedGatherCompilesCloseIndicesIntoWindows) {
  struct Case {
    int32_t stride;
    bool shared;  // four groups to a window
    bool spread;  // every group spread
  } cases[] = {{0, true, false},  {1, true, false},   {4, true, false},
               {5, false, false}, {17, false, false}, {18, false, true}};
  for (const Case& c : cases) {
    for (int32_t n : {64, 200, 1927}) {
      std::vector<uint32_t> index(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i)
        index[size_t(i)] = 5000u + uint32_t(i * c.stride);
      const size_t groups = size_t(n) / 16;
      std::vector<uint32_t> bases(groups);
      const int32_t count = k::ChooseWindows(index.data(), n, bases.data());
      EXPECT_EQ(count, c.spread ? n : n % 16) << c.stride << " n=" << n;
      for (size_t g = 0; g < groups; ++g) {
        ASSERT_EQ(bases[g] == k::kSpreadGroup, c.spread) << c.stride;
        if (c.shared && g - g % 4 + 4 <= groups) {
          EXPECT_EQ(bases[g], bases[g - g % 4]) << c.stride << " group " << g;
        }
      }
    }
  }
}

// The choice itself: plain without SSE2, and never above what the mask
// leaves, whatever the processor has.
TEST(KernelTiers, PickingFollowsTheSse2TestAndTheMask) {
  const uint32_t saved = k::CpuMask();
  EXPECT_EQ(k::PickTier(k::kReverseCopyBytesTiers, false),
            &k::ReverseCopyBytes);
  k::SetCpuMask(k::kCpuSse2);
  EXPECT_EQ(k::PickTier(k::kReverseCopyBytesTiers, true),
            &k::ReverseCopyBytesSse2);
  // No SSE2 form: the plain one until a tier the mask leaves has a form.
  EXPECT_EQ(k::PickTier(k::kReverseCopyPixels24Tiers, true),
            &k::ReverseCopyPixels24);
  k::SetCpuMask(k::kCpuAll);
  const uint32_t flags = k::DetectedCpuFlags();
  const k::ReverseCopyFn best =
      (flags & k::kCpuAvx512)  ? &k::ReverseCopyBytesAvx512
      : (flags & k::kCpuAvx2)  ? &k::ReverseCopyBytesAvx2
      : (flags & k::kCpuSsse3) ? &k::ReverseCopyBytesSsse3
                               : &k::ReverseCopyBytesSse2;
  EXPECT_EQ(k::PickTier(k::kReverseCopyBytesTiers, true), best);
  k::SetCpuMask(saved);
}

TEST(KernelTiers, MaskNamesAndOrder) {
  uint32_t mask = 0;
  ASSERT_TRUE(k::CpuMaskForTier("plain", &mask));
  EXPECT_EQ(mask, 0u);
  ASSERT_TRUE(k::CpuMaskForTier("avx2", &mask));
  EXPECT_EQ(mask, k::kCpuSse2 | k::kCpuSsse3 | k::kCpuAvx2);
  EXPECT_FALSE(k::CpuMaskForTier("avx3", &mask));
  EXPECT_STREQ(k::HighestTierName(k::kCpuSse2 | k::kCpuSsse3), "ssse3");
  // A tier is only ever reported with every tier below it.
  const uint32_t d = k::DetectedCpuFlags();
  EXPECT_TRUE(!(d & k::kCpuAvx512) || (d & k::kCpuAvx2));
  EXPECT_TRUE(!(d & k::kCpuAvx2) || (d & k::kCpuSsse3));
  EXPECT_TRUE(!(d & k::kCpuSsse3) || (d & k::kCpuSse2));
}

}  // namespace
