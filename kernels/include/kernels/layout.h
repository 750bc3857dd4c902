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
  PlanarLayout layout;
  layout.pitch = pitch;
  layout.chromaPitch = pitch / 2;
  layout.luma = bits;
  layout.chroma[0] = bits + ptrdiff_t{height} * layout.pitch;
  layout.chroma[1] =
      layout.chroma[0] + ptrdiff_t{height / 2} * layout.chromaPitch;
  return layout;
}

// Bytes from the first luma sample to one past the last chroma sample.
inline uint64_t PlanarBytes(int32_t height, int32_t pitch) {
  return uint64_t(uint32_t(height)) * uint32_t(pitch) +
         2 * uint64_t(uint32_t(height / 2)) * uint32_t(pitch / 2);
}

}  // namespace qvx::kernels
