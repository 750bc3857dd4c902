// Mirror kernels on whole format-4 frames: each SSE2 form next to its plain
// form, next to libyuv's equivalent and to memcpy of the same bytes (the
// bound no copy beats). report.py prints the ratios.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/interfaces.h"
#include "effects/geometric/planar_flip.h"
#include "kernels/kernels.h"
#include "module/cpu_features.h"
#include "platform/platform.h"

namespace {

using namespace VideoEdit;

// A format-4 frame for the kernels: pitch equal to the width, the planes
// one after another.
class Frame final : public ISurface {
 public:
  // Fills in by hand the descriptor a kernel would otherwise get from the surface library, then
  // the pixels. Rows carry no padding, so pitch doubles as the luma width and half of it as the
  // chroma width throughout the benchmarks below.
  Frame(int32_t width, int32_t height) : desc_{} {
    desc_.size = sizeof(SurfaceDesc);
    desc_.width = width;
    desc_.height = height;
    desc_.format = kFormatI420;
    desc_.bitsPerPixel = 12;
    desc_.pitch = width;
    desc_.rect = {0, 0, width, height};
    // One luma plane plus two quarter-size chroma planes: at 1920x1080 that is 2073600 + 2 * 540 *
    // 960 = 3110400 bytes. The chroma sizes round down, so odd dimensions would lose their last
    // chroma column or row.
    size_ = static_cast<size_t>(width) * height +
            2 * static_cast<size_t>(height / 2) * (width / 2);
    bytes_.reset(new uint8_t[size_]);
    // Seeding with the width makes the noise repeatable from run to run, and gives two frames of
    // the same size identical bytes. Writing every byte here also touches the memory before timing
    // starts.
    std::mt19937 rng(static_cast<uint32_t>(width));
    for (size_t i = 0; i < size_; ++i) bytes_[i] = static_cast<uint8_t>(rng());
  }
  uint32_t AddRef() override { return ++refs_; }
  // Only counts: reaching zero frees nothing, because the benchmarks keep their frames on the
  // stack and the destructor releases the pixels.
  uint32_t Release() override { return --refs_; }
  Result QueryInterface(const IID*, void**) override {
    return VED_E_UNSUPPORTED;
  }
  Result GetDesc(SurfaceDesc* desc) override {
    *desc = desc_;
    return 0;
  }
  Result GetTag(int32_t*, int32_t*) override { return 0; }
  Result SetTag(int32_t, int32_t) override { return 0; }
  Result SetAttribute(int32_t) override { return 0; }
  // From here on, calls that would move or reshape pixels fail, while the mode setters and Update
  // accept and ignore their arguments. A kernel can therefore rely only on GetDesc and GetBits to
  // reach the picture.
  Result Reserved8() override { return E_FAIL; }
  Result Resize(int32_t, int32_t, int32_t, int32_t) override { return E_FAIL; }
  Result SetMode(int32_t) override { return 0; }
  Result Rotate(int32_t) override { return E_FAIL; }
  Result Reserved12() override { return E_FAIL; }
  Result Reserved13() override { return E_FAIL; }
  Result CopyFrom(const RECT*, ISurface*, const RECT*, int32_t) override {
    return E_FAIL;
  }
  Result Reserved15() override { return E_FAIL; }
  Result Reserved16() override { return E_FAIL; }
  Result Reserved17() override { return E_FAIL; }
  // The pointer is borrowed: it stays valid as long as the Frame lives and must not be freed by
  // the caller.
  Result GetBits(uint8_t** bits) override {
    *bits = bytes_.get();
    return 0;
  }
  Result Update() override { return 0; }
  Result Clone(ISurface**) override { return E_FAIL; }

  int32_t width() const { return desc_.width; }
  int32_t height() const { return desc_.height; }
  size_t size() const { return size_; }
  uint8_t* y() { return bytes_.get(); }
  // The chroma planes follow the luma without gaps; at 1920x1080 u starts at byte 2073600 and v at
  // byte 2592000. These offsets must agree with the sum in the constructor.
  uint8_t* u() { return y() + static_cast<size_t>(width()) * height(); }
  uint8_t* v() {
    return u() + static_cast<size_t>(height() / 2) * (width() / 2);
  }
  // Right and bottom are exclusive, so the full frame is 0, 0, width, height.
  RECT whole() const { return {0, 0, desc_.width, desc_.height}; }

