// Direct tests of the library's scalers, converters and rotation kernels.
// Expected pixels come from references written here, independent of the
// fixed-point code: exact averages, a floating-point bilinear sampler, and
// hand-worked values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernels/cpu.h"
#include "kernels/kernels.h"
#include "surface/convert.h"
#include "surface/scaler.h"
#include "tests/support/exact_buffer.h"

namespace {

using zel::ConstPlane;
using zel::Plane;

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Picture of w x h pixels of ch samples, tightly packed.
struct Pic {
  int w, h, ch;
  std::vector<uint8_t> px;
  uint8_t at(int x, int y, int c) const { return px[(y * w + x) * ch + c]; }
};

Pic RandomPic(int w, int h, int ch, uint32_t seed) {
  return {w, h, ch, Random(static_cast<size_t>(w) * h * ch, seed)};
}

Pic Scale(const Pic& src, int dw, int dh, const zel::ScaleKernels& k) {
  Pic out{dw, dh, src.ch, std::vector<uint8_t>(size_t(dw) * dh * src.ch, 0)};
  const bool ok =
      zel::ScalePlane(ConstPlane{src.px.data(), src.w * src.ch, src.w, src.h},
                      Plane{out.px.data(), dw * src.ch, dw, dh}, src.ch, k);
  EXPECT_TRUE(ok);
  return out;
}

// ------------------------------------------------------ reference filters

// Exact area average over the footprint of output (i, j): each source
// sample weighted by the fraction of it inside, in doubles.
double BoxWeight(int s, int d, int i, int j) {
  const double lo = double(i) * s / d, hi = double(i + 1) * s / d;
  const double a = std::max(lo, double(j)), b = std::min(hi, double(j + 1));
  return b > a ? (b - a) * d / s : 0.0;
}

// Bilinear sample positions with centres aligned, clamped at the edges.
void BilinearTap(int s, int d, int i, int& x0, int& x1, double& f) {
  double x = (i + 0.5) * s / d - 0.5;
  if (x < 0) x = 0;
  if (x > s - 1) x = s - 1;
  x0 = static_cast<int>(std::floor(x));
  x1 = std::min(x0 + 1, s - 1);
  f = x - x0;
}

// One axis of the reference: weights of source sample j for output i.
std::vector<double> AxisWeights(int s, int d, int i) {
  std::vector<double> w(size_t(s), 0.0);
  if (s == d) {
    w[i] = 1;
  } else if (d < s) {
    for (int j = 0; j < s; ++j) w[j] = BoxWeight(s, d, i, j);
  } else {
    int x0, x1;
    double f;
    BilinearTap(s, d, i, x0, x1, f);
    w[x0] += 1 - f;
    w[x1] += f;
  }
  return w;
}

std::vector<double> ReferenceExact(const Pic& src, int dw, int dh) {
  std::vector<double> out(size_t(dw) * dh * src.ch);
  for (int y = 0; y < dh; ++y) {
    const auto wy = AxisWeights(src.h, dh, y);
    for (int x = 0; x < dw; ++x) {
      const auto wx = AxisWeights(src.w, dw, x);
      for (int c = 0; c < src.ch; ++c) {
        double acc = 0;
        for (int sy = 0; sy < src.h; ++sy) {
          if (wy[sy] == 0) continue;
          for (int sx = 0; sx < src.w; ++sx)
            if (wx[sx] != 0) acc += wy[sy] * wx[sx] * src.at(sx, sy, c);
        }
        out[(size_t(y) * dw + x) * src.ch + c] = acc;
      }
    }
  }
  return out;
}

// ------------------------------------------------------------ axis tables

TEST(AxisFilter, WeightsSumToOneAndStayInside) {
  for (int s = 1; s <= 40; ++s) {
    for (int d = 1; d <= 40; ++d) {
      zel::AxisFilter f;
      ASSERT_TRUE(zel::BuildAxisFilter(s, d, f));
      for (int i = 0; i < d; ++i) {
        ASSERT_GE(f.start[i], 0);
        ASSERT_LE(f.start[i] + f.taps, s) << s << "->" << d;
        int sum = 0;
        for (int k = 0; k < f.taps; ++k) {
          const int w = f.weights[size_t(i) * f.taps + k];
          ASSERT_GE(w, 0);
          sum += w;
          // Each weight is within rounding of the exact coverage.
          const auto exact = AxisWeights(s, d, i);
          EXPECT_NEAR(w, exact[f.start[i] + k] * zel::kWeightOne, 1.01)
              << s << "->" << d << " out " << i << " tap " << k;
        }
        ASSERT_EQ(sum, zel::kWeightOne) << s << "->" << d << " out " << i;
      }
    }
  }
}

TEST(AxisFilter, RefusesEmptyLengths) {
  zel::AxisFilter f;
  EXPECT_FALSE(zel::BuildAxisFilter(0, 4, f));
  EXPECT_FALSE(zel::BuildAxisFilter(4, 0, f));
}

// ------------------------------------------------------------ ScalePlane

// The kernel sets a processor of each tier gets: plain (0), SSE2, SSSE3,
// AVX2, AVX-512 (4); null where this machine (or QVX_CPU_MASK) lacks the
// tier.
constexpr int kKernelSets = 5;
const char* const kSetNames[kKernelSets] = {"plain", "sse2", "ssse3", "avx2",
                                            "avx512"};

const zel::ScaleKernels* KernelSet(int which) {
  namespace k = qvx::kernels;
  static zel::ScaleKernels sets[kKernelSets];
  uint32_t mask = 0;
  k::CpuMaskForTier(kSetNames[which], &mask);
  if ((k::CpuFlags() & mask) != mask) return nullptr;
  const uint32_t saved = k::CpuMask();
  k::SetCpuMask(mask);
  sets[which] = k::PickScaleKernels(which > 0);
  k::SetCpuMask(saved);
  return &sets[which];
}

class ScaleBoth : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (KernelSet(GetParam()) == nullptr) GTEST_SKIP() << "tier not here";
  }
  const zel::ScaleKernels& K() const { return *KernelSet(GetParam()); }
};

