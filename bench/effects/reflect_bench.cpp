// The rotation, mirror, lake, multiply and repeating cubes effects on
// 1920 x 1080 format-4 frames (the rotations, the lake and the multiply
// also on 3840 x 2160 ones, and cache-cold), both paths of each, side by side
// with the work they stand against: memcpy of the bytes a mirror writes, libyuv
// compositions for the effects the surface library carries, memcpy of a
// frame for the cubes (these also at 3840 x 2160). The effects run in-process
// with the surface library's own code as the module's surface class object.
//
//   cmake -S . -B build/bench -DQVX_BENCHMARKS=ON
//   cmake --build build/bench --target qvx_bench_reflect
//   build/bench/bench/effects/qvx_bench_reflect
#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/effect.h"
#include "effects/geometric/rotate_effects.h"
#include "effects/reflect/lake_effect.h"
#include "effects/reflect/mirror_effects.h"
#include "effects/reflect/multiply_effect.h"
#include "effects/reflect/repeating_cubes_effect.h"
#include "module/cpu_features.h"
#include "module/module_state.h"
#include "module/shell_services.h"
#include "surface/buffer_pool.h"
#include "surface/surface_impl.h"

namespace {

using namespace VideoEdit;

constexpr int kW = 1920, kH = 1080;
constexpr size_t kLuma = size_t(kW) * kH;
constexpr size_t kChroma = size_t(kW / 2) * (kH / 2);
constexpr size_t kFrame = kLuma + 2 * kChroma;

struct Setup {
  Setup() {
    ReadCpuFeatures();
    InstallShellServices();
    SurfaceClassObject.store(zel::SurfaceFactory());
  }
};
const Setup kSetup;

ISurface* MakeFrame(bool inPlace) {
  SurfaceDesc d{};
  d.size = sizeof d;
  d.width = kW;
  d.height = kH;
  d.format = kFormatI420;
  d.inPlace = inPlace ? 1 : 0;
  int32_t zero = 0;
  ISurface* s = nullptr;
  zel::SurfaceFactory()->CreateSurface(&d, &zero, &s);
  uint8_t* bits = nullptr;
  s->GetBits(&bits);
  std::mt19937 rng(7);
  for (size_t i = 0; i < kFrame; ++i) bits[i] = static_cast<uint8_t>(rng());
  return s;
}

template <typename Effect>
void InPlace(benchmark::State& state) {
  Effect effect;
  ISurface* s = MakeFrame(false);
  for (auto _ : state) {
    if (effect.ApplyInPlace(s, 0, 0, 0) != 0) state.SkipWithError("failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrame));
  s->Release();
}

// Apply as a host calls it, the destination released in every iteration:
// on a source marked in place the common frame takes its in-place path (the
// rotations, having none, make a destination all the same); otherwise the
// copying path makes a destination each time.
template <typename Effect, bool kMarkedInPlace>
void ApplyEach(benchmark::State& state) {
  Effect effect;
  ISurface* s = MakeFrame(kMarkedInPlace);
  for (auto _ : state) {
    ISurface* out = nullptr;
    if (effect.Apply(s, &out, 0, 0, 0) != 0) state.SkipWithError("failed");
    if (out != nullptr) out->Release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrame));
  s->Release();
}

template <typename Effect>
void Copy(benchmark::State& state) {
  ApplyEach<Effect, false>(state);
}

template <typename Effect>
void ApplyMarkedInPlace(benchmark::State& state) {
  ApplyEach<Effect, true>(state);
}

// The wall mirror's in-place path with the vector rows switched off.
void WallmirrorInPlacePlain(benchmark::State& state) {
  const int32_t saved = CpuFeatures.HasSSE2;
  CpuFeatures.HasSSE2 = 0;
  InPlace<CWallmirrorEffect>(state);
  CpuFeatures.HasSSE2 = saved;
}

// What a mirror writes: half of every plane.
void MemcpyHalfFrame(benchmark::State& state) {
  std::vector<uint8_t> a(kFrame, 1), b(kFrame, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kFrame / 2);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrame));
}