 private:
  SurfaceDesc desc_;
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_;
  uint32_t refs_ = 1;
};

// Selects the SSE2 or plain form for one scope by overriding the process-wide CPU flag, since the
// surface kernels take no argument for it. The destructor puts the detected value back, so one
// benchmark's choice does not leak into the next.
class Sse2 {
 public:
  // The old value is taken in the initializer list, before the body overwrites the flag; the other
  // way round there would be nothing to restore.
  explicit Sse2(bool on) : saved_(CpuFeatures.HasSSE2) {
    CpuFeatures.HasSSE2 = on ? 1 : 0;
  }
  ~Sse2() { CpuFeatures.HasSSE2 = saved_; }

 private:
  int32_t saved_;
};

int32_t W(const benchmark::State& s) {
  return static_cast<int32_t>(s.range(0));
}
int32_t H(const benchmark::State& s) {
  return static_cast<int32_t>(s.range(1));
}

// Counts one frame per iteration, whether the kernel copies or works in place and however often it
// passes over the pixels, so the throughput figures compare directly.
void Finish(benchmark::State& state, const Frame& frame) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(frame.size()));
}

// ---------------------------------------------------------- surface kernels

void CopyLeftRight(benchmark::State& state, bool sse2) {
  // Declared before the frames, the guard is destroyed last and covers the whole benchmark.
  Sse2 flag(sse2);
  Frame src(W(state), H(state)), dst(W(state), H(state));
  const RECT r = src.whole();
  for (auto _ : state) {
    if (FlipPlanarCopy(&src, &dst, &r, &r, kMirrorLeftRight) != 0) {
      state.SkipWithError("kernel failed");
    }
    // Letting the pointer escape and then clobbering memory forces the compiler to treat the
    // written pixels as observed, so the work cannot be dropped.
    benchmark::DoNotOptimize(dst.y());
    benchmark::ClobberMemory();
  }
  Finish(state, src);
}

void CopyTopBottom(benchmark::State& state, bool sse2) {
  Sse2 flag(sse2);
  Frame src(W(state), H(state)), dst(W(state), H(state));
  const RECT r = src.whole();
  for (auto _ : state) {
    if (FlipPlanarCopy(&src, &dst, &r, &r, kMirrorTopBottom) != 0) {
      state.SkipWithError("kernel failed");
    }
    benchmark::DoNotOptimize(dst.y());
    benchmark::ClobberMemory();
  }
  Finish(state, src);
}

// The both-ways copy as the effect does it: a mirrored copy, then the
// top-bottom exchange on the destination.
void CopyBothWays(benchmark::State& state, bool sse2) {
  Sse2 flag(sse2);
  Frame src(W(state), H(state)), dst(W(state), H(state));
  const RECT r = src.whole();
  for (auto _ : state) {
    // The in-place step runs only if the copy succeeded. Together the two mirrors send pixel (x,
    // y) to (w - 1 - x, h - 1 - y), the same picture as a half turn, which makes LibyuvRotate180
    // the matching reference.
    if (FlipPlanarCopy(&src, &dst, &r, &r, kMirrorLeftRight) != 0 ||
        FlipPlanarInPlace(&dst, &r, kMirrorTopBottom) != 0) {
      state.SkipWithError("kernel failed");
    }
    benchmark::DoNotOptimize(dst.y());
    benchmark::ClobberMemory();
  }
  Finish(state, src);
}

void InPlaceLeftRight(benchmark::State& state, bool sse2) {
  Sse2 flag(sse2);
  Frame f(W(state), H(state));
  const RECT r = f.whole();
  for (auto _ : state) {
    // Each iteration mirrors the result of the one before, so the picture alternates between two
    // states and needs no refresh between iterations.
    if (FlipPlanarInPlace(&f, &r, kMirrorLeftRight) != 0) {
      state.SkipWithError("kernel failed");
    }
    benchmark::DoNotOptimize(f.y());
    benchmark::ClobberMemory();
  }
  Finish(state, f);
}

