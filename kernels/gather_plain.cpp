// The plain gathers: one index, one byte; and the compiled windows.
#include "kernels/kernels.h"

namespace qvx::kernels {

void GatherBytes(const uint8_t* src, const uint32_t* index, uint8_t* dst,
                 int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = src[index[i]];
}

}  // namespace qvx::kernels

namespace qvx::kernels {

namespace {

// The window of index[0 .. count): it ends at the highest index and must
// hold the lowest; false when it doesn't, or would start before src.
bool WindowOf(const uint32_t* index, int32_t count, uint32_t* base) {
  uint32_t low = index[0], high = index[0];
  for (int32_t i = 1; i < count; ++i) {
    if (index[i] < low) low = index[i];
    if (index[i] > high) high = index[i];
  }
  if (high < kWindowBytes - 1) return false;
  *base = high - (kWindowBytes - 1);
  return low >= *base;
}

}  // namespace

int32_t CompileWindowedIndex(const uint32_t* index, int32_t n, uint32_t* bases,
                             uint8_t* offsets, uint32_t* spread) {
  const int32_t groups = n > 0 ? n / kWindowGroup : 0;
  int32_t spreadCount = 0;
  auto spill = [&](int32_t from, int32_t count) {
    if (spread != nullptr) {
      for (int32_t i = 0; i < count; ++i)
        spread[spreadCount + i] = index[from + i];
    }
    spreadCount += count;
  };
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t first = g * kWindowGroup;
    uint32_t base;
    // The four groups from a multiple of 4 share one window if they fit it.
    const int32_t block = g - g % 4;
    const bool shared =
        block + 4 <= groups &&
        WindowOf(index + block * kWindowGroup, 4 * kWindowGroup, &base);
    if (!shared && !WindowOf(index + first, kWindowGroup, &base)) {
      if (bases != nullptr) bases[g] = kSpreadGroup;
      spill(first, kWindowGroup);
      continue;
    }
    if (bases != nullptr) bases[g] = base;
    if (offsets != nullptr) {
      for (int32_t i = first; i < first + kWindowGroup; ++i) {
        offsets[i] = static_cast<uint8_t>(index[i] - base);
      }
    }
  }
  if (n > groups * kWindowGroup) {
    spill(groups * kWindowGroup, n - groups * kWindowGroup);
  }
  return spreadCount;
}

void GatherWindows(const uint8_t* src, const WindowedIndex& index,
                   uint8_t* dst) {
  const uint32_t* spread = index.spread;
  const int32_t groups = index.n > 0 ? index.n / kWindowGroup : 0;
  for (int32_t g = 0; g < groups; ++g) {
    uint8_t* out = dst + g * kWindowGroup;
    const uint32_t base = index.bases[g];
    if (base == kSpreadGroup) {
      GatherBytes(src, spread, out, kWindowGroup);
      spread += kWindowGroup;
      continue;
    }
    const uint8_t* window = src + base;
    const uint8_t* offsets = index.offsets + g * kWindowGroup;
    for (int32_t i = 0; i < kWindowGroup; ++i) out[i] = window[offsets[i]];
  }
  GatherBytes(src, spread, dst + groups * kWindowGroup,
              index.n - groups * kWindowGroup);
}

}  // namespace qvx::kernels
