/*
 * Answers from one constant table which formats and sizes an effect takes and whether it leaves
 * samples intact, either as a test or as an English clause. A caller finds the entry by display
 * name and passes it to the other functions. The table lives as long as the program, so entries
 * and spans handed out stay valid.
 */
#include "planes/effect_traits.h"

#include <array>

namespace qvx::planes {

namespace {

constexpr uint8_t k4 = kTakesFormat4;
constexpr uint8_t kAll = kTakesEveryFormat;

// From each effect's workers: the flips, the mirrors and the cubes address
// planes themselves; the turns, the lake and the multiply go through the
// surface library, which handles every format on the copying path. The
// turns have no in-place path, so a source marked in place is copied.
constexpr std::array<EffectTraits, 10> kTable = {{
    {"Wall Mirror", 1000, k4, k4, true, false, 1, 1, Exactness::kAlways, ""},
    {"Rotate Left", 1001, kAll, kAll, false, false, 1, 1,
     Exactness::kWhenSquare,
     "scales the turned picture back to the frame's width and height"},
    {"Rotate Right", 1002, kAll, kAll, false, false, 1, 1,
     Exactness::kWhenSquare,
     "scales the turned picture back to the frame's width and height"},
    {"Table Mirror", 1003, k4, k4, false, true, 1, 1, Exactness::kAlways, ""},
    {"Flip Horizontal", 1004, kAll, kAll, false, false, 1, 1,
     Exactness::kAlways, ""},
    {"Flip Vertical", 1005, k4, k4, false, false, 1, 1, Exactness::kAlways, ""},
    {"Flip Both", 1006, kAll, kAll, false, false, 1, 1, Exactness::kAlways, ""},
    {"Lake", 1007, kAll, k4, false, false, 1, 1, Exactness::kNever,
     "scales the picture and its reflection to half the frame's height"},
    {"Multiply", 1008, kAll, kAll, false, false, 1, 1, Exactness::kNever,
     "scales the picture down into 36 tiles"},
    {"Repeating Cubes", 1009, k4, k4, true, true, 2, 2, Exactness::kAlways, ""},
}};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Formats are numbers while the traits hold sets of bits. An unknown number gives 0, so
// TakesFormat refuses it; format 3, for one, is not read as formats 1 and 2 together.
uint8_t BitOf(int32_t format) {
  switch (format) {
    case 1:
      return kTakesFormat1;
    case 2:
      return kTakesFormat2;
    case 4:
      return kTakesFormat4;
    default:
      return 0;
  }
}

// The set must hold at least one known format, as names[0] is used without a test.
std::string FormatsText(uint8_t formats) {
  std::string names[3];
  int n = 0;
  for (int32_t format : {1, 2, 4})
    if (formats & BitOf(format)) names[n++] = std::to_string(format);
  if (n == 1) return "format " + names[0] + " only";
  std::string text = "formats " + names[0];
  for (int i = 1; i < n; ++i) text += (i == n - 1 ? " and " : ", ") + names[i];
  return text;
}

std::string SizeText(const EffectTraits& t) {
  std::string text;
  if (t.evenWidth && t.evenHeight)
    text = "an even width and height";
  else if (t.evenWidth)
    text = "an even width";
  else if (t.evenHeight)
    text = "an even height";
  // The minimum is named only where the evenness alone does not say it. Repeating Cubes gives "an
  // even width and height, at least 2x2", while Wall Mirror gives just "an even width".
  if ((t.minWidth > 1 && !t.evenWidth) || (t.minHeight > 1 && !t.evenHeight) ||
      (t.evenWidth && t.evenHeight)) {
    text += (text.empty() ? "" : ", ") + std::string("at least ") +
            std::to_string(t.minWidth) + "x" + std::to_string(t.minHeight);
  }
  return text.empty() ? "any size" : text;
}

}  // namespace

std::span<const EffectTraits> AllEffectTraits() { return kTable; }

const EffectTraits* FindEffectTraits(std::string_view displayName) {
  for (const EffectTraits& t : kTable)
    if (SameName(t.name, displayName)) return &t;
  return nullptr;
}

// The two sets can differ: Lake takes format 1 from an ordinary source but not from one marked in
// place.
bool TakesFormat(const EffectTraits& traits, int32_t format, bool inPlace) {
  return ((inPlace ? traits.inPlaceFormats : traits.formats) & BitOf(format)) !=
         0;
}

// Only the first broken rule is reported, in the order format, width, height, minimum: Repeating
// Cubes at format 4 and 3x1 complains of the odd width alone.
std::string WhyRefused(const EffectTraits& t, int32_t format, int32_t width,
                       int32_t height, bool inPlace) {
  if (!TakesFormat(t, format, inPlace)) {
    const uint8_t formats = inPlace ? t.inPlaceFormats : t.formats;
    // The words "in place" appear only where that path is the stricter one: Lake, given format 2
    // in place, answers "it takes format 4 only in place, not format 2".
    return std::string("it takes ") + FormatsText(formats) +
           (inPlace && formats != t.formats ? " in place" : "") +
           ", not format " + std::to_string(format);
  }
  // The size rules are those of its format-4 workers.
  if (format == 4 && t.evenWidth && width % 2 != 0)
    return "it takes only even widths, not " + std::to_string(width);
  if (format == 4 && t.evenHeight && height % 2 != 0)
    return "it takes only even heights, not " + std::to_string(height);
  // Not tied to format 4. Since every entry asks for at least 1x1, this also turns away zero and
  // negative sizes.
  if (width < t.minWidth || height < t.minHeight)
    return "it takes at least " + std::to_string(t.minWidth) + "x" +
           std::to_string(t.minHeight);
  return "";
}

// The in-place set is added only where it differs: Lake gives "formats 1, 2 and 4 (format 4 only
// in place), any size".
std::string TakesText(const EffectTraits& t) {
  std::string text = FormatsText(t.formats);
  if (t.inPlaceFormats != t.formats)
    text += " (" + FormatsText(t.inPlaceFormats) + " in place)";
  return text + ", " + SizeText(t);
}

bool MovesSamplesExactly(const EffectTraits& t, int32_t width, int32_t height) {
  // The switch has no default, so a compiler that warns about unhandled enumerators can point here
  // when Exactness grows. ExactnessText is built the same way and must be extended with it.
  switch (t.exact) {
    case Exactness::kAlways:
      return true;
    case Exactness::kWhenSquare:
      return width == height;
    case Exactness::kNever:
      break;
  }
  return false;
}

// The rescales text is read for every entry that is not kAlways, so such an entry needs a clause
// that can follow "it".
std::string ExactnessText(const EffectTraits& t) {
  switch (t.exact) {
    case Exactness::kAlways:
      return "moves every sample unchanged";
    case Exactness::kWhenSquare:
      return std::string(
                 "moves every sample unchanged on square pictures "
                 "only; on others it ") +
             t.rescales;
    case Exactness::kNever:
      break;
  }
  return std::string("computes new samples, as it ") + t.rescales;
}

}  // namespace qvx::planes