void InPlaceTopBottom(benchmark::State& state, bool sse2) {
  Sse2 flag(sse2);
  Frame f(W(state), H(state));
  const RECT r = f.whole();
  for (auto _ : state) {
    if (FlipPlanarInPlace(&f, &r, kMirrorTopBottom) != 0) {
      state.SkipWithError("kernel failed");
    }
    benchmark::DoNotOptimize(f.y());
    benchmark::ClobberMemory();
  }
  Finish(state, f);
}

void InPlaceBothWays(benchmark::State& state, bool sse2) {
  Sse2 flag(sse2);
  Frame f(W(state), H(state));
  const RECT r = f.whole();
  for (auto _ : state) {
    // The two mirrors are independent of each other, so their order does not change the picture;
    // the second is skipped if the first fails.
    if (FlipPlanarInPlace(&f, &r, kMirrorLeftRight) != 0 ||
        FlipPlanarInPlace(&f, &r, kMirrorTopBottom) != 0) {
      state.SkipWithError("kernel failed");
    }
    benchmark::DoNotOptimize(f.y());
    benchmark::ClobberMemory();
  }
  Finish(state, f);
}

// ------------------------------------------------------ byte-level kernels
// Each over every row of the luma plane and the two chroma planes, the way
// the surface kernels use them.

template <typename RowFn>
void EveryRow(Frame& f, RowFn fn) {
  // Calls fn with a row's start and its length in bytes: h luma rows of w, then h / 2 rows of w /
  // 2 for each chroma plane. At 1920x1080 that makes 1080 + 2 * 540 = 2160 calls per frame.
  const int32_t w = f.width(), h = f.height();
  for (int32_t y = 0; y < h; ++y) fn(f.y() + static_cast<size_t>(y) * w, w);
  for (uint8_t* plane : {f.u(), f.v()}) {
    for (int32_t y = 0; y < h / 2; ++y) {
      fn(plane + static_cast<size_t>(y) * (w / 2), w / 2);
    }
  }
}

// Calls the byte kernels directly, so the form is chosen by the branch and no Sse2 guard is
// needed.
void ByteSwapMirror(benchmark::State& state, bool sse2) {
  Frame f(W(state), H(state));
  for (auto _ : state) {
    EveryRow(f, [sse2](uint8_t* row, int32_t len) {
      if (sse2) {
        // The two forms take the right-hand end differently: this one gets the address just past
        // the row, the plain one the address of the last byte. The count is in pairs, 960 for a
        // 1920-byte row.
        SwapMirrorBytesSse2(row, row + len, len / 2);
      } else {
        SwapMirrorBytes(row, row + len - 1, len / 2);
      }
    });
    benchmark::ClobberMemory();
  }
  Finish(state, f);
}

void ByteReverseCopy(benchmark::State& state, bool sse2) {
  Frame src(W(state), H(state)), dst(W(state), H(state));
  // Both frames have the same size and layout, so a single offset leads from any source row, luma
  // or chroma, to its destination row. That lets EveryRow walk the source alone.
  const ptrdiff_t delta = dst.y() - src.y();
  for (auto _ : state) {
    EveryRow(src, [sse2, delta](uint8_t* row, int32_t len) {
      if (sse2) {
        // Here both forms take the source's end as one past the last byte, unlike the swap
        // kernels, and the count is the full row length.
        ReverseCopyBytesSse2(row + delta, row + len, len);
      } else {
        ReverseCopyBytes(row + delta, row + len, len);
      }
    });
    benchmark::ClobberMemory();
  }
  Finish(state, src);
}

