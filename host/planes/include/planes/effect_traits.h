// What each of the module's effects takes and what it does to samples, for
// hosts that want to say why a frame is refused before or after asking the
// module, and whether a plane of 16-bit samples split into its high and low
// bytes survives the effect unchanged. The module stays the authority: a
// host still calls Apply and reports its result.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qvx::planes {

// Surface formats as bits of a set.
inline constexpr uint8_t kTakesFormat1 = 1 << 0;  // packed BGR
inline constexpr uint8_t kTakesFormat2 = 1 << 1;  // packed BGRA
inline constexpr uint8_t kTakesFormat4 = 1 << 2;  // planar 4:2:0
inline constexpr uint8_t kTakesEveryFormat =
    kTakesFormat1 | kTakesFormat2 | kTakesFormat4;

enum class Exactness {
  kAlways,      // every output sample is a source sample of the same plane
  kWhenSquare,  // only when the plane is square; otherwise it rescales
  kNever,       // it computes new samples from several source samples
};

struct EffectTraits {
  const char* name;  // display name, as the resource module spells it
  int32_t typeId;
  uint8_t formats;         // taken by Apply with a source not in place
  uint8_t inPlaceFormats;  // taken with a source marked in place
  // Size rules, which hold at format 4 (the helper surfaces of the
  // plane-wise path are all format 4).
  bool evenWidth;
  bool evenHeight;
  int32_t minWidth;
  int32_t minHeight;
  Exactness exact;
  // How it changes samples where it is not exact, as a clause after "it":
  // "scales the picture to half its height".
  const char* rescales;
};

// The ten effects in type order (1000 first).
std::span<const EffectTraits> AllEffectTraits();
// By display name, ignoring the case of A to Z as the module does; null for
// a name the table does not know.
const EffectTraits* FindEffectTraits(std::string_view displayName);

bool TakesFormat(const EffectTraits& traits, int32_t format, bool inPlace);
// Why the effect refuses a frame of this format and size, as a clause ("it
// takes only even widths"); empty when it takes it.
std::string WhyRefused(const EffectTraits& traits, int32_t format,
                       int32_t width, int32_t height, bool inPlace);
// What the effect takes, in words: "formats 1, 2 and 4, any size" or
// "format 4 only, an even width".
std::string TakesText(const EffectTraits& traits);

// True when every output sample of a plane of this size is a source sample
// unchanged, so that 16-bit samples may go through as a plane of high bytes
// and a plane of low bytes.
bool MovesSamplesExactly(const EffectTraits& traits, int32_t width,
                         int32_t height);
// The same in words, to follow "it": "moves every sample unchanged",
// "... on square pictures only; on others it scales ...", "computes new
// samples, as it scales ...".
std::string ExactnessText(const EffectTraits& traits);

}  // namespace qvx::planes