TEST_P(ScaleBoth, EqualSizeCopiesExactly) {
  const Pic src = RandomPic(37, 9, 3, 1);
  EXPECT_EQ(Scale(src, 37, 9, K()).px, src.px);
}

TEST_P(ScaleBoth, HalfShrinkIsRoundedMeanOfFour) {
  for (int ch : {1, 3, 4}) {
    const Pic src = RandomPic(70, 22, ch, 2);  // wide enough for vectors
    const Pic got = Scale(src, 35, 11, K());
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 35; ++x)
        for (int c = 0; c < ch; ++c) {
          const int s = src.at(2 * x, 2 * y, c) + src.at(2 * x + 1, 2 * y, c) +
                        src.at(2 * x, 2 * y + 1, c) +
                        src.at(2 * x + 1, 2 * y + 1, c);
          ASSERT_EQ(got.at(x, y, c), (s + 2) / 4)
              << x << "," << y << " ch " << ch;
        }
  }
}

TEST_P(ScaleBoth, HalfOnOneAxisIsRoundedMeanOfTwo) {
  const Pic src = RandomPic(64, 20, 1, 3);
  const Pic across = Scale(src, 32, 20, K());
  const Pic down = Scale(src, 64, 10, K());
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(across.at(x, y, 0),
                (src.at(2 * x, y, 0) + src.at(2 * x + 1, y, 0) + 1) / 2);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(down.at(x, y, 0),
                (src.at(x, 2 * y, 0) + src.at(x, 2 * y + 1, 0) + 1) / 2);
}

TEST_P(ScaleBoth, QuarterShrinkIsRoundedMeanOfSixteen) {
  const Pic src = RandomPic(96, 8, 1, 4);
  const Pic got = Scale(src, 24, 2, K());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 24; ++x) {
      int s = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) s += src.at(4 * x + i, 4 * y + j, 0);
      ASSERT_EQ(got.at(x, y, 0), (s + 8) / 16);
    }
}

// Enlarging by 2 and 4 makes weights that fixed point holds exactly, so
// the result is the exact bilinear value rounded half up.
TEST_P(ScaleBoth, DoubleAndQuadrupleMatchBilinearReference) {
  struct Case {
    int sw, sh, dw, dh, ch;
  };
  for (const Case c :
       {Case{9, 5, 18, 10, 1}, Case{20, 3, 80, 12, 1}, Case{7, 4, 14, 16, 3},
        Case{5, 6, 20, 12, 4}, Case{1, 3, 4, 6, 1}}) {
    const Pic src = RandomPic(c.sw, c.sh, c.ch, 5);
    const Pic got = Scale(src, c.dw, c.dh, K());
    const auto ref = ReferenceExact(src, c.dw, c.dh);
    for (size_t i = 0; i < ref.size(); ++i)
      ASSERT_EQ(got.px[i], static_cast<int>(std::floor(ref[i] + 0.5)))
          << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh << " at " << i;
  }
}

// Shrinking one axis while enlarging the other, at exact ratios.
TEST_P(ScaleBoth, MixedAxesAtExactRatiosMatchReference) {
  for (auto [sw, sh, dw, dh] :
       {std::array{40, 5, 20, 10}, std::array{6, 40, 24, 20}}) {
    const Pic src = RandomPic(sw, sh, 1, 6);
    const Pic got = Scale(src, dw, dh, K());
    const auto ref = ReferenceExact(src, dw, dh);
    for (size_t i = 0; i < ref.size(); ++i)
      ASSERT_EQ(got.px[i], static_cast<int>(std::floor(ref[i] + 0.5))) << i;
  }
}

