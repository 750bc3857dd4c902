// CopyFrom, Rotate and the making of format-4 frames through the library's
// own code, side by side with libyuv's I420Scale / I420Rotate on the same
// sizes (as it runs here, and held to its 16-byte paths, "Sse" in the name, for
// comparison with our SSE2 kernels), with memcpy of the larger frame's
// bytes (the memory-traffic floor), and with new/fill/delete of a frame
// for the surfaces' own allocation.
//
//   cmake -S . -B build/bench -DQVX_BENCHMARKS=ON
//   cmake --build build/bench --target surface_bench
//   build/bench/bench/surface/surface_bench
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "module/surface.h"
#include "surface/surface_impl.h"

namespace {

using VideoEdit::ISurface;
using VideoEdit::SurfaceDesc;

size_t FrameBytes(int w, int h) {
  return size_t(w) * h + 2 * size_t(w / 2) * (h / 2);
}

ISurface* MakeFrame(int w, int h) {
  SurfaceDesc d{};
  d.size = 52;
  d.width = w;
  d.height = h;
  d.format = VideoEdit::kFormatI420;
  int32_t zero = 0;
  ISurface* s = nullptr;
  zel::SurfaceFactory()->CreateSurface(&d, &zero, &s);
  uint8_t* bits = nullptr;
  s->GetBits(&bits);
  std::mt19937 rng(1);
  for (size_t i = 0; i < FrameBytes(w, h); ++i)
    bits[i] = static_cast<uint8_t>(rng());
  return s;
}

// Plane pointers of a format-4 frame with pitch == width.
struct I420 {
  uint8_t *y, *u, *v;
  int w, h;
};
I420 Planes(ISurface* s, int w, int h) {
  uint8_t* b = nullptr;
  s->GetBits(&b);
  return {b, b + size_t(w) * h, b + size_t(w) * h + size_t(w / 2) * (h / 2), w,
          h};
}

void ZelCopyFrom(benchmark::State& state, int sw, int sh, int dw, int dh) {
  ISurface* src = MakeFrame(sw, sh);
  ISurface* dst = MakeFrame(dw, dh);
  for (auto _ : state) {
    dst->CopyFrom(nullptr, src, nullptr, 0);
    benchmark::ClobberMemory();
  }
  src->Release();
  dst->Release();
}

// Holds libyuv to its 16-byte (SSE2 to SSE4.2) paths for one benchmark.
class NarrowYuv {
 public:
  explicit NarrowYuv(bool on) : on_(on) {
    if (on_)
      libyuv::MaskCpuFlags(libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2 |
                           libyuv::kCpuHasSSSE3 | libyuv::kCpuHasSSE41 |
                           libyuv::kCpuHasSSE42 | libyuv::kCpuHasERMS);
  }
  ~NarrowYuv() {
    if (on_) libyuv::MaskCpuFlags(-1);
  }
  NarrowYuv(const NarrowYuv&) = delete;
  NarrowYuv& operator=(const NarrowYuv&) = delete;

 private:
  bool on_;
};

void YuvScale(benchmark::State& state, int sw, int sh, int dw, int dh,
              bool narrow) {
  const NarrowYuv mask(narrow);
  ISurface* src = MakeFrame(sw, sh);
  ISurface* dst = MakeFrame(dw, dh);
  const I420 s = Planes(src, sw, sh), d = Planes(dst, dw, dh);
  const auto filter = dw < sw ? libyuv::kFilterBox : libyuv::kFilterBilinear;
  for (auto _ : state) {
    libyuv::I420Scale(s.y, sw, s.u, sw / 2, s.v, sw / 2, sw, sh, d.y, dw, d.u,
                      dw / 2, d.v, dw / 2, dw, dh, filter);
    benchmark::ClobberMemory();
  }
  src->Release();
  dst->Release();
}

void Memcpy(benchmark::State& state, int sw, int sh, int dw, int dh) {
  const size_t n = std::max(FrameBytes(sw, sh), FrameBytes(dw, dh));
  std::vector<uint8_t> a(n, 1), b(n, 0);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), n);
    benchmark::ClobberMemory();
  }
}

void ZelRotate90(benchmark::State& state) {
  ISurface* s = MakeFrame(1920, 1080);
  for (auto _ : state) {
    s->Rotate(90);
    benchmark::ClobberMemory();
  }
  s->Release();
}

void YuvRotate90(benchmark::State& state, bool narrow) {
  const NarrowYuv mask(narrow);
  ISurface* src = MakeFrame(1920, 1080);
  ISurface* dst = MakeFrame(1080, 1920);
  const I420 s = Planes(src, 1920, 1080), d = Planes(dst, 1080, 1920);
  for (auto _ : state) {
    libyuv::I420Rotate(s.y, 1920, s.u, 960, s.v, 960, d.y, 1080, d.u, 540, d.v,
                       540, 1920, 1080, libyuv::kRotate90);
    benchmark::ClobberMemory();
  }
  src->Release();
  dst->Release();
}

