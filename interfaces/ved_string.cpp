#include "interfaces/ved_string.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace VideoEdit {
namespace {

// The static empty string of this binary: count -1 so that no binary ever
// decrements or frees it; recognised here by its address.
struct StaticEmpty {
  VedStringHeader header;
  Platform::WChar text[2];
};
static_assert(offsetof(StaticEmpty, text) == sizeof(VedStringHeader));

StaticEmpty g_empty = {{-1, 0, 0}, {0, 0}};

VedStringHeader* HeaderOf(Platform::WChar* text) {
  return reinterpret_cast<VedStringHeader*>(reinterpret_cast<char*>(text) -
                                            sizeof(VedStringHeader));
}

}  // namespace

CVedString::CVedString() : text_(g_empty.text) {}

CVedString::CVedString(const CVedString& other) : text_(other.text_) {
  if (text_ == g_empty.text) return;
  // Another holder may be dropping its reference on another thread: the
  // count is only ever touched atomically.
  std::atomic_ref<int32_t> count(HeaderOf(text_)->count);
  if (count.load() >= 0) count.fetch_add(1);
}

CVedString& CVedString::operator=(const CVedString& other) {
  if (other.text_ == text_) return *this;
  // Take the new reference before dropping the old one.
  CVedString copy(other);
  ReleaseText();
  text_ = copy.text_;
  copy.text_ = g_empty.text;
  return *this;
}

CVedString::~CVedString() { ReleaseText(); }

void CVedString::ReleaseText() {
  if (text_ == g_empty.text) return;
  VedStringHeader* header = HeaderOf(text_);
  if (std::atomic_ref<int32_t>(header->count).load() < 0) return;
  if (std::atomic_ref<int32_t>(header->count).fetch_sub(1) - 1 <= 0) {
    Platform::GlobalFree(header);
  }
  text_ = g_empty.text;
}

CVedString CVedString::FromText(const Platform::WChar* text, int32_t length) {
  if (length < 0 || (length > 0 && text == nullptr)) return CVedString();
  const size_t bytes =
      sizeof(VedStringHeader) +
      (static_cast<size_t>(length) + 1) * sizeof(Platform::WChar);
  // Fixed memory: the handle is the block's address.
  void* block = Platform::GlobalAlloc(0, bytes);
  if (block == nullptr) return CVedString();
  auto* header = static_cast<VedStringHeader*>(block);
  header->count = 1;
  header->unread = 0;
  header->length = length;
  auto* chars = reinterpret_cast<Platform::WChar*>(static_cast<char*>(block) +
                                                   sizeof(VedStringHeader));
  if (length > 0) {
    std::memcpy(chars, text,
                static_cast<size_t>(length) * sizeof(Platform::WChar));
  }
  chars[length] = 0;
  return CVedString(chars);
}

int32_t CVedString::Length() const { return HeaderOf(text_)->length; }

bool CVedString::IsStaticEmpty() const { return text_ == g_empty.text; }

}  // namespace VideoEdit
