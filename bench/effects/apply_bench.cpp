// Every effect's whole Apply as a host calls it, on format-4 frames made by
// the surface library, beside the libyuv composition of the same work and
// memcpy, in one run: 1920x1080 and 3840x2160, cache-warm (one source
// frame) and cache-cold (a ring of sources larger than a 32 MiB last-level
// cache). The copying path makes (and releases) its destination in every
// iteration; the in-place path works on a source marked in place.
// bench/report.py turns the figures into the table of targets.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/effect.h"
#include "effects/geometric/flip_effects.h"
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

struct Setup {
  Setup() {
    ReadCpuFeatures();
    InstallShellServices();
    SurfaceClassObject.store(zel::SurfaceFactory());
  }
};
const Setup kSetup;

int W(const benchmark::State& s) { return static_cast<int>(s.range(0)); }
int H(const benchmark::State& s) { return static_cast<int>(s.range(1)); }
bool Cold(const benchmark::State& s) { return s.range(2) != 0; }

size_t FrameBytes(int w, int h) {
  return size_t(w) * h + 2 * size_t(w / 2) * (h / 2);
}

// How many frames a ring holds: one warm, else enough to exceed the cache.
size_t RingSize(const benchmark::State& s) {
  return Cold(s) ? std::max<size_t>(2, (96u << 20) / FrameBytes(W(s), H(s)))
                 : 1;
}

void Noise(uint8_t* p, size_t n, uint64_t seed) {
  uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    p[i] = static_cast<uint8_t>(x >> 56);
  }
}

ISurface* MakeFrame(int w, int h, bool inPlace, uint64_t seed) {
  SurfaceDesc d{};
  d.size = sizeof d;
  d.width = w;
  d.height = h;
  d.format = kFormatI420;
  d.inPlace = inPlace ? 1 : 0;
  int32_t zero = 0;
  ISurface* s = nullptr;
  zel::SurfaceFactory()->CreateSurface(&d, &zero, &s);
  uint8_t* bits = nullptr;
  s->GetBits(&bits);
  Noise(bits, FrameBytes(w, h), seed);
  return s;
}

using MakeEffect = std::function<std::unique_ptr<CEffect>()>;

template <typename Effect>
MakeEffect Make() {
  return [] { return std::make_unique<Effect>(); };
}

void ApplyEffect(benchmark::State& state, MakeEffect make, bool inPlace) {
  std::unique_ptr<CEffect> effect = make();
  std::vector<ISurface*> ring;
  for (size_t i = 0; i < RingSize(state); ++i) {
    ring.push_back(MakeFrame(W(state), H(state), inPlace, i));
  }
  // What the work needs beyond its sources: destinations, temporaries and
  // the buffers the library keeps for them.
  zel::DrainPixelPool();
  const zel::PoolState before = zel::PixelPoolState();
  zel::ResetPixelPoolPeak();
  size_t at = 0;
  for (auto _ : state) {
    ISurface* out = nullptr;
    if (effect->Apply(ring[at], &out, 0, 0, 0) != 0) {
      state.SkipWithError("Apply failed");
      break;
    }
    out->Release();
    at = (at + 1) % ring.size();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(FrameBytes(W(state), H(state))));
  state.counters["peak_bytes"] =
      double(zel::PixelPoolPeakBytes() - before.outstanding - before.bytes);
  for (ISurface* s : ring) s->Release();
}

// ------------------------------------------------------------ references

struct Yuv {
  std::vector<uint8_t> bytes;
  int w, h;
  uint8_t* external = nullptr;  // pixels owned elsewhere, when set
  Yuv(int width, int height, uint64_t seed)
      : bytes(FrameBytes(width, height)), w(width), h(height) {
    Noise(bytes.data(), bytes.size(), seed);
  }
  uint8_t* y() { return external != nullptr ? external : bytes.data(); }
  size_t size() const { return FrameBytes(w, h); }
  uint8_t* u() { return y() + size_t(w) * h; }
  uint8_t* v() { return u() + size_t(w / 2) * (h / 2); }
  int cw() const { return w / 2; }
};

