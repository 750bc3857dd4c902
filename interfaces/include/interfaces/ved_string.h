// The host's reference-counted UTF-16 text. Its block, in global memory:
// a 12-byte header (count, an unread integer, length in units), the text and
// a terminating zero. A negative count marks a static string that is never
// decremented or freed.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace VideoEdit {

struct VedStringHeader {
  int32_t count;
  int32_t unread;
  int32_t length;
};
static_assert(sizeof(VedStringHeader) == 12);

class CVedString {
 public:
  // Holds the module's (or host's) static empty string.
  CVedString();
  CVedString(const CVedString& other);
  CVedString& operator=(const CVedString& other);
  ~CVedString();

  // Makes a new string with one reference; the empty string when memory
  // cannot be had. Hosts and tests make strings; the module never does.
  static CVedString FromText(const Platform::WChar* text, int32_t length);

  const Platform::WChar* Text() const { return text_; }
  int32_t Length() const;
  bool IsStaticEmpty() const;

 private:
  explicit CVedString(Platform::WChar* text) : text_(text) {}
  void ReleaseText();

  Platform::WChar* text_;
};

}  // namespace VideoEdit
