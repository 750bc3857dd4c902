/*
 * Runs an effect over separate byte planes by handing it each plane as the luma of an I420 surface
 * of its own, with neutral chroma. ApplyToPlanes is the full path: Prepare makes the surfaces, the
 * source rows are copied in, Apply calls the effect once per plane, and the result rows are copied
 * out. A PlaneFrame kept between frames reuses its surfaces where it can. Failures come back as a
 * Status naming the step, plane and size. SplitSamples and JoinSamples convert between two-byte
 * samples and pairs of byte planes.
 */
#include "planes/planes.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "kernels/layout.h"

namespace qvx::planes {

namespace {

using VideoEdit::Failed;
using VideoEdit::Result;
using VideoEdit::SurfaceDesc;

// The surface library's own bound; larger planes are refused before any
// call.
constexpr int32_t kMaxSide = 32768;

void Drop(ISurface*& surface) {
  if (surface) surface->Release();
  surface = nullptr;
}

// True when the caller's reference is the only one.
bool HeldAlone(ISurface* surface) {
  // AddRef gives the new count: a sole holder goes from 1 to 2, while a surface someone else also
  // holds gives 3 or more.
  const uint32_t refs = surface->AddRef();
  surface->Release();
  return refs == 2;
}

SurfaceDesc DescOf(ISurface* surface) {
  SurfaceDesc desc{};
  desc.size = sizeof(SurfaceDesc);
  surface->GetDesc(&desc);
  return desc;
}

// The luma of a format-4 surface, and where its chroma lies; false for
// anything else.
bool LumaOf(ISurface* surface, uint8_t** bits, SurfaceDesc* desc) {
  *desc = DescOf(surface);
  // With a positive width the pitch test also turns away zero and negative pitches, so each row
  // holds its full width.
  if (desc->format != VideoEdit::kFormatI420 || desc->width <= 0 ||
      desc->height <= 0 || desc->pitch < desc->width)
    return false;
  *bits = nullptr;
  return !Failed(surface->GetBits(bits)) && *bits != nullptr;
}

Status Stop(Status::Step step, int plane, PlaneSize size, Result result) {
  Status s;
  s.step = step;
  s.plane = plane;
  s.size = size;
  s.result = result;
  return s;
}

}  // namespace

std::string Describe(const Status& s) {
  if (s.ok()) return "success";
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(s.result));
  const std::string plane = "plane " + std::to_string(s.plane) + " (" +
                            std::to_string(s.size.width) + "x" +
                            std::to_string(s.size.height) + ")";
  switch (s.step) {
    case Status::Step::kCreateSurface:
      return "the surface library makes no surface for " + plane + " (" + code +
             ")";
    case Status::Step::kGetBits:
      return "the surface of " + plane + " gives no pixels (" + code + ")";
    case Status::Step::kApply:
      return "the effect refuses " + plane + " (" + code + ")";
    case Status::Step::kResult:
      return "the effect's result for " + plane +
             " is no format-4 surface with pixels";
    case Status::Step::kMemory:
      return "out of memory for " + plane;
    case Status::Step::kArguments:
      return plane + " has an impossible size";
    case Status::Step::kNone:
      break;
  }
  return "success";
}

// ---------------------------------------------------------------- PlaneFrame

void PlaneFrame::Reset() { planes_.clear(); }

