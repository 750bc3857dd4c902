// The cache of released pixel buffers: reuse by exact size, its bounds,
// and use from many threads at once.
#include "surface/buffer_pool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class PixelPool : public ::testing::Test {
 protected:
  void SetUp() override { zel::DrainPixelPool(); }
  void TearDown() override { zel::DrainPixelPool(); }
};

TEST_F(PixelPool, ReleasedBufferComesBackForItsSizeOnly) {
  zel::PixelBuffer a = zel::AcquirePixelBuffer(4096);
  ASSERT_TRUE(a);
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

TEST_F(PixelPool, KeepsAtMostItsCountAndTheNewest) {
  std::vector<zel::PixelBuffer> held;
  std::vector<uint8_t*> order;
  for (int i = 0; i < zel::kPoolMaxBuffers + 3; ++i) {
    held.push_back(zel::AcquirePixelBuffer(1000));
    order.push_back(held.back().get());
  }
  for (auto& b : held) b.reset();  // released in order of acquisition
  EXPECT_EQ(zel::PixelPoolState().buffers, zel::kPoolMaxBuffers);
  // Handed back newest first; the three oldest were freed.
  for (int i = int(order.size()) - 1; i >= 3; --i) {
    zel::PixelBuffer b = zel::AcquirePixelBuffer(1000);
    EXPECT_EQ(b.get(), order[size_t(i)]) << i;
    b.release();  // not returned: the test holds order[] itself
  }
  for (size_t i = 3; i < order.size(); ++i) delete[] order[i];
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
}

}  // namespace