void ByteSwapRows(benchmark::State& state, bool sse2) {
  Frame f(W(state), H(state));
  const int32_t w = f.width(), h = f.height();
  for (auto _ : state) {
    // Picking through one pointer requires both forms to keep the same signature.
    auto swap = sse2 ? &SwapRowsSse2 : &SwapRows;
    // Starts from the outermost pair, last row and first row, and exchanges h / 2 pairs: rows 1079
    // and 0 first, 540 pairs in all at 1080 lines. A chroma plane has 540 rows, hence h / 4 = 270
    // pairs below.
    bool ok = swap(f.y() + static_cast<size_t>(h - 1) * w, f.y(), h / 2, w, w);
    for (uint8_t* plane : {f.u(), f.v()}) {
      // After a failure the remaining planes are skipped, and the frame is reported as an error
      // instead of a time.
      ok = ok && swap(plane + static_cast<size_t>(h / 2 - 1) * (w / 2), plane,
                      h / 4, w / 2, w / 2);
    }
    if (!ok) state.SkipWithError("no scratch");
    benchmark::ClobberMemory();
  }
  Finish(state, f);
}

// ------------------------------------------------------------- references

// libyuv with all its paths, or with the 32-byte (AVX) ones masked off so
// that its 16-byte SSSE3 rows are measured.
constexpr int kLibyuvAll = -1;
// libyuv combines the mask with the features it detects, so clearing bits can only turn paths off,
// and keeping the others never claims a feature the processor lacks.
constexpr int kLibyuvNoAvx =
    ~(libyuv::kCpuHasAVX | libyuv::kCpuHasAVX2 | libyuv::kCpuHasAVX512BW |
      libyuv::kCpuHasAVX512VL | libyuv::kCpuHasAVX512VBMI |
      libyuv::kCpuHasAVX512VBMI2);

// Limits libyuv's choice of paths for one scope. Unlike Sse2 it does not remember the earlier mask
// but returns to all paths, so scopes should not be nested.
class LibyuvFlags {
 public:
  explicit LibyuvFlags(int flags) { libyuv::MaskCpuFlags(flags); }
  ~LibyuvFlags() { libyuv::MaskCpuFlags(kLibyuvAll); }
};

void LibyuvMirror(benchmark::State& state, int flags) {
  LibyuvFlags scope(flags);
  Frame src(W(state), H(state)), dst(W(state), H(state));
  const int w = src.width(), h = src.height();
  for (auto _ : state) {
    libyuv::I420Mirror(src.y(), w, src.u(), w / 2, src.v(), w / 2, dst.y(), w,
                       dst.u(), w / 2, dst.v(), w / 2, w, h);
    benchmark::ClobberMemory();
  }
  Finish(state, src);
}

// A negative height reads the source bottom-up: a top-bottom mirror.
void LibyuvCopyFlipped(benchmark::State& state, int flags) {
  LibyuvFlags scope(flags);
  Frame src(W(state), H(state)), dst(W(state), H(state));
  const int w = src.width(), h = src.height();
  for (auto _ : state) {
    libyuv::I420Copy(src.y(), w, src.u(), w / 2, src.v(), w / 2, dst.y(), w,
                     dst.u(), w / 2, dst.v(), w / 2, w, -h);
    benchmark::ClobberMemory();
  }
  Finish(state, src);
}

void LibyuvRotate180(benchmark::State& state, int flags) {
  LibyuvFlags scope(flags);
  Frame src(W(state), H(state)), dst(W(state), H(state));
  const int w = src.width(), h = src.height();
  for (auto _ : state) {
    // A half turn keeps width and height, so the destination uses the source's strides; a quarter
    // turn would need them exchanged.
    libyuv::I420Rotate(src.y(), w, src.u(), w / 2, src.v(), w / 2, dst.y(), w,
                       dst.u(), w / 2, dst.v(), w / 2, w, h,
                       libyuv::kRotate180);
    benchmark::ClobberMemory();
  }
  Finish(state, src);
}

void Memcpy(benchmark::State& state) {
  Frame src(W(state), H(state)), dst(W(state), H(state));
  for (auto _ : state) {
    // The planes are contiguous, so one call moves the whole frame.
    std::memcpy(dst.y(), src.y(), src.size());
    benchmark::ClobberMemory();
  }
  Finish(state, src);
}

