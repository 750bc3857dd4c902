/*
 * Turns option text into the values the commands work with: a module layout, a picture size and a
 * range of frames. The size and range parsers share one strict integer reader and throw UsageError
 * on bad text, so a caller gets a checked value or an exception. A missing range end stays unset,
 * and the caller must decide what that means.
 */
#include <charconv>

#include "host/commands.h"
#include "host/files.h"
#include "host/host_error.h"

namespace qvx::host {

ModuleLayout LayoutFor(const GlobalOptions& options) {
  return {options.moduleDir.empty() ? DefaultModuleDir()
                                    : PathFromArg(options.moduleDir)};
}

namespace {

// Spaces and a plus sign are refused by from_chars, trailing text as in 12a by the end test, and a
// value beyond int64_t through error.
bool ParseInt(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// For 640x480 the split is at index 3; 640x480x2 fails because 480x2 is no whole number. The upper
// limit also keeps the casts to int lossless.
Size ParseSize(const std::string& text) {
  const size_t x = text.find_first_of("xX");
  int64_t w = 0, h = 0;
  if (x == std::string::npos ||
      !ParseInt(std::string_view(text).substr(0, x), w) ||
      !ParseInt(std::string_view(text).substr(x + 1), h) || w <= 0 || h <= 0 ||
      w > 16384 || h > 16384)
    throw UsageError("size \"" + text +
                     "\" is not WIDTHxHEIGHT with values from 1 to 16384");
  return {int(w), int(h)};
}

FrameRange ParseFrameRange(const std::string& text) {
  const size_t colon = text.find(':');
  FrameRange range;
  const std::string_view view(text);
  bool ok = true;
  // A lone N sets only the end, so -5 parses here and is refused below as an end before the start.
  if (colon == std::string::npos) {
    int64_t count = 0;
    ok = ParseInt(view, count);
    range.end = count;
  } else if (colon > 0) {
    ok = ParseInt(view.substr(0, colon), range.start);
  }
  if (ok && colon != std::string::npos && colon + 1 < text.size()) {
    int64_t end = 0;
    ok = ParseInt(view.substr(colon + 1), end);
    range.end = end;
  }
  if (!ok || range.start < 0 || (range.end && *range.end < range.start))
    throw UsageError("--frames \"" + text +
                     "\" is not N or START:END (frames counted from 0, END "
                     "exclusive, START <= END, either may be left out; N is "
                     "0:N), e.g. --frames 50, --frames 10:20, --frames 10:");
  return range;
}

}  // namespace qvx::host