// The same half frame moved in 16-byte SSE2 blocks, the width the mirrors'
// vector rows work in (memcpy may use wider moves).
void Sse2CopyHalfFrame(benchmark::State& state) {
  std::vector<uint8_t> a(kFrame, 1), b(kFrame, 2);
  for (auto _ : state) {
    for (size_t i = 0; i + 16 <= kFrame / 2; i += 16) {
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(b.data() + i),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + i)));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrame));
}

// The floor of any copying path: a new frame from the library, the source's
// bytes copied into it, the frame released.
void MemcpyIntoNewFrame(benchmark::State& state) {
  ISurface* s = MakeFrame(false);
  uint8_t* from = nullptr;
  s->GetBits(&from);
  SurfaceDesc d{};
  d.size = sizeof d;
  s->GetDesc(&d);
  for (auto _ : state) {
    int32_t zero = 0;
    ISurface* out = nullptr;
    zel::SurfaceFactory()->CreateSurface(&d, &zero, &out);
    uint8_t* to = nullptr;
    out->GetBits(&to);
    std::memcpy(to, from, kFrame);
    benchmark::ClobberMemory();
    out->Release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrame));
  s->Release();
}

// The rotations, the lake and the multiply at 1080p and 2160p: range(0) is
// the frame's height, the width 16:9 of it; range(1) is 1 for frames that
// stay in the caches and 0 for a cycle through sources that do not.
struct Sized {
  int w, h;
  bool warm;
  explicit Sized(const benchmark::State& state)
      : w(int(state.range(0)) * 16 / 9),
        h(int(state.range(0))),
        warm(state.range(1) != 0) {}
  size_t Bytes() const { return size_t(w) * h + 2 * size_t(w / 2) * (h / 2); }
  // Enough frames to exceed the last-level cache (32 MiB here) twice over.
  size_t Count() const {
    return warm ? 1 : std::max<size_t>(2, (size_t{64} << 20) / Bytes() + 1);
  }
};

ISurface* MakeSizedFrame(const Sized& z, bool inPlace, uint32_t seed) {
  SurfaceDesc d{};
  d.size = sizeof d;
  d.width = z.w;
  d.height = z.h;
  d.format = kFormatI420;
  d.inPlace = inPlace ? 1 : 0;
  int32_t zero = 0;
  ISurface* s = nullptr;
  zel::SurfaceFactory()->CreateSurface(&d, &zero, &s);
  uint8_t* bits = nullptr;
  s->GetBits(&bits);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < z.Bytes(); ++i) bits[i] = static_cast<uint8_t>(rng());
  return s;
}

class SizedFrames {
 public:
  SizedFrames(const Sized& z, bool inPlace) {
    for (size_t i = 0; i < z.Count(); ++i)
      frames_.push_back(MakeSizedFrame(z, inPlace, uint32_t(i + 7)));
  }
  ~SizedFrames() {
    for (ISurface* s : frames_) s->Release();
  }
  SizedFrames(const SizedFrames&) = delete;
  SizedFrames& operator=(const SizedFrames&) = delete;
  ISurface* Next() {
    ISurface* s = frames_[next_];
    next_ = (next_ + 1) % frames_.size();
    return s;
  }

 private:
  std::vector<ISurface*> frames_;
  size_t next_ = 0;
};

enum class Path { kInPlace, kMarkedInPlace, kCopy };

// An effect applied as a host applies it, on the sized frames: in place, or
// through Apply with the destination released in every iteration (a source
// marked in place takes the in-place path of the common frame; the
// rotations, having none, make a destination all the same).
// Each also reports the most memory the surface library's buffers held at
// once while it ran (handed out and cached, the sources included), in MiB.
template <typename Effect, Path kPath>
void Whole(benchmark::State& state) {
  const Sized z(state);
  Effect effect;
  SizedFrames frames(z, kPath == Path::kMarkedInPlace);
  zel::ResetPixelPoolPeak();
  for (auto _ : state) {
    ISurface* s = frames.Next();
    if (kPath == Path::kInPlace) {
      if (effect.ApplyInPlace(s, 0, 0, 0) != 0) state.SkipWithError("failed");
      continue;
    }
    ISurface* out = nullptr;
    if (effect.Apply(s, &out, 0, 0, 0) != 0) state.SkipWithError("failed");
    if (out != nullptr) out->Release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(z.Bytes()));
  state.counters["peak_MiB"] = double(zel::PixelPoolPeakBytes()) / (1 << 20);
}

