// CopyFrom, Rotate and the making of format-4 frames through the library's
// own code, side by side with libyuv's I420Scale / I420Rotate on the same
// sizes (as it runs here, and held to its 16-byte paths, "sse" in the name,
// for comparison with our SSE2 kernels), with memcpy of the larger frame's
// bytes (the memory-traffic floor), and with new/fill/delete of a frame
// for the surfaces' own allocation; CopyFrom and Rotate of format-2 frames
// beside libyuv's ARGBScale and ARGBRotate. Every case runs at 1080p and at
// 2160p (each length doubled). The "cold" variants cycle through enough
// source frames that none is still in the caches when it comes round again.
//
//   cmake -S . -B build/bench -DQVX_BENCHMARKS=ON
//   cmake --build build/bench --target qvx_bench_surface
//   build/bench/bench/surface/qvx_bench_surface
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "interfaces/surface.h"
#include "surface/surface_impl.h"

namespace {

using VideoEdit::ISurface;
using VideoEdit::SurfaceDesc;

size_t FrameBytes(int w, int h, int32_t format = VideoEdit::kFormatI420) {
  if (format == VideoEdit::kFormatBgra32) return 4 * size_t(w) * h;
  return size_t(w) * h + 2 * size_t(w / 2) * (h / 2);
}

ISurface* MakeFrame(int w, int h, uint32_t seed = 1,
                    int32_t format = VideoEdit::kFormatI420) {
  SurfaceDesc d{};
  d.size = 52;
  d.width = w;
  d.height = h;
  d.format = format;
  int32_t zero = 0;
  ISurface* s = nullptr;
  zel::SurfaceFactory()->CreateSurface(&d, &zero, &s);
  uint8_t* bits = nullptr;
  s->GetBits(&bits);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < FrameBytes(w, h, format); ++i)
    bits[i] = static_cast<uint8_t>(rng());
  return s;
}

// Source frames to cycle through: one when cache-warm, else enough to
// exceed the last-level cache (32 MiB here) twice over.
class Sources {
 public:
  Sources(int w, int h, bool cold, int32_t format = VideoEdit::kFormatI420) {
    const size_t bytes = FrameBytes(w, h, format);
    const size_t count =
        cold ? std::max<size_t>(2, (size_t{64} << 20) / bytes + 1) : 1;
    for (size_t i = 0; i < count; ++i)
      frames_.push_back(MakeFrame(w, h, uint32_t(i + 1), format));
  }
  ~Sources() {
    for (ISurface* s : frames_) s->Release();
  }
  Sources(const Sources&) = delete;
  Sources& operator=(const Sources&) = delete;
  ISurface* Next() {
    ISurface* s = frames_[next_];
    next_ = (next_ + 1) % frames_.size();
    return s;
  }
  size_t size() const { return frames_.size(); }
  ISurface* operator[](size_t i) const { return frames_[i]; }

 private:
  std::vector<ISurface*> frames_;
  size_t next_ = 0;
};

