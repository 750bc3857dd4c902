// Plane scaling of the surface library: separable, fixed point.
//
// Each axis gets a table of per-output filter taps. Shrinking averages the
// source samples an output covers, each weighted by the exact fraction of
// it that lies inside the output's footprint (box filter); enlarging
// interpolates between the two nearest samples with pixel centres aligned
// (bilinear, edges clamped); equal sizes copy. Weights are 14-bit fixed
// point and sum to exactly 16384 per output (cumulative rounding).
//
// Two passes through a 16-bit intermediate holding sample * 128:
//   first pass  (bytes -> 16 bit): t = (sum w * p + 64) >> 7
//   second pass (16 bit -> bytes): p = (sum w * t + (1 << 20)) >> 21
// so a 2:1 shrink yields exactly (a + b + c + d + 2) >> 2 and enlargements
// by 2 or 4 are exact to the rounding of the final result. A vertical
// shrink filters columns first (straight to bytes when the width stays);
// otherwise rows are filtered first and each filtered source row is kept
// while output rows still need it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel {

inline constexpr int kWeightBits = 14;
inline constexpr int kWeightOne = 1 << kWeightBits;
inline constexpr int kInterBits = 7;  // fraction bits of the intermediate

// Filter taps for one axis: output i reads `taps` consecutive source
// samples from start[i] with weights[i * taps ...]. start[i] + taps never
// exceeds the source length.
struct AxisFilter {
  int srcLength = 0;
  int dstLength = 0;
  int taps = 0;
  bool exactHalf = false;  // dst * 2 == src: taps 2, weights 8192, 8192
  std::vector<int32_t> start;
  std::vector<int16_t> weights;
  // The same weights padded with zeros to 8 a output (taps <= 8 only), for
  // vector kernels that read 8 samples at once.
  std::vector<int16_t> weights8;
};

// False only when memory cannot be had. Lengths must be positive.
bool BuildAxisFilter(int srcLength, int dstLength, AxisFilter& filter);

// The row kernels. `channels` is the number of interleaved samples of a
// pixel (1 for a plane, 3 or 4 for packed pixels); horizontal filters step
// over pixels, vertical ones treat a row as `count` independent samples.
struct ScaleKernels {
  // dst[i * ch + c] from src pixels start[i] .. start[i] + taps - 1.
  void (*hFilter8to16)(const uint8_t* src, uint16_t* dst, const AxisFilter& f,
                       int channels);
  // src must hold 8 readable elements past the last sample (zero padded).
  void (*hFilter16to8)(const uint16_t* src, uint8_t* dst, const AxisFilter& f,
                       int channels);
  void (*vFilter8to16)(const uint8_t* const* rows, const int16_t* weights,
                       int taps, uint16_t* dst, int count);
  void (*vFilter16to8)(const uint16_t* const* rows, const int16_t* weights,
                       int taps, uint8_t* dst, int count);
  // Vertical only, straight to bytes, rounded as vFilter8to16 followed by
  // an identity horizontal pass: p = (((sum w * p + 64) >> 7) + 64) >> 7.
  // Used for shrinks of the height alone; for 2:1 that is (a + b + 1) >> 1.
  void (*vFilter8to8)(const uint8_t* const* rows, const int16_t* weights,
                      int taps, uint8_t* dst, int count);
  // Exact 2:1 on both axes: dst[i] = (a + b + c + d + 2) >> 2 for each
  // channel of the 2x2 pixel block; gives the same bytes as the filters.
  void (*box2x2)(const uint8_t* row0, const uint8_t* row1, uint8_t* dst,
                 int dstPixels, int channels);
};

const ScaleKernels& PlainScaleKernels();
const ScaleKernels& Sse2ScaleKernels();
// The SSE2 kernels with an AVX2 2:1 box; null where AVX2 cannot run or
// the build leaves it out.
const ScaleKernels* Avx2ScaleKernels();
// The kernels the library uses: the AVX2 set where it can run, else SSE2.
const ScaleKernels& DefaultScaleKernels();

struct ConstPlane {
  const uint8_t* data;  // first sample of the first row
  ptrdiff_t pitch;
  int width;   // pixels
  int height;  // rows
};

struct Plane {
  uint8_t* data;
  ptrdiff_t pitch;
  int width;
  int height;
};

// Scales src into dst (neither empty, not overlapping). False when memory
// cannot be had; dst is then partly written at most.
bool ScalePlane(const ConstPlane& src, const Plane& dst, int channels,
                const ScaleKernels& kernels);

}  // namespace zel