// Other ratios round their weights to 14 bits; the result stays within
// one step of the exact value.
TEST_P(ScaleBoth, OtherRatiosStayWithinOneOfExact) {
  struct Case {
    int sw, sh, dw, dh, ch;
  };
  for (const Case c :
       {Case{30, 18, 5, 3, 1}, Case{37, 23, 11, 7, 1}, Case{10, 7, 30, 21, 1},
        Case{13, 11, 29, 5, 3}, Case{25, 9, 8, 27, 4}, Case{3, 2, 100, 1, 1},
        Case{100, 1, 3, 2, 1}}) {
    const Pic src = RandomPic(c.sw, c.sh, c.ch, 7);
    const Pic got = Scale(src, c.dw, c.dh, K());
    const auto ref = ReferenceExact(src, c.dw, c.dh);
    for (size_t i = 0; i < ref.size(); ++i)
      ASSERT_LE(std::fabs(got.px[i] - ref[i]), 1.0)
          << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh << " at " << i;
  }
}

TEST_P(ScaleBoth, FlatPictureStaysFlat) {
  Pic src{23, 17, 1, std::vector<uint8_t>(23 * 17, 201)};
  for (auto [dw, dh] : {std::pair{5, 4}, std::pair{60, 50}, std::pair{7, 40}}) {
    const Pic got = Scale(src, dw, dh, K());
    for (uint8_t v : got.px) ASSERT_EQ(v, 201);
  }
}

std::string KernelName(const ::testing::TestParamInfo<int>& info) {
  return kSetNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kernels, ScaleBoth, ::testing::Range(0, kKernelSets),
                         KernelName);

// The vector kernels write the plain kernels' bytes, at many sizes, ratios,
// pixel sizes and unaligned offsets, with pitches wider than the rows.
TEST(ScaleKernels, VectorAndPlainGiveIdenticalBytes) {
  std::mt19937 rng(11);
  const int lengths[] = {1,  2,  3,  5,  8,   15,  16,  17,
                         31, 32, 33, 64, 100, 160, 161, 320};
  int cases = 0;
  for (int sw : lengths)
    for (int dw : lengths)
      for (int ch : {1, 3, 4}) {
        const int sh = 1 + int(rng() % 40), dh = 1 + int(rng() % 40);
        const int off = int(rng() % 16), pad = int(rng() % 9);
        const ptrdiff_t sp = ptrdiff_t(sw) * ch + pad,
                        dp = ptrdiff_t(dw) * ch + pad;
        const auto src = Random(size_t(sp) * sh + off, uint32_t(cases));
        std::vector<uint8_t> a(size_t(dp) * dh + off, 0), b(a.size(), 0);
        const ConstPlane s{src.data() + off, sp, sw, sh};
        ASSERT_TRUE(zel::ScalePlane(s, Plane{a.data() + off, dp, dw, dh}, ch,
                                    *KernelSet(0)));
        for (int which = 1; which < kKernelSets; ++which) {
          if (KernelSet(which) == nullptr) continue;
          std::fill(b.begin(), b.end(), 0);
          ASSERT_TRUE(zel::ScalePlane(s, Plane{b.data() + off, dp, dw, dh}, ch,
                                      *KernelSet(which)));
          ASSERT_EQ(a, b) << sw << "x" << sh << "->" << dw << "x" << dh
                          << " ch " << ch << " off " << off << " set " << which;
        }
        ++cases;
      }
}

// Exact halving takes the 2x2 path on both axes; every width from 1 to 80
// covers the vector blocks and their tails.
TEST(ScaleKernels, HalvingIsIdenticalInEverySet) {
  for (int dw = 1; dw <= 80; ++dw) {
    const int dh = 1 + dw % 3, off = dw % 5;
    const int sw = 2 * dw, sh = 2 * dh;
    const auto src = Random(size_t(sw) * sh + off, uint32_t(dw));
    std::vector<uint8_t> want(size_t(dw) * dh);
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        const uint8_t* p = &src[off + size_t(2 * y) * sw + 2 * x];
        want[size_t(y) * dw + x] =
            uint8_t((p[0] + p[1] + p[sw] + p[sw + 1] + 2) / 4);
      }
    for (int which = 0; which < kKernelSets; ++which) {
      if (KernelSet(which) == nullptr) continue;
      std::vector<uint8_t> got(want.size(), 0);
      ASSERT_TRUE(zel::ScalePlane(ConstPlane{src.data() + off, sw, sw, sh},
                                  Plane{got.data(), dw, dw, dh}, 1,
                                  *KernelSet(which)));
      ASSERT_EQ(got, want) << dw << " set " << which;
    }
  }
}

