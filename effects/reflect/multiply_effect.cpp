/*
 * Fills the receiver with a square grid of scaled copies of one picture. Each axis is cut into
 * edges on its own, the edges are paired into rectangles, and the whole picture is placed into
 * each of them. Both paths end in PlaceTiles; in place it reads from a temporary snapshot, while
 * the copying path reads the source directly.
 */
#include "effects/reflect/multiply_effect.h"

#include "worker_support.h"

namespace VideoEdit {

namespace {

// Inner edges come out even: when the tile length is odd, steps alternate between one less and one
// more. A base of 45 steps by 44, then 46, giving edges 0, 44, 90. The subtraction can't wrap,
// since odd is 1 only when base is at least 1.
std::array<uint32_t, kMultiplyTiles + 1> Boundaries(uint32_t length) {
  const uint32_t base = length / kMultiplyTiles;
  const uint32_t odd = base % 2;
  std::array<uint32_t, kMultiplyTiles + 1> at{};
  for (int i = 0; i < kMultiplyTiles - 1; ++i) {
    at[i + 1] = at[i] + (i % 2 == 0 ? base - odd : base + odd);
  }
  // The last edge is the full length, so the division's remainder goes to the last tile and no
  // strip stays uncovered.
  at[kMultiplyTiles] = length;
  return at;
}

// Every tile receives the whole picture, scaled by the library; the results
// of the placements are not consulted, the Update after them decides.
Result PlaceTiles(ISurface* receiver, ISurface* picture,
                  const SurfaceDesc& desc) {
  const TileGrid grid = MultiplyTileGrid(static_cast<uint32_t>(desc.width),
                                         static_cast<uint32_t>(desc.height));
  for (const RECT& tile : MultiplyTiles(grid)) {
    receiver->CopyFrom(&tile, picture, nullptr, 0);
  }
  return Failed(receiver->Update()) ? E_FAIL : 0;
}

}  // namespace

TileGrid MultiplyTileGrid(uint32_t width, uint32_t height) {
  return {Boundaries(width), Boundaries(height)};
}

// Tiles run row by row, and neighbours use the same edge value, so they neither overlap nor leave
// gaps.
std::array<RECT, kMultiplyTiles * kMultiplyTiles> MultiplyTiles(
    const TileGrid& grid) {
  std::array<RECT, kMultiplyTiles * kMultiplyTiles> tiles{};
  for (int k = 0; k < kMultiplyTiles; ++k) {
    for (int i = 0; i < kMultiplyTiles; ++i) {
      tiles[k * kMultiplyTiles + i] = {static_cast<int32_t>(grid.x[i]),
                                       static_cast<int32_t>(grid.y[k]),
                                       static_cast<int32_t>(grid.x[i + 1]),
                                       static_cast<int32_t>(grid.y[k + 1])};
    }
  }
  return tiles;
}

CMultiplyEffect::CMultiplyEffect() : CFramedEffect(EffectType::kMultiply) {}

CMultiplyEffect::~CMultiplyEffect() = default;

Result CMultiplyEffect::ProcessInPlace(ISurface* surface, int32_t, int32_t,
                                       int32_t) {
  if (surface == nullptr) return E_FAIL;
  const SurfaceDesc desc = DescOf(surface);
  ISurface* snapshot = nullptr;
  if (!MakeSnapshots(desc, &snapshot, nullptr)) return E_FAIL;

  // The tiles are read from a copy: the surface itself is overwritten.
  snapshot->CopyFrom(nullptr, surface, nullptr, 0);
  Result result = Failed(snapshot->Update()) ? E_FAIL : 0;
  if (result == 0) result = PlaceTiles(surface, snapshot, desc);
  snapshot->Release();
  return result;
}

Result CMultiplyEffect::ProcessCopy(ISurface* source, ISurface* destination,
                                    int32_t, int32_t, int32_t) {
  if (source == nullptr || destination == nullptr) return E_FAIL;
  // The grid is measured from the source, not from the destination.
  return PlaceTiles(destination, source, DescOf(source));
}

}  // namespace VideoEdit
