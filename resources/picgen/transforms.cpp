/*
 * Computes new pictures from a source by working out, for each pixel, which source pixel or block
 * it comes from; the source is never changed. The effects return a picture of the source's size,
 * while Reduce and ScaleNearest change the size. Rotations turn first and then scale back. Lake
 * and Multiply scale whole copies and paste them into place.
 */
#include "picgen/transforms.h"

namespace qvx::picgen {

namespace {

// Quarter turn without scaling; the result is height x width.
Picture Turn(const Picture& source, bool left) {
  const int w = source.width();
  const int h = source.height();
  Picture turned(h, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Left: the top-right corner comes to the top left.
      if (left)
        turned.at(y, w - 1 - x) = source.at(x, y);
      else
        turned.at(h - 1 - y, x) = source.at(x, y);
    }
  return turned;
}

// Pixels that fall outside the target are skipped, and target pixels the piece does not cover keep
// their value.
void Paste(Picture& target, const Picture& piece, int left, int top) {
  for (int y = 0; y < piece.height(); ++y)
    for (int x = 0; x < piece.width(); ++x)
      if (target.Contains(left + x, top + y))
        target.at(left + x, top + y) = piece.at(x, y);
}

}  // namespace

// Multiplying before dividing keeps every index below the source size: going from 4 columns to 2
// reads columns 0 and 2. An empty target size gives an empty picture.
Picture ScaleNearest(const Picture& source, int width, int height) {
  if (width <= 0 || height <= 0 || source.width() == 0) return Picture();
  Picture scaled(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      scaled.at(x, y) =
          source.at(x * source.width() / width, y * source.height() / height);
  return scaled;
}

// Each result pixel averages one factor x factor block. Leftover columns and rows are dropped:
// width 10 with factor 4 gives 2 columns and ignores the last two.
Picture Reduce(const Picture& source, int factor) {
  if (factor <= 0) return Picture();
  Picture reduced(source.width() / factor, source.height() / factor);
  const int n = factor * factor;
  for (int y = 0; y < reduced.height(); ++y)
    for (int x = 0; x < reduced.width(); ++x) {
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < factor; ++dy)
        for (int dx = 0; dx < factor; ++dx) {
          const Rgb& p = source.at(x * factor + dx, y * factor + dy);
          r += p.r;
          g += p.g;
          b += p.b;
        }
      // Adding n / 2 rounds to nearest: with factor 2, a sum of 10 gives (10 + 2) / 4 = 3.
      reduced.at(x, y) = Rgb{static_cast<uint8_t>((r + n / 2) / n),
                             static_cast<uint8_t>((g + n / 2) / n),
                             static_cast<uint8_t>((b + n / 2) / n)};
    }
  return reduced;
}

Picture FlipLeftRight(const Picture& source) {
  Picture flipped(source.width(), source.height());
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x)
      flipped.at(x, y) = source.at(source.width() - 1 - x, y);
  return flipped;
}

Picture FlipTopBottom(const Picture& source) {
  Picture flipped(source.width(), source.height());
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x)
      flipped.at(x, y) = source.at(x, source.height() - 1 - y);
  return flipped;
}

Picture FlipBoth(const Picture& source) {
  return FlipTopBottom(FlipLeftRight(source));
}

// The turned picture is height x width, so it is stretched back to the source's size; a picture
// that is not square changes its proportions.
Picture RotateLeft(const Picture& source) {
  return ScaleNearest(Turn(source, true), source.width(), source.height());
}

Picture RotateRight(const Picture& source) {
  return ScaleNearest(Turn(source, false), source.width(), source.height());
}

// The upper half is reflected downwards. Rounding the half up keeps the middle row of an odd
// height: 5 rows read source rows 0, 1, 2, 1, 0.
Picture TableMirror(const Picture& source) {
  const int h = source.height();
  Picture mirrored(source.width(), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < source.width(); ++x)
      mirrored.at(x, y) = source.at(x, y < (h + 1) / 2 ? y : h - 1 - y);
  return mirrored;
}

Picture WallMirror(const Picture& source) {
  const int w = source.width();
  Picture mirrored(w, source.height());
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < w; ++x)
      mirrored.at(x, y) = source.at(x < (w + 1) / 2 ? x : w - 1 - x, y);
  return mirrored;
}

// The whole picture is squeezed into the upper part and its upside-down copy into the rest. The
// upper part takes the extra row: height 5 splits into 3 and 2.
Picture Lake(const Picture& source) {
  const int w = source.width();
  const int h = source.height();
  const int upper = (h + 1) / 2;
  Picture lake(w, h);
  Paste(lake, ScaleNearest(source, w, upper), 0, 0);
  Paste(lake, FlipTopBottom(ScaleNearest(source, w, h - upper)), 0, upper);
  return lake;
}

// Tile edges alternate between t rounded down and up to even, so inner edges are always even, and
// the last tile takes the remainder. Size 32 has t = 5 and gives 0, 4, 10, 14, 20, 24, 32. Sizes
// below 12 produce zero-length tiles.
std::array<int, 7> TileBoundaries(int size) {
  const int t = size / 6;
  std::array<int, 7> bounds{};
  for (int i = 0; i < 5; ++i)
    bounds[i + 1] = bounds[i] + (i % 2 == 0 ? t - t % 2 : t + t % 2);
  bounds[6] = size;
  return bounds;
}

Picture Multiply(const Picture& source) {
  const std::array<int, 7> xs = TileBoundaries(source.width());
  const std::array<int, 7> ys = TileBoundaries(source.height());
  Picture tiled(source.width(), source.height());
  for (int row = 0; row < 6; ++row)
    for (int column = 0; column < 6; ++column)
      Paste(tiled,
            ScaleNearest(source, xs[column + 1] - xs[column],
                         ys[row + 1] - ys[row]),
            xs[column], ys[row]);
  return tiled;
}

// Draws the inside of a box: each side wall shows the full source width squeezed into it, and the
// top, back and bottom faces each show the whole picture. A wall is at most a third of the width,
// so the face between them is never empty.
Picture RepeatingCubes(const Picture& source) {
  const int w = source.width();
  const int h = source.height();
  const int a = w / 3;
  const int c = h / 3;
  const int d = 2 * h / 3;
  Picture box(w, h);
  for (int y = 0; y < h; ++y) {
    // Width of each side wall in this row, and the source row of the face
    // (top, back or bottom) that lies between the walls.
    int wall = 0;
    int faceRow = 0;
    if (y < c) {
      wall = a * y / c;
      faceRow = y * h / c;
    } else if (y < d) {
      wall = a;
      faceRow = (y - c) * h / (d - c);
    } else {
      // Measured to the last row so that the walls close to 0 there: with w = h = 9, rows 6, 7 and
      // 8 get walls of 3, 1 and 0. The span is 0 when only one row remains, hence the test.
      const int span = h - 1 - d;
      wall = span > 0 ? a * (h - 1 - y) / span : 0;
      faceRow = (y - d) * h / (h - d);
    }
    for (int x = 0; x < w; ++x) {
      // Distance into the nearer wall; the right wall mirrors the left.
      const int j = x < wall ? x : w - 1 - x;
      // A wall of 0 never gets here, so the division by it is never reached.
      if (j < wall)
        box.at(x, y) = source.at(j * w / wall, y);
      else
        box.at(x, y) = source.at((x - wall) * w / (w - 2 * wall), faceRow);
    }
  }
  return box;
}

}  // namespace qvx::picgen
