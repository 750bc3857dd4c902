#include "frei0r/effect_plugin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "interfaces/interfaces.h"
#include "kernels/cpu.h"
#include "kernels/kernels.h"
#include "planes/effect_traits.h"
#include "planes/planes.h"
#include "platform/platform.h"

namespace qvx::frei0r {

namespace {

namespace fs = std::filesystem;
using VideoEdit::Failed;
using VideoEdit::IClip;
using VideoEdit::IEffect;
using VideoEdit::ISurfaceFactory;
using VideoEdit::Result;

struct Releaser {
  template <typename T>
  void operator()(T* p) const {
    if (p) p->Release();
  }
};
template <typename T>
using Ref = std::unique_ptr<T, Releaser>;

// The largest side taken: the module's surfaces are bounded far below it,
// and it keeps width * height * 4 within 32 bits.
constexpr unsigned kMaxSide = 16384;

void Say(const char* effectName, const std::string& text) {
  std::fprintf(stderr, "quorvantix frei0r \"%s\": %s\n", effectName,
               text.c_str());
}

std::string PathText(const fs::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

fs::path PathFromText(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

fs::path ModuleDir() {
  if (const char* dir = std::getenv("QUORVANTIX_MODULE_DIR");
      dir != nullptr && dir[0] != 0)
    return PathFromText(dir);
  Platform::WChar buffer[4096] = {};
  const uint32_t n =
      Platform::GetModuleFileNameW(Platform::CurrentModule(), buffer, 4096);
  if (n == 0 || n >= 4095) return {};
  // dist/frei0r-1/ has the module's folder above it; an installed
  // lib/frei0r-1/ has it beside, as lib/quorvantix/.
  const fs::path above =
      PathFromText(Platform::Utf16ToUtf8(Platform::WStringView(buffer, n)))
          .parent_path()
          .parent_path();
  std::error_code error;
  if (fs::is_regular_file(above / "ZelSurface.dll", error)) return above;
  return above / "quorvantix";
}

struct Shared {
  std::mutex lock;
  bool started = false;
  Platform::ModuleHandle library = nullptr;
  VideoEdit::CreateClipFn createClip = nullptr;
  Ref<ISurfaceFactory> factory;
  // Null when the surface library makes no surfaces over a host's frames.
  Ref<VideoEdit::ISurfaceOverMemory> over;
  bool textRead = false;
  PluginText text;
};

Shared& TheShared() {
  static Shared shared;
  return shared;
}

// Under shared.lock.
bool StartLocked(Shared& shared, const char* effectName) {
  if (shared.started) return true;
  const fs::path dir = ModuleDir();
  if (dir.empty()) {
    Say(effectName,
        "cannot find the plug-in's own path; set "
        "QUORVANTIX_MODULE_DIR to the folder holding "
        "ZelSurface.dll and plugins/");
    return false;
  }
  const fs::path module = dir / "plugins" / "Quorvantix.dll";
  std::error_code error;
  for (const fs::path& needed :
       {dir / "ZelSurface.dll", module, dir / "plugins" / "QuorvantixRes.ae"})
    if (!fs::is_regular_file(needed, error)) {
      Say(effectName, "no " + PathText(needed) +
                          " (the module's folder is QUORVANTIX_MODULE_DIR, "
                          "or the one above the plug-in's folder, or "
                          "quorvantix/ beside it)");
      return false;
    }
  Platform::ModuleHandle library =
      Platform::LoadLibraryW(Platform::Utf8ToUtf16(PathText(module)).c_str());
  if (!library) {
    Say(effectName, "cannot load " + PathText(module));
    return false;
  }
  auto createObject = reinterpret_cast<VideoEdit::CreateObjectFn>(
      Platform::GetProcAddress(library, "CreateObject"));
  auto createClip = reinterpret_cast<VideoEdit::CreateClipFn>(
      Platform::GetProcAddress(library, "CreateClip"));
  ISurfaceFactory* factory = nullptr;
  const Result r = createObject
                       ? createObject(&VideoEdit::CLSID_Surface,
                                      &VideoEdit::IID_ISurfaceFactory,
                                      reinterpret_cast<void**>(&factory))
                       : VideoEdit::VED_E_UNSUPPORTED;
  if (!createClip || Failed(r) || !factory) {
    if (factory) factory->Release();
    Platform::FreeLibrary(library);
    Say(effectName, PathText(module) +
                        " loaded but does not work; is ZelSurface.dll beside "
                        "plugins/ damaged or built for another system?");
    return false;
  }
  void* over = nullptr;
  if (Failed(
          factory->QueryInterface(&VideoEdit::IID_ISurfaceOverMemory, &over)))
    over = nullptr;
  shared.library = library;
  shared.createClip = createClip;
  shared.factory.reset(factory);
  shared.over.reset(static_cast<VideoEdit::ISurfaceOverMemory*>(over));
  shared.started = true;
  return true;
}

Ref<IClip> MakeClip(Shared& shared, const char* effectName) {
  IClip* clip = nullptr;
  const Result r =
      shared.createClip(Platform::Utf8ToUtf16(effectName).c_str(),
                        &VideoEdit::IID_IClip, reinterpret_cast<void**>(&clip));
  if (Failed(r) || !clip) {
    if (clip) clip->Release();
    return nullptr;
  }
  return Ref<IClip>(clip);
}

PluginText ReadText(IClip* clip, const char* effectName) {
  PluginText text;
  Platform::WChar name[260] = {};
  if (!Failed(clip->GetName(name, int32_t(std::size(name))))) {
    name[std::size(name) - 1] = 0;
    text.name = Platform::Utf16ToUtf8(name);
  }
  int32_t kind = 0, length = 0;
  const Platform::WChar* info = nullptr;
  // Item 12 is the information text; the clip keeps owning it.
  if (!Failed(clip->GetInfoItem(12, &kind, &info, &length)) && info &&
      length > 0 && length < 65536)
    text.explanation =
        Platform::Utf16ToUtf8(Platform::WStringView(info, size_t(length)));
  if (text.name.empty()) text.name = effectName;
  return text;
}

}  // namespace

class Instance {
 public:
  const char* effectName = nullptr;
  const planes::EffectTraits* traits = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  Ref<IClip> clip;
  Ref<IEffect> effect;
  int32_t duration = 0;
  // Effects that take packed 32-bit pixels see the host's frame itself;
  // the others see it as four planes.
  bool packed = false;
  // Packed frames go to the effect in place (copied to the output first).
  bool packedInPlace = false;
  // Kept from frame to frame, so that the surfaces are made once.
  planes::PlaneFrame source;
  planes::PlaneResult result;
  bool warned = false;

  size_t FrameBytes() const { return size_t(width) * size_t(height) * 4; }

  void PassThrough(const uint32_t* in, uint32_t* out, const std::string& why) {
    if (in != out) std::memmove(out, in, FrameBytes());
    if (warned) return;
    warned = true;
    Say(effectName, why + "; its frames pass through unchanged");
  }

  std::string SizeText() const {
    return std::to_string(width) + "x" + std::to_string(height);
  }

  void Refused(const uint32_t* in, uint32_t* out, int32_t format, bool inPlace,
               const std::string& detail) {
    const std::string clause =
        traits ? planes::WhyRefused(*traits, format, width, height, inPlace)
               : std::string();
    PassThrough(in, out,
                "the effect refuses " + SizeText() + " frames" +
                    (clause.empty() ? " (" + detail + ")" : ": " + clause));
  }

  void WrongSize(const uint32_t* in, uint32_t* out, int32_t w, int32_t h) {
    PassThrough(in, out,
                "the effect makes " + std::to_string(w) + "x" +
                    std::to_string(h) + " of " + SizeText() +
                    ", and a frei0r frame keeps its size");
  }
};

bool Start(const char* effectName) {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> hold(shared.lock);
  return StartLocked(shared, effectName);
}

void Stop() {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> hold(shared.lock);
  if (!shared.started) return;
  shared.over.reset();
  shared.factory.reset();
  Platform::FreeLibrary(shared.library);
  shared.library = nullptr;
  shared.createClip = nullptr;
  shared.started = false;
}

const PluginText& Text(const char* effectName) {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> hold(shared.lock);
  if (!shared.textRead) {
    shared.textRead = true;
    shared.text.name = effectName;
    if (StartLocked(shared, effectName))
      if (Ref<IClip> clip = MakeClip(shared, effectName))
        shared.text = ReadText(clip.get(), effectName);
  }
  return shared.text;
}

Instance* Construct(const char* effectName, unsigned width, unsigned height) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    Say(effectName, "cannot take frames of " + std::to_string(width) + "x" +
                        std::to_string(height) + " (1 to " +
                        std::to_string(kMaxSide) + " a side)");
    return nullptr;
  }
  Shared& shared = TheShared();
  std::unique_ptr<Instance> instance(new (std::nothrow) Instance);
  if (!instance) return nullptr;
  {
    std::lock_guard<std::mutex> hold(shared.lock);
    if (!StartLocked(shared, effectName)) return nullptr;
    instance->clip = MakeClip(shared, effectName);
  }
  if (!instance->clip) {
    Say(effectName, "the module makes no effect of this name");
    return nullptr;
  }
  IEffect* effect = nullptr;
  if (Failed(instance->clip->QueryInterface(
          &VideoEdit::IID_IEffect, reinterpret_cast<void**>(&effect))) ||
      !effect) {
    Say(effectName, "the module's object answers no IEffect");
    return nullptr;
  }
  instance->effect.reset(effect);
  instance->clip->GetDuration(&instance->duration);
  instance->effectName = effectName;
  instance->traits = planes::FindEffectTraits(effectName);
  // RGBA is BGRA to an effect that moves or filters whole pixels alike: the
  // channels stay apart and in their places.
  instance->packed = shared.over != nullptr && instance->traits != nullptr &&
                     (instance->traits->formats & planes::kTakesFormat2) != 0;
  // An effect that only moves pixels exchanges them in place, which beats
  // making a destination; the others work in place from snapshots of the
  // frame, which cost more than the copying path's one destination.
  instance->packedInPlace =
      instance->packed &&
      (instance->traits->inPlaceFormats & planes::kTakesFormat2) != 0 &&
      instance->traits->exact == planes::Exactness::kAlways;
  instance->width = int32_t(width);
  instance->height = int32_t(height);
  return instance.release();
}

void Destruct(Instance* instance) { delete instance; }

ModuleView ViewOf(const Instance* instance) {
  if (!instance) return {};
  return {instance->effect.get(), instance->duration, instance->packed,
          instance->packed ? instance->packedInPlace : true};
}

ISurfaceFactory* Factory() {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> hold(shared.lock);
  return shared.factory.get();
}

namespace {

int32_t FrameTime(double seconds) {
  const double ms = std::isfinite(seconds) ? std::round(seconds * 1000.0) : 0;
  return ms <= 0 ? 0
         : ms >= double(std::numeric_limits<int32_t>::max())
             ? std::numeric_limits<int32_t>::max()
             : int32_t(ms);
}

// The effect's answer to a packed frame, into the host's output.
void TakePackedResult(Instance& self, VideoEdit::ISurface* result, Result r,
                      const uint32_t* in, uint32_t* out) {
  if (!result) {
    self.Refused(in, out, VideoEdit::kFormatBgra32, self.packedInPlace,
                 "result " + std::to_string(r));
    return;
  }
  VideoEdit::SurfaceDesc got{};
  got.size = sizeof got;
  uint8_t* bits = nullptr;
  if (Failed(result->GetDesc(&got)) || Failed(result->GetBits(&bits)) ||
      !bits || got.format != VideoEdit::kFormatBgra32) {
    self.PassThrough(in, out, "the effect's result is no 32-bit surface");
    return;
  }
  if (got.width != self.width || got.height != self.height) {
    self.WrongSize(in, out, got.width, got.height);
    return;
  }
  const size_t row = size_t(self.width) * 4;
  auto* to = reinterpret_cast<uint8_t*>(out);
  if (bits == to) return;  // transformed where it lies
  if (size_t(got.pitch) == row) {
    std::memcpy(to, bits, self.FrameBytes());
  } else {
    for (int32_t y = 0; y < self.height; ++y)
      std::memcpy(to + size_t(y) * row, bits + size_t(y) * size_t(got.pitch),
                  row);
  }
}

// The host's frame as a format-2 surface. In place, the frame is copied to
// the host's output and transformed there; otherwise the effect's copying
// path reads the input frame, never writing it, and its result is copied
// out.
void ApplyPacked(Instance& self, int32_t at, const uint32_t* in,
                 uint32_t* out) {
  VideoEdit::SurfaceDesc desc{};
  desc.size = sizeof desc;
  desc.width = self.width;
  desc.height = self.height;
  desc.format = VideoEdit::kFormatBgra32;
  desc.pitch = self.width * 4;
  desc.inPlace = self.packedInPlace ? 1 : 0;
  if (self.packedInPlace && in != out) std::memcpy(out, in, self.FrameBytes());
  // const_cast: a surface is one type for reading and writing, and the
  // input frame is only ever read.
  uint8_t* frame = self.packedInPlace
                       ? reinterpret_cast<uint8_t*>(out)
                       : reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(in));
  VideoEdit::ISurface* raw = nullptr;
  Result r =
      TheShared().over->CreateOver(&desc, frame, self.FrameBytes(), &raw);
  if (Failed(r) || !raw) {
    self.PassThrough(
        in, out, "the surface library takes no frame of " + self.SizeText());
    return;
  }
  Ref<VideoEdit::ISurface> source(raw);
  VideoEdit::ISurface* made = nullptr;
  r = self.effect->Apply(source.get(), &made, at, self.duration, 0);
  Ref<VideoEdit::ISurface> result(Failed(r) ? nullptr : made);
  TakePackedResult(self, result.get(), r, in, out);
  // In place the result is the source with one reference more.
  result.reset();
  if (source.release()->Release() != 0 && !self.warned) {
    // The host's frame is gone after this call; nothing may keep it.
    self.warned = true;
    Say(self.effectName, "the module kept a frame it was lent");
  }
}

void ApplyPlaneWise(Instance& self, int32_t at, const uint32_t* in,
                    uint32_t* out) {
  const int32_t w = self.width, h = self.height;
  // The factory is the module's and made for use from several threads; the
  // surfaces and the effect object are this instance's own.
  ISurfaceFactory* factory = TheShared().factory.get();
  const planes::PlaneSize sizes[4] = {{w, h}, {w, h}, {w, h}, {w, h}};
  // The planes are the plug-in's own copies, so the effect transforms them
  // itself and makes no destination of its own.
  planes::Status status = self.source.Prepare(factory, sizes, true);
  if (!status.ok()) {
    self.PassThrough(in, out, planes::Describe(status));
    return;
  }
  // RGBA8888 is R, G, B, A in memory order whatever the machine's.
  const bool sse2 = (kernels::CpuFlags() & kernels::kCpuSse2) != 0;
  const kernels::SplitPixels32Fn split =
      kernels::PickTier(kernels::kSplitPixels32Tiers, sse2);
  const auto* bytes = reinterpret_cast<const uint8_t*>(in);
  for (int32_t y = 0; y < h; ++y) {
    split(bytes + size_t(y) * size_t(w) * 4, self.source.plane(0).Row(y),
          self.source.plane(1).Row(y), self.source.plane(2).Row(y),
          self.source.plane(3).Row(y), w);
  }
  status = planes::Apply({self.effect.get(), self.duration}, at, self.source,
                         self.result);
  if (!status.ok()) {
    self.Refused(in, out, VideoEdit::kFormatI420, true,
                 planes::Describe(status));
    return;
  }
  for (size_t i = 0; i < 4; ++i) {
    const planes::ConstPlane p =
        i < self.result.count() ? self.result.plane(i) : planes::ConstPlane{};
    if (p.width != w || p.height != h) {
      self.result.Reset();
      self.WrongSize(in, out, p.width, p.height);
      return;
    }
  }
  const kernels::JoinPixels32Fn join =
      kernels::PickTier(kernels::kJoinPixels32Tiers, sse2);
  auto* outBytes = reinterpret_cast<uint8_t*>(out);
  for (int32_t y = 0; y < h; ++y) {
    join(self.result.plane(0).Row(y), self.result.plane(1).Row(y),
         self.result.plane(2).Row(y), self.result.plane(3).Row(y),
         outBytes + size_t(y) * size_t(w) * 4, w);
  }
  // The result surfaces go back, so that the next frame can reuse them.
  self.result.Reset();
}

}  // namespace

void Update(Instance* instance, double time, const uint32_t* in,
            uint32_t* out) {
  if (!instance || !in || !out) return;
  if (instance->packed)
    ApplyPacked(*instance, FrameTime(time), in, out);
  else
    ApplyPlaneWise(*instance, FrameTime(time), in, out);
}

}  // namespace qvx::frei0r
