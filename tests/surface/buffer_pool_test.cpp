// The cache of released pixel buffers: reuse by exact size, only as many as
// were in flight, its bounds, the freeing of what is not taken again, the
// high-water mark, and use from many threads at once.
#include "surface/buffer_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

class PixelPool : public ::testing::Test {
 protected:
  void SetUp() override { zel::DrainPixelPool(); }
  void TearDown() override { zel::DrainPixelPool(); }
};

std::vector<zel::PixelBuffer> AcquireMany(int n, size_t bytes) {
  std::vector<zel::PixelBuffer> held;
  for (int i = 0; i < n; ++i) held.push_back(zel::AcquirePixelBuffer(bytes));
  return held;
}

// One acquisition and release of another size, `n` times: time passing
// for the sizes cached.
void Cycle(int n, size_t bytes) {
  for (int i = 0; i < n; ++i) zel::AcquirePixelBuffer(bytes).reset();
}

TEST_F(PixelPool, ReleasedBufferComesBackForItsSizeOnly) {
  zel::PixelBuffer a = zel::AcquirePixelBuffer(4096);
  ASSERT_TRUE(a);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.get()) % 64, 0u);
  uint8_t* const first = a.get();
  a.reset();
  EXPECT_EQ(zel::PixelPoolState().buffers, 1);
  EXPECT_EQ(zel::PixelPoolState().bytes, 4096u);

  zel::PixelBuffer other = zel::AcquirePixelBuffer(4095);
  ASSERT_TRUE(other);
  EXPECT_NE(other.get(), first);
  EXPECT_EQ(zel::PixelPoolState().buffers, 1);  // still cached

  zel::PixelBuffer again = zel::AcquirePixelBuffer(4096);
  EXPECT_EQ(again.get(), first);
  EXPECT_EQ(zel::PixelPoolState().buffers, 0);
  EXPECT_EQ(zel::PixelPoolState().bytes, 0u);
}

// A snapshot turned while the frame is held: three out at once, so three
// come back cached and serve the next round without a new block.
TEST_F(PixelPool, KeepsAsManyAsWereOutAtOnce) {
  zel::PixelBuffer frame = zel::AcquirePixelBuffer(3000);  // held throughout
  std::vector<zel::PixelBuffer> round = AcquireMany(3, 3000);
  std::vector<uint8_t*> blocks;
  for (auto& b : round) blocks.push_back(b.get());
  round.clear();
  EXPECT_EQ(zel::PixelPoolState().buffers, 3);
  round = AcquireMany(3, 3000);
  for (auto& b : round)
    EXPECT_NE(std::find(blocks.begin(), blocks.end(), b.get()), blocks.end());
  EXPECT_EQ(zel::PixelPoolState().buffers, 0);
  // Only those: a fourth at once is a new block.
  round.clear();
  round = AcquireMany(4, 3000);
  EXPECT_EQ(zel::PixelPoolState().buffers, 0);
}

// Work that needs fewer at once lets the surplus go once the windows that
// saw the larger need have passed.
TEST_F(PixelPool, KeepsFewerWhenFewerAreOut) {
  AcquireMany(3, 5000).clear();
  ASSERT_EQ(zel::PixelPoolState().buffers, 3);
  Cycle(int(2 * zel::kPoolWindow + 2), 5000);
  EXPECT_EQ(zel::PixelPoolState().buffers, 1);
}

TEST_F(PixelPool, KeepsAtMostItsShareOfOneSizeAndTheNewest) {
  std::vector<zel::PixelBuffer> held =
      AcquireMany(zel::kPoolMaxPerSize + 3, 1000);
  std::vector<uint8_t*> order;
  for (auto& b : held) order.push_back(b.get());
  for (auto& b : held) b.reset();  // released in order of acquisition
  EXPECT_EQ(zel::PixelPoolState().buffers, zel::kPoolMaxPerSize);
  // The first released were kept, newest handed out first; the rest freed.
  for (int i = zel::kPoolMaxPerSize - 1; i >= 0; --i) {
    held[size_t(i)] = zel::AcquirePixelBuffer(1000);
    EXPECT_EQ(held[size_t(i)].get(), order[size_t(i)]) << i;
  }
  EXPECT_EQ(zel::PixelPoolState().buffers, 0);
}

