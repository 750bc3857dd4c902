/*
 * Draws one line of label text into an Image by filling the rectangles stb_easy_font makes for it.
 * LabelWidth and DrawLabel both pass the text through Printable first, so a measured label has the
 * width that is drawn, and both multiply the font's units by the same scale.
 */
#include "host/label_font.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "stb_easy_font.h"

namespace qvx::host {

namespace {

std::string Printable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 32 && c < 127) {
      // Newlines and other control bytes become '?' too, so a label stays on one line; stray
      // continuation bytes vanish.
      out.push_back(char(c));
    } else if ((c & 0xC0) != 0x80) {
      // One '?' per UTF-8 sequence, not per byte.
      out.push_back('?');
    }
  }
  return out;
}

// Must match the 16-byte vertex stb_easy_font writes: three floats, then four colour bytes.
struct Vertex {
  float x, y, z;
  unsigned char colour[4];
};

}  // namespace

int LabelWidth(const std::string& text, int scale) {
  std::string printable = Printable(text);
  return stb_easy_font_width(printable.data()) * scale;
}

// The font's glyphs are 7 units high with descenders reaching to 9.
int LabelHeight(int scale) { return 9 * scale; }

void DrawLabel(Image& image, int x, int y, const std::string& text, int scale,
               std::array<uint8_t, 3> colour) {
  std::string printable = Printable(text);
  // About 270 bytes a character, as the font's documentation says.
  std::vector<Vertex> vertices(printable.size() * 70 + 4);
  const int quads =
      stb_easy_font_print(0, 0, printable.data(), nullptr, vertices.data(),
                          int(vertices.size() * sizeof(Vertex)));
  for (int q = 0; q < quads; ++q) {
    const Vertex* v = &vertices[size_t(q) * 4];
    // Quads are axis-aligned: corners 0 and 2 are opposite.
    const int x0 = x + int(std::lround(std::min(v[0].x, v[2].x) * scale));
    const int x1 = x + int(std::lround(std::max(v[0].x, v[2].x) * scale));
    const int y0 = y + int(std::lround(std::min(v[0].y, v[2].y) * scale));
    const int y1 = y + int(std::lround(std::max(v[0].y, v[2].y) * scale));
    // Rectangles are half-open and clipped to the image, so a label may start at a negative x or
    // run past an edge.
    for (int py = std::max(y0, 0); py < std::min(y1, image.height); ++py) {
      for (int px = std::max(x0, 0); px < std::min(x1, image.width); ++px) {
        uint8_t* p = image.at(px, py);
        p[0] = colour[0];
        p[1] = colour[1];
        p[2] = colour[2];
      }
    }
  }
}

}  // namespace qvx::host
