// A rectangle as the surface library and the pixel kernels take it;
// right and bottom are exclusive.
#pragma once

#include <cstdint>

namespace VideoEdit {

struct RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
static_assert(sizeof(RECT) == 16);

// As user32's IsRectEmpty: empty when right <= left or bottom <= top.
inline bool IsRectEmpty(const RECT* r) {
  return r == nullptr || r->right <= r->left || r->bottom <= r->top;
}

}  // namespace VideoEdit