// A new frame as effects make their snapshots: created, its pixels read
// (so the black is really there), released.
void ZelCreateRelease(benchmark::State& state) {
  SurfaceDesc d{};
  d.size = 52;
  d.width = 1920;
  d.height = 1080;
  d.format = VideoEdit::kFormatI420;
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

// The same with a snapshot's work: created, a whole frame copied in,
// released (the black is never needed).
void ZelSnapshotCycle(benchmark::State& state) {
  ISurface* src = MakeFrame(1920, 1080);
  SurfaceDesc d{};
  d.size = 52;
  src->GetDesc(&d);
  for (auto _ : state) {
    int32_t zero = 0;
    ISurface* s = nullptr;
    zel::SurfaceFactory()->CreateSurface(&d, &zero, &s);
    s->CopyFrom(nullptr, src, nullptr, 0);
    benchmark::ClobberMemory();
    s->Release();
  }
  src->Release();
}

// What the cycles cost with plain allocation: a new block, written once
// (black, or the source's bytes), freed.
void NewFillDelete(benchmark::State& state, bool copy) {
  const size_t n = FrameBytes(1920, 1080), luma = size_t(1920) * 1080;
  std::vector<uint8_t> from(n, 7);
  for (auto _ : state) {
    uint8_t* p = new uint8_t[n];
    if (copy) {
      std::memcpy(p, from.data(), n);
    } else {
      std::memset(p, 16, luma);
      std::memset(p + luma, 128, n - luma);
    }
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
    delete[] p;
  }
}

// The lake's placement: a whole frame squeezed into the upper half of a
// frame of the same size (height alone, 2:1).
void ZelCopyIntoUpperHalf(benchmark::State& state) {
  ISurface* src = MakeFrame(1920, 1080);
  ISurface* dst = MakeFrame(1920, 1080);
  const VideoEdit::RECT upper{0, 0, 1920, 540};
  for (auto _ : state) {
    dst->CopyFrom(&upper, src, nullptr, 0);
    benchmark::ClobberMemory();
  }
  src->Release();
  dst->Release();
}

void YuvScaleIntoUpperHalf(benchmark::State& state, bool narrow) {
  const NarrowYuv mask(narrow);
  ISurface* src = MakeFrame(1920, 1080);
  ISurface* dst = MakeFrame(1920, 1080);
  const I420 s = Planes(src, 1920, 1080), d = Planes(dst, 1920, 1080);
  for (auto _ : state) {
    libyuv::I420Scale(s.y, 1920, s.u, 960, s.v, 960, 1920, 1080, d.y, 1920, d.u,
                      960, d.v, 960, 1920, 540, libyuv::kFilterBox);
    benchmark::ClobberMemory();
  }
  src->Release();
  dst->Release();
}

#define SCALE_CASE(name, sw, sh, dw, dh)                        \
  BENCHMARK_CAPTURE(ZelCopyFrom, name, sw, sh, dw, dh)          \
      ->Unit(benchmark::kMicrosecond);                          \
  BENCHMARK_CAPTURE(YuvScale, name, sw, sh, dw, dh, false)      \
      ->Unit(benchmark::kMicrosecond);                          \
  BENCHMARK_CAPTURE(YuvScale, Sse_##name, sw, sh, dw, dh, true) \
      ->Unit(benchmark::kMicrosecond);                          \
  BENCHMARK_CAPTURE(Memcpy, name, sw, sh, dw, dh)->Unit(benchmark::kMicrosecond)

SCALE_CASE(1920x1080_to_320x180, 1920, 1080, 320, 180);
SCALE_CASE(1920x1080_to_960x540, 1920, 1080, 960, 540);
SCALE_CASE(640x360_to_1920x1080, 640, 360, 1920, 1080);
// One axis unchanged: the height alone at 2:1 and 3:2, and equal sizes.
SCALE_CASE(1920x1080_to_1920x540, 1920, 1080, 1920, 540);
SCALE_CASE(1920x1080_to_1920x720, 1920, 1080, 1920, 720);
SCALE_CASE(1920x1080_to_1920x1080, 1920, 1080, 1920, 1080);
SCALE_CASE(1080x1920_to_1920x1080, 1080, 1920, 1920, 1080);
BENCHMARK(ZelCopyIntoUpperHalf)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(YuvScaleIntoUpperHalf, 1920x1080, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(YuvScaleIntoUpperHalf, Sse_1920x1080, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ZelCreateRelease)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NewFillDelete, black, false)->Unit(benchmark::kMicrosecond);
BENCHMARK(ZelSnapshotCycle)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NewFillDelete, copy, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(ZelRotate90)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(YuvRotate90, 1920x1080, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(YuvRotate90, Sse_1920x1080, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Memcpy, rotate_1920x1080, 1920, 1080, 1920, 1080)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
