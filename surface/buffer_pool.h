// Pixel buffers of the surface library, recycled by size.
//
// Effects make snapshot and destination surfaces of the frame's size for
// every frame. Large blocks come straight from the system (mmap on Linux,
// VirtualAlloc on Windows), so each new one costs the mapping and a page
// fault per page on first touch. Released buffers are therefore kept in a
// small cache and handed out again for the same byte count. The cache is
// bounded in count and bytes, safe from any thread, and emptied when the
// library unloads. A recycled buffer holds whatever its last owner wrote:
// every user fills what it does not overwrite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zel {

inline constexpr int kPoolMaxBuffers = 8;
inline constexpr size_t kPoolMaxBytes = size_t{96} << 20;

struct ReturnToPool {
  size_t bytes = 0;
  void operator()(uint8_t* p) const;
};

using PixelBuffer = std::unique_ptr<uint8_t[], ReturnToPool>;

// A buffer of exactly `bytes` bytes, recycled when one is cached; null when
// memory cannot be had.
PixelBuffer AcquirePixelBuffer(size_t bytes);

struct PoolState {
  int buffers;
  size_t bytes;
};
PoolState PixelPoolState();
// Frees every cached buffer.
void DrainPixelPool();

}  // namespace zel
