// The picture repeated in a 6 x 6 grid of reduced copies.
#pragma once

#include <array>
#include <cstdint>

#include "core/framed_effect.h"
#include "interfaces/rect.h"

namespace VideoEdit {

inline constexpr int kMultiplyTiles = 6;

// Column and row boundaries of the grid: x[0] = 0, x[6] = width, and every
// inner boundary on an even coordinate (neighbouring columns among the first
// five measure twice the base width together; the last takes the rest).
struct TileGrid {
  std::array<uint32_t, kMultiplyTiles + 1> x;
  std::array<uint32_t, kMultiplyTiles + 1> y;
};
TileGrid MultiplyTileGrid(uint32_t width, uint32_t height);

// The tiles in the order they are placed: row by row from the top, each
// row from the left.
std::array<RECT, kMultiplyTiles * kMultiplyTiles> MultiplyTiles(
    const TileGrid& grid);

// Fills the frame with reduced copies of the picture.
class CMultiplyEffect : public CFramedEffect<CMultiplyEffect> {
 public:
  CMultiplyEffect();
  ~CMultiplyEffect() override;

  static Result ProcessInPlace(ISurface* surface, int32_t time,
                               int32_t duration, int32_t value);
  static Result ProcessCopy(ISurface* source, ISurface* destination,
                            int32_t time, int32_t duration, int32_t value);
};

}  // namespace VideoEdit