// The library operations the rotations, the lake and the multiply are made
// of, one at a time, to show where their time goes.
void LibraryCopyIntoHalfHeight(benchmark::State& state) {
  const Sized z(state);
  SizedFrames src(z, false);
  ISurface* dst = MakeSizedFrame(z, false, 1);
  const RECT upper = {0, 0, z.w, z.h / 2};
  for (auto _ : state) dst->CopyFrom(&upper, src.Next(), nullptr, 0);
  dst->Release();
}

void LibraryCopyIntoTile(benchmark::State& state) {
  const Sized z(state);
  SizedFrames src(z, false);
  ISurface* dst = MakeSizedFrame(z, false, 1);
  const RECT tile = {0, 0, z.w / 6, z.h / 6};
  for (auto _ : state) dst->CopyFrom(&tile, src.Next(), nullptr, 0);
  dst->Release();
}

void LibraryRotateAndResize(benchmark::State& state) {
  const Sized z(state);
  SizedFrames src(z, false);
  for (auto _ : state) {
    ISurface* s = src.Next();
    s->Rotate(90);
    s->Resize(z.w, z.h, 1, 1);
  }
}

void LibraryResizeTurnedFrame(benchmark::State& state) {
  const Sized z(state);
  ISurface* src = MakeSizedFrame(z, false, 1);
  for (auto _ : state) {
    state.PauseTiming();
    src->Resize(z.h, z.w, 1, 1);
    state.ResumeTiming();
    src->Resize(z.w, z.h, 1, 1);
  }
  src->Release();
}

struct Yuv {
  std::vector<uint8_t> bytes;
  int w, h;
  Yuv(int width, int height, uint32_t seed = 3)
      : bytes(size_t(width) * height + 2 * size_t(width / 2) * (height / 2)),
        w(width),
        h(height) {
    std::mt19937 rng(seed);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  }
  uint8_t* y() { return bytes.data(); }
  uint8_t* u() { return bytes.data() + size_t(w) * h; }
  uint8_t* v() { return u() + size_t(w / 2) * (h / 2); }
};

// The libyuv compositions' sources, cycled through like SizedFrames.
class YuvSources {
 public:
  explicit YuvSources(const Sized& z) {
    for (size_t i = 0; i < z.Count(); ++i)
      frames_.emplace_back(z.w, z.h, uint32_t(i + 3));
  }
  Yuv& Next() {
    Yuv& y = frames_[next_];
    next_ = (next_ + 1) % frames_.size();
    return y;
  }

 private:
  std::vector<Yuv> frames_;
  size_t next_ = 0;
};

// A rotation as libyuv would compose it: a quarter turn, then a scale back
// to the frame's size.
void LibyuvRotateScale(benchmark::State& state) {
  const Sized z(state);
  const int w = z.w, h = z.h;
  YuvSources sources(z);
  Yuv turned(h, w), out(w, h);
  for (auto _ : state) {
    Yuv& src = sources.Next();
    libyuv::I420Rotate(src.y(), w, src.u(), w / 2, src.v(), w / 2, turned.y(),
                       h, turned.u(), h / 2, turned.v(), h / 2, w, h,
                       libyuv::kRotate90);
    libyuv::I420Scale(turned.y(), h, turned.u(), h / 2, turned.v(), h / 2, h, w,
                      out.y(), w, out.u(), w / 2, out.v(), w / 2, w, h,
                      libyuv::kFilterBox);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(z.Bytes()));
}