// The 2x2 shortcut gives what the general two passes give.
TEST(ScaleKernels, BoxShortcutMatchesGeneralFilters) {
  const int sw = 150, sh = 10, dw = 75, dh = 5;  // vector widths and a tail
  const auto src = Random(size_t(sw) * sh, 12);
  zel::AxisFilter fx, fy;
  ASSERT_TRUE(zel::BuildAxisFilter(sw, dw, fx));
  ASSERT_TRUE(zel::BuildAxisFilter(sh, dh, fy));
  const auto& k = *KernelSet(0);
  std::vector<uint16_t> inter(sw + 16, 0);
  std::vector<uint8_t> general(size_t(dw) * dh), shortcut(general.size());
  for (int y = 0; y < dh; ++y) {
    const uint8_t* rows[2] = {&src[size_t(fy.start[y]) * sw],
                              &src[size_t(fy.start[y] + 1) * sw]};
    k.v8to16(rows, &fy.weights[size_t(y) * 2], 2, inter.data(), sw);
    k.h16to8(inter.data(), &general[size_t(y) * dw], fx, 1);
  }
  for (int which = 0; which < kKernelSets; ++which) {
    if (KernelSet(which) == nullptr) continue;
    std::fill(shortcut.begin(), shortcut.end(), 0);
    for (int y = 0; y < dh; ++y)
      KernelSet(which)->box2x2(&src[size_t(2 * y) * sw],
                               &src[size_t(2 * y + 1) * sw],
                               &shortcut[size_t(y) * dw], dw, 1);
    EXPECT_EQ(general, shortcut) << "set " << which;
  }
}

// Shrinking the height alone goes straight from rows to bytes; it must give
// what the general two passes (columns, then an identity row filter) give,
// at every width around the vector blocks, unaligned, with wide pitches.
// Ratios of large coprime lengths reach the sums where the two roundings
// matter; small ratios only show that the taps are right.
TEST(ScaleKernels, HeightOnlyShrinkMatchesTwoPasses) {
  struct Ratio {
    int sh, dh;
  };
  const Ratio ratios[] = {{2, 1},   {22, 11}, {3, 2},    {7, 3},     {30, 4},
                          {28, 19}, {37, 23}, {100, 61}, {1080, 540}};
  const auto& plain = *KernelSet(0);
  int cases = 0;
  for (const Ratio r : ratios)
    for (int w : {1, 2, 7, 15, 16, 17, 31, 33, 63, 64, 65, 79, 130, 200}) {
      if (r.sh > 100 && w > 17) continue;  // keep the tall case small
      const int ch = cases % 4 == 3 ? 3 : cases % 4 == 2 ? 4 : 1;
      const int off = cases % 13, pad = cases % 7;
      const ptrdiff_t pitch = ptrdiff_t(w) * ch + pad;
      const auto src = Random(size_t(pitch) * r.sh + off, uint32_t(cases));
      const ConstPlane s{src.data() + off, pitch, w, r.sh};
      // The two passes, written out with the plain kernels.
      zel::AxisFilter fx, fy;
      ASSERT_TRUE(zel::BuildAxisFilter(w, w, fx));
      ASSERT_TRUE(zel::BuildAxisFilter(r.sh, r.dh, fy));
      std::vector<uint8_t> want(size_t(pitch) * r.dh + off, 0);
      std::vector<uint16_t> inter(size_t(w) * ch + 16, 0);
      std::vector<const uint8_t*> rows(size_t(fy.taps));
      for (int y = 0; y < r.dh; ++y) {
        for (int t = 0; t < fy.taps; ++t)
          rows[t] = s.data + (fy.start[y] + t) * pitch;
        plain.v8to16(rows.data(), &fy.weights[size_t(y) * fy.taps], fy.taps,
                     inter.data(), w * ch);
        plain.h16to8(inter.data(), &want[off + y * pitch], fx, ch);
      }
      for (int which = 0; which < kKernelSets; ++which) {
        if (KernelSet(which) == nullptr) continue;
        std::vector<uint8_t> got(want.size(), 0);
        ASSERT_TRUE(zel::ScalePlane(s, Plane{got.data() + off, pitch, w, r.dh},
                                    ch, *KernelSet(which)));
        ASSERT_EQ(got, want) << w << "x" << r.sh << "->" << r.dh << " ch " << ch
                             << " off " << off << " set " << which;
      }
      ++cases;
    }
}

