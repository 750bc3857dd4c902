// Small, plain versions of what each effect does to a whole picture, used
// to draw the thumbnails. They aim at the look of each effect, not at its
// exact bytes: scaling is nearest-neighbour throughout, and odd sizes keep
// a middle row or column where the module's kernels would refuse.
#pragma once

#include <array>

#include "picgen/picture.h"

namespace qvx::picgen {

// Pixel (x, y) of the result is pixel (x * W / w, y * H / h) of the source.
Picture ScaleNearest(const Picture& source, int width, int height);
// Averages each factor x factor block (rounded to nearest); the size is
// divided by factor, a remainder dropped.
Picture Reduce(const Picture& source, int factor);

Picture FlipLeftRight(const Picture& source);
Picture FlipTopBottom(const Picture& source);
Picture FlipBoth(const Picture& source);
// A quarter turn, then scaled back to the source's size.
Picture RotateLeft(const Picture& source);
Picture RotateRight(const Picture& source);
// The top half stays; the bottom half is its reflection.
Picture TableMirror(const Picture& source);
// The left half stays; the right half is its reflection.
Picture WallMirror(const Picture& source);
// The picture squeezed into the upper half (height rounded up) above its
// reflection squeezed into the lower half.
Picture Lake(const Picture& source);

// Boundaries 0 = b[0] <= ... <= b[6] = size of the 6 columns (or rows) of
// the multiply grid: base t = size / 6, even columns t - t % 2, odd ones
// t + t % 2, the last one the rest.
std::array<int, 7> TileBoundaries(int size);
// Every tile of the 6 x 6 grid holds the whole picture, scaled.
Picture Multiply(const Picture& source);

// The picture on the inside of a box seen along its axis: the back face is
// the middle ninth, the top and bottom faces are trapezoids showing the
// whole picture upright, and each row of the picture is squeezed into the
// left wall in the same row; the right wall mirrors the left.
Picture RepeatingCubes(const Picture& source);

}  // namespace qvx::picgen
