// The plain gathers: one index, one byte; and the compiled windows.
#include "kernels/kernels.h"

namespace qvx::kernels {

void GatherBytes(const uint8_t* src, const uint32_t* index, uint8_t* dst,
                 int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = src[index[i]];
}

namespace {

// The lowest and highest of a group's indices.
struct Range {
  uint32_t low, high;
};

Range RangeOf(const uint32_t* index) {
  Range r = {index[0], index[0]};
  for (int32_t i = 1; i < kWindowGroup; ++i) {
    r.low = index[i] < r.low ? index[i] : r.low;
    r.high = index[i] > r.high ? index[i] : r.high;
  }
  return r;
}

// The window of indices in r: it ends at the highest and must hold the
// lowest; false when it doesn't, or would start before src.
bool WindowOf(Range r, uint32_t* base) {
  // Below 255 the subtraction would wrap, so such a group fits no window however close its indices
  // lie. With high = 300 the base is 45, and a low of 44 already fails.
  if (r.high < kWindowBytes - 1) return false;
  *base = r.high - (kWindowBytes - 1);
  return r.low >= *base;
}

}  // namespace

// The result is the tail plus 16 for each spread group: n = 40 with one spread group gives 8 + 16
// = 24.
int32_t ChooseWindows(const uint32_t* index, int32_t n, uint32_t* bases) {
  const int32_t groups = n > 0 ? n / kWindowGroup : 0;
  int32_t spread = n > 0 ? n - groups * kWindowGroup : 0;
  for (int32_t block = 0; block < groups; block += 4) {
    // Four groups share one window if they fit it, else each has its own.
    const int32_t end = block + 4 <= groups ? block + 4 : groups;
    Range ranges[4];
    for (int32_t g = block; g < end; ++g) {
      ranges[g - block] = RangeOf(index + g * kWindowGroup);
    }
    Range all = ranges[0];
    for (int32_t g = block + 1; g < end; ++g) {
      const Range r = ranges[g - block];
      all = {r.low < all.low ? r.low : all.low,
             r.high > all.high ? r.high : all.high};
    }
    uint32_t base;
    // Only a full four may share. Indices 1000 to 1063 in order all get base 808, and their
    // offsets run from 192 to 255.
    if (end == block + 4 && WindowOf(all, &base)) {
      for (int32_t g = block; g < end; ++g) bases[g] = base;
      continue;
    }
    for (int32_t g = block; g < end; ++g) {
      if (WindowOf(ranges[g - block], &base)) {
        bases[g] = base;
      } else {
        // A real base can't equal this mark: it is at least 255 below the largest uint32_t.
        bases[g] = kSpreadGroup;
        spread += kWindowGroup;
      }
    }
  }
  return spread;
}

// index and n must be those ChooseWindows saw, or the offsets and the spread count no longer match
// bases.
void FillWindows(const uint32_t* index, int32_t n, const uint32_t* bases,
                 uint8_t* offsets, uint32_t* spread) {
  const int32_t groups = n > 0 ? n / kWindowGroup : 0;
  for (int32_t g = 0; g < groups; ++g) {
    const uint32_t* from = index + g * kWindowGroup;
    if (bases[g] == kSpreadGroup) {
      // The group's 16 offset slots stay unwritten, which keeps the offsets of group g at 16g.
      for (int32_t i = 0; i < kWindowGroup; ++i) *spread++ = from[i];
      continue;
    }
    uint8_t* to = offsets + g * kWindowGroup;
    for (int32_t i = 0; i < kWindowGroup; ++i) {
      // The window holds every index of the group, so the difference is 0 to 255 and the cast
      // loses nothing.
      to[i] = static_cast<uint8_t>(from[i] - bases[g]);
    }
  }
  for (int32_t i = groups * kWindowGroup; i < n; ++i) *spread++ = index[i];
}

void GatherWindows(const uint8_t* src, const WindowedIndex& index,
                   uint8_t* dst) {
  // Moves only past spread groups, in the order FillWindows wrote them, so after the loop it
  // stands at the tail's indices.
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