using Reference = void (*)(Yuv& src, Yuv& dst, Yuv& scratch);

void Ref(benchmark::State& state, Reference work) {
  std::vector<Yuv> ring;
  for (size_t i = 0; i < RingSize(state); ++i) {
    ring.emplace_back(W(state), H(state), i);
  }
  Yuv dst(W(state), H(state), 99), scratch(W(state), H(state), 98);
  size_t at = 0;
  for (auto _ : state) {
    work(ring[at], dst, scratch);
    benchmark::ClobberMemory();
    at = (at + 1) % ring.size();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(FrameBytes(W(state), H(state))));
}

void Memcpy(Yuv& s, Yuv& d, Yuv&) { std::memcpy(d.y(), s.y(), s.size()); }
void Mirror(Yuv& s, Yuv& d, Yuv&) {
  libyuv::I420Mirror(s.y(), s.w, s.u(), s.cw(), s.v(), s.cw(), d.y(), d.w,
                     d.u(), d.cw(), d.v(), d.cw(), s.w, s.h);
}
void CopyFlipped(Yuv& s, Yuv& d, Yuv&) {
  libyuv::I420Copy(s.y(), s.w, s.u(), s.cw(), s.v(), s.cw(), d.y(), d.w, d.u(),
                   d.cw(), d.v(), d.cw(), s.w, -s.h);
}
void Rotate180(Yuv& s, Yuv& d, Yuv&) {
  libyuv::I420Rotate(s.y(), s.w, s.u(), s.cw(), s.v(), s.cw(), d.y(), d.w,
                     d.u(), d.cw(), d.v(), d.cw(), s.w, s.h,
                     libyuv::kRotate180);
}
// A quarter turn into the scratch (h x w), scaled back to w x h.
template <libyuv::RotationMode kMode>
void TurnAndScale(Yuv& s, Yuv& d, Yuv& t) {
  const int tw = s.h, th = s.w;
  uint8_t* ty = t.y();
  uint8_t* tu = ty + size_t(tw) * th;
  uint8_t* tv = tu + size_t(tw / 2) * (th / 2);
  libyuv::I420Rotate(s.y(), s.w, s.u(), s.cw(), s.v(), s.cw(), ty, tw, tu,
                     tw / 2, tv, tw / 2, s.w, s.h, kMode);
  libyuv::I420Scale(ty, tw, tu, tw / 2, tv, tw / 2, tw, th, d.y(), d.w, d.u(),
                    d.cw(), d.v(), d.cw(), d.w, d.h, libyuv::kFilterBox);
}
// The kept half copied, its mirror image written into the other half.
void TableMirror(Yuv& s, Yuv& d, Yuv&) {
  const int h = s.h / 2;
  libyuv::I420Copy(s.y(), s.w, s.u(), s.cw(), s.v(), s.cw(), d.y(), d.w, d.u(),
                   d.cw(), d.v(), d.cw(), s.w, h);
  const size_t c = size_t(h / 2) * d.cw();
  libyuv::I420Copy(s.y(), s.w, s.u(), s.cw(), s.v(), s.cw(),
                   d.y() + size_t(h) * d.w, d.w, d.u() + c, d.cw(), d.v() + c,
                   d.cw(), s.w, -h);
}
void WallMirror(Yuv& s, Yuv& d, Yuv&) {
  const int w = s.w / 2;
  libyuv::I420Copy(s.y(), s.w, s.u(), s.cw(), s.v(), s.cw(), d.y(), d.w, d.u(),
                   d.cw(), d.v(), d.cw(), w, s.h);
  libyuv::I420Mirror(s.y(), s.w, s.u(), s.cw(), s.v(), s.cw(), d.y() + w, d.w,
                     d.u() + w / 2, d.cw(), d.v() + w / 2, d.cw(), w, s.h);
}
// Both halves scaled from the picture and its top-bottom mirror image.
void LakeHalves(Yuv& picture, Yuv& mirrored, Yuv& d) {
  const int upper = d.h / 2 + d.h % 2;
  libyuv::I420Scale(picture.y(), picture.w, picture.u(), picture.cw(),
                    picture.v(), picture.cw(), picture.w, picture.h, d.y(), d.w,
                    d.u(), d.cw(), d.v(), d.cw(), d.w, upper,
                    libyuv::kFilterBox);
  const size_t c = size_t(upper / 2) * d.cw();
  libyuv::I420Scale(mirrored.y(), mirrored.w, mirrored.u(), mirrored.cw(),
                    mirrored.v(), mirrored.cw(), mirrored.w, mirrored.h,
                    d.y() + size_t(upper) * d.w, d.w, d.u() + c, d.cw(),
                    d.v() + c, d.cw(), d.w, d.h - upper, libyuv::kFilterBox);
}
// The copying path's steps: the mirrored snapshot, then both halves.
void LakeCopy(Yuv& s, Yuv& d, Yuv& t) {
  CopyFlipped(s, t, t);
  LakeHalves(s, t, d);
}
// The in-place path's steps: two snapshots (one mirrored), then both halves
// into the picture itself (here into d).
void LakeInPlace(Yuv& s, Yuv& d, Yuv& t) {
  std::memcpy(d.y(), s.y(), s.size());
  CopyFlipped(s, t, t);
  LakeHalves(d, t, s);
}
void Multiply(Yuv& s, Yuv& d, Yuv&) {
  const TileGrid g = MultiplyTileGrid(uint32_t(s.w), uint32_t(s.h));
  for (int k = 0; k < 6; ++k) {
    for (int i = 0; i < 6; ++i) {
      const int x = int(g.x[i]), y = int(g.y[k]);
      const int w = int(g.x[i + 1]) - x, h = int(g.y[k + 1]) - y;
      const size_t c = size_t(y / 2) * d.cw() + x / 2;
      libyuv::I420Scale(s.y(), s.w, s.u(), s.cw(), s.v(), s.cw(), s.w, s.h,
                        d.y() + size_t(y) * d.w + x, d.w, d.u() + c, d.cw(),
                        d.v() + c, d.cw(), w, h, libyuv::kFilterBox);
    }
  }
}