// The row filters of every tier against the plain ones on the filters the
// scaler builds: exact N:1 shrinks (weights held), shrinks whose blocks of
// outputs need a window for each half or spread too far for any, mild
// shrinks, more taps than the vector forms hold, enlargements, the
// identity, and lengths around the blocks, each of one-sample, 3-byte and
// 4-byte pixels. Sources end where readable memory ends (16-bit rows with
// their 8 elements of padding), at several offsets; so do the outputs.
TEST(ScaleKernels, RowFiltersOfEveryTierMatchThePlainOnes) {
  struct Case {
    int src, dst;
  };
  const Case cases[] = {
      {1920, 320},  {960, 160},   {3840, 640},  {640, 106}, {1280, 212},
      {1280, 214},  {1920, 274},  {1080, 1920}, {540, 960}, {640, 1920},
      {1920, 1080}, {1920, 1280}, {12, 6},      {48, 12},   {96, 12},
      {112, 14},    {160, 20},    {56, 7},      {100, 20},  {129, 43},
      {300, 37},    {17, 33},     {1, 40},      {40, 1},    {33, 32},
      {64, 32},     {2, 1},       {250, 31},    {90, 15},   {37, 81},
      {3, 1},       {5, 2},       {4, 3},       {7, 9},     {9, 7},
      {13, 26},     {33, 11},     {2, 3},       {31, 31},   {200, 9},
  };
  std::mt19937 rng(21);
  for (const Case c : cases)
    for (int ch : {1, 3, 4}) {
      zel::AxisFilter f;
      ASSERT_TRUE(zel::BuildAxisFilter(c.src, c.dst, f));
      const size_t in = size_t(c.src) * ch, out = size_t(c.dst) * ch;
      for (int off : {0, 1, 3, 7}) {
        qvx::test::ExactBuffer bytes(off + in);
        qvx::test::ExactBuffer words((off + in + 8) * 2);
        for (size_t i = 0; i < bytes.size(); ++i)
          bytes.data()[i] = uint8_t(rng());
        auto* w16 = reinterpret_cast<uint16_t*>(words.data());
        for (size_t i = 0; i < in + 8; ++i)
          w16[off + i] = uint16_t(rng() % (255 * 128 + 1));
        std::vector<uint16_t> want16(out);
        std::vector<uint8_t> want8(out);
        KernelSet(0)->h8to16(bytes.data() + off, want16.data(), f, ch);
        KernelSet(0)->h16to8(w16 + off, want8.data(), f, ch);
        for (int which = 1; which < kKernelSets; ++which) {
          if (KernelSet(which) == nullptr) continue;
          qvx::test::ExactBuffer got16(out * 2), got8(out);
          KernelSet(which)->h8to16(bytes.data() + off,
                                   reinterpret_cast<uint16_t*>(got16.data()), f,
                                   ch);
          KernelSet(which)->h16to8(w16 + off, got8.data(), f, ch);
          ASSERT_EQ(0, std::memcmp(got16.data(), want16.data(), out * 2))
              << "8 to 16, " << c.src << " to " << c.dst << " ch " << ch
              << " off " << off << " set " << kSetNames[which];
          ASSERT_EQ(got8.Snapshot(), want8)
              << "16 to 8, " << c.src << " to " << c.dst << " ch " << ch
              << " off " << off << " set " << kSetNames[which];
        }
      }
    }
}

// The two passes written out here from the filters' taps and weights, as
// scaler.h gives them: a shrinking height filters columns first, t =
// (sum w p + 64) >> 7, then rows, (sum w t + 2^20) >> 21, or straight to
// bytes, (t + 64) >> 7, when the width stays; otherwise rows first, then
// columns. Shortcuts and vector forms alike must give these bytes.
std::vector<uint8_t> TwoPassReference(const Pic& src, int dw, int dh) {
  zel::AxisFilter fx, fy;
  EXPECT_TRUE(zel::BuildAxisFilter(src.w, dw, fx));
  EXPECT_TRUE(zel::BuildAxisFilter(src.h, dh, fy));
  const int ch = src.ch;
  std::vector<uint8_t> out(size_t(dw) * dh * ch);
  auto across = [&](const auto& row, int i, int c) {  // one output's sum
    int64_t acc = 0;
    for (int k = 0; k < fx.taps; ++k)
      acc += int64_t{fx.weights[size_t(i) * fx.taps + k]} *
             row[size_t(fx.start[i] + k) * ch + c];
    return acc;
  };
  auto down = [&](const auto& column, int y) {
    int64_t acc = 0;
    for (int k = 0; k < fy.taps; ++k)
      acc += int64_t{fy.weights[size_t(y) * fy.taps + k]} *
             column(fy.start[y] + k);
    return acc;
  };
  if (src.w == dw && src.h == dh) return src.px;
  if (dh < src.h) {
    std::vector<int64_t> t(size_t(src.w) * ch);
    for (int y = 0; y < dh; ++y) {
      for (size_t x = 0; x < t.size(); ++x)
        t[x] = (down([&](int sy) { return src.px[size_t(sy) * t.size() + x]; },
                     y) +
                64) >>
               7;
      for (int i = 0; i < dw; ++i)
        for (int c = 0; c < ch; ++c)
          out[(size_t(y) * dw + i) * ch + c] =
              uint8_t(dw == src.w ? (t[size_t(i) * ch + c] + 64) >> 7
                                  : (across(t, i, c) + (1 << 20)) >> 21);
    }
    return out;
  }
  std::vector<std::vector<int64_t>> rows(size_t(src.h));
  for (int sy = 0; sy < src.h; ++sy) {
    const uint8_t* p = &src.px[size_t(sy) * src.w * ch];
    std::vector<uint8_t> row(p, p + size_t(src.w) * ch);
    for (int i = 0; i < dw; ++i)
      for (int c = 0; c < ch; ++c)
        rows[size_t(sy)].push_back((across(row, i, c) + 64) >> 7);
  }
  for (int y = 0; y < dh; ++y)
    for (size_t x = 0; x < size_t(dw) * ch; ++x)
      out[size_t(y) * dw * ch + x] = uint8_t(
          (down([&](int sy) { return rows[size_t(sy)][x]; }, y) + (1 << 20)) >>
          21);
  return out;
}

