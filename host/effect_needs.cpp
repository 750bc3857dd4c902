#include "host/effect_needs.h"

#include <initializer_list>
#include <vector>

#include "host/host_error.h"

namespace qvx::host {

namespace {

constexpr unsigned Formats(std::initializer_list<int> codes) {
  unsigned bits = 0;
  for (int code : codes) bits |= 1u << code;
  return bits;
}

constexpr unsigned kPlanar = Formats({4});
constexpr unsigned kAny = Formats({1, 2, 4});

// The rotations copy even from a source marked in place; the lake's
// in-place path flips planes, which only format 4 has.
constexpr EffectNeeds kNeeds[] = {
    {"Wall Mirror", kPlanar, kPlanar, true, false, 1, 1},
    {"Rotate Left", kAny, kAny, false, false, 1, 1},
    {"Rotate Right", kAny, kAny, false, false, 1, 1},
    {"Table Mirror", kPlanar, kPlanar, false, true, 1, 1},
    {"Flip Horizontal", kAny, kAny, false, false, 1, 1},
    {"Flip Vertical", kPlanar, kPlanar, false, false, 1, 1},
    {"Flip Both", kAny, kAny, false, false, 1, 1},
    {"Lake", kAny, kPlanar, false, false, 1, 1},
    {"Multiply", kAny, kAny, false, false, 1, 1},
    {"Repeating Cubes", kPlanar, kPlanar, true, true, 2, 2},
};

bool SameName(const std::string& a, const char* b) {
  auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  };
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return i == a.size() && b[i] == 0;
}

std::string FormatsText(unsigned formats) {
  std::vector<int> codes;
  for (int code = 0; code < 32; ++code)
    if (formats & (1u << code)) codes.push_back(code);
  if (codes.size() == 1) return "format " + std::to_string(codes[0]) + " only";
  std::string text = "formats ";
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) text += i + 1 == codes.size() ? " and " : ", ";
    text += std::to_string(codes[i]);
  }
  return text;
}

std::string EvenText(bool width, bool height) {
  if (width && height) return "an even width and height";
  return width ? "an even width" : "an even height";
}

bool Takes(unsigned formats, int32_t format) {
  return format >= 0 && format < 32 && (formats & (1u << format)) != 0;
}

// ffmpeg's crop that keeps the most of the picture.
std::string EvenCrop(bool width, bool height) {
  return std::string("crop=") + (width ? "trunc(iw/2)*2" : "iw") + ":" +
         (height ? "trunc(ih/2)*2" : "ih");
}

// What would make this frame pass, each step with the option or the
// command that takes it; empty when the frame meets every need.
std::vector<std::string> WaysOut(const EffectNeeds& needs,
                                 const VideoEdit::SurfaceDesc& desc,
                                 Material material) {
  std::vector<std::string> ways;
  const bool inPlace = desc.inPlace != 0;
  const unsigned formats = inPlace ? needs.inPlaceFormats : needs.formats;
  if (!Takes(formats, desc.format)) {
    const bool planarHelps = Takes(formats, VideoEdit::kFormatI420);
    const bool copyHelps = inPlace && Takes(needs.formats, desc.format);
    if (material == Material::kPicture && planarHelps && copyHelps)
      ways.push_back("use --format 4 (the default) or leave out --in-place");
    else if (material == Material::kPicture && planarHelps)
      ways.push_back("use --format 4 (the default)");
    else if (copyHelps)
      ways.push_back("leave out --in-place");
  }
  const char* thing = material == Material::kPicture ? "picture" : "stream";
  if (desc.width < needs.minWidth || desc.height < needs.minHeight) {
    ways.push_back(std::string("give it a ") + thing + " of at least " +
                   std::to_string(needs.minWidth) + "x" +
                   std::to_string(needs.minHeight));
  } else {
    const bool oddWidth = needs.evenWidth && desc.width % 2 != 0;
    const bool oddHeight = needs.evenHeight && desc.height % 2 != 0;
    if (oddWidth || oddHeight)
      ways.push_back(std::string("crop the ") + thing + " to " +
                     EvenText(oddWidth, oddHeight) + " first (ffmpeg -vf " +
                     EvenCrop(oddWidth, oddHeight) + ")");
  }
  return ways;
}

}  // namespace

const EffectNeeds* FindEffectNeeds(const std::string& name) {
  for (const EffectNeeds& needs : kNeeds)
    if (SameName(name, needs.name)) return &needs;
  return nullptr;
}

std::string TakesText(const EffectNeeds& needs) {
  std::string text = FormatsText(needs.formats);
  if (needs.evenWidth || needs.evenHeight)
    text += ", with " + EvenText(needs.evenWidth, needs.evenHeight);
  if (needs.minWidth > 1 || needs.minHeight > 1)
    text += ", at least " + std::to_string(needs.minWidth) + "x" +
            std::to_string(needs.minHeight);
  if (needs.inPlaceFormats != needs.formats)
    text += " (in place: " + FormatsText(needs.inPlaceFormats) + ")";
  return text;
}

std::string RefusalMessage(const std::string& effect, const std::string& what,
                           const VideoEdit::SurfaceDesc& desc,
                           Material material, int32_t result) {
  std::string message = "the effect \"" + effect + "\" refuses " + what + " (" +
                        std::to_string(desc.width) + "x" +
                        std::to_string(desc.height) + ", format " +
                        std::to_string(desc.format) +
                        (desc.inPlace ? ", in place" : "") + ")";
  const EffectNeeds* needs = FindEffectNeeds(effect);
  std::vector<std::string> ways;
  if (needs != nullptr) {
    message += ": it takes " + TakesText(*needs);
    ways = WaysOut(*needs, desc, material);
    for (size_t i = 0; i < ways.size(); ++i)
      message += (i == 0 ? "; " : ", and ") + ways[i];
  }
  if (ways.empty() && result == VideoEdit::VED_E_SURFACE)
    message +=
        "; the surface library could not make the result (out of "
        "memory?)";
  return message + " (" + ResultText(result) + ")";
}

}  // namespace qvx::host