// ----------------------------------------------- the effects, end to end
// The built module from dist/, beside the real surface library: effects
// made by display name, frames made by the library. The copy path's figure
// includes making (and releasing) the destination frame.

class Module {
 public:
  // Loads the module on first use and keeps it for the rest of the process, so loading and
  // enumeration happen once and outside the timed loops.
  static Module& Get() {
    static Module m;
    return m;
  }
  // factory_ is the last thing the constructor obtains, so a failure at any earlier step leaves it
  // null and this false.
  bool ok() const { return factory_ != nullptr; }
  // Type ids count from 1000 in enumeration order: 1004 picks names_[4], the fifth name. The size
  // check covers ids 1000 to 1009, the range callers must stay in. The caller owns the returned
  // effect and releases it.
  IEffect* Effect(int32_t typeId) {
    if (names_.size() < 10) return nullptr;
    void* out = nullptr;
    if (createClip_(names_[typeId - 1000].c_str(), &IID_IEffect, &out) != 0) {
      return nullptr;
    }
    return static_cast<IEffect*>(out);
  }
  ISurface* Frame420(int32_t w, int32_t h) {
    SurfaceDesc d = {};
    d.size = sizeof(SurfaceDesc);
    d.width = w;
    d.height = h;
    d.format = kFormatI420;
    d.bitsPerPixel = 12;
    d.pitch = w;
    d.rect = {0, 0, w, h};
    int32_t reserved = 0;
    ISurface* s = nullptr;
    if (factory_->CreateSurface(&d, &reserved, &s) != 0) return nullptr;
    uint8_t* bits = nullptr;
    if (s->GetBits(&bits) == 0 && bits != nullptr) {
      std::mt19937 rng(7);
      // Equals the luma plus both chroma planes only for even dimensions, as in Sizes: 1920 * 1080
      // * 3 / 2 = 3110400.
      const size_t n = static_cast<size_t>(w) * h * 3 / 2;
      for (size_t i = 0; i < n; ++i) bits[i] = static_cast<uint8_t>(rng());
    }
    return s;
  }

 private:
  // Each step needs the one before, and an early return leaves the object alive but with ok()
  // false, which EffectPath turns into a skipped benchmark.
  Module() {
    Platform::WString path = Platform::Utf8ToUtf16(QVX_BENCH_DIST_DIR);
    for (const char* part : {"plugins", "Quorvantix.dll"}) {
      path += Platform::kPathSeparator;
      path += Platform::Utf8ToUtf16(part);
    }
    module_ = Platform::LoadLibraryW(path.c_str());
    if (module_ == nullptr) return;
    auto createObject = reinterpret_cast<CreateObjectFn>(
        Platform::GetProcAddress(module_, "CreateObject"));
    createClip_ = reinterpret_cast<CreateClipFn>(
        Platform::GetProcAddress(module_, "CreateClip"));
    if (createObject == nullptr || createClip_ == nullptr) return;
    IEnumTypeEffects* e = nullptr;
    if (createObject(&CLSID_EnumTypeEffects, &IID_IEnumTypeEffects,
                     reinterpret_cast<void**>(&e)) != 0) {
      return;
    }
    // Names are kept in the order the enumerator gives them, because Effect() finds them by
    // position; the first nonzero result ends the list.
    Platform::WChar name[256];
    while (e->Next(name, 256) == 0) names_.emplace_back(name);
    e->Release();
    createObject(&CLSID_Surface, &IID_ISurfaceFactory,
                 reinterpret_cast<void**>(&factory_));
  }
  Platform::ModuleHandle module_ = nullptr;
  CreateClipFn createClip_ = nullptr;
  ISurfaceFactory* factory_ = nullptr;
  std::vector<Platform::WString> names_;
};

