// Built with floating-point contraction off and without fast-math: every
// product and sum is rounded to single precision on its own.
#include "effects/reflect/cubes_geometry.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "kernels/layout.h"

namespace VideoEdit {

namespace {

// Sample offsets of pixel (x, y) in the three planes.
// Rows exactly `width` bytes long; the chroma planes as every format-4
// picture has them.
struct Layout {
  size_t w;
  size_t frame;   // start of the first chroma plane: w * h
  size_t second;  // start of the second chroma plane

  Layout(int32_t width, int32_t height)
      : w(static_cast<size_t>(width)),
        frame(static_cast<size_t>(
            qvx::kernels::PlanarGeometryOf(width, height, width)
                .chromaOffset[0])),
        second(static_cast<size_t>(
            qvx::kernels::PlanarGeometryOf(width, height, width)
                .chromaOffset[1])) {}

  size_t Luma(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * w + static_cast<size_t>(x);
  }
  size_t Chroma(int32_t x, int32_t y) const {
    return (static_cast<size_t>(y / 2) * w) / 2 + static_cast<size_t>(x / 2);
  }
};

inline void WritePixel(const uint8_t* src, uint8_t* dst, const Layout& l,
                       int32_t x, int32_t y, int32_t u, int32_t v) {
  dst[l.Luma(x, y)] = src[l.Luma(u, v)];
  const size_t to = l.Chroma(x, y);
  const size_t from = l.Chroma(u, v);
  dst[l.frame + to] = src[l.frame + from];
  dst[l.second + to] = src[l.second + from];
}

struct Segment {
  QuadPoint start;
  QuadPoint end;
  float slope;
};

Segment SegmentOf(QuadPoint start, QuadPoint end) {
  const int32_t dy = end.y - start.y;
  const float slope =
      dy == 0 ? FLT_MAX
              : static_cast<float>(end.x - start.x) / static_cast<float>(dy);
  return {start, end, slope};
}

// Edge position e on row y and the fraction t along the segment.
void Walk(const Segment& s, int32_t y, float* e, float* t) {
  const float dy = static_cast<float>(y - s.start.y);
  *e = dy * s.slope + static_cast<float>(s.start.x);
  const int32_t spanX = s.end.x - s.start.x;
  const int32_t spanY = s.end.y - s.start.y;
  if (std::abs(spanX) < std::abs(spanY)) {
    *t = std::fabs(dy / static_cast<float>(spanY));
  } else {
    *t = std::fabs((*e - static_cast<float>(s.start.x)) /
                   static_cast<float>(spanX));
  }
}

// A picture coordinate truncated toward zero; at or beyond the limit (and
// for a value that is no number) the last column or row.
inline int32_t Clamp(float value, int32_t limit) {
  return value < static_cast<float>(limit) ? static_cast<int32_t>(value)
                                           : limit - 1;
}

// The drawing as a walk over the pixels it writes: put(x, y, u, v) writes
// pixel (x, y) from source pixel (u, v). The pixel drawing and the index
// map are both made from these walks, so that they cannot drift apart.
template <typename Put>
void WalkQuad(const QuadCorners& q, int32_t height, int32_t width, Put put) {
  const Segment upperLeft = SegmentOf(q.topLeft, q.bottomLeft);
  const Segment lowerLeft = SegmentOf(q.bottomLeft, q.bottomRight);
  const Segment upperRight = SegmentOf(q.topLeft, q.topRight);
  const Segment lowerRight = SegmentOf(q.topRight, q.bottomRight);
  const float lastColumn = static_cast<float>(width - 1);
  const float lastRow = static_cast<float>(height - 1);

  for (int32_t y = q.topLeft.y + 1; y <= q.bottomRight.y; ++y) {
    float eL, tL, eR, tR, uL, vL, uR, vR;
    if (y <= q.bottomLeft.y) {
      Walk(upperLeft, y, &eL, &tL);
      uL = 0.0f;
      vL = tL * lastRow;
    } else {
      Walk(lowerLeft, y, &eL, &tL);
      uL = tL * lastColumn;
      vL = lastRow;
    }
    if (y <= q.topRight.y) {
      Walk(upperRight, y, &eR, &tR);
      uR = tR * lastColumn;
      vR = 0.0f;
    } else {
      Walk(lowerRight, y, &eR, &tR);
      uR = lastColumn;
      vR = tR * lastRow;
    }
    if (y < 0 || y >= height) continue;
    // Columns from eL truncated while below eR; those outside the frame are
    // skipped, which changes nothing that is written.
    if (!(eL < static_cast<float>(width))) continue;
    int32_t x = eL <= 0.0f ? 0 : static_cast<int32_t>(eL);
    const float span = eR - eL;
    for (; x < width && static_cast<float>(x) < eR; ++x) {
      const float offset = static_cast<float>(x) - eL;
      const float f = (offset < 0.05f && span < 0.05f) ? 1.0f : offset / span;
      const int32_t u = Clamp(std::fabs(uL + (uR - uL) * f), width);
      const int32_t v = Clamp(std::fabs(vL + (vR - vL) * f), height);
      put(x, y, u, v);
    }
  }
}

template <typename Put>
void WalkSideWalls(int32_t width, int32_t height, Put put) {
  const int32_t a = width / 3, c = height / 3, d = (2 * height) / 3;
  const float w = static_cast<float>(width);
  auto both = [&](int32_t j, int32_t r, int32_t s) {
    if (s > width - 1) s = width - 1;
    put(j, r, s, r);
    put(width - 1 - j, r, s, r);
  };
  for (int32_t r = 0; r < c; ++r) {
    const int32_t n = (r * width) / height;
    for (int32_t j = 0; j <= n; ++j) {
      const int32_t s =
          j == 0 ? 0
                 : static_cast<int32_t>(
                       w * (static_cast<float>(j) / static_cast<float>(n)));
      both(j, r, s);
    }
  }
  for (int32_t r = c; r < d; ++r) {
    for (int32_t j = 0; j <= a; ++j) both(j, r, 3 * j);
  }
  for (int32_t r = d; r < height; ++r) {
    const int32_t n = width - (r * width) / height;
    for (int32_t j = 0; j <= n; ++j) {
      const int32_t s = static_cast<int32_t>(
          (static_cast<float>(j) / static_cast<float>(n)) * w);
      both(j, r, s);
    }
  }
}

}  // namespace

bool CubesFrameFits(int32_t width, int32_t height) {
  if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0) {
    return false;
  }
  const uint64_t triple =
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3u;
  return triple <= UINT32_MAX;
}

