// The plain and SSE2 forms of the byte kernels that callers name, run over
// all lengths from 1 to 255 at random offsets with random contents, must
// write the same bytes as a direct element-by-element reference. Buffers
// end exactly at the last byte a kernel may touch. The faster tiers are
// held against the plain forms in tiers_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "kernels/kernels.h"
#include "tests/kernels/scratch_spy.h"
#include "tests/support/exact_buffer.h"

namespace {

using qvx::test::ExactBuffer;
using qvx::test::ScratchSpy;
using namespace qvx::kernels;

void FillRandom(ExactBuffer& buffer, std::mt19937& rng) {
  for (size_t i = 0; i < buffer.size(); ++i) {
    buffer.data()[i] = static_cast<uint8_t>(rng());
  }
}

void CopyInto(ExactBuffer& to, const std::vector<uint8_t>& from) {
  std::memcpy(to.data(), from.data(), from.size());
}

constexpr int kTrials = 6;

// Reversing [off, off + w) of a row: n = w / 2 exchanges; even trials put
// the range at the very end of the buffer.
TEST(ByteKernels, MirrorExchangeReversesRangeInBothForms) {
  std::mt19937 rng(4001);
  for (int w = 1; w <= 255; ++w) {
    for (int trial = 0; trial < kTrials; ++trial) {
      const size_t off = rng() % 37;
      const size_t after = trial % 2 == 0 ? 0 : rng() % 37;
      ExactBuffer plain(off + w + after);
      FillRandom(plain, rng);
      const std::vector<uint8_t> before = plain.Snapshot();
      ExactBuffer sse2(plain.size());
      CopyInto(sse2, before);

      std::vector<uint8_t> expected = before;
      std::reverse(expected.begin() + off, expected.begin() + off + w);

      SwapMirrorBytes(plain.data() + off, plain.data() + off + w - 1, w / 2);
      SwapMirrorBytesSse2(sse2.data() + off, sse2.data() + off + w, w / 2);
      ASSERT_EQ(plain.Snapshot(), expected) << "width " << w;
      ASSERT_EQ(sse2.Snapshot(), expected) << "width " << w;
    }
  }
}

// Two separate ranges of n bytes each, exchanged mirror-wise: left[i] with
// right[n - 1 - i]. Each range fills its own buffer exactly.
TEST(ByteKernels, MirrorExchangeBetweenSeparateRanges) {
  std::mt19937 rng(4002);
  for (int n = 1; n <= 255; ++n) {
    ExactBuffer left(n), right(n);
    FillRandom(left, rng);
    FillRandom(right, rng);
    const std::vector<uint8_t> l0 = left.Snapshot(), r0 = right.Snapshot();
    std::vector<uint8_t> lx(n), rx(n);
    for (int i = 0; i < n; ++i) {
      lx[i] = r0[n - 1 - i];
      rx[n - 1 - i] = l0[i];
    }
    SwapMirrorBytes(left.data(), right.data() + n - 1, n);
    ASSERT_EQ(left.Snapshot(), lx) << n;
    ASSERT_EQ(right.Snapshot(), rx) << n;

    CopyInto(left, l0);
    CopyInto(right, r0);
    SwapMirrorBytesSse2(left.data(), right.data() + n, n);
    ASSERT_EQ(left.Snapshot(), lx) << n;
    ASSERT_EQ(right.Snapshot(), rx) << n;
  }
}

TEST(ByteKernels, ReverseCopyInBothForms) {
  std::mt19937 rng(4003);
  for (int n = 1; n <= 255; ++n) {
    for (int trial = 0; trial < kTrials; ++trial) {
      const size_t soff = rng() % 37;
      const size_t safter = trial % 2 == 0 ? 0 : rng() % 37;
      const size_t doff = rng() % 37;
      const size_t dafter = trial % 3 == 0 ? 0 : rng() % 37;
      ExactBuffer src(soff + n + safter);
      FillRandom(src, rng);
      const std::vector<uint8_t> s0 = src.Snapshot();
      ExactBuffer plain(doff + n + dafter), sse2(doff + n + dafter);
      FillRandom(plain, rng);
      const std::vector<uint8_t> d0 = plain.Snapshot();
      CopyInto(sse2, d0);

      std::vector<uint8_t> expected = d0;
      for (int i = 0; i < n; ++i) expected[doff + i] = s0[soff + n - 1 - i];

      const uint8_t* srcEnd = src.data() + soff + n;
      ReverseCopyBytes(plain.data() + doff, srcEnd, n);
      ReverseCopyBytesSse2(sse2.data() + doff, srcEnd, n);
      ASSERT_EQ(plain.Snapshot(), expected) << n;
      ASSERT_EQ(sse2.Snapshot(), expected) << n;
      ASSERT_EQ(src.Snapshot(), s0) << n;
    }
  }
}

TEST(ByteKernels, NonPositiveCountsWriteNothing) {
  ExactBuffer a(32);
  for (size_t i = 0; i < a.size(); ++i) a.data()[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> before = a.Snapshot();
  for (int32_t n : {0, -1, -17}) {
    SwapMirrorBytes(a.data(), a.data() + 31, n);
    SwapMirrorBytesSse2(a.data(), a.data() + 32, n);
    ReverseCopyBytes(a.data(), a.data() + 32, n);
    ReverseCopyBytesSse2(a.data(), a.data() + 32, n);
    EXPECT_TRUE(SwapRows(a.data() + 16, a.data(), n, 16, 16));
    EXPECT_TRUE(SwapRowsSse2(a.data() + 16, a.data(), n, 16, 16));
    EXPECT_TRUE(SwapRows(a.data() + 16, a.data(), 1, n, 16));
    EXPECT_TRUE(SwapRowsSse2(a.data() + 16, a.data(), 1, n, 16));
  }
  EXPECT_EQ(a.Snapshot(), before);
}

// Rows of len bytes, pitch apart, the last row ending the buffer. The first
// `pairs` rows exchange with their mirror rows. Walking apart from the ends
// (lower at the last row, positive pitch) and the other way round (lower at
// the first row, negative pitch) give the same exchange.
TEST(ByteKernels, RowSwapInBothFormsAndBothWalkingOrders) {
  std::mt19937 rng(4004);
  for (int len = 1; len <= 255; ++len) {
    for (int trial = 0; trial < kTrials; ++trial) {
      const int pairs = 1 + static_cast<int>(rng() % 3);
      const int rows = 2 * pairs + static_cast<int>(rng() % 2);
      const int pitch = len + static_cast<int>(rng() % 21);
      const size_t off = rng() % 17;
      ExactBuffer plain(off + static_cast<size_t>(rows - 1) * pitch + len);
      FillRandom(plain, rng);
      const std::vector<uint8_t> before = plain.Snapshot();
      ExactBuffer sse2(plain.size());
      CopyInto(sse2, before);

      std::vector<uint8_t> expected = before;
      for (int i = 0; i < pairs; ++i) {
        for (int x = 0; x < len; ++x) {
          std::swap(
              expected[off + static_cast<size_t>(i) * pitch + x],
              expected[off + static_cast<size_t>(rows - 1 - i) * pitch + x]);
        }
      }
      const bool apart = trial % 2 == 0;
      auto run = [&](ExactBuffer& b, bool vector) {
        uint8_t* first = b.data() + off;
        uint8_t* last = first + static_cast<size_t>(rows - 1) * pitch;
        uint8_t* lower = apart ? last : first;
        uint8_t* upper = apart ? first : last;
        const int32_t step = apart ? pitch : -pitch;
        return vector ? SwapRowsSse2(lower, upper, pairs, len, step)
                      : SwapRows(lower, upper, pairs, len, step);
      };
      ASSERT_TRUE(run(plain, false));
      ASSERT_TRUE(run(sse2, true));
      ASSERT_EQ(plain.Snapshot(), expected) << len;
      ASSERT_EQ(sse2.Snapshot(), expected) << len;
    }
  }
}

TEST(ByteKernels, RowSwapScratchSizes) {
  ExactBuffer rows(3 * 40);
  {
    ScratchSpy spy(false);
    ASSERT_TRUE(SwapRows(rows.data() + 80, rows.data(), 1, 37, 40));
    ASSERT_EQ(spy.requests(), std::vector<size_t>{40});  // one pitch
  }
  for (int len : {16, 17, 31, 37}) {
    ScratchSpy spy(false);
    ASSERT_TRUE(SwapRowsSse2(rows.data() + 80, rows.data(), 1, len, 40));
    ASSERT_EQ(spy.requests(), std::vector<size_t>{len % 16 + 1u}) << len;
  }
}

TEST(ByteKernels, RowSwapWithoutScratchWritesNothing) {
  ScratchSpy spy(true);
  ExactBuffer rows(4 * 24);
  for (size_t i = 0; i < rows.size(); ++i) rows.data()[i] = uint8_t(i);
  const std::vector<uint8_t> before = rows.Snapshot();
  for (int len : {5, 16, 21}) {
    EXPECT_FALSE(SwapRows(rows.data() + 72, rows.data(), 2, len, 24));
    EXPECT_FALSE(SwapRowsSse2(rows.data() + 72, rows.data(), 2, len, 24));
  }
  EXPECT_EQ(rows.Snapshot(), before);
  EXPECT_EQ(spy.requests().size(), 6u);
}

}  // namespace