// The sizes the effects scale at: multiply tiles (exact 6:1 and the
// neighbours of odd tile widths), the lake's halves, the turned frame
// brought back to its size, the height-only 3:2, and an enlargement; of
// planes and of packed pixels.
TEST(ScaleKernels, EffectSizesFollowTheTwoPasses) {
  struct Case {
    int sw, sh, dw, dh, ch;
  };
  const Case cases[] = {
      {1920, 1080, 320, 180, 1},   {960, 540, 160, 90, 1},
      {1080, 1920, 1920, 1080, 1}, {540, 960, 960, 540, 1},
      {1920, 1080, 1920, 720, 1},  {960, 540, 960, 360, 1},
      {1920, 1080, 1920, 540, 1},  {1920, 1080, 960, 540, 1},
      {640, 360, 1920, 1080, 1},   {1280, 720, 212, 120, 1},
      {1280, 720, 214, 120, 1},    {1280, 720, 218, 120, 1},
      {176, 144, 28, 24, 1},       {176, 144, 32, 24, 1},
      {720, 480, 120, 80, 1},      {1920, 1080, 320, 180, 4},
      {960, 540, 160, 90, 3},      {540, 960, 960, 540, 4},
      {960, 540, 480, 270, 4},     {960, 540, 480, 270, 3},
      {320, 180, 960, 540, 4},     {320, 180, 960, 540, 3},
      {1280, 720, 214, 120, 4},    {960, 540, 960, 270, 4},
  };
  uint32_t seed = 30;
  for (const Case c : cases) {
    const Pic src = RandomPic(c.sw, c.sh, c.ch, seed++);
    const auto want = TwoPassReference(src, c.dw, c.dh);
    for (int which = 0; which < kKernelSets; ++which) {
      if (KernelSet(which) == nullptr) continue;
      ASSERT_EQ(Scale(src, c.dw, c.dh, *KernelSet(which)).px, want)
          << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh << " ch "
          << c.ch << " set " << kSetNames[which];
    }
  }
}

// Filters kept from one call for the next serve only calls of the same
// lengths: a sequence of sizes through one keeper gives what each gives
// alone, shrinking and enlarging either axis.
TEST(ScaleKernels, KeptFiltersServeOnlyTheirLengths) {
  struct Case {
    int sw, sh, dw, dh;
  };
  const Case cases[] = {{60, 40, 10, 20}, {60, 40, 10, 20}, {30, 20, 10, 20},
                        {60, 40, 10, 30}, {60, 40, 90, 20}, {60, 40, 90, 20},
                        {60, 40, 60, 13}, {45, 40, 90, 13}, {45, 40, 90, 80}};
  zel::ScaleFilters kept;
  uint32_t seed = 50;
  for (const Case c : cases) {
    const Pic src = RandomPic(c.sw, c.sh, 1, seed++);
    const auto& k = *KernelSet(0);
    Pic got{c.dw, c.dh, 1, std::vector<uint8_t>(size_t(c.dw) * c.dh, 0)};
    ASSERT_TRUE(zel::ScalePlane(ConstPlane{src.px.data(), c.sw, c.sw, c.sh},
                                Plane{got.px.data(), c.dw, c.dw, c.dh}, 1, k,
                                &kept));
    EXPECT_EQ(got.px, Scale(src, c.dw, c.dh, k).px)
        << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh;
  }
}

// ---------------------------------------------------------------- rotate

TEST(RotatePlane, HandMadeFixture) {
  const uint8_t src[] = {1, 2, 3, 4, 5, 6};  // 3 x 2
  struct Case {
    int degrees;
    std::vector<uint8_t> want;
  };
  for (const Case& c :
       {Case{90, {4, 1, 5, 2, 6, 3}}, Case{180, {6, 5, 4, 3, 2, 1}},
        Case{270, {3, 6, 2, 5, 1, 4}}}) {
    std::vector<uint8_t> a(6), b(6);
    const int dp = c.degrees == 180 ? 3 : 2;
    qvx::kernels::RotatePlane(src, 3, 3, 2, a.data(), dp, c.degrees, 1);
    qvx::kernels::RotatePlaneSse2(src, 3, 3, 2, b.data(), dp, c.degrees, 1);
    EXPECT_EQ(a, c.want) << c.degrees;
    EXPECT_EQ(b, c.want) << c.degrees;
  }
}

