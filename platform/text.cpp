// UTF-16 helpers with the behaviour of the C runtime and Win32 originals,
// written once so that both platforms answer alike.
#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/platform.h"

namespace Platform {

namespace {

// Code units compare as unsigned 16-bit values, as wchar_t does on Windows.
constexpr uint32_t Unit(WChar c) { return static_cast<uint16_t>(c); }

constexpr uint32_t FoldAsciiToLower(uint32_t c) {
  return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c;
}

// iswspace in the C locale.
constexpr bool IsCSpace(uint32_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

constexpr bool IsSplitSeparator(WChar c) { return c == u'\\' || c == u'/'; }

// The native separator, and '/' which Windows accepts as well.
constexpr bool IsPathSeparator(WChar c) {
  return c == kPathSeparator || c == u'/';
}

// Parses as strtol into [low, high], saturating at the bounds.
int64_t ParseDecimal(const WChar* text, int64_t low, int64_t high) {
  if (text == nullptr) return 0;
  const WChar* p = text;
  while (IsCSpace(Unit(*p))) ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') {
    negative = *p == u'-';
    ++p;
  }
  // Accumulate the magnitude towards the bound of the sign; beyond it the
  // value sticks there.
  const uint64_t limit = negative ? static_cast<uint64_t>(-(low + 1)) + 1
                                  : static_cast<uint64_t>(high);
  uint64_t magnitude = 0;
  bool saturated = false;
  for (; Unit(*p) >= u'0' && Unit(*p) <= u'9'; ++p) {
    if (saturated) continue;
    const uint64_t digit = Unit(*p) - u'0';
    if (magnitude > (limit - digit) / 10) {
      saturated = true;
      magnitude = limit;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  if (negative) {
    return magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
  }
  return static_cast<int64_t>(magnitude);
}

// Copies at most capacity - 1 units of [begin, end) and a terminator.
void CopyPart(WChar* out, size_t capacity, const WChar* begin,
              const WChar* end) {
  if (out == nullptr) return;
  size_t count = static_cast<size_t>(end - begin);
  if (count > capacity - 1) count = capacity - 1;
  for (size_t i = 0; i < count; ++i) out[i] = begin[i];
  out[count] = 0;
}

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(WString& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<WChar>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<WChar>(0xD800 + (c >> 10)));
    out.push_back(static_cast<WChar>(0xDC00 + (c & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

size_t wcslen16(const WChar* text) {
  if (text == nullptr) return 0;
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

int _wcsicmp(const WChar* a, const WChar* b) {
  // The original reports invalid arguments as _NLSCMPERROR.
  if (a == nullptr || b == nullptr) return INT_MAX;
  for (;; ++a, ++b) {
    const uint32_t ca = FoldAsciiToLower(Unit(*a));
    const uint32_t cb = FoldAsciiToLower(Unit(*b));
    if (ca != cb || ca == 0) {
      return static_cast<int>(ca) - static_cast<int>(cb);
    }
  }
}

int lstrcmpW(const WChar* a, const WChar* b) {
  if (a == nullptr || b == nullptr) {
    if (a == b) return 0;
    return a == nullptr ? -1 : 1;
  }
  for (;; ++a, ++b) {
    const uint32_t ca = Unit(*a);
    const uint32_t cb = Unit(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

int _wtoi(const WChar* text) {
  return static_cast<int>(ParseDecimal(text, INT_MIN, INT_MAX));
}

// long is 32 bits on Windows; the range is kept there on every platform so
// that both parse the same text to the same number.
long _wtol(const WChar* text) {
  return static_cast<long>(ParseDecimal(text, INT32_MIN, INT32_MAX));
}

int wcscpy_s(WChar* dest, size_t capacity, const WChar* source) {
  if (dest == nullptr || capacity == 0) return EINVAL;
  if (source == nullptr) {
    dest[0] = 0;
    return EINVAL;
  }
  const size_t length = wcslen16(source);
  if (length >= capacity) {
    dest[0] = 0;
    return ERANGE;
  }
  // Copy forwards including the terminator; the ranges must not overlap,
  // as for the original.
  for (size_t i = 0; i <= length; ++i) dest[i] = source[i];
  return 0;
}

void _wsplitpath(const WChar* path, WChar* drive, WChar* dir, WChar* fname,
                 WChar* ext) {
  if (path == nullptr) {
    for (WChar* out : {drive, dir, fname, ext}) {
      if (out != nullptr) out[0] = 0;
    }
    return;
  }
  const WChar* p = path;
  if (p[0] != 0 && p[1] == u':') {
    CopyPart(drive, kMaxDrive, p, p + 2);
    p += 2;
  } else {
    CopyPart(drive, kMaxDrive, p, p);
  }
  const WChar* lastSlash = nullptr;  // one past the last separator
  const WChar* dot = nullptr;
  const WChar* end = p;
  for (; *end != 0; ++end) {
    if (IsSplitSeparator(*end)) {
      lastSlash = end + 1;
    } else if (*end == u'.') {
      dot = end;
    }
  }
  if (lastSlash != nullptr) {
    CopyPart(dir, kMaxDir, p, lastSlash);
    p = lastSlash;
  } else {
    CopyPart(dir, kMaxDir, p, p);
  }
  // Only a dot after the last separator begins the extension.
  if (dot != nullptr && dot >= p) {
    CopyPart(fname, kMaxFname, p, dot);
    CopyPart(ext, kMaxExt, dot, end);
  } else {
    CopyPart(fname, kMaxFname, p, end);
    CopyPart(ext, kMaxExt, end, end);
  }
}

bool RemoveLastPathComponent(WString& path, bool keepSeparator) {
  for (size_t i = path.size(); i-- > 0;) {
    if (IsPathSeparator(path[i])) {
      path.resize(keepSeparator ? i + 1 : i);
      return true;
    }
  }
  return false;
}

WString Utf8ToUtf16(std::string_view text) {
  WString out;
  out.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<WChar>(lead));
      ++i;
      continue;
    }
    // Each maximal ill-formed subpart becomes one replacement character,
    // as Unicode recommends; the bounds of the second unit exclude
    // overlong forms, surrogates and values beyond U+10FFFF.
    size_t needed = 0;
    uint8_t low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      value = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      value = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      AppendUtf16(out, kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool complete = true;
    for (size_t k = 0; k < needed; ++k, ++j) {
      if (j >= n) {
        complete = false;
        break;
      }
      const uint8_t unit = static_cast<uint8_t>(text[j]);
      const uint8_t lo = k == 0 ? low : 0x80;
      const uint8_t hi = k == 0 ? high : 0xBF;
      if (unit < lo || unit > hi) {
        complete = false;
        break;
      }
      value = (value << 6) | (unit & 0x3F);
    }
    AppendUtf16(out, complete ? value : kReplacement);
    i = j;
  }
  return out;
}

std::string Utf16ToUtf8(WStringView text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = Unit(text[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      const char32_t next = Unit(text[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace Platform