// Plane pointers of a format-4 frame with pitch == width.
struct I420 {
  uint8_t *y, *u, *v;
  int w, h;
};
I420 Planes(ISurface* s) {
  SurfaceDesc d{};
  d.size = 52;
  s->GetDesc(&d);
  uint8_t* b = nullptr;
  s->GetBits(&b);
  const int w = d.width, h = d.height;
  return {b, b + size_t(w) * h, b + size_t(w) * h + size_t(w / 2) * (h / 2), w,
          h};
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

void SetFrameBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

struct ScaleCase {
  int sw, sh, dw, dh;
  // Only the upper part of the destination (the lake's placement).
  bool upperHalf = false;
};

void ZelCopyFrom(benchmark::State& state, ScaleCase c, bool cold) {
  Sources src(c.sw, c.sh, cold);
  ISurface* dst = MakeFrame(c.dw, c.upperHalf ? 2 * c.dh : c.dh);
  const VideoEdit::RECT upper{0, 0, c.dw, c.dh};
  for (auto _ : state) {
    dst->CopyFrom(c.upperHalf ? &upper : nullptr, src.Next(), nullptr, 0);
    benchmark::ClobberMemory();
  }
  SetFrameBytes(state, FrameBytes(c.sw, c.sh));
  dst->Release();
}

void YuvScale(benchmark::State& state, ScaleCase c, bool cold, bool narrow) {
  const NarrowYuv mask(narrow);
  Sources src(c.sw, c.sh, cold);
  ISurface* dst = MakeFrame(c.dw, c.upperHalf ? 2 * c.dh : c.dh);
  std::vector<I420> s;
  for (size_t i = 0; i < src.size(); ++i) s.push_back(Planes(src[i]));
  const I420 d = Planes(dst);
  const auto filter =
      c.dw < c.sw || c.dh < c.sh ? libyuv::kFilterBox : libyuv::kFilterBilinear;
  size_t next = 0;
  for (auto _ : state) {
    const I420& p = s[next];
    next = (next + 1) % s.size();
    libyuv::I420Scale(p.y, c.sw, p.u, c.sw / 2, p.v, c.sw / 2, c.sw, c.sh, d.y,
                      d.w, d.u, d.w / 2, d.v, d.w / 2, c.dw, c.dh, filter);
    benchmark::ClobberMemory();
  }
  SetFrameBytes(state, FrameBytes(c.sw, c.sh));
  dst->Release();
}

// A format-2 frame's pixels (4-byte B, G, R, A) and pitch, for libyuv.
struct Packed {
  uint8_t* px;
  int pitch;
};
Packed PackedPixels(ISurface* s) {
  SurfaceDesc d{};
  d.size = 52;
  s->GetDesc(&d);
  uint8_t* b = nullptr;
  s->GetBits(&b);
  return {b, d.pitch};
}

void ZelCopyFromPacked(benchmark::State& state, ScaleCase c, bool cold) {
  Sources src(c.sw, c.sh, cold, VideoEdit::kFormatBgra32);
  ISurface* dst = MakeFrame(c.dw, c.dh, 0, VideoEdit::kFormatBgra32);
  for (auto _ : state) {
    dst->CopyFrom(nullptr, src.Next(), nullptr, 0);
    benchmark::ClobberMemory();
  }
  SetFrameBytes(state, size_t(c.sw) * c.sh * 4);
  dst->Release();
}

void YuvScalePacked(benchmark::State& state, ScaleCase c, bool cold,
                    bool narrow) {
  const NarrowYuv mask(narrow);
  Sources src(c.sw, c.sh, cold, VideoEdit::kFormatBgra32);
  ISurface* dst = MakeFrame(c.dw, c.dh, 0, VideoEdit::kFormatBgra32);
  std::vector<Packed> s;
  for (size_t i = 0; i < src.size(); ++i) s.push_back(PackedPixels(src[i]));
  const Packed d = PackedPixels(dst);
  const auto filter =
      c.dw < c.sw || c.dh < c.sh ? libyuv::kFilterBox : libyuv::kFilterBilinear;
  size_t next = 0;
  for (auto _ : state) {
    const Packed& p = s[next];
    next = (next + 1) % s.size();
    libyuv::ARGBScale(p.px, p.pitch, c.sw, c.sh, d.px, d.pitch, c.dw, c.dh,
                      filter);
    benchmark::ClobberMemory();
  }
  SetFrameBytes(state, size_t(c.sw) * c.sh * 4);
  dst->Release();
}

void Memcpy(benchmark::State& state, size_t n) {
  std::vector<uint8_t> a(n, 1), b(n, 0);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), n);
    benchmark::ClobberMemory();
  }
  SetFrameBytes(state, n);
}

// Each source in turn is turned where it lies (it keeps its shape after
// two turns of 90 or 270; 180 keeps it always).
void ZelRotate(benchmark::State& state, int w, int h, int degrees, bool cold) {
  Sources src(w, h, cold);
  for (auto _ : state) {
    src.Next()->Rotate(degrees);
    benchmark::ClobberMemory();
  }
  SetFrameBytes(state, FrameBytes(w, h));
}