// The same turns of 4-byte pixels: a 3 x 2 picture of pixels A B C over
// D E F, each pixel four distinct bytes.
TEST(RotatePlane, HandMadePackedFixture) {
  std::vector<uint8_t> src(24);
  for (int i = 0; i < 24; ++i) src[size_t(i)] = uint8_t(i + 1);
  const std::vector<uint8_t> a = {1, 2, 3, 4}, b = {5, 6, 7, 8},
                             c = {9, 10, 11, 12}, d = {13, 14, 15, 16},
                             e = {17, 18, 19, 20}, f = {21, 22, 23, 24};
  auto join = [](std::initializer_list<std::vector<uint8_t>> pixels) {
    std::vector<uint8_t> out;
    for (const auto& p : pixels) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    int degrees;
    std::vector<uint8_t> want;
  };
  const qvx::kernels::RotatePlaneFn forms[] = {
      qvx::kernels::RotatePlane, qvx::kernels::RotatePlaneSse2,
      qvx::kernels::PickTier(qvx::kernels::kRotatePlaneTiers, true)};
  for (const Case& t :
       {Case{90, join({d, a, e, b, f, c})}, Case{180, join({f, e, d, c, b, a})},
        Case{270, join({c, f, b, e, a, d})}}) {
    const int dp = t.degrees == 180 ? 12 : 8;
    for (const auto form : forms) {
      std::vector<uint8_t> got(24);
      form(src.data(), 12, 3, 2, got.data(), dp, t.degrees, 4);
      EXPECT_EQ(got, t.want) << t.degrees;
    }
  }
}

TEST(RotatePlane, VectorAndPlainGiveIdenticalBytes) {
  const int sizes[] = {1, 7, 15, 16, 17, 31, 32, 33, 50};
  uint32_t seed = 20;
  for (int w : sizes)
    for (int h : sizes)
      for (int deg : {90, 180, 270}) {
        const int off = int(seed % 7);
        const ptrdiff_t sp = w + 3;
        const auto src = Random(size_t(sp) * h + off, seed++);
        const int dw = deg == 180 ? w : h, dh = deg == 180 ? h : w;
        const ptrdiff_t dp = dw + 5;
        std::vector<uint8_t> a(size_t(dp) * dh + off, 0), b(a.size(), 0);
        qvx::kernels::RotatePlane(src.data() + off, sp, w, h, a.data() + off,
                                  dp, deg, 1);
        qvx::kernels::RotatePlaneSse2(src.data() + off, sp, w, h,
                                      b.data() + off, dp, deg, 1);
        ASSERT_EQ(a, b) << w << "x" << h << " " << deg;
        // And the plain form is the turn it claims to be.
        for (int y = 0; y < dh; ++y)
          for (int x = 0; x < dw; ++x) {
            int sx = w - 1 - x, sy = h - 1 - y;
            if (deg == 90) sx = y, sy = h - 1 - x;
            if (deg == 270) sx = w - 1 - y, sy = x;
            ASSERT_EQ(a[off + y * dp + x], src[off + sy * sp + sx]);
          }
      }
}

// -------------------------------------------------------------- convert

TEST(Convert, Bt601OfPrimaries) {
  struct Case {
    uint8_t b, g, r, y, u, v;
  };
  // Worked by hand from the integer formulas.
  for (const Case c :
       {Case{0, 0, 0, 16, 128, 128}, Case{255, 255, 255, 235, 128, 128},
        Case{0, 0, 255, 82, 90, 240}, Case{0, 255, 0, 144, 54, 34},
        Case{255, 0, 0, 41, 240, 110}, Case{128, 128, 128, 126, 128, 128}}) {
    const zel::Yuv got = zel::BgrToYuv(c.b, c.g, c.r);
    EXPECT_EQ(got.y, c.y) << int(c.b) << "," << int(c.g) << "," << int(c.r);
    EXPECT_EQ(got.u, c.u) << int(c.b) << "," << int(c.g) << "," << int(c.r);
    EXPECT_EQ(got.v, c.v) << int(c.b) << "," << int(c.g) << "," << int(c.r);
  }
}

// A packed DIB block: 40-byte header and rows, as callers hand it over.
std::vector<uint8_t> MakeDib(int32_t w, int32_t h, uint16_t bits,
                             const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> block(40 + rows.size(), 0);
  const uint32_t size = 40;
  const uint16_t planes = 1;
  std::memcpy(&block[0], &size, 4);
  std::memcpy(&block[4], &w, 4);
  std::memcpy(&block[8], &h, 4);
  std::memcpy(&block[12], &planes, 2);
  std::memcpy(&block[14], &bits, 2);
  std::copy(rows.begin(), rows.end(), block.begin() + 40);
  return block;
}

