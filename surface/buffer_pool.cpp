#include "surface/buffer_pool.h"

#include <atomic>
#include <new>
#include <thread>

namespace zel {

namespace {

// Held only for a few comparisons: a spin lock, so that the pool needs no
// destructor and stays usable by surfaces released after the unload hook.
class SpinLock {
 public:
  void lock() {
    while (flag_.test_and_set(std::memory_order_acquire))
      std::this_thread::yield();
  }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_;
};

struct Held {
  SpinLock& lock;
  explicit Held(SpinLock& l) : lock(l) { lock.lock(); }
  ~Held() { lock.unlock(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// Oldest first; trivially destructible on purpose (see SpinLock).
struct Pool {
  SpinLock lock;
  uint8_t* block[kPoolMaxBuffers] = {};
  size_t size[kPoolMaxBuffers] = {};
  int count = 0;
  size_t bytes = 0;
  bool closed = false;

  void RemoveAt(int i) {
    bytes -= size[i];
    for (int j = i + 1; j < count; ++j) {
      block[j - 1] = block[j];
      size[j - 1] = size[j];
    }
    --count;
  }
};

constinit Pool pool;

// Empties the pool when the library unloads; later releases free at once.
struct Closer {
  ~Closer() {
    DrainPixelPool();
    const Held held(pool.lock);
    pool.closed = true;
  }
};
Closer closer;

}  // namespace

void ReturnToPool::operator()(uint8_t* p) const {
  if (p == nullptr) return;
  uint8_t* evicted[kPoolMaxBuffers] = {};
  int evictedCount = 0;
  bool kept = false;
  {
    const Held held(pool.lock);
    if (!pool.closed && bytes <= kPoolMaxBytes) {
      // Make room by dropping the oldest.
      while (pool.count == kPoolMaxBuffers ||
             pool.bytes + bytes > kPoolMaxBytes) {
        evicted[evictedCount++] = pool.block[0];
        pool.RemoveAt(0);
      }
      pool.block[pool.count] = p;
      pool.size[pool.count] = bytes;
      ++pool.count;
      pool.bytes += bytes;
      kept = true;
    }
  }
  // Freed outside the lock.
  for (int i = 0; i < evictedCount; ++i) delete[] evicted[i];
  if (!kept) delete[] p;
}

PixelBuffer AcquirePixelBuffer(size_t bytes) {
  {
    const Held held(pool.lock);
    // The most recently released of that size is the likeliest in cache.
    for (int i = pool.count - 1; i >= 0; --i) {
      if (pool.size[i] != bytes) continue;
      uint8_t* p = pool.block[i];
      pool.RemoveAt(i);
      return PixelBuffer(p, ReturnToPool{bytes});
    }
  }
  return PixelBuffer(new (std::nothrow) uint8_t[bytes], ReturnToPool{bytes});
}

PoolState PixelPoolState() {
  const Held held(pool.lock);
  return {pool.count, pool.bytes};
}

void DrainPixelPool() {
  uint8_t* all[kPoolMaxBuffers] = {};
  int n = 0;
  {
    const Held held(pool.lock);
    n = pool.count;
    for (int i = 0; i < n; ++i) all[i] = pool.block[i];
    pool.count = 0;
    pool.bytes = 0;
  }
  for (int i = 0; i < n; ++i) delete[] all[i];
}

}  // namespace zel
