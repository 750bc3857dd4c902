// The vertical weights of one output row split for byte multiply-adds
// (SSSE3 and wider): w = 128 h + l with l the nearest remainder, so that
// the sum of w * p over the taps is 128 H + L with H = sum h * p and
// L = sum l * p, each pair of taps fitting a signed 16-bit lane. Then
//   t = (128 H + L + 64) >> 7 = H + ((L + B + 64) >> 7) - B / 128
// exactly, with the bias B (a multiple of 128) keeping L + B + 64 within
// 0 .. 65535; sums wrap freely in 16 bits, as t itself fits.
#pragma once

#include <cstdint>

namespace qvx::kernels {

struct WeightSplit {
  int8_t high[8];   // h per tap, zero past the taps
  int8_t low[8];    // l per tap
  uint16_t bias;    // B + 64
  uint16_t unbias;  // B / 128
};

// False when the weights do not split so (more than 8 taps, a weight
// outside 0 .. 16319, or sums past the 16-bit lanes).
bool SplitWeights(const int16_t* w, int taps, WeightSplit& out);

// Two taps w0 + w1 == 16384 straight to bytes: with e = b - a the result
// (w0 a + w1 b + 8256) >> 14 is a + ((w1 e + 8256) >> 14), which a 16-bit
// rounding multiply gives as a + ((2 w1 e + 16384) >> 15) unless w1 e lies
// within 64 below a half; true when that happens for no e in -255 .. 255
// (as for the weights of 3:2 and of 16ths). Remembered for a few weights.
bool RoundingMultiplyExact(int w1);

}  // namespace qvx::kernels
