// The plain forms of the byte-level kernels: byte loops, the reference the
// SSE2 forms must match.
#include <cstdlib>

#include "effects/geometric/kernels/pixel_kernels.h"
#include "effects/geometric/kernels/row_swap.h"

namespace VideoEdit {

namespace {
void* MallocScratch(size_t bytes) { return std::malloc(bytes); }
}  // namespace

KernelScratchAllocator KernelScratchAlloc = &MallocScratch;

void SwapMirrorBytes(uint8_t* left, uint8_t* right, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t held = left[i];
    left[i] = *(right - i);
    *(right - i) = held;
  }
}

void ReverseCopyBytes(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = *(srcEnd - 1 - i);
}

namespace detail {

void SwapRowsThrough(uint8_t* scratch, uint8_t* lower, uint8_t* upper,
                     int32_t pairs, int32_t len, int32_t pitch) {
  for (int32_t p = 0; p < pairs; ++p) {
    for (int32_t i = 0; i < len; ++i) scratch[i] = lower[i];
    for (int32_t i = 0; i < len; ++i) lower[i] = upper[i];
    for (int32_t i = 0; i < len; ++i) upper[i] = scratch[i];
    if (p + 1 < pairs) {  // no cursor is formed beyond the last pair
      lower -= pitch;
      upper += pitch;
    }
  }
}

}  // namespace detail

bool SwapRows(uint8_t* lower, uint8_t* upper, int32_t pairs, int32_t len,
              int32_t pitch) {
  if (pairs <= 0 || len <= 0) return true;
  // One row of pitch bytes; never less than the exchanged length.
  const size_t bytes = static_cast<size_t>(pitch > len ? pitch : len);
  auto* scratch = static_cast<uint8_t*>(KernelScratchAlloc(bytes));
  if (scratch == nullptr) return false;
  detail::SwapRowsThrough(scratch, lower, upper, pairs, len, pitch);
  std::free(scratch);
  return true;
}

}  // namespace VideoEdit
