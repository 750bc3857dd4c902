// The default preview picture: a small scene that is different left and
// right and top and bottom, so that every effect's result is plain to see.
#pragma once

#include "picgen/picture.h"

namespace qvx::picgen {

inline constexpr int kPreviewWidth = 352;
inline constexpr int kPreviewHeight = 288;

Picture DrawPreview();

}  // namespace qvx::picgen