void YuvRotate(benchmark::State& state, int w, int h, int degrees, bool cold,
               bool narrow) {
  const NarrowYuv mask(narrow);
  Sources src(w, h, cold);
  const bool quarter = degrees != 180;
  ISurface* dst = MakeFrame(quarter ? h : w, quarter ? w : h);
  std::vector<I420> s;
  for (size_t i = 0; i < src.size(); ++i) s.push_back(Planes(src[i]));
  const I420 d = Planes(dst);
  const auto mode = degrees == 90    ? libyuv::kRotate90
                    : degrees == 270 ? libyuv::kRotate270
                                     : libyuv::kRotate180;
  size_t next = 0;
  for (auto _ : state) {
    const I420& p = s[next];
    next = (next + 1) % s.size();
    libyuv::I420Rotate(p.y, w, p.u, w / 2, p.v, w / 2, d.y, d.w, d.u, d.w / 2,
                       d.v, d.w / 2, w, h, mode);
    benchmark::ClobberMemory();
  }
  SetFrameBytes(state, FrameBytes(w, h));
  dst->Release();
}

// The same turns of format-2 frames, which effects and the frei0r
// plug-ins make of packed pictures.
void ZelRotateBgra(benchmark::State& state, int w, int h, int degrees,
                   bool cold) {
  Sources src(w, h, cold, VideoEdit::kFormatBgra32);
  for (auto _ : state) {
    src.Next()->Rotate(degrees);
    benchmark::ClobberMemory();
  }
  SetFrameBytes(state, FrameBytes(w, h, VideoEdit::kFormatBgra32));
}

void YuvRotateBgra(benchmark::State& state, int w, int h, int degrees,
                   bool cold) {
  Sources src(w, h, cold, VideoEdit::kFormatBgra32);
  const bool quarter = degrees != 180;
  const int dw = quarter ? h : w, dh = quarter ? w : h;
  ISurface* dst = MakeFrame(dw, dh, 1, VideoEdit::kFormatBgra32);
  std::vector<uint8_t*> s;
  for (size_t i = 0; i < src.size(); ++i) {
    uint8_t* b = nullptr;
    src[i]->GetBits(&b);
    s.push_back(b);
  }
  uint8_t* d = nullptr;
  dst->GetBits(&d);
  const auto mode = degrees == 90    ? libyuv::kRotate90
                    : degrees == 270 ? libyuv::kRotate270
                                     : libyuv::kRotate180;
  size_t next = 0;
  for (auto _ : state) {
    libyuv::ARGBRotate(s[next], 4 * w, d, 4 * dw, w, h, mode);
    next = (next + 1) % s.size();
    benchmark::ClobberMemory();
  }
  SetFrameBytes(state, FrameBytes(w, h, VideoEdit::kFormatBgra32));
  dst->Release();
}

