#include "surface/buffer_pool.h"

#include <algorithm>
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

// How many buffers of one size are out, and the most that were out at once
// in this window of acquisitions and in the one before: what the work in
// flight needs of that size.
struct SizeUse {
  size_t size = 0;
  int out = 0;
  int peak = 0;
  int lastPeak = 0;
  uint32_t window = 0;

  // Brings the peaks to the current window.
  void Roll(uint32_t now) {
    if (window == now) return;
    lastPeak = now == window + 1 ? peak : 0;
    peak = out;
    window = now;
  }
  int Need() const { return std::max(peak, lastPeak); }
};

// More sizes than buffers, so that sizes out without any cached still
// count what they need.
constexpr int kTrackedSizes = 2 * kPoolMaxBuffers;

// Oldest first; trivially destructible on purpose (see SpinLock).
struct Pool {
  SpinLock lock;
  uint8_t* block[kPoolMaxBuffers] = {};
  size_t size[kPoolMaxBuffers] = {};
  uint32_t released[kPoolMaxBuffers] = {};  // `acquisitions` then
  int count = 0;
  size_t bytes = 0;
  SizeUse use[kTrackedSizes] = {};
  uint32_t acquisitions = 0;
  size_t outstanding = 0;
  size_t peak = 0;
  bool closed = false;

  void RemoveAt(int i) {
    bytes -= size[i];
    for (int j = i + 1; j < count; ++j) {
      block[j - 1] = block[j];
      size[j - 1] = size[j];
      released[j - 1] = released[j];
    }
    --count;
  }
  int Cached(size_t n) const {
    int k = 0;
    for (int i = 0; i < count; ++i) k += size[i] == n;
    return k;
  }
  uint32_t Window() const { return acquisitions / kPoolWindow; }
  SizeUse* Find(size_t n) {
    for (SizeUse& u : use)
      if (u.size == n) return &u;
    return nullptr;
  }
  // A free record is one with nothing out and nothing cached.
  SizeUse* FindOrAdd(size_t n) {
    if (SizeUse* u = Find(n)) return u;
    for (SizeUse& u : use) {
      if (u.size != 0 && (u.out > 0 || Cached(u.size) > 0)) continue;
      u = SizeUse{n, 0, 0, 0, Window()};
      return &u;
    }
    return nullptr;
  }
};

constinit Pool pool;

// Buffers start on a 64-byte line, so that rows whose length is a multiple
// of 64 take whole lines and the widest vector moves never split one.
constexpr std::align_val_t kLine{64};

uint8_t* NewBlock(size_t bytes) {
  return static_cast<uint8_t*>(::operator new[](bytes, kLine, std::nothrow));
}

void FreeBlock(uint8_t* p) { ::operator delete[](p, kLine); }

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
  if (p == nullptr || borrowed) return;
  uint8_t* evicted[kPoolMaxBuffers] = {};
  int evictedCount = 0;
  bool kept = false;
  {
    const Held held(pool.lock);
    pool.outstanding -= std::min(pool.outstanding, bytes);
    SizeUse* use = pool.Find(bytes);
    if (use != nullptr) {
      use->Roll(pool.Window());
      use->out = std::max(use->out - 1, 0);
    }
    // Kept while this size's buffers, out and cached, stay within what
    // was out at once lately: buffers held all along (a host's source
    // frames) count on both sides.
    const int cached = pool.Cached(bytes);
    if (!pool.closed && use != nullptr && bytes <= kPoolMaxBytes &&
        cached < kPoolMaxPerSize && cached + use->out < use->Need()) {
      // Make room by dropping the oldest.
      while (pool.count == kPoolMaxBuffers ||
             pool.bytes + bytes > kPoolMaxBytes) {
        evicted[evictedCount++] = pool.block[0];
        pool.RemoveAt(0);
      }
      pool.block[pool.count] = p;
      pool.size[pool.count] = bytes;
      pool.released[pool.count] = pool.acquisitions;
      ++pool.count;
      pool.bytes += bytes;
      kept = true;
    }
  }
  // Freed outside the lock.
  for (int i = 0; i < evictedCount; ++i) FreeBlock(evicted[i]);
  if (!kept) FreeBlock(p);
}

PixelBuffer AcquirePixelBuffer(size_t bytes) {
  uint8_t* stale[kPoolMaxBuffers] = {};
  int staleCount = 0;
  uint8_t* found = nullptr;
  {
    const Held held(pool.lock);
    ++pool.acquisitions;
    // Oldest first: what was not taken again within the window goes.
    while (pool.count > 0 &&
           pool.acquisitions - pool.released[0] > kPoolWindow) {
      stale[staleCount++] = pool.block[0];
      pool.RemoveAt(0);
    }
    // The most recently released of that size is the likeliest in cache.
    for (int i = pool.count - 1; i >= 0; --i) {
      if (pool.size[i] != bytes) continue;
      found = pool.block[i];
      pool.RemoveAt(i);
      break;
    }
  }
  for (int i = 0; i < staleCount; ++i) FreeBlock(stale[i]);
  if (found == nullptr) found = NewBlock(bytes);
  if (found == nullptr) return PixelBuffer(nullptr, ReturnToPool{bytes});
  {
    const Held held(pool.lock);
    if (SizeUse* use = pool.FindOrAdd(bytes)) {
      use->Roll(pool.Window());
      ++use->out;
      use->peak = std::max(use->peak, use->out);
    }
    pool.outstanding += bytes;
    pool.peak = std::max(pool.peak, pool.outstanding + pool.bytes);
  }
  return PixelBuffer(found, ReturnToPool{bytes});
}

PoolState PixelPoolState() {
  const Held held(pool.lock);
  return {pool.count, pool.bytes, pool.outstanding};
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
    for (SizeUse& u : pool.use) {
      u.peak = u.lastPeak = u.out;
      if (u.out == 0) u = SizeUse{};
    }
  }
  for (int i = 0; i < n; ++i) FreeBlock(all[i]);
}

size_t PixelPoolPeakBytes() {
  const Held held(pool.lock);
  return pool.peak;
}

void ResetPixelPoolPeak() {
  const Held held(pool.lock);
  pool.peak = pool.outstanding + pool.bytes;
}

}  // namespace zel