// Once the sizes and the factory are accepted, any later failure empties the frame; a refusal
// before that leaves the earlier surfaces in place.
Status PlaneFrame::Prepare(ISurfaceFactory* factory,
                           std::span<const PlaneSize> sizes, bool inPlace) {
  for (size_t i = 0; i < sizes.size(); ++i)
    if (sizes[i].width <= 0 || sizes[i].height <= 0 ||
        sizes[i].width > kMaxSide || sizes[i].height > kMaxSide)
      return Stop(Status::Step::kArguments, int(i), sizes[i], 0);
  if (factory == nullptr)
    return Stop(Status::Step::kCreateSurface, 0,
                sizes.empty() ? PlaneSize{} : sizes[0], VideoEdit::E_FAIL);
  try {
    // Entries keep their index, so surfaces of the last call can be used again below. Only growing
    // can run out of memory, so sizes[0] exists in the handler.
    planes_.resize(sizes.size());
  } catch (const std::bad_alloc&) {
    Reset();
    return Stop(Status::Step::kMemory, 0, sizes[0], VideoEdit::E_FAIL);
  }
  for (size_t i = 0; i < sizes.size(); ++i) {
    Held& h = planes_[i];
    const PlaneSize size = sizes[i];
    // HeldAlone comes last because it needs a surface. If an effect still holds the old one,
    // writing new pixels would change the picture under it, so a new surface is made.
    const bool keep = h.surface && h.inPlace == inPlace &&
                      h.pixels.width == size.width &&
                      h.pixels.height == size.height && HeldAlone(h.surface);
    if (!keep) {
      Drop(h.surface);
      SurfaceDesc desc{};
      desc.size = sizeof(SurfaceDesc);
      desc.width = size.width;
      desc.height = size.height;
      desc.format = VideoEdit::kFormatI420;
      // 8 bits of luma and two chroma planes at a quarter of the resolution: 8 + 2 + 2.
      desc.bitsPerPixel = 12;
      desc.pitch = size.width;
      desc.inPlace = inPlace ? 1 : 0;
      int32_t reserved = 0;
      const Result r = factory->CreateSurface(&desc, &reserved, &h.surface);
      if (Failed(r) || h.surface == nullptr) {
        h.surface = nullptr;
        Reset();
        return Stop(Status::Step::kCreateSurface, int(i), size, r);
      }
      h.inPlace = inPlace;
    }
    uint8_t* bits = nullptr;
    SurfaceDesc desc;
    if (!LumaOf(h.surface, &bits, &desc) || desc.width != size.width ||
        desc.height != size.height) {
      Reset();
      return Stop(Status::Step::kGetBits, int(i), size, VideoEdit::E_FAIL);
    }
    h.pixels = {bits, size.width, size.height, desc.pitch};
    // Neutral chroma, whatever an earlier frame left there.
    const kernels::PlanarGeometry g =
        kernels::PlanarGeometryOf(desc.width, desc.height, desc.pitch);
    // 128 stands for no colour; one fill runs from the first chroma plane to the end of the
    // buffer.
    std::memset(bits + g.chromaOffset[0], 128,
                static_cast<size_t>(g.bytes - g.chromaOffset[0]));
  }
  return {};
}

// --------------------------------------------------------------- PlaneResult

void PlaneResult::Reset() { planes_.clear(); }

// Expects a prepared frame with its rows written. After a failure the result is empty, even if
// earlier planes succeeded.
Status Apply(const EffectRef& effect, int32_t time, const PlaneFrame& source,
             PlaneResult& result) {
  result.Reset();
  try {
    // Room is made before the effect runs, since a throw while `out` is held would lose its
    // reference.
    result.planes_.reserve(source.count());
  } catch (const std::bad_alloc&) {
    return Stop(Status::Step::kMemory, 0, {}, VideoEdit::E_FAIL);
  }
  for (size_t i = 0; i < source.count(); ++i) {
    const Plane& from = source.plane(i);
    const PlaneSize size{from.width, from.height};
    ISurface* surface = source.surface(i);
    if (effect.effect == nullptr || surface == nullptr) {
      result.Reset();
      return Stop(Status::Step::kArguments, int(i), size, VideoEdit::E_FAIL);
    }
    // The pixels were written through GetBits; a host commits them.
    surface->Update();
    ISurface* out = nullptr;
    const Result r =
        effect.effect->Apply(surface, &out, time, effect.duration, 0);
    // A failed call may still have set `out`, and a successful one may have left it null; Drop
    // takes both.
    if (Failed(r) || out == nullptr) {
      Drop(out);
      result.Reset();
      return Stop(Status::Step::kApply, int(i), size, r);
    }
    uint8_t* bits = nullptr;
    SurfaceDesc desc;
    if (!LumaOf(out, &bits, &desc)) {
      Drop(out);
      result.Reset();
      return Stop(Status::Step::kResult, int(i), size, r);
    }
    // Reserved above: no allocation here.
    PlaneResult::Held& held = result.planes_.emplace_back();
    // The reference the effect returned moves into the result, so there is no AddRef. The size is
    // the effect's own, which need not be the source's.
    held.surface = out;
    held.pixels = {bits, desc.width, desc.height, desc.pitch};
  }
  return {};
}

