// Pixel buffers of the surface library, recycled by size.
//
// Effects make snapshot and destination surfaces of the frame's size for
// every frame. Large blocks come from the system, so each new one may cost
// the mapping and a page fault per page on first touch. Released buffers
// are therefore kept in a small cache and handed out again for the same
// byte count, but only as many as the work needs: a size's buffers, out
// and cached, stay within the most that were out at once lately, with at
// most kPoolMaxPerSize cached; and a buffer not taken again within
// kPoolWindow acquisitions of any size is freed. Sizes no longer in use
// go soon, and a library at rest keeps at most the last work's few. The cache
// is also bounded in count and bytes, safe from any thread, and emptied when
// the library unloads. A recycled buffer holds whatever its last owner wrote:
// every user fills what it does not overwrite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zel {

inline constexpr int kPoolMaxBuffers = 8;
inline constexpr int kPoolMaxPerSize = 4;
inline constexpr size_t kPoolMaxBytes = size_t{96} << 20;
// Acquisitions, of any size, after which an unused cached buffer is freed;
// also the span over which "handed out at once lately" is measured.
inline constexpr uint32_t kPoolWindow = 32;

struct ReturnToPool {
  size_t bytes = 0;
  bool borrowed = false;  // a caller's memory: neither freed nor kept
  void operator()(uint8_t* p) const;
};

using PixelBuffer = std::unique_ptr<uint8_t[], ReturnToPool>;

// A buffer of exactly `bytes` bytes starting on a 64-byte boundary,
// recycled when one is cached; null when memory cannot be had.
PixelBuffer AcquirePixelBuffer(size_t bytes);

struct PoolState {
  int buffers;         // cached
  size_t bytes;        // cached
  size_t outstanding;  // bytes handed out and not yet returned
};
PoolState PixelPoolState();
// Frees every cached buffer and forgets how many of each size were needed.
void DrainPixelPool();

// The most bytes the pool has held at once (handed out plus cached) since
// the last reset; the reset starts it from what is held now.
size_t PixelPoolPeakBytes();
void ResetPixelPoolPeak();

}  // namespace zel
