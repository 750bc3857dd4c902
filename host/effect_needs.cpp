/*
 * Puts into words why an effect refused a frame and what would get it accepted. RefusalMessage
 * names the effect and the frame, then appends RefusalReason, which looks up the effect's traits,
 * lists its needs through TakesWords and asks WaysOut for steps that would meet the unmet ones.
 * The small helpers above them build the phrases for formats, even sides and the crop command.
 * Nothing is kept between calls: the text depends on the arguments and the traits found.
 */
#include "host/effect_needs.h"

#include <vector>

#include "host/host_error.h"

namespace qvx::host {

namespace {

using planes::EffectTraits;

// The format codes of a set of planes::kTakesFormat bits, as bit f for
// format f.
unsigned FormatBits(uint8_t set) {
  return ((set & planes::kTakesFormat1) ? 1u << 1 : 0u) |
         ((set & planes::kTakesFormat2) ? 1u << 2 : 0u) |
         ((set & planes::kTakesFormat4) ? 1u << 4 : 0u);
}

// Commas part the codes and "and" comes before the last: bits 1, 2 and 4 give "formats 1, 2 and
// 4", bit 4 alone gives "format 4 only".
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

// At least one flag must be set, as with neither it still answers "an even height"; both callers
// test that first.
std::string EvenText(bool width, bool height) {
  if (width && height) return "an even width and height";
  return width ? "an even width" : "an even height";
}

// The range test comes before the shift, because shifting by a negative count or by 32 and more is
// undefined.
bool Takes(unsigned formats, int32_t format) {
  return format >= 0 && format < 32 && (formats & (1u << format)) != 0;
}

// ffmpeg's crop that keeps the most of the picture.
std::string EvenCrop(bool width, bool height) {
  // A side that is already fine stays as iw or ih; an odd one loses its last column or row, as 641
  // / 2 truncates to 320 and gives 640.
  return std::string("crop=") + (width ? "trunc(iw/2)*2" : "iw") + ":" +
         (height ? "trunc(ih/2)*2" : "ih");
}

// What would make this frame pass, each step with the option or the
// command that takes it; empty when the frame meets every need.
std::vector<std::string> WaysOut(const EffectTraits& needs,
                                 const VideoEdit::SurfaceDesc& desc,
                                 Material material) {
  std::vector<std::string> ways;
  const bool inPlace = desc.inPlace != 0;
  const unsigned formats =
      FormatBits(inPlace ? needs.inPlaceFormats : needs.formats);
  if (!Takes(formats, desc.format)) {
    // Asked of the set for the current mode, so a change to I420 is offered only if it also works
    // in place when that was requested.
    const bool planarHelps = Takes(formats, VideoEdit::kFormatI420);
    // The same format may be taken when the result goes to a separate surface.
    const bool copyHelps =
        inPlace && Takes(FormatBits(needs.formats), desc.format);
    if (material == Material::kPicture && planarHelps && copyHelps)
      ways.push_back(
          "use --format 4 (or no --format, plane-wise) or leave out "
          "--in-place");
    else if (material == Material::kPicture && planarHelps)
      ways.push_back("use --format 4, or no --format to go plane-wise");
    else if (copyHelps)
      ways.push_back("leave out --in-place");
  }
  const char* thing = material == Material::kPicture ? "picture" : "stream";
  // A frame that is too small gets no crop advice, since cropping would only shrink it further.
  if (desc.width < needs.minWidth || desc.height < needs.minHeight) {
    ways.push_back(std::string("give it a ") + thing + " of at least " +
                   std::to_string(needs.minWidth) + "x" +
                   std::to_string(needs.minHeight));
  } else {
    // Only the side that is both needed even and odd now is named: 641x480 is told to crop its
    // width alone.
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

// The phrase follows "it takes ", as in "formats 1 and 4, with an even width, at least 2x2 (in
// place: format 4 only)". Minimums of 1 and an identical in-place set are left out as they tell
// the user nothing.
std::string TakesWords(const EffectTraits& needs) {
  std::string text = FormatsText(FormatBits(needs.formats));
  if (needs.evenWidth || needs.evenHeight)
    text += ", with " + EvenText(needs.evenWidth, needs.evenHeight);
  if (needs.minWidth > 1 || needs.minHeight > 1)
    text += ", at least " + std::to_string(needs.minWidth) + "x" +
            std::to_string(needs.minHeight);
  if (needs.inPlaceFormats != needs.formats)
    text +=
        " (in place: " + FormatsText(FormatBits(needs.inPlaceFormats)) + ")";
  return text;
}

// The text starts with its own punctuation so that it can follow directly on the caller's
// sentence. An effect without traits gets no needs, only otherWay if given, and the result code
// still closes the text.
std::string RefusalReason(const std::string& effect,
                          const VideoEdit::SurfaceDesc& desc, Material material,
                          int32_t result, const std::string& otherWay) {
  std::string reason;
  const EffectTraits* needs = planes::FindEffectTraits(effect);
  std::vector<std::string> ways;
  if (needs != nullptr) {
    reason += ": it takes " + TakesWords(*needs);
    ways = WaysOut(*needs, desc, material);
  }
  if (!otherWay.empty()) ways.push_back(otherWay);
  for (size_t i = 0; i < ways.size(); ++i)
    reason += (i == 0 ? "; " : ", and ") + ways[i];
  // Memory is suggested only when no unmet need and no otherWay explains the refusal.
  if (ways.empty() && result == VideoEdit::VED_E_SURFACE)
    reason +=
        "; the surface library could not make the result (out of "
        "memory?)";
  return reason + " (" + ResultText(result) + ")";
}

std::string RefusalMessage(const std::string& effect, const std::string& what,
                           const VideoEdit::SurfaceDesc& desc,
                           Material material, int32_t result) {
  return "the effect \"" + effect + "\" refuses " + what + " (" +
         std::to_string(desc.width) + "x" + std::to_string(desc.height) +
         ", format " + std::to_string(desc.format) +
         (desc.inPlace ? ", in place" : "") + ")" +
         RefusalReason(effect, desc, material, result, "");
}

}  // namespace qvx::host