TEST(Convert, ChromaIsTheColourOfTheBlockAverage) {
  // Top-down 2 x 2, 24 bits, stride 8: red, red / green, black.
  const std::vector<uint8_t> rows = {0, 0,   255, 0, 0, 255, 0, 0,
                                     0, 255, 0,   0, 0, 0,   0, 0};
  const auto block = MakeDib(2, -2, 24, rows);
  zel::DibInfo info;
  ASSERT_TRUE(zel::ParseDib(block.data(), block.size(), info));
  std::vector<uint8_t> out(6, 0);
  zel::DibToI420(info, out.data(), 2);
  // Rs = 510, Gs = 255, Bs = 0:
  //   U = ((-19380 - 18870 + 512) >> 10) + 128 = -37 + 128 = 91
  //   V = ((57120 - 23970 + 512) >> 10) + 128 = 32 + 128 = 160
  EXPECT_EQ(out, (std::vector<uint8_t>{82, 82, 144, 16, 91, 160}));
}

TEST(Convert, OddSizesLeaveLastColumnAndRowWithoutChroma) {
  // 3 x 3 bottom-up 32 bits: every pixel blue except stored row 0 (the
  // picture's bottom row), which is white.
  std::vector<uint8_t> rows;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const bool white = y == 0;
      rows.insert(rows.end(),
                  {255, uint8_t(white ? 255 : 0), uint8_t(white ? 255 : 0), 7});
    }
  const auto block = MakeDib(3, 3, 32, rows);
  zel::DibInfo info;
  ASSERT_TRUE(zel::ParseDib(block.data(), block.size(), info));
  std::vector<uint8_t> out(9 + 2, 0);
  zel::DibToI420(info, out.data(), 3);
  EXPECT_EQ(out, (std::vector<uint8_t>{41, 41, 41, 41, 41, 41, 235, 235, 235,
                                       240, 110}));
}

TEST(Convert, PackedKeepsOrSetsAlpha) {
  const std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 0, 0};  // 2 x 1
  const auto block = MakeDib(2, 1, 24, rows);
  zel::DibInfo info;
  ASSERT_TRUE(zel::ParseDib(block.data(), block.size(), info));
  std::vector<uint8_t> bgra(8, 0), bgr(6, 0);
  zel::DibToPacked(info, bgra.data(), 8, 4);
  zel::DibToPacked(info, bgr.data(), 6, 3);
  EXPECT_EQ(bgra, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
  EXPECT_EQ(bgr, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(ParseDib, ReadsGeometryAndRowOrder) {
  const auto up = MakeDib(5, 3, 24, std::vector<uint8_t>(16 * 3, 0));
  zel::DibInfo info;
  ASSERT_TRUE(zel::ParseDib(up.data(), up.size(), info));
  EXPECT_EQ(info.width, 5);
  EXPECT_EQ(info.height, 3);
  EXPECT_FALSE(info.topDown);
  EXPECT_EQ(info.stride, 16u);
  EXPECT_EQ(info.Row(0), up.data() + 40 + 32);  // bottom-up: top is last
  const auto down = MakeDib(5, -3, 32, std::vector<uint8_t>(20 * 3, 0));
  ASSERT_TRUE(zel::ParseDib(down.data(), down.size(), info));
  EXPECT_TRUE(info.topDown);
  EXPECT_EQ(info.Row(0), down.data() + 40);
}

TEST(ParseDib, RefusesMalformedHeaders) {
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int bytes;
  };
  const auto good = MakeDib(4, 2, 24, std::vector<uint8_t>(24, 0));
  for (const Case c :
       {Case{"header size 12", 0, 12, 4}, Case{"header size 41", 0, 41, 4},
        Case{"zero width", 4, 0, 4}, Case{"negative width", 4, uint32_t(-4), 4},
        Case{"huge width", 4, 100000, 4}, Case{"zero height", 8, 0, 4},
        Case{"most negative height", 8, 0x80000000u, 4},
        Case{"two planes", 12, 2, 2}, Case{"8 bits", 14, 8, 2},
        Case{"16 bits", 14, 16, 2}, Case{"run-length compression", 16, 1, 4},
        Case{"bit fields", 16, 3, 4},
        Case{"colour table past the block", 32, 2, 4},
        Case{"absurd colour count", 32, 0x40000000u, 4},
        Case{"one more row than stored", 8, 3, 4},
        Case{"wider than stored", 4, 9, 4}}) {
    auto block = good;
    std::memcpy(&block[c.at], &c.value, size_t(c.bytes));
    zel::DibInfo info;
    EXPECT_FALSE(zel::ParseDib(block.data(), block.size(), info)) << c.what;
  }
  zel::DibInfo info;
  EXPECT_TRUE(zel::ParseDib(good.data(), good.size(), info));
  EXPECT_FALSE(zel::ParseDib(good.data(), good.size() - 1, info)) << "short";
  EXPECT_FALSE(zel::ParseDib(good.data(), 39, info)) << "no header";
  EXPECT_FALSE(zel::ParseDib(nullptr, 100, info));
  // Rows that would pass the size limit.
  const auto big = MakeDib(30000, 30000, 32, {});
  EXPECT_FALSE(zel::ParseDib(big.data(), big.size(), info));
}

}  // namespace
