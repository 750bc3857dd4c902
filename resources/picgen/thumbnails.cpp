/*
 * Pairs ids and bitmap names with the picture transforms that draw them, and applies one such
 * transform to a shrunken preview.
 */
#include "picgen/thumbnails.h"

#include "picgen/transforms.h"

namespace qvx::picgen {

const std::array<ThumbnailRecipe, 10>& Thumbnails() {
  static const std::array<ThumbnailRecipe, 10> kThumbnails = {{
      {3000, "wall_mirror.bmp", WallMirror},
      {3001, "rotate_left.bmp", RotateLeft},
      {3002, "rotate_right.bmp", RotateRight},
      {3003, "table_mirror.bmp", TableMirror},
      {3004, "flip_horizontal.bmp", FlipLeftRight},
      {3005, "flip_vertical.bmp", FlipTopBottom},
      {3006, "flip_both.bmp", FlipBoth},
      {3007, "lake.bmp", Lake},
      {3008, "multiply.bmp", Multiply},
      {3009, "repeating_cubes.bmp", RepeatingCubes},
  }};
  return kThumbnails;
}

// The preview is averaged down before the transform runs, so seams and folds are laid out in
// thumbnail pixels and not blurred by the averaging.
Picture MakeThumbnail(const ThumbnailRecipe& recipe, const Picture& preview) {
  return recipe.apply(Reduce(preview, kThumbnailFactor));
}

}  // namespace qvx::picgen
