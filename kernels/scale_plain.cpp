// The plain forms of the scaling kernels: the formulas of kernels.h, one
// sample at a time; the reference every vector form must match.
#include <algorithm>
#include <atomic>

#include "kernels/kernels.h"
#include "kernels/scale_split.h"

namespace qvx::kernels {

void ScaleH8to16(const uint8_t* src, uint16_t* dst, const AxisFilter& f,
                 int ch) {
  ScaleH8to16Range(src, dst, f, ch, 0, f.dstLength);
}

// Handles outputs i0 up to but not including i1; dst is indexed by the full i, so separate ranges
// can fill one row.
void ScaleH8to16Range(const uint8_t* src, uint16_t* dst, const AxisFilter& f,
                      int ch, int i0, int i1) {
  const int taps = f.taps;
  for (int i = i0; i < i1; ++i) {
    const uint8_t* p = src + static_cast<ptrdiff_t>(f.start[i]) * ch;
    const int16_t* w = &f.weights[static_cast<size_t>(i) * taps];
    for (int c = 0; c < ch; ++c) {
      int32_t acc = 0;
      for (int k = 0; k < taps; ++k) acc += w[k] * p[k * ch + c];
      // Keeps 7 fraction bits: a sample of 255 under weights adding up to 16384 gives 32640, which
      // still fits a signed 16-bit lane.
      dst[i * ch + c] = static_cast<uint16_t>((acc + 64) >> kInterBits);
    }
  }
}

void ScaleH16to8(const uint16_t* src, uint8_t* dst, const AxisFilter& f,
                 int ch) {
  ScaleH16to8Range(src, dst, f, ch, 0, f.dstLength);
}

void ScaleH16to8Range(const uint16_t* src, uint8_t* dst, const AxisFilter& f,
                      int ch, int i0, int i1) {
  const int taps = f.taps;
  for (int i = i0; i < i1; ++i) {
    const uint16_t* p = src + static_cast<ptrdiff_t>(f.start[i]) * ch;
    const int16_t* w = &f.weights[static_cast<size_t>(i) * taps];
    for (int c = 0; c < ch; ++c) {
      int32_t acc = 0;
      for (int k = 0; k < taps; ++k) acc += w[k] * p[k * ch + c];
      // Drops the 7 fraction bits and the 14 weight bits in one rounding. The cast wraps instead
      // of clamping, so the result must already lie in 0..255.
      dst[i * ch + c] = static_cast<uint8_t>((acc + (1 << 20)) >> 21);
    }
  }
}

void ScaleV8to16(const uint8_t* const* rows, const int16_t* w, int taps,
                 uint16_t* dst, int count) {
  for (int x = 0; x < count; ++x) {
    int32_t acc = 0;
    for (int k = 0; k < taps; ++k) acc += w[k] * rows[k][x];
    dst[x] = static_cast<uint16_t>((acc + 64) >> kInterBits);
  }
}

void ScaleV16to8(const uint16_t* const* rows, const int16_t* w, int taps,
                 uint8_t* dst, int count) {
  for (int x = 0; x < count; ++x) {
    int32_t acc = 0;
    for (int k = 0; k < taps; ++k) acc += w[k] * rows[k][x];
    dst[x] = static_cast<uint8_t>((acc + (1 << 20)) >> 21);
  }
}

void ScaleV8to8(const uint8_t* const* rows, const int16_t* w, int taps,
                uint8_t* dst, int count) {
  for (int x = 0; x < count; ++x) {
    int32_t acc = 0;
    for (int k = 0; k < taps; ++k) acc += w[k] * rows[k][x];
    const int32_t t = (acc + 64) >> kInterBits;
    // Rounding twice matches going through 16-bit rows: acc = 8128 gives t = 64, then 1, where a
    // single rounding by 8192 would give 0.
    dst[x] = static_cast<uint8_t>((t + 64) >> kInterBits);
  }
}

void Box2x2(const uint8_t* r0, const uint8_t* r1, uint8_t* dst, int dstPixels,
            int ch) {
  for (int i = 0; i < dstPixels; ++i) {
    for (int c = 0; c < ch; ++c) {
      // For ch = 3, i = 1, c = 2 these are samples 8 and 11, the same channel of neighbouring
      // pixels.
      const int a = 2 * i * ch + c, b = a + ch;
      dst[i * ch + c] =
          static_cast<uint8_t>((r0[a] + r0[b] + r1[a] + r1[b] + 2) >> 2);
    }
  }
}

// Writes each weight as 128 * h + l, so the first rounding becomes sum(h * p) + ((sum(l * p) + 64)
// >> 7). On false, out may be partly filled.
bool SplitWeights(const int16_t* w, int taps, WeightSplit& out) {
  if (taps < 2 || taps > 8) return false;
  out = WeightSplit{};
  int pos = 0, neg = 0;
  for (int k = 0; k < taps; ++k) {
    // 16319 is the largest weight whose h, 127, fits int8_t; 16320 would give 128.
    if (w[k] < 0 || w[k] > 16319) return false;
    const int h = (w[k] + 64) >> 7, l = w[k] - 128 * h;
    out.high[k] = static_cast<int8_t>(h);
    out.low[k] = static_cast<int8_t>(l);
    pos += std::max(l, 0);
    neg += std::max(-l, 0);
  }
  // Each pair's high sum stays below the lanes' saturation; the low sums
  // cannot reach it (|l| <= 64).
  for (int k = 0; k + 1 < taps; k += 2)
    if (out.high[k] + out.high[k + 1] > 128) return false;
  // Lifts the most negative low sum to zero or above in whole steps of 128, so unbias removes it
  // exactly after the shift: neg = 28 gives 7168 and 56.
  const int bias = 128 * ((255 * neg + 127) / 128);
  if (bias + 255 * pos + 64 > 65535) return false;
  out.bias = static_cast<uint16_t>(bias + 64);
  out.unbias = static_cast<uint16_t>(bias / 128);
  return true;
}

namespace {

// Compares the two-step rounding of w1 * e, e being a difference of two bytes, with a single one.
// They can differ: w1 = 8128, e = 1 gives 1 and 0.
bool RoundingMultiplyExactNow(int w1) {
  for (int e = -255; e <= 255; ++e)
    if (((w1 * e + 8256) >> 14) != ((2 * w1 * e + 16384) >> 15)) return false;
  return true;
}

// Verdicts by weight, bit 31 marking an entry: a row's weights come round
// again and again, the search over every e only once each.
std::atomic<uint32_t> verdicts[16];

}  // namespace

bool RoundingMultiplyExact(int w1) {
  if (w1 < 0 || w1 >= kWeightOne) return false;  // 2 w1 in 16 bits
  // Weights sharing a slot overwrite each other, which costs only a new search. Key and verdict
  // share one word, so relaxed order suffices.
  std::atomic<uint32_t>& slot = verdicts[(w1 ^ (w1 >> 4)) & 15];
  const uint32_t key = (1u << 31) | (static_cast<uint32_t>(w1) << 1);
  const uint32_t seen = slot.load(std::memory_order_relaxed);
  if ((seen & ~1u) == key) return (seen & 1u) != 0;
  const bool exact = RoundingMultiplyExactNow(w1);
  slot.store(key | (exact ? 1u : 0u), std::memory_order_relaxed);
  return exact;
}

}  // namespace qvx::kernels