// The lake as libyuv would compose it: the picture mirrored top-bottom,
// then each of the two squeezed to half height into its half.
void LibyuvLake(benchmark::State& state) {
  const Sized z(state);
  const int w = z.w, h = z.h, half = h / 2;
  YuvSources sources(z);
  Yuv mirrored(w, h), out(w, h);
  for (auto _ : state) {
    Yuv& src = sources.Next();
    libyuv::I420Copy(src.y(), w, src.u(), w / 2, src.v(), w / 2, mirrored.y(),
                     w, mirrored.u(), w / 2, mirrored.v(), w / 2, w, -h);
    libyuv::I420Scale(src.y(), w, src.u(), w / 2, src.v(), w / 2, w, h, out.y(),
                      w, out.u(), w / 2, out.v(), w / 2, w, half,
                      libyuv::kFilterBox);
    libyuv::I420Scale(mirrored.y(), w, mirrored.u(), w / 2, mirrored.v(), w / 2,
                      w, h, out.y() + size_t(half) * w, w,
                      out.u() + size_t(half / 2) * (w / 2), w / 2,
                      out.v() + size_t(half / 2) * (w / 2), w / 2, w, half,
                      libyuv::kFilterBox);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(z.Bytes()));
}

// The multiply as libyuv would compose it: the whole picture scaled into
// each of the 36 tiles of the same grid.
void LibyuvMultiply(benchmark::State& state) {
  const Sized z(state);
  const int w = z.w, h = z.h;
  YuvSources sources(z);
  Yuv out(w, h);
  const TileGrid g = MultiplyTileGrid(uint32_t(w), uint32_t(h));
  for (auto _ : state) {
    Yuv& src = sources.Next();
    for (int k = 0; k < 6; ++k) {
      for (int i = 0; i < 6; ++i) {
        const int x = int(g.x[i]), y = int(g.y[k]);
        const int tw = int(g.x[i + 1]) - x, th = int(g.y[k + 1]) - y;
        const size_t c = size_t(y / 2) * (w / 2) + x / 2;
        libyuv::I420Scale(src.y(), w, src.u(), w / 2, src.v(), w / 2, w, h,
                          out.y() + size_t(y) * w + x, w, out.u() + c, w / 2,
                          out.v() + c, w / 2, tw, th, libyuv::kFilterBox);
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(z.Bytes()));
}

// Each figure at 1080p and 2160p, cache-warm, and the whole effects and
// their libyuv compositions also cache-cold.
void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"h", "warm"})->Args({1080, 1})->Args({2160, 1});
  b->Unit(benchmark::kMillisecond);
}
void SizesAndCold(benchmark::internal::Benchmark* b) {
  Sizes(b);
  b->Args({1080, 0})->Args({2160, 0});
}

// ------------------------------------------------------------------ cubes
// The repeating cubes and memcpy of a frame at 1920 x 1080 and 3840 x 2160.
// Every cubes benchmark reports x_memcpy: its time per frame over that of
// a warm memcpy of the same frame, timed in the same run. NewSize drops the
// effect's maps before each frame, so each one pays for its map as the
// first frame of a size does; Drawing is the drawing the maps are made
// from, frame by frame; CacheCold and MemcpyFrameCacheCold evict the
// processor's caches (untimed) before each frame, as a host that does
// other work between frames would.

void CubesSizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
}

size_t CubesBytes(const benchmark::State& state) {
  return size_t(state.range(0)) * size_t(state.range(1)) * 3 / 2;
}

ISurface* MakeCubesFrame(const benchmark::State& state, bool inPlace) {
  SurfaceDesc d{};
  d.size = sizeof d;
  d.width = int32_t(state.range(0));
  d.height = int32_t(state.range(1));
  d.format = kFormatI420;
  d.inPlace = inPlace ? 1 : 0;
  int32_t zero = 0;
  ISurface* s = nullptr;
  zel::SurfaceFactory()->CreateSurface(&d, &zero, &s);
  uint8_t* bits = nullptr;
  s->GetBits(&bits);
  std::mt19937 rng(7);
  const size_t bytes = CubesBytes(state);
  for (size_t i = 0; i < bytes; ++i) bits[i] = static_cast<uint8_t>(rng());
  return s;
}

