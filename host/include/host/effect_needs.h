// What each effect takes (surface formats, even sizes, a smallest size), so
// that a refusal can say why and what would make the frame pass. The one
// place the tool keeps these facts; a library of the same facts for every
// host can take its place.
#pragma once

#include <cstdint>
#include <string>

#include "interfaces/interfaces.h"

namespace qvx::host {

struct EffectNeeds {
  const char* name;         // the display name
  unsigned formats;         // bit f set: surface format f is taken
  unsigned inPlaceFormats;  // the same for a source marked in place
  bool evenWidth;
  bool evenHeight;
  int minWidth;
  int minHeight;
};

// By display name, ignoring the case of A to Z; null for a name not known.
const EffectNeeds* FindEffectNeeds(const std::string& name);

// "format 4 only, with an even width", "formats 1, 2 and 4 (in place:
// format 4 only)".
std::string TakesText(const EffectNeeds& needs);

enum class Material { kPicture, kStream };

// The whole message for an effect's refusal of `what` ("frame 3", "the
// picture"): the effect, the frame's size and format, what the effect
// takes, what would make this frame pass, and the result code last.
std::string RefusalMessage(const std::string& effect, const std::string& what,
                           const VideoEdit::SurfaceDesc& desc,
                           Material material, int32_t result);

}  // namespace qvx::host
