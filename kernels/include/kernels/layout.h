// Where the three planes of a format-4 picture lie: luma `height` rows of
// `pitch` bytes, then the first and the second chroma plane, each
// floor(height / 2) rows of floor(pitch / 2) bytes, directly one after
// another. The one place this arithmetic is written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx::kernels {

// Luma coordinates, right and bottom exclusive.
struct Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The planes of a picture of width x height whose luma rows lie pitch
// bytes apart, counted from its first luma sample.
struct PlanarGeometry {
  int64_t chromaOffset[2];  // where each chroma plane begins
  int64_t chromaPitch;      // floor(pitch / 2)
  int32_t chromaWidth;      // floor(width / 2)
  int32_t chromaHeight;     // floor(height / 2)
  int64_t bytes;            // to one past the last chroma sample
};

constexpr PlanarGeometry PlanarGeometryOf(int32_t width, int32_t height,
                                          int32_t pitch) {
  const int64_t luma = int64_t{height} * pitch;
  const int64_t chromaPitch = pitch / 2;
  const int64_t chroma = chromaPitch * (height / 2);
  return {{luma, luma + chroma},
          chromaPitch,
          width / 2,
          height / 2,
          luma + 2 * chroma};
}

struct PlanarLayout {
  uint8_t* luma;
  uint8_t* chroma[2];
  ptrdiff_t pitch;        // P
  ptrdiff_t chromaPitch;  // floor(P / 2)

  uint8_t* LumaRow(int32_t y) const { return luma + y * pitch; }
  uint8_t* ChromaRow(int plane, int32_t y) const {
    return chroma[plane] + y * chromaPitch;
  }
};

inline PlanarLayout PlanarLayoutOf(uint8_t* bits, int32_t height,
                                   int32_t pitch) {
  // The width does not move a plane.
  const PlanarGeometry g = PlanarGeometryOf(0, height, pitch);
  PlanarLayout layout;
  layout.pitch = pitch;
  layout.chromaPitch = static_cast<ptrdiff_t>(g.chromaPitch);
  layout.luma = bits;
  layout.chroma[0] = bits + g.chromaOffset[0];
  layout.chroma[1] = bits + g.chromaOffset[1];
  return layout;
}

}  // namespace qvx::kernels
