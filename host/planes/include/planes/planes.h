// Applying an effect plane by plane. Each 8-bit plane of a picture (Y, U
// and V of any chroma layout, R, G, B and A, grey, or the high and low
// bytes of 16-bit samples) is handed to the module as the luma of a
// format-4 surface of its own, exactly as a host hands it a frame, and the
// results come back as planes. The helper surfaces' chroma is neutral grey
// and never read back: the effects treat the three planes of a surface
// alike and apart, so it cannot reach the luma.
//
// Nothing here throws: every step reports a Status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/interfaces.h"

namespace qvx::planes {

using VideoEdit::IEffect;
using VideoEdit::ISurface;
using VideoEdit::ISurfaceFactory;

// An effect as a host holds it: the object and its clip's duration.
struct EffectRef {
  IEffect* effect = nullptr;
  int32_t duration = 0;
};

// Rows of `width` samples, `pitch` bytes apart.
template <typename Byte>
struct BasicPlane {
  Byte* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  ptrdiff_t pitch = 0;
  Byte* Row(int32_t y) const { return data + y * pitch; }
};
using Plane = BasicPlane<uint8_t>;
using ConstPlane = BasicPlane<const uint8_t>;

struct PlaneSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const PlaneSize&) const = default;
};

// Where a call stopped. The host words it; Describe gives a plain wording.
struct Status {
  enum class Step {
    kNone,           // success
    kCreateSurface,  // the surface library made no helper surface
    kGetBits,        // a surface gave no pixels
    kApply,          // the effect refused the plane
    kResult,         // the effect's result is no format-4 surface
    kMemory,         // the host's own buffers could not be had
    kArguments,      // sizes or planes that cannot be
  };
  Step step = Step::kNone;
  int plane = -1;                // which plane, counted from 0
  PlaneSize size;                // that plane's size
  VideoEdit::Result result = 0;  // the module's or the library's answer
  bool ok() const { return step == Step::kNone; }
};
std::string Describe(const Status& status);

// A plane's surface with the one reference its holder owns, given back
// when the holder goes; `pixels` is where its luma lies.
template <typename Pixels>
struct HeldPlane {
  ISurface* surface = nullptr;
  Pixels pixels;
  bool inPlace = false;

  HeldPlane() = default;
  HeldPlane(HeldPlane&& other) noexcept
      : surface(std::exchange(other.surface, nullptr)),
        pixels(other.pixels),
        inPlace(other.inPlace) {}
  HeldPlane& operator=(HeldPlane&& other) noexcept {
    if (this != &other) {
      if (surface != nullptr) surface->Release();
      surface = std::exchange(other.surface, nullptr);
      pixels = other.pixels;
      inPlace = other.inPlace;
    }
    return *this;
  }
  ~HeldPlane() {
    if (surface != nullptr) surface->Release();
  }
};

// The source side: one helper surface per plane, to be filled through
// plane() before Apply. Surfaces are kept from one Prepare to the next
// where the size is the same and no one else holds them, so a stream
// reuses them frame after frame.
class PlaneFrame {
 public:
  PlaneFrame() = default;
  PlaneFrame(PlaneFrame&&) noexcept = default;
  PlaneFrame& operator=(PlaneFrame&&) noexcept = default;
  PlaneFrame(const PlaneFrame&) = delete;
  PlaneFrame& operator=(const PlaneFrame&) = delete;

  // inPlace marks the surfaces so that the effect transforms them itself.
  Status Prepare(ISurfaceFactory* factory, std::span<const PlaneSize> sizes,
                 bool inPlace);
  size_t count() const { return planes_.size(); }
  // The luma of surface i, valid until the next Prepare.
  const Plane& plane(size_t i) const { return planes_[i].pixels; }
  ISurface* surface(size_t i) const { return planes_[i].surface; }
  void Reset();

 private:
  using Held = HeldPlane<Plane>;
  std::vector<Held> planes_;
};

// The effect's result, one surface per plane (on the in-place path the
// source's own surfaces with a reference more).
class PlaneResult {
 public:
  PlaneResult() = default;
  PlaneResult(PlaneResult&&) noexcept = default;
  PlaneResult& operator=(PlaneResult&&) noexcept = default;
  PlaneResult(const PlaneResult&) = delete;
  PlaneResult& operator=(const PlaneResult&) = delete;

  size_t count() const { return planes_.size(); }
  // The luma of result surface i, of the size the effect made it.
  const ConstPlane& plane(size_t i) const { return planes_[i].pixels; }
  // Gives the surfaces back, so that the source's can be used again.
  void Reset();

 private:
  friend Status Apply(const EffectRef&, int32_t, const PlaneFrame&,
                      PlaneResult&);
  using Held = HeldPlane<ConstPlane>;
  std::vector<Held> planes_;
};

// Apply on each plane's surface in turn, at the given time. On failure the
// result is empty and the status names the plane.
Status Apply(const EffectRef& effect, int32_t time, const PlaneFrame& source,
             PlaneResult& result);

// For planes that live elsewhere: copied in, applied, and copied out into
// buffers of the result's sizes (rows back to back).
struct OwnedPlane {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bytes;
  ConstPlane view() const {
    return {bytes.data(), width, height, static_cast<ptrdiff_t>(width)};
  }
};
Status ApplyToPlanes(const EffectRef& effect, ISurfaceFactory* factory,
                     int32_t time, std::span<const ConstPlane> source,
                     bool inPlace, std::vector<OwnedPlane>& result);

// 16-bit samples as a plane of high bytes and one of low bytes, and back;
// bigEndian says the order of the bytes in `samples` (PNG: big, YUV4MPEG2:
// little).
void SplitSamples(const uint8_t* samples, int32_t count, bool bigEndian,
                  uint8_t* high, uint8_t* low);
void JoinSamples(const uint8_t* high, const uint8_t* low, int32_t count,
                 bool bigEndian, uint8_t* samples);

}  // namespace qvx::planes
