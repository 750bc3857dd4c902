// Text labels on pictures: stb_easy_font's strokes, filled as rectangles.
// Only printable ASCII is drawn; any other character shows as '?'.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/picture.h"

namespace qvx::host {

// Size of the text at an integer scale, in pixels.
int LabelWidth(const std::string& text, int scale);
int LabelHeight(int scale);

// Draws with its top-left corner at (x, y), clipped to the image.
void DrawLabel(Image& image, int x, int y, const std::string& text, int scale,
               std::array<uint8_t, 3> colour);

}  // namespace qvx::host
