// What the generator writes: the preview and one thumbnail per effect, in
// the order of the effect type identifiers 1000 to 1009.
#pragma once

#include <array>
#include <cstdint>

#include "picgen/picture.h"

namespace qvx::picgen {

inline constexpr uint16_t kPreviewBitmapId = 4001;
inline constexpr const char* kPreviewFileName = "preview.bmp";

// Thumbnails are the preview reduced by this factor (88 x 72), then
// transformed.
inline constexpr int kThumbnailFactor = 4;

struct ThumbnailRecipe {
  uint16_t bitmapId;
  const char* fileName;
  Picture (*apply)(const Picture&);
};

const std::array<ThumbnailRecipe, 10>& Thumbnails();

Picture MakeThumbnail(const ThumbnailRecipe& recipe, const Picture& preview);

}  // namespace qvx::picgen
