#include "picgen/scene.h"

#include <algorithm>
#include <cstdlib>

namespace qvx::picgen {

namespace {

struct Point {
  int x, y;
};

// Right and bottom exclusive; clipped to the picture.
void FillRect(Picture& p, int left, int top, int right, int bottom, Rgb c) {
  for (int y = std::max(top, 0); y < std::min(bottom, p.height()); ++y)
    for (int x = std::max(left, 0); x < std::min(right, p.width()); ++x)
      p.at(x, y) = c;
}

void FillCircle(Picture& p, int cx, int cy, int radius, Rgb c) {
  for (int y = cy - radius; y <= cy + radius; ++y)
    for (int x = cx - radius; x <= cx + radius; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius &&
          p.Contains(x, y))
        p.at(x, y) = c;
}

// Twice the signed area of (a, b, q), q given in doubled coordinates so that
// pixel centres are exact.
long long Edge(Point a, Point b, long long qx2, long long qy2) {
  return (2LL * b.x - 2LL * a.x) * (qy2 - 2LL * a.y) -
         (2LL * b.y - 2LL * a.y) * (qx2 - 2LL * a.x);
}

// Pixels whose centres lie inside the triangle or on its edges, either
// winding.
void FillTriangle(Picture& p, Point a, Point b, Point c, Rgb colour) {
  const int left = std::min({a.x, b.x, c.x});
  const int right = std::max({a.x, b.x, c.x});
  const int top = std::min({a.y, b.y, c.y});
  const int bottom = std::max({a.y, b.y, c.y});
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const long long qx = 2LL * x + 1, qy = 2LL * y + 1;
      const long long e0 = Edge(a, b, qx, qy);
      const long long e1 = Edge(b, c, qx, qy);
      const long long e2 = Edge(c, a, qx, qy);
      const bool inside =
          (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
      if (inside && p.Contains(x, y)) p.at(x, y) = colour;
    }
}

// Bresenham, both end points included.
void DrawLine(Picture& p, Point from, Point to, Rgb c) {
  const int dx = std::abs(to.x - from.x), sx = from.x < to.x ? 1 : -1;
  const int dy = -std::abs(to.y - from.y), sy = from.y < to.y ? 1 : -1;
  int error = dx + dy;
  Point q = from;
  for (;;) {
    if (p.Contains(q.x, q.y)) p.at(q.x, q.y) = c;
    if (q.x == to.x && q.y == to.y) break;
    const int e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      q.x += sx;
    }
    if (e2 <= dx) {
      error += dx;
      q.y += sy;
    }
  }
}

uint8_t Mix(int from, int to, int step, int steps) {
  return static_cast<uint8_t>(from + (to - from) * step / steps);
}

constexpr int kHorizon = 200;
constexpr int kBandTop = 262;

void DrawSky(Picture& p) {
  for (int y = 0; y < kHorizon; ++y)
    FillRect(p, 0, y, p.width(), y + 1,
             Rgb{Mix(16, 160, y, kHorizon - 1), Mix(32, 210, y, kHorizon - 1),
                 Mix(110, 250, y, kHorizon - 1)});
}

// Upper left, with eight rays.
void DrawSun(Picture& p) {
  const Point centre{58, 50};
  const Rgb ray{255, 150, 0};
  static constexpr Point kDirections[] = {
      {10, 0}, {7, 7}, {0, 10}, {-7, 7}, {-10, 0}, {-7, -7}, {0, -10}, {7, -7}};
  for (const Point d : kDirections)
    for (int offset = -1; offset <= 1; ++offset) {
      // Thicken across the ray's direction.
      const int ox = d.y == 0 ? 0 : offset, oy = d.y == 0 ? offset : 0;
      DrawLine(
          p, {centre.x + d.x * 32 / 10 + ox, centre.y + d.y * 32 / 10 + oy},
          {centre.x + d.x * 46 / 10 + ox, centre.y + d.y * 46 / 10 + oy}, ray);
    }
  FillCircle(p, centre.x, centre.y, 27, Rgb{255, 214, 40});
  FillCircle(p, centre.x - 8, centre.y - 8, 7, Rgb{255, 244, 170});
}

// A large "F": no mirror or turn of it looks like itself.
void DrawGlyph(Picture& p) {
  const Rgb ink{130, 30, 170};
  FillRect(p, 100, 92, 118, 196, ink);
  FillRect(p, 100, 92, 164, 110, ink);
  FillRect(p, 100, 136, 150, 152, ink);
}

// A chequered flag on a pole above the house; its squares are large enough
// to survive the reduction to a thumbnail.
void DrawFlag(Picture& p) {
  FillRect(p, 284, 14, 287, 100, Rgb{70, 70, 70});
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x)
      p.at(287 + x, 14 + y) =
          ((x / 8 + y / 8) % 2 == 0) ? Rgb{20, 20, 20} : Rgb{250, 250, 250};
}

void DrawGround(Picture& p) {
  FillRect(p, 0, kHorizon, p.width(), kBandTop, Rgb{62, 150, 52});
  // A fence of one-pixel pickets on the left: the finest detail.
  const Rgb wood{96, 56, 24};
  for (int x = 8; x < 96; x += 4) FillRect(p, x, 204, x + 1, 226, wood);
  FillRect(p, 8, 210, 96, 211, wood);
  FillRect(p, 8, 220, 96, 221, wood);
}

// The house on the right; its door is nearer its left wall.
void DrawHouse(Picture& p) {
  FillRect(p, 196, 122, 300, 230, Rgb{236, 224, 190});
  FillTriangle(p, {186, 122}, {310, 122}, {248, 70}, Rgb{196, 36, 36});
  FillRect(p, 210, 176, 236, 230, Rgb{110, 60, 20});
  FillRect(p, 230, 200, 233, 203, Rgb{250, 220, 60});
  FillRect(p, 256, 140, 288, 170, Rgb{170, 220, 255});
  FillRect(p, 271, 140, 273, 170, Rgb{60, 40, 30});
  FillRect(p, 256, 154, 288, 156, Rgb{60, 40, 30});
}

// An arrow on the ground pointing right.
void DrawArrow(Picture& p) {
  const Rgb white{245, 245, 245};
  FillRect(p, 120, 240, 300, 248, white);
  FillTriangle(p, {300, 232}, {300, 256}, {330, 244}, white);
}

// Seven colours from left to right, under a thin white line.
void DrawBand(Picture& p) {
  static constexpr Rgb kColours[] = {
      {220, 30, 30},  {250, 140, 20}, {250, 230, 30}, {40, 180, 60},
      {30, 200, 210}, {40, 70, 220},  {150, 50, 200}};
  constexpr int n = static_cast<int>(std::size(kColours));
  for (int i = 0; i < n; ++i)
    FillRect(p, i * p.width() / n, kBandTop, (i + 1) * p.width() / n,
             p.height(), kColours[i]);
  FillRect(p, 0, kBandTop, p.width(), kBandTop + 1, Rgb{255, 255, 255});
}

}  // namespace

Picture DrawPreview() {
  Picture p(kPreviewWidth, kPreviewHeight);
  DrawSky(p);
  DrawSun(p);
  DrawGlyph(p);
  DrawFlag(p);
  DrawGround(p);
  DrawHouse(p);
  DrawArrow(p);
  DrawBand(p);
  return p;
}

}  // namespace qvx::picgen