// The same work written into a new frame of the library, as a copying
// Apply must deliver it: the frame's making (its black included) is part
// of the contract, not of the effect.
void RefIntoNewFrame(benchmark::State& state, Reference work) {
  std::vector<Yuv> ring;
  for (size_t i = 0; i < RingSize(state); ++i) {
    ring.emplace_back(W(state), H(state), i);
  }
  Yuv scratch(W(state), H(state), 98);
  SurfaceDesc d{};
  d.size = sizeof d;
  d.width = W(state);
  d.height = H(state);
  d.format = kFormatI420;
  size_t at = 0;
  for (auto _ : state) {
    int32_t zero = 0;
    ISurface* s = nullptr;
    zel::SurfaceFactory()->CreateSurface(&d, &zero, &s);
    uint8_t* bits = nullptr;
    s->GetBits(&bits);
    // The frame's bytes, seen as a Yuv without owning them.
    Yuv view(0, 0, 0);
    view.w = W(state);
    view.h = H(state);
    view.external = bits;
    work(ring[at], view, scratch);
    benchmark::ClobberMemory();
    s->Release();
    at = (at + 1) % ring.size();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(FrameBytes(W(state), H(state))));
}

// A new frame from the library and its pixels, as every copying Apply
// makes its destination.
void NewFrame(benchmark::State& state) {
  SurfaceDesc d{};
  d.size = sizeof d;
  d.width = W(state);
  d.height = H(state);
  d.format = kFormatI420;
  for (auto _ : state) {
    int32_t zero = 0;
    ISurface* s = nullptr;
    zel::SurfaceFactory()->CreateSurface(&d, &zero, &s);
    uint8_t* bits = nullptr;
    s->GetBits(&bits);
    benchmark::DoNotOptimize(bits);
    s->Release();
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int cold : {0, 1}) b->Args({1920, 1080, cold})->Args({3840, 2160, cold});
  b->Unit(benchmark::kMicrosecond)->MinTime(0.2);
}