void EffectPath(benchmark::State& state, int32_t typeId, bool copy) {
  Module& m = Module::Get();
  // Each step yields null if the one before failed, so the single test of src below covers the
  // module, the effect and the frame.
  IEffect* effect = m.ok() ? m.Effect(typeId) : nullptr;
  ISurface* src = effect ? m.Frame420(W(state), H(state)) : nullptr;
  if (src == nullptr) {
    state.SkipWithError("the module in dist/ could not be used");
    // The effect may exist even though the frame could not be made, so it is released here before
    // leaving.
    if (effect) effect->Release();
    return;
  }
  for (auto _ : state) {
    if (copy) {
      ISurface* out = nullptr;
      if (effect->Apply(src, &out, 0, 4000, 0) != 0) {
        state.SkipWithError("Apply failed");
        break;
      }
      // Released inside the loop, so its cost is part of the figure and destinations do not pile
      // up, one whole frame per iteration.
      out->Release();
    } else if (effect->ApplyInPlace(src, 0, 4000, 0) != 0) {
      state.SkipWithError("ApplyInPlace failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  // The cast comes first so that the whole product is 64-bit: at 3840x2160, 32-bit arithmetic
  // would overflow after 86 iterations.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * W(state) *
                          H(state) * 3 / 2);
  src->Release();
  effect->Release();
}

// The arguments become range(0) and range(1), read by W and H. Both heights are multiples of four,
// so the chroma planes have an even number of rows and ByteSwapRows leaves none out.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
}

// Registers a kernel twice under one name, as fn/sse2 and fn/plain, so the two forms can be paired
// in the output. The last line has no semicolon; the place of use supplies it.
#define QVX_BENCH_BOTH(fn)                         \
  BENCHMARK_CAPTURE(fn, sse2, true)->Apply(Sizes); \
  BENCHMARK_CAPTURE(fn, plain, false)->Apply(Sizes)

QVX_BENCH_BOTH(CopyLeftRight);
QVX_BENCH_BOTH(CopyTopBottom);
QVX_BENCH_BOTH(CopyBothWays);
QVX_BENCH_BOTH(InPlaceLeftRight);
QVX_BENCH_BOTH(InPlaceTopBottom);
QVX_BENCH_BOTH(InPlaceBothWays);
QVX_BENCH_BOTH(ByteSwapMirror);
QVX_BENCH_BOTH(ByteReverseCopy);
QVX_BENCH_BOTH(ByteSwapRows);
BENCHMARK_CAPTURE(LibyuvMirror, all, kLibyuvAll)->Apply(Sizes);
BENCHMARK_CAPTURE(LibyuvMirror, ssse3, kLibyuvNoAvx)->Apply(Sizes);
BENCHMARK_CAPTURE(LibyuvCopyFlipped, all, kLibyuvAll)->Apply(Sizes);
BENCHMARK_CAPTURE(LibyuvCopyFlipped, ssse3, kLibyuvNoAvx)->Apply(Sizes);
BENCHMARK_CAPTURE(LibyuvRotate180, all, kLibyuvAll)->Apply(Sizes);
BENCHMARK_CAPTURE(LibyuvRotate180, ssse3, kLibyuvNoAvx)->Apply(Sizes);
BENCHMARK(Memcpy)->Apply(Sizes);
// The id must match the effect's place in the module's enumeration: 1004, 1005 and 1006 are the
// fifth, sixth and seventh names.
BENCHMARK_CAPTURE(EffectPath, Fliphoriz.InPlace, 1004, false)->Apply(Sizes);
BENCHMARK_CAPTURE(EffectPath, Fliphoriz.Copy, 1004, true)->Apply(Sizes);
BENCHMARK_CAPTURE(EffectPath, Flipvert.InPlace, 1005, false)->Apply(Sizes);
BENCHMARK_CAPTURE(EffectPath, Flipvert.Copy, 1005, true)->Apply(Sizes);
BENCHMARK_CAPTURE(EffectPath, Fliphorizvert.InPlace, 1006, false)->Apply(Sizes);
BENCHMARK_CAPTURE(EffectPath, Fliphorizvert.Copy, 1006, true)->Apply(Sizes);

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the CPU flags are read before any benchmark runs;
// the Sse2 guard saves and restores what is found here.
int main(int argc, char** argv) {
  ReadCpuFeatures();
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv, so anything left is a mistyped option and
  // ends the run before a benchmark starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