// Works on a frame of its own, so no surfaces carry over between calls. The result is empty after
// every failure.
Status ApplyToPlanes(const EffectRef& effect, ISurfaceFactory* factory,
                     int32_t time, std::span<const ConstPlane> source,
                     bool inPlace, std::vector<OwnedPlane>& result) {
  result.clear();
  try {
    std::vector<PlaneSize> sizes;
    for (const ConstPlane& p : source) {
      // The number of sizes so far is this plane's index. Zero or negative sizes that pass here
      // are refused by Prepare, before a row is copied.
      if (p.data == nullptr || p.pitch < p.width)
        return Stop(Status::Step::kArguments, int(sizes.size()),
                    {p.width, p.height}, VideoEdit::E_FAIL);
      sizes.push_back({p.width, p.height});
    }
    PlaneFrame frame;
    Status s = frame.Prepare(factory, sizes, inPlace);
    if (!s.ok()) return s;
    for (size_t i = 0; i < source.size(); ++i) {
      const ConstPlane& from = source[i];
      const Plane& to = frame.plane(i);
      for (int32_t y = 0; y < from.height; ++y)
        std::memcpy(to.Row(y), from.Row(y), static_cast<size_t>(from.width));
    }
    PlaneResult applied;
    s = Apply(effect, time, frame, applied);
    if (!s.ok()) return s;
    result.resize(applied.count());
    for (size_t i = 0; i < applied.count(); ++i) {
      const ConstPlane& from = applied.plane(i);
      OwnedPlane& to = result[i];
      to.width = from.width;
      to.height = from.height;
      // Rows are packed: a 5x3 plane takes 15 bytes and its row 2 starts at byte 10.
      to.bytes.resize(static_cast<size_t>(from.width) *
                      static_cast<size_t>(from.height));
      for (int32_t y = 0; y < from.height; ++y)
        std::memcpy(to.bytes.data() + static_cast<size_t>(y) * from.width,
                    from.Row(y), static_cast<size_t>(from.width));
    }
    return {};
  } catch (const std::bad_alloc&) {
    result.clear();
    return Stop(Status::Step::kMemory, 0, {}, VideoEdit::E_FAIL);
  }
}

// `count` is in samples, so 2 * count bytes are read. The sample 0x1234 lies as 34 12 in
// little-endian order; hi is then 1, which gives 0x12 to `high` and 0x34 to `low`.
void SplitSamples(const uint8_t* samples, int32_t count, bool bigEndian,
                  uint8_t* high, uint8_t* low) {
  const int hi = bigEndian ? 0 : 1;
  for (int32_t i = 0; i < count; ++i) {
    high[i] = samples[2 * i + hi];
    low[i] = samples[2 * i + (1 - hi)];
  }
}

// Undoes SplitSamples when given the same `bigEndian`; the other value writes each sample with its
// bytes swapped.
void JoinSamples(const uint8_t* high, const uint8_t* low, int32_t count,
                 bool bigEndian, uint8_t* samples) {
  const int hi = bigEndian ? 0 : 1;
  for (int32_t i = 0; i < count; ++i) {
    samples[2 * i + hi] = high[i];
    samples[2 * i + (1 - hi)] = low[i];
  }
}

}  // namespace qvx::planes
