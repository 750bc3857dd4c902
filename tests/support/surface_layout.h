// A surface's description and bytes as its layout gives them, for tests
// that read surfaces made by any implementation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "interfaces/result_codes.h"
#include "interfaces/surface.h"

namespace qvx::test {

// Bytes a surface of this description holds: format 4 is the luma plane
// and two chroma planes of floor(height/2) rows of floor(pitch/2) bytes;
// formats 1 and 2 (and any other code) are height rows of pitch bytes.
inline size_t SurfaceBytes(const VideoEdit::SurfaceDesc& d) {
  const size_t h = static_cast<size_t>(std::max(d.height, 0));
  const size_t p = static_cast<size_t>(std::max(d.pitch, 0));
  if (d.format == VideoEdit::kFormatI420) return h * p + 2 * (h / 2) * (p / 2);
  return h * p;
}

inline VideoEdit::SurfaceDesc DescOf(VideoEdit::ISurface* surface) {
  VideoEdit::SurfaceDesc desc = {};
  desc.size = sizeof(VideoEdit::SurfaceDesc);
  surface->GetDesc(&desc);
  return desc;
}

// Every byte of the surface's layout; empty when it hands out no pixels.
inline std::vector<uint8_t> ReadSurface(VideoEdit::ISurface* surface) {
  uint8_t* bits = nullptr;
  if (VideoEdit::Failed(surface->GetBits(&bits)) || bits == nullptr) return {};
  return std::vector<uint8_t>(bits, bits + SurfaceBytes(DescOf(surface)));
}

}  // namespace qvx::test
