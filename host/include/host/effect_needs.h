// The words of an effect's refusal: what it takes (from the table of
// planes/effect_traits.h, where these facts live) and what would make the
// frame pass, with the option or command that does it.
#pragma once

#include <cstdint>
#include <string>

#include "interfaces/interfaces.h"
#include "planes/effect_traits.h"

namespace qvx::host {

// "format 4 only, with an even width", "formats 1, 2 and 4 (in place:
// format 4 only)".
std::string TakesWords(const planes::EffectTraits& traits);

enum class Material { kPicture, kStream };

// The whole message for an effect's refusal of `what` ("frame 3", "the
// picture"): the effect, the frame's size and format, what the effect
// takes, what would make this frame pass, and the result code last.
// The part after the frame: ": it takes ...; what would make it pass
// (RESULT CODE)", with `otherWay` (when not empty) as one more way out.
std::string RefusalReason(const std::string& effect,
                          const VideoEdit::SurfaceDesc& desc, Material material,
                          int32_t result, const std::string& otherWay);
std::string RefusalMessage(const std::string& effect, const std::string& what,
                           const VideoEdit::SurfaceDesc& desc,
                           Material material, int32_t result);

}  // namespace qvx::host
