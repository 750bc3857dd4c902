// Whole pictures mirrored, written out directly from the surface layouts,
// as the expected results of the flip tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvx::test {

using Bytes = std::vector<uint8_t>;

// Format 4: the luma plane with the picture's size, each chroma plane with
// its halves; bytes past each plane's width stay.
inline Bytes MirrorPlanes(const Bytes& b, int32_t w, int32_t h, int32_t p,
                          bool lr, bool tb) {
  Bytes out = b;
  struct Plane {
    size_t offset;
    int32_t w, h, pitch;
  };
  const size_t luma = static_cast<size_t>(h) * p;
  const size_t chroma = static_cast<size_t>(h / 2) * (p / 2);
  for (Plane pl : {Plane{0, w, h, p}, Plane{luma, w / 2, h / 2, p / 2},
                   Plane{luma + chroma, w / 2, h / 2, p / 2}}) {
    for (int32_t y = 0; y < pl.h; ++y) {
      for (int32_t x = 0; x < pl.w; ++x) {
        const int32_t fx = lr ? pl.w - 1 - x : x;
        const int32_t fy = tb ? pl.h - 1 - y : y;
        out[pl.offset + static_cast<size_t>(y) * pl.pitch + x] =
            b[pl.offset + static_cast<size_t>(fy) * pl.pitch + fx];
      }
    }
  }
  return out;
}

// Formats 1 and 2: the pixels of each row only, bpp bytes each, rows pitch
// apart; the result holds just the pixels, row after row.
inline Bytes MirrorPixels(const uint8_t* b, int32_t w, int32_t h, int32_t p,
                          int32_t bpp, bool lr, bool tb) {
  Bytes out;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t fx = lr ? w - 1 - x : x;
      const int32_t fy = tb ? h - 1 - y : y;
      const uint8_t* px =
          b + static_cast<size_t>(fy) * p + static_cast<size_t>(fx) * bpp;
      out.insert(out.end(), px, px + bpp);
    }
  }
  return out;
}

}  // namespace qvx::test