// The median of 41 warm copies of a frame of `bytes`.
double MemcpySeconds(size_t bytes) {
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  std::vector<double> times;
  for (int i = 0; i < 41; ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::nth_element(times.begin(), times.begin() + 20, times.end());
  return times[20];
}

// Times each frame itself, so that x_memcpy leaves out untimed work.
class FrameClock {
 public:
  void Start() { start_ = std::chrono::steady_clock::now(); }
  void Stop() {
    seconds_ +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_)
            .count();
  }
  double seconds() const { return seconds_; }

 private:
  std::chrono::steady_clock::time_point start_;
  double seconds_ = 0;
};

void ReportFrames(benchmark::State& state, const FrameClock& clock,
                  double memcpySeconds) {
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(CubesBytes(state)));
  if (state.iterations() > 0) {
    state.counters["x_memcpy"] =
        clock.seconds() / double(state.iterations()) / memcpySeconds;
  }
}

// Writes a buffer well beyond the last-level cache, timing paused.
void EvictCaches(benchmark::State& state) {
  static std::vector<uint8_t> sweep(size_t(256) << 20);
  state.PauseTiming();
  for (size_t i = 0; i < sweep.size(); i += 64) sweep[i] += 1;
  benchmark::ClobberMemory();
  state.ResumeTiming();
}

template <bool kCold>
void MemcpyFrameEach(benchmark::State& state) {
  const size_t bytes = CubesBytes(state);
  const double memcpySeconds = MemcpySeconds(bytes);
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  FrameClock clock;
  for (auto _ : state) {
    if (kCold) EvictCaches(state);
    clock.Start();
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
    clock.Stop();
  }
  ReportFrames(state, clock, memcpySeconds);
}

void MemcpyFrame(benchmark::State& state) { MemcpyFrameEach<false>(state); }
void MemcpyFrameCacheCold(benchmark::State& state) {
  MemcpyFrameEach<true>(state);
}

void CubesInPlace(benchmark::State& state) {
  const double memcpySeconds = MemcpySeconds(CubesBytes(state));
  CRepeatingCubesEffect effect;
  ISurface* s = MakeCubesFrame(state, false);
  FrameClock clock;
  for (auto _ : state) {
    clock.Start();
    if (effect.ApplyInPlace(s, 0, 0, 0) != 0) state.SkipWithError("failed");
    clock.Stop();
  }
  ReportFrames(state, clock, memcpySeconds);
  s->Release();
}

// Apply as a host calls it on a frame not marked in place: a destination
// made, written and released each time. `before` runs ahead of each frame,
// timed (dropping the maps) or not (evicting the caches).
template <typename Before>
void CubesApply(benchmark::State& state, Before before) {
  const double memcpySeconds = MemcpySeconds(CubesBytes(state));
  CRepeatingCubesEffect effect;
  ISurface* s = MakeCubesFrame(state, false);
  FrameClock clock;
  for (auto _ : state) {
    before();
    clock.Start();
    ISurface* out = nullptr;
    if (effect.Apply(s, &out, 0, 0, 0) != 0) state.SkipWithError("failed");
    if (out != nullptr) out->Release();
    clock.Stop();
  }
  ReportFrames(state, clock, memcpySeconds);
  s->Release();
}

void CubesCopy(benchmark::State& state) {
  CubesApply(state, [] {});
}

void CubesNewSize(benchmark::State& state) {
  CubesApply(state, [] { DropCubesMaps(); });
  DropCubesMaps();
}

void CubesCacheCold(benchmark::State& state) {
  CubesApply(state, [&state] { EvictCaches(state); });
}

// The drawing itself on bare frames, as the workers did it for every frame
// before they kept maps: what a frame cost then, and about what the first
// frame of a size costs now.
void CubesDrawing(benchmark::State& state) {
  const size_t bytes = CubesBytes(state);
  const double memcpySeconds = MemcpySeconds(bytes);
  std::vector<uint8_t> from(bytes), to(bytes);
  std::mt19937 rng(7);
  for (uint8_t& b : from) b = static_cast<uint8_t>(rng());
  FrameClock clock;
  for (auto _ : state) {
    clock.Start();
    DrawRepeatingCubes(from.data(), to.data(), int32_t(state.range(0)),
                       int32_t(state.range(1)));
    benchmark::ClobberMemory();
    clock.Stop();
  }
  ReportFrames(state, clock, memcpySeconds);
}

}  // namespace