#define QVX_EFFECT(label, type)                                     \
  BENCHMARK_CAPTURE(ApplyEffect, label.copy, Make<type>(), false)   \
      ->Apply(Sizes);                                               \
  BENCHMARK_CAPTURE(ApplyEffect, label.inplace, Make<type>(), true) \
      ->Apply(Sizes)

QVX_EFFECT(FlipHorizontal, CFliphorizEffect);
QVX_EFFECT(FlipVertical, CFlipvertEffect);
QVX_EFFECT(FlipBoth, CFliphorizvertEffect);
QVX_EFFECT(RotateLeft, CRotateLeftEffect);
QVX_EFFECT(RotateRight, CRotateRightEffect);
QVX_EFFECT(TableMirror, CTablemirrorEffect);
QVX_EFFECT(WallMirror, CWallmirrorEffect);
QVX_EFFECT(Lake, CLakeEffect);
QVX_EFFECT(Multiply, CMultiplyEffect);
QVX_EFFECT(RepeatingCubes, CRepeatingCubesEffect);

BENCHMARK_CAPTURE(Ref, Memcpy, &Memcpy)->Apply(Sizes);
BENCHMARK_CAPTURE(Ref, I420Mirror, &Mirror)->Apply(Sizes);
BENCHMARK_CAPTURE(Ref, I420CopyFlipped, &CopyFlipped)->Apply(Sizes);
BENCHMARK_CAPTURE(Ref, I420Rotate180, &Rotate180)->Apply(Sizes);
BENCHMARK_CAPTURE(Ref, RotateLeft, &TurnAndScale<libyuv::kRotate270>)
    ->Apply(Sizes);
BENCHMARK_CAPTURE(Ref, RotateRight, &TurnAndScale<libyuv::kRotate90>)
    ->Apply(Sizes);
BENCHMARK_CAPTURE(Ref, TableMirror, &TableMirror)->Apply(Sizes);
BENCHMARK_CAPTURE(Ref, WallMirror, &WallMirror)->Apply(Sizes);
BENCHMARK_CAPTURE(Ref, LakeCopy, &LakeCopy)->Apply(Sizes);
BENCHMARK_CAPTURE(Ref, LakeInPlace, &LakeInPlace)->Apply(Sizes);
BENCHMARK_CAPTURE(Ref, Multiply, &Multiply)->Apply(Sizes);
BENCHMARK_CAPTURE(RefIntoNewFrame, Memcpy, &Memcpy)->Apply(Sizes);
BENCHMARK_CAPTURE(RefIntoNewFrame, I420Mirror, &Mirror)->Apply(Sizes);
BENCHMARK_CAPTURE(RefIntoNewFrame, I420CopyFlipped, &CopyFlipped)->Apply(Sizes);
BENCHMARK_CAPTURE(RefIntoNewFrame, I420Rotate180, &Rotate180)->Apply(Sizes);
BENCHMARK_CAPTURE(RefIntoNewFrame, TableMirror, &TableMirror)->Apply(Sizes);
BENCHMARK_CAPTURE(RefIntoNewFrame, WallMirror, &WallMirror)->Apply(Sizes);
BENCHMARK_CAPTURE(RefIntoNewFrame, LakeCopy, &LakeCopy)->Apply(Sizes);
BENCHMARK_CAPTURE(RefIntoNewFrame, Multiply, &Multiply)->Apply(Sizes);
BENCHMARK(NewFrame)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
