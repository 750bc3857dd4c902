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

#include "kernels/kernels.h"

namespace zel {

using qvx::kernels::AxisFilter;
using qvx::kernels::kInterBits;
using qvx::kernels::kWeightBits;
using qvx::kernels::kWeightOne;
using qvx::kernels::ScaleKernels;

// False only when memory cannot be had. Lengths must be positive.
bool BuildAxisFilter(int srcLength, int dstLength, AxisFilter& filter);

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

// The filters of one plane, kept for the next planes of the same call: the
// two chroma planes of a picture have the same sizes.
struct ScaleFilters {
  AxisFilter x, y;
};

// Scales src into dst (neither empty, not overlapping). False when memory
// cannot be had; dst is then partly written at most. With `kept`, filters
// of the same lengths are taken from it rather than built, and those built
// are left in it.
bool ScalePlane(const ConstPlane& src, const Plane& dst, int channels,
                const ScaleKernels& kernels, ScaleFilters* kept = nullptr);

}  // namespace zel