BENCHMARK(MemcpyHalfFrame);
BENCHMARK(Sse2CopyHalfFrame);
BENCHMARK(MemcpyIntoNewFrame);
BENCHMARK(InPlace<CTablemirrorEffect>)->Name("Tablemirror/InPlace");
BENCHMARK(ApplyMarkedInPlace<CTablemirrorEffect>)
    ->Name("Tablemirror/ApplyMarkedInPlace");
BENCHMARK(Copy<CTablemirrorEffect>)->Name("Tablemirror/Copy");
BENCHMARK(InPlace<CWallmirrorEffect>)->Name("Wallmirror/InPlace");
BENCHMARK(WallmirrorInPlacePlain)->Name("Wallmirror/InPlacePlain");
BENCHMARK(ApplyMarkedInPlace<CWallmirrorEffect>)
    ->Name("Wallmirror/ApplyMarkedInPlace");
BENCHMARK(Copy<CWallmirrorEffect>)->Name("Wallmirror/Copy");

BENCHMARK(LibyuvRotateScale)->Apply(SizesAndCold);
BENCHMARK(LibraryRotateAndResize)->Apply(Sizes);
BENCHMARK(LibraryResizeTurnedFrame)->Apply(Sizes);
BENCHMARK(Whole<CRotateLeftEffect, Path::kMarkedInPlace>)
    ->Name("RotateLeft/ApplyMarkedInPlace")
    ->Apply(Sizes);
BENCHMARK(Whole<CRotateLeftEffect, Path::kCopy>)
    ->Name("RotateLeft/Copy")
    ->Apply(SizesAndCold);
BENCHMARK(Whole<CRotateRightEffect, Path::kMarkedInPlace>)
    ->Name("RotateRight/ApplyMarkedInPlace")
    ->Apply(Sizes);
BENCHMARK(Whole<CRotateRightEffect, Path::kCopy>)
    ->Name("RotateRight/Copy")
    ->Apply(SizesAndCold);

BENCHMARK(LibyuvLake)->Apply(SizesAndCold);
BENCHMARK(LibraryCopyIntoHalfHeight)->Apply(Sizes);
BENCHMARK(Whole<CLakeEffect, Path::kInPlace>)
    ->Name("Lake/InPlace")
    ->Apply(SizesAndCold);
BENCHMARK(Whole<CLakeEffect, Path::kCopy>)
    ->Name("Lake/Copy")
    ->Apply(SizesAndCold);

BENCHMARK(LibyuvMultiply)->Apply(SizesAndCold);
BENCHMARK(LibraryCopyIntoTile)->Apply(Sizes);
BENCHMARK(Whole<CMultiplyEffect, Path::kInPlace>)
    ->Name("Multiply/InPlace")
    ->Apply(SizesAndCold);
BENCHMARK(Whole<CMultiplyEffect, Path::kCopy>)
    ->Name("Multiply/Copy")
    ->Apply(SizesAndCold);

BENCHMARK(MemcpyFrame)->Apply(CubesSizes);
BENCHMARK(MemcpyFrameCacheCold)->Apply(CubesSizes);
BENCHMARK(CubesInPlace)->Name("RepeatingCubes/InPlace")->Apply(CubesSizes);
BENCHMARK(CubesCopy)->Name("RepeatingCubes/Copy")->Apply(CubesSizes);
BENCHMARK(CubesNewSize)->Name("RepeatingCubes/NewSize")->Apply(CubesSizes);
BENCHMARK(CubesCacheCold)->Name("RepeatingCubes/CacheCold")->Apply(CubesSizes);
BENCHMARK(CubesDrawing)->Name("RepeatingCubes/Drawing")->Apply(CubesSizes);

BENCHMARK_MAIN();