TEST_F(PixelPool, KeepsAtMostItsCountAndTheNewest) {
  std::vector<zel::PixelBuffer> held;
  std::vector<uint8_t*> order;
  const int n = zel::kPoolMaxBuffers + 3;
  for (int i = 0; i < n; ++i) {
    held.push_back(zel::AcquirePixelBuffer(100 + size_t(i)));
    order.push_back(held.back().get());
  }
  for (auto& b : held) b.reset();
  EXPECT_EQ(zel::PixelPoolState().buffers, zel::kPoolMaxBuffers);
  // The three released first made room for the newer ones: nothing is
  // cached for them, and each of the others comes back.
  for (int i = 0; i < n; ++i) {
    held[size_t(i)] = zel::AcquirePixelBuffer(100 + size_t(i));
    if (i < 3) {
      EXPECT_EQ(zel::PixelPoolState().buffers, zel::kPoolMaxBuffers) << i;
    } else {
      EXPECT_EQ(held[size_t(i)].get(), order[size_t(i)]) << i;
    }
  }
  EXPECT_EQ(zel::PixelPoolState().buffers, 0);
}

TEST_F(PixelPool, KeepsAtMostItsBytes) {
  const size_t big = zel::kPoolMaxBytes / 2 + 1;
  zel::PixelBuffer a = zel::AcquirePixelBuffer(big);
  zel::PixelBuffer b = zel::AcquirePixelBuffer(big);
  ASSERT_TRUE(a && b);
  a.reset();
  b.reset();
  // The second did not fit beside the first: the older one went.
  EXPECT_EQ(zel::PixelPoolState().buffers, 1);
  EXPECT_EQ(zel::PixelPoolState().bytes, big);

  zel::PixelBuffer huge = zel::AcquirePixelBuffer(zel::kPoolMaxBytes + 1);
  ASSERT_TRUE(huge);
  huge.reset();
  EXPECT_EQ(zel::PixelPoolState().bytes, big);  // too large to keep
}

// A size that is not asked for again goes after the window; until then it
// stays.
TEST_F(PixelPool, FreesWhatIsNotTakenAgain) {
  zel::AcquirePixelBuffer(7000).reset();
  Cycle(int(zel::kPoolWindow) - 1, 64);
  EXPECT_EQ(zel::PixelPoolState().buffers, 2);
  Cycle(2, 64);
  EXPECT_EQ(zel::PixelPoolState().buffers, 1);
  EXPECT_EQ(zel::PixelPoolState().bytes, 64u);
}

TEST_F(PixelPool, PeakCountsWhatIsOutAndCached) {
  zel::ResetPixelPoolPeak();
  EXPECT_EQ(zel::PixelPoolPeakBytes(), 0u);
  zel::PixelBuffer a = zel::AcquirePixelBuffer(1000);
  zel::PixelBuffer b = zel::AcquirePixelBuffer(2000);
  EXPECT_EQ(zel::PixelPoolState().outstanding, 3000u);
  EXPECT_EQ(zel::PixelPoolPeakBytes(), 3000u);
  a.reset();
  b.reset();
  EXPECT_EQ(zel::PixelPoolState().outstanding, 0u);
  EXPECT_EQ(zel::PixelPoolPeakBytes(), 3000u);  // a mark, not a level
  zel::ResetPixelPoolPeak();
  EXPECT_EQ(zel::PixelPoolPeakBytes(), 3000u);  // both cached
  zel::DrainPixelPool();
  zel::ResetPixelPoolPeak();
  EXPECT_EQ(zel::PixelPoolPeakBytes(), 0u);
  a = zel::AcquirePixelBuffer(500);
  EXPECT_EQ(zel::PixelPoolPeakBytes(), 500u);
}

TEST_F(PixelPool, ManyThreadsShareIt) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        const size_t n = 64 + size_t((i + t) % 5) * 64;
        zel::PixelBuffer b = zel::AcquirePixelBuffer(n);
        ASSERT_TRUE(b);
        // A buffer handed to two owners at once would show here (and to
        // the sanitizers).
        for (size_t k = 0; k < n; ++k) b[k] = uint8_t(t);
        for (size_t k = 0; k < n; ++k) ASSERT_EQ(b[k], uint8_t(t));
      }
    });
  for (auto& th : threads) th.join();
  const zel::PoolState st = zel::PixelPoolState();
  EXPECT_LE(st.buffers, zel::kPoolMaxBuffers);
  EXPECT_LE(st.bytes, zel::kPoolMaxBytes);
  EXPECT_EQ(st.outstanding, 0u);
}

}  // namespace