// A new frame as effects make their snapshots: created, its pixels read
// (so the black is really there), released.
void ZelCreateRelease(benchmark::State& state, int w, int h) {
  SurfaceDesc d{};
  d.size = 52;
  d.width = w;
  d.height = h;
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
void ZelSnapshotCycle(benchmark::State& state, int w, int h) {
  ISurface* src = MakeFrame(w, h);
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
void NewFillDelete(benchmark::State& state, int w, int h, bool copy) {
  const size_t n = FrameBytes(w, h), luma = size_t(w) * h;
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

std::string SizeName(int w, int h) {
  return std::to_string(w) + "x" + std::to_string(h);
}

template <typename Fn, typename... Args>
void Add(const std::string& name, Fn fn, Args... args) {
  benchmark::RegisterBenchmark(name.c_str(), fn, args...)
      ->Unit(benchmark::kMicrosecond);
}

void RegisterScale(const std::string& what, ScaleCase c) {
  const std::string name =
      what + "/" + SizeName(c.sw, c.sh) + "_to_" + SizeName(c.dw, c.dh) + "/";
  Add(name + "zel", ZelCopyFrom, c, false);
  Add(name + "libyuv", YuvScale, c, false, false);
  Add(name + "libyuv_sse", YuvScale, c, false, true);
  Add(name + "zel_cold", ZelCopyFrom, c, true);
  Add(name + "libyuv_cold", YuvScale, c, true, false);
  Add(name + "memcpy", Memcpy,
      std::max(FrameBytes(c.sw, c.sh), FrameBytes(c.dw, c.dh)));
}

// The same for format-2 frames, beside libyuv's ARGBScale.
void RegisterPackedScale(ScaleCase c) {
  const std::string name = "CopyFromBgra/" + SizeName(c.sw, c.sh) + "_to_" +
                           SizeName(c.dw, c.dh) + "/";
  Add(name + "zel", ZelCopyFromPacked, c, false);
  Add(name + "libyuv", YuvScalePacked, c, false, false);
  Add(name + "libyuv_sse", YuvScalePacked, c, false, true);
  Add(name + "zel_cold", ZelCopyFromPacked, c, true);
  Add(name + "libyuv_cold", YuvScalePacked, c, true, false);
  Add(name + "memcpy", Memcpy,
      std::max(size_t(c.sw) * c.sh, size_t(c.dw) * c.dh) * 4);
}

void RegisterAll() {
  // The cases at 1080p; the second run of each doubles every length.
  const ScaleCase scales[] = {
      {1920, 1080, 320, 180},   // a multiply tile: 6:1 both ways
      {1920, 1080, 960, 540},   // 2:1 both ways
      {640, 360, 1920, 1080},   // 1:3 both ways
      {1920, 1080, 1920, 540},  // the height alone, 2:1
      {1920, 1080, 1920, 720},  // the height alone, 3:2
      {1920, 1080, 1920, 1080},
      {1080, 1920, 1920, 1080},  // a turned frame back to its size
  };
  for (int scale : {1, 2}) {
    for (ScaleCase c : scales) {
      c.sw *= scale, c.sh *= scale, c.dw *= scale, c.dh *= scale;
      RegisterScale("CopyFrom", c);
    }
    // The lake's placement: a whole frame squeezed into the upper half of a
    // frame of the same size.
    RegisterScale("CopyIntoUpperHalf", {1920 * scale, 1080 * scale,
                                        1920 * scale, 540 * scale, true});
    // Packed frames: a multiply tile, the height alone, an enlargement and
    // the exact half.
    for (ScaleCase c :
         {ScaleCase{1920, 1080, 320, 180}, ScaleCase{1920, 1080, 1920, 540},
          ScaleCase{640, 360, 1920, 1080}, ScaleCase{1920, 1080, 960, 540}}) {
      c.sw *= scale, c.sh *= scale, c.dw *= scale, c.dh *= scale;
      RegisterPackedScale(c);
    }
    const int w = 1920 * scale, h = 1080 * scale;
    for (int degrees : {90, 270, 180}) {
      const std::string name =
          "Rotate" + std::to_string(degrees) + "/" + SizeName(w, h) + "/";
      Add(name + "zel", ZelRotate, w, h, degrees, false);
      Add(name + "libyuv", YuvRotate, w, h, degrees, false, false);
      Add(name + "libyuv_sse", YuvRotate, w, h, degrees, false, true);
      Add(name + "zel_cold", ZelRotate, w, h, degrees, true);
      Add(name + "libyuv_cold", YuvRotate, w, h, degrees, true, false);
      Add(name + "memcpy", Memcpy, FrameBytes(w, h));
    }
    for (int degrees : {90, 180}) {
      const std::string name =
          "RotateBgra" + std::to_string(degrees) + "/" + SizeName(w, h) + "/";
      Add(name + "zel", ZelRotateBgra, w, h, degrees, false);
      Add(name + "libyuv", YuvRotateBgra, w, h, degrees, false);
      Add(name + "zel_cold", ZelRotateBgra, w, h, degrees, true);
      Add(name + "libyuv_cold", YuvRotateBgra, w, h, degrees, true);
      Add(name + "memcpy", Memcpy, FrameBytes(w, h, VideoEdit::kFormatBgra32));
    }
    const std::string frame = "/" + SizeName(w, h);
    Add("ZelCreateRelease" + frame, ZelCreateRelease, w, h);
    Add("NewFillDelete/black" + frame, NewFillDelete, w, h, false);
    Add("ZelSnapshotCycle" + frame, ZelSnapshotCycle, w, h);
    Add("NewFillDelete/copy" + frame, NewFillDelete, w, h, true);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
