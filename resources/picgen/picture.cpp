/*
 * Allocates a picture filled with one colour, or an empty 0 x 0 one when either side isn't
 * positive.
 */
#include "picgen/picture.h"

namespace qvx::picgen {

Picture::Picture(int width, int height, Rgb fill)
    : width_(width > 0 && height > 0 ? width : 0),
      height_(width > 0 && height > 0 ? height : 0),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_),
              fill) {}

}  // namespace qvx::picgen