size_t CubesFrameBytes(int32_t width, int32_t height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height) * 3 / 2;
}

bool MapPictureToQuad(const uint8_t* source, uint8_t* destination,
                      const QuadCorners& q, int32_t height, int32_t width) {
  if (height < 0 || width < 0 || source == nullptr || destination == nullptr) {
    return false;
  }
  const Layout l(width, height);
  WalkQuad(q, height, width, [&](int32_t x, int32_t y, int32_t u, int32_t v) {
    WritePixel(source, destination, l, x, y, u, v);
  });
  return true;
}

CubeFaces CubeFacesFor(int32_t width, int32_t height) {
  const int32_t w = width, h = height;
  const int32_t a = w / 3, b = (2 * w) / 3, c = h / 3, d = (2 * h) / 3;
  CubeFaces f;
  // bottomLeft, topRight, bottomRight, topLeft
  f.top = {{a, c}, {w, 0}, {b, c}, {0, 0}};
  f.back = {{a, d}, {b, c}, {b, d}, {a, c}};
  f.bottom = {{0, h}, {b, d}, {w, h}, {a, d}};
  return f;
}

void DrawSideWalls(const uint8_t* source, uint8_t* destination, int32_t width,
                   int32_t height) {
  const Layout l(width, height);
  WalkSideWalls(width, height, [&](int32_t x, int32_t y, int32_t u, int32_t v) {
    WritePixel(source, destination, l, x, y, u, v);
  });
}

void DrawRepeatingCubes(const uint8_t* source, uint8_t* destination,
                        int32_t width, int32_t height) {
  // Samples no face or wall reaches keep the source's: the inner luma
  // samples of row 0, and in some small frames a few that fall between the
  // edges of a face.
  std::memcpy(destination, source, CubesFrameBytes(width, height));
  const CubeFaces faces = CubeFacesFor(width, height);
  MapPictureToQuad(source, destination, faces.top, height, width);
  MapPictureToQuad(source, destination, faces.back, height, width);
  MapPictureToQuad(source, destination, faces.bottom, height, width);
  DrawSideWalls(source, destination, width, height);
}

void BuildCubesMap(int32_t width, int32_t height, uint32_t* luma,
                   uint32_t* chroma) {
  const Layout l(width, height);
  // Every sample starts as its own: row 0's inner luma samples, which no
  // face or wall writes, take the source's as the drawing gives them.
  for (size_t i = 0; i < l.frame; ++i) luma[i] = static_cast<uint32_t>(i);
  for (size_t i = 0; i < l.frame / 4; ++i) chroma[i] = static_cast<uint32_t>(i);
  auto put = [&](int32_t x, int32_t y, int32_t u, int32_t v) {
    luma[l.Luma(x, y)] = static_cast<uint32_t>(l.Luma(u, v));
    chroma[l.Chroma(x, y)] = static_cast<uint32_t>(l.Chroma(u, v));
  };
  const CubeFaces faces = CubeFacesFor(width, height);
  WalkQuad(faces.top, height, width, put);
  WalkQuad(faces.back, height, width, put);
  WalkQuad(faces.bottom, height, width, put);
  WalkSideWalls(width, height, put);
}

}  // namespace VideoEdit
