// The mirror kernels on whole format-4 frames, in every tier this machine
// has, next to memcpy of the bytes each writes (the bound no copy beats)
// and libyuv's equivalents, cache-warm (one frame pair, which stays in the
// last-level cache at 1080p) and cache-cold (a ring of frames larger than
// it). Beside them, the frei0r plug-ins' plane splits and joins at 1080p.
// bench/report.py prints the ratios.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "effects/geometric/planar_flip.h"
#include "effects/reflect/mirror_kernel.h"
#include "kernels/cpu.h"
#include "kernels/kernels.h"
#include "module/cpu_features.h"
#include "module/shell_services.h"

namespace {

using namespace VideoEdit;

// A format-4 frame for the kernels: pitch equal to the width, the planes
// one after another.
class Frame final : public ISurface {
 public:
  // The descriptor and the buffer are both built here and keep their size for the frame's life.
  // Value-initialising desc_ first means a field not set below does not hold garbage when GetDesc
  // copies it out.
  Frame(int32_t width, int32_t height) : desc_{} {
    desc_.size = sizeof(SurfaceDesc);
    desc_.width = width;
    desc_.height = height;
    desc_.format = kFormatI420;
    // 4:2:0 averages 12 bits a pixel: 8 of luma, plus two 8-bit chroma samples shared by four
    // pixels.
    desc_.bitsPerPixel = 12;
    // This is the luma pitch. The chroma rows are packed at width / 2, which u(), v() and the
    // libyuv calls below rely on.
    desc_.pitch = width;
    desc_.rect = {0, 0, width, height};
    // At 1920x1080 this is 2073600 luma bytes plus 2 * 540 * 960 chroma bytes, 3110400 in all. The
    // casts widen before multiplying, and the halves round down exactly as in u() and v().
    size_ = static_cast<size_t>(width) * height +
            2 * static_cast<size_t>(height / 2) * (width / 2);
    bytes_.reset(new uint8_t[size_]);
    // Cheap noise: cold rings make many frames.
    uint64_t x = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(width);
    // Filling the buffer also touches its pages, so the timed loop does not pay for their first
    // use.
    for (size_t i = 0; i < size_; ++i) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      // The top byte is kept because the low bits of a power-of-two congruential generator repeat
      // after short periods.
      bytes_[i] = static_cast<uint8_t>(x >> 56);
    }
  }
  // The counts are kept only for the interface. Release deletes nothing, even at zero; the
  // unique_ptr in Ring owns the frame.
  uint32_t AddRef() override { return ++refs_; }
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
  // Hands out the frame's own storage, not a copy, so what a kernel writes through it lands in the
  // planes that y(), u() and v() address.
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
  // U starts right after the last luma row, and V right after U, with no padding. The single
  // memcpy in Memcpy depends on this.
  uint8_t* u() { return y() + static_cast<size_t>(width()) * height(); }
  uint8_t* v() {
    return u() + static_cast<size_t>(height() / 2) * (width() / 2);
  }
  RECT whole() const { return {0, 0, desc_.width, desc_.height}; }

 private:
  SurfaceDesc desc_;
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_;
  uint32_t refs_ = 1;
};

// The kernels reach the SSE2 flag through the module's services.
struct Setup {
  // Runs during static initialisation, so the services are in place before main starts any
  // benchmark.
  Setup() { InstallShellServices(); }
};
const Setup kSetup;

// A tier for a scope: the module's SSE2 flag and the kernels' mask, as a
// processor of that tier would have them.
class TierScope {
 public:
  // The old flag and mask are saved in the initialiser list, before the body overwrites them. The
  // destructor puts them back even when the caller returns early because ok() is false.
  explicit TierScope(const char* tier)
      : sse2_(CpuFeatures.HasSSE2), mask_(qvx::kernels::CpuMask()) {
    uint32_t mask = 0;
    qvx::kernels::CpuMaskForTier(tier, &mask);
    qvx::kernels::SetCpuMask(mask);
    // The flag and the mask are two separate switches, so both must follow the tier. Otherwise
    // code that reads one could run at a different level from code that reads the other.
    CpuFeatures.HasSSE2 = (mask & qvx::kernels::kCpuSse2) ? 1 : 0;
    // Tested against what the processor really has, not the mask just set: one missing bit makes
    // the tier unavailable, and the caller must then run no kernel.
    ok_ = (qvx::kernels::DetectedCpuFlags() & mask) == mask;
  }
  ~TierScope() {
    CpuFeatures.HasSSE2 = sse2_;
    qvx::kernels::SetCpuMask(mask_);
  }
  bool ok() const { return ok_; }

 private:
  int32_t sse2_;
  uint32_t mask_;
  bool ok_ = true;
};

// The arguments come in the order Sizes and FullHd give them: width, height, then the cold flag.
int32_t W(const benchmark::State& s) {
  return static_cast<int32_t>(s.range(0));
}
int32_t H(const benchmark::State& s) {
  return static_cast<int32_t>(s.range(1));
}
// range(2): 0 warm, 1 cold.
bool Cold(const benchmark::State& s) { return s.range(2) != 0; }

// Frame pairs for one benchmark: one, or enough that cycling through them
// keeps every frame out of a 32 MiB last-level cache.
struct Ring {
  std::vector<std::unique_ptr<Frame>> src, dst;
  size_t at = 0;
  Ring(const benchmark::State& s) {
    // Three halves of the luma size, which equals Frame's size for even dimensions.
    const size_t bytes = static_cast<size_t>(W(s)) * H(s) * 3 / 2;
    // A cold ring totals about 96 MiB over both sides: 16 pairs at 1080p (100663296 / 6220800) and
    // 4 at 2160p. The in-place kernels touch only the source side, about 50 MB, which is still
    // more than the cache. The floor of two keeps a very large frame from becoming a ring of one.
    const size_t count =
        Cold(s) ? std::max<size_t>(2, (96u << 20) / (2 * bytes)) : 1;
    for (size_t i = 0; i < count; ++i) {
      src.push_back(std::make_unique<Frame>(W(s), H(s)));
      dst.push_back(std::make_unique<Frame>(W(s), H(s)));
    }
  }
  // With a single pair this stays at 0, so a warm run uses the same two frames each time.
  void Next() { at = (at + 1) % src.size(); }
  Frame& S() { return *src[at]; }
  Frame& D() { return *dst[at]; }
};

// `written` is the share of a frame's bytes the kernel writes.
template <typename Body>
void Run(benchmark::State& state, const char* tier, double written, Body body) {
  // Must come before any kernel call, and lives until the function returns so that the tier holds
  // for the whole loop.
  TierScope scope(tier);
  if (!scope.ok()) {
    state.SkipWithError("tier not on this machine");
    return;
  }
  // Built only once the tier is known to run, so a skipped benchmark fills no frames, and outside
  // the loop, so the filling is not timed.
  Ring ring(state);
  // One rectangle serves the whole ring, since its frames are all the same size.
  const RECT whole = ring.S().whole();
  for (auto _ : state) {
    // Any non-zero result counts as failure. The break is needed because SkipWithError does not
    // leave the loop by itself.
    if (body(ring.S(), ring.D(), whole) != 0) {
      state.SkipWithError("kernel failed");
      break;
    }
    // Makes the compiler treat the written pixels as observed, so it cannot drop or postpone the
    // stores.
    benchmark::ClobberMemory();
    ring.Next();
  }
  // Counts bytes written, not read. With a share of 0.5 a 1080p frame counts as 1555200 bytes, the
  // same as Memcpy at that share, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(
      static_cast<double>(state.iterations()) * ring.S().size() * written));
}

void CopyLeftRight(benchmark::State& state, const char* tier) {
  Run(state, tier, 1.0, [](Frame& s, Frame& d, const RECT& r) {
    return FlipPlanarCopy(&s, &d, &r, &r, kMirrorLeftRight);
  });
}
void CopyTopBottom(benchmark::State& state, const char* tier) {
  Run(state, tier, 1.0, [](Frame& s, Frame& d, const RECT& r) {
    return FlipPlanarCopy(&s, &d, &r, &r, kMirrorTopBottom);
  });
}
void CopyBothWays(benchmark::State& state, const char* tier) {
  Run(state, tier, 1.0, [](Frame& s, Frame& d, const RECT& r) {
    return FlipPlanarCopyBothWays(&s, &d, &r, &r);
  });
}
// The source frame is both read and overwritten, and the pair's second frame is ignored. Each
// visit starts from what the previous one left there.
void InPlaceLeftRight(benchmark::State& state, const char* tier) {
  Run(state, tier, 1.0, [](Frame& s, Frame&, const RECT& r) {
    return FlipPlanarInPlace(&s, &r, kMirrorLeftRight);
  });
}
void InPlaceTopBottom(benchmark::State& state, const char* tier) {
  Run(state, tier, 1.0, [](Frame& s, Frame&, const RECT& r) {
    return FlipPlanarInPlace(&s, &r, kMirrorTopBottom);
  });
}
void InPlaceBothWays(benchmark::State& state, const char* tier) {
  Run(state, tier, 1.0, [](Frame& s, Frame&, const RECT& r) {
    return FlipPlanarInPlaceBothWays(&s, &r);
  });
}
// The mirrors' halves: the kept half written mirrored into the other half,
// within one frame (in place) or into another (the copy path's kernel).
RECT Half(const RECT& r, bool wall, bool second) {
  // A wall splits the width and a table the height. For 1920x1080 the second halves are {960, 0,
  // 1920, 1080} and {0, 540, 1920, 1080}. The rectangle is expected to start at 0, 0.
  if (wall) {
    return second ? RECT{r.right / 2, 0, r.right, r.bottom}
                  : RECT{0, 0, r.right / 2, r.bottom};
  }
  return second ? RECT{0, r.bottom / 2, r.right, r.bottom}
                : RECT{0, 0, r.right, r.bottom / 2};
}
// The upper half is the one kept and the lower half is written, hence the share of 0.5.
void TableHalfInPlace(benchmark::State& state, const char* tier) {
  Run(state, tier, 0.5, [](Frame& s, Frame&, const RECT& r) {
    const RECT a = Half(r, false, false), b = Half(r, false, true);
    return MirrorPlanarInPlace(&s, &a, &b, kMirrorTopBottom);
  });
}
void WallHalfInPlace(benchmark::State& state, const char* tier) {
  Run(state, tier, 0.5, [](Frame& s, Frame&, const RECT& r) {
    const RECT a = Half(r, true, false), b = Half(r, true, true);
    return MirrorPlanarInPlace(&s, &a, &b, kMirrorLeftRight);
  });
}
void TableHalfCopy(benchmark::State& state, const char* tier) {
  Run(state, tier, 0.5, [](Frame& s, Frame& d, const RECT& r) {
    const RECT a = Half(r, false, false), b = Half(r, false, true);
    return FlipPlanarCopy(&s, &d, &a, &b, kMirrorTopBottom);
  });
}
// The same halves as WallHalfInPlace, but the right half is written in the other frame, so the
// source stays unchanged.
void WallHalfCopy(benchmark::State& state, const char* tier) {
  Run(state, tier, 0.5, [](Frame& s, Frame& d, const RECT& r) {
    const RECT a = Half(r, true, false), b = Half(r, true, true);
    return FlipPlanarCopy(&s, &d, &a, &b, kMirrorLeftRight);
  });
}

// ------------------------------------------------------------ pixel planes
// A frame of 4-byte pixels split into four planes of pitch width and
// joined back, as the frei0r plug-ins do a frame each way, beside memcpy
// of the frame's bytes (MemcpyPixels32), which each direction reads and
// writes as many of.

// Packed frames and their planes, one or a cold ring as Ring.
struct PlaneRing {
  struct Pair {
    std::vector<uint8_t> packed, planes;
  };
  std::vector<Pair> pairs;
  size_t at = 0;
  // At 1080p a packed frame is 8294400 bytes, so the cold ring holds 6 pairs (100663296 /
  // 16588800).
  explicit PlaneRing(const benchmark::State& s) {
    const size_t bytes = static_cast<size_t>(W(s)) * H(s) * 4;
    const size_t count =
        Cold(s) ? std::max<size_t>(2, (96u << 20) / (2 * bytes)) : 1;
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < count; ++i) {
      // Both buffers have the same size: four planes of one byte a pixel take as much as one plane
      // of 4-byte pixels.
      Pair p{std::vector<uint8_t>(bytes), std::vector<uint8_t>(bytes)};
      for (size_t j = 0; j < bytes; ++j) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        p.packed[j] = p.planes[j] = static_cast<uint8_t>(x >> 56);
      }
      // Moving hands over the two buffers instead of copying megabytes for each pair.
      pairs.push_back(std::move(p));
    }
  }
  void Next() { at = (at + 1) % pairs.size(); }
  uint8_t* Packed() { return pairs[at].packed.data(); }
  // Plane c of the current frame: `plane` bytes a plane, one after another.
  uint8_t* Plane(int c, size_t plane) {
    return pairs[at].planes.data() + static_cast<size_t>(c) * plane;
  }
};

// The counterpart of Run for the pixel kernels. The body returns nothing, so there is no failure
// to check inside the loop.
template <typename Body>
void RunPlanes(benchmark::State& state, const char* tier, Body body) {
  TierScope scope(tier);
  if (!scope.ok()) {
    state.SkipWithError("tier not on this machine");
    return;
  }
  // Read after the tier is set, so that PickTier's choice follows the tier under test and not the
  // machine's best.
  const bool sse2 = (qvx::kernels::CpuFlags() & qvx::kernels::kCpuSse2) != 0;
  PlaneRing ring(state);
  const int32_t w = W(state), h = H(state);
  const size_t plane = static_cast<size_t>(w) * h;
  for (auto _ : state) {
    body(ring, sse2, w, h, plane);
    benchmark::ClobberMemory();
    ring.Next();
  }
  // Either direction writes four bytes a pixel, so the full packed size is counted.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(plane * 4));
}

void SplitPixels32(benchmark::State& state, const char* tier) {
  RunPlanes(state, tier,
            [](PlaneRing& r, bool sse2, int32_t w, int32_t h, size_t plane) {
              // Chosen once a frame, outside the row loop, so the choice costs next to nothing
              // against 1080 rows.
              const auto split =
                  PickTier(qvx::kernels::kSplitPixels32Tiers, sse2);
              for (int32_t y = 0; y < h; ++y) {
                // The offset is in pixels: the planes advance by it and the packed side by four
                // times it. Row 2 at width 1920 gives 3840 in each plane and 15360 in the packed
                // frame.
                const size_t o = static_cast<size_t>(y) * w;
                split(r.Packed() + 4 * o, r.Plane(0, plane) + o,
                      r.Plane(1, plane) + o, r.Plane(2, plane) + o,
                      r.Plane(3, plane) + o, w);
              }
            });
}
void JoinPixels32(benchmark::State& state, const char* tier) {
  RunPlanes(state, tier,
            [](PlaneRing& r, bool sse2, int32_t w, int32_t h, size_t plane) {
              const auto join =
                  PickTier(qvx::kernels::kJoinPixels32Tiers, sse2);
              for (int32_t y = 0; y < h; ++y) {
                const size_t o = static_cast<size_t>(y) * w;
                // The same offsets as in SplitPixels32, with the planes as input and the packed
                // frame as output.
                join(r.Plane(0, plane) + o, r.Plane(1, plane) + o,
                     r.Plane(2, plane) + o, r.Plane(3, plane) + o,
                     r.Packed() + 4 * o, w);
              }
            });
}

// ------------------------------------------------------------- references

void MemcpyPixels32(benchmark::State& state) {
  // No tier is set here, as the C library's memcpy does not look at the module's flags.
  PlaneRing ring(state);
  const size_t bytes = static_cast<size_t>(W(state)) * H(state) * 4;
  for (auto _ : state) {
    // Plane 0 starts at offset 0 whatever the plane size, so 0 will do for it. One copy then
    // covers all four planes.
    std::memcpy(ring.Plane(0, 0), ring.Packed(), bytes);
    benchmark::ClobberMemory();
    ring.Next();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes));
}

void Memcpy(benchmark::State& state, double share) {
  Ring ring(state);
  for (auto _ : state) {
    // A share of 1.0 runs through Y, U and V in one go. At 0.5 it copies the first 1555200 bytes
    // of a 1080p frame, all of them luma, matching the half kernels in bytes but not in layout.
    std::memcpy(
        ring.D().y(), ring.S().y(),
        static_cast<size_t>(static_cast<double>(ring.S().size()) * share));
    benchmark::ClobberMemory();
    ring.Next();
  }
  state.SetBytesProcessed(static_cast<int64_t>(
      static_cast<double>(state.iterations()) * ring.S().size() * share));
}

// Runs without a TierScope: libyuv picks its code by its own processor detection, so there is one
// result a size and not one a tier.
template <typename Body>
void Libyuv(benchmark::State& state, Body body) {
  Ring ring(state);
  const int w = W(state), h = H(state);
  for (auto _ : state) {
    body(ring.S(), ring.D(), w, h);
    benchmark::ClobberMemory();
    ring.Next();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(ring.S().size()));
}

void LibyuvMirror(benchmark::State& state) {
  Libyuv(state, [](Frame& s, Frame& d, int w, int h) {
    // Mirrors each row left to right, as CopyLeftRight does. The strides are w for luma and w / 2
    // for chroma, as Frame lays its planes out.
    libyuv::I420Mirror(s.y(), w, s.u(), w / 2, s.v(), w / 2, d.y(), w, d.u(),
                       w / 2, d.v(), w / 2, w, h);
  });
}
// A negative height reads the source bottom-up: a top-bottom mirror.
void LibyuvCopyFlipped(benchmark::State& state) {
  Libyuv(state, [](Frame& s, Frame& d, int w, int h) {
    libyuv::I420Copy(s.y(), w, s.u(), w / 2, s.v(), w / 2, d.y(), w, d.u(),
                     w / 2, d.v(), w / 2, w, -h);
  });
}
void LibyuvRotate180(benchmark::State& state) {
  Libyuv(state, [](Frame& s, Frame& d, int w, int h) {
    // A half turn equals mirroring both ways, so this stands beside CopyBothWays.
    libyuv::I420Rotate(s.y(), w, s.u(), w / 2, s.v(), w / 2, d.y(), w, d.u(),
                       w / 2, d.v(), w / 2, w, h, libyuv::kRotate180);
  });
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int cold : {0, 1}) {
    // Each size is registered warm and cold, four runs in all for each benchmark this is applied
    // to.
    b->Args({1920, 1080, cold})->Args({3840, 2160, cold});
  }
  b->Unit(benchmark::kMicrosecond);
}

// 1080p only: a frei0r host's usual frame.
void FullHd(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080, 0})->Args({1920, 1080, 1});
  b->Unit(benchmark::kMicrosecond);
}

// Registers one kernel in five tiers. A tier the machine lacks still appears in the output, as an
// error from Run. The last line has no semicolon, so each use supplies its own.
#define QVX_BENCH_TIERS(fn)                            \
  BENCHMARK_CAPTURE(fn, plain, "plain")->Apply(Sizes); \
  BENCHMARK_CAPTURE(fn, sse2, "sse2")->Apply(Sizes);   \
  BENCHMARK_CAPTURE(fn, ssse3, "ssse3")->Apply(Sizes); \
  BENCHMARK_CAPTURE(fn, avx2, "avx2")->Apply(Sizes);   \
  BENCHMARK_CAPTURE(fn, avx512, "avx512")->Apply(Sizes)

QVX_BENCH_TIERS(CopyLeftRight);
QVX_BENCH_TIERS(CopyTopBottom);
QVX_BENCH_TIERS(CopyBothWays);
QVX_BENCH_TIERS(InPlaceLeftRight);
QVX_BENCH_TIERS(InPlaceTopBottom);
QVX_BENCH_TIERS(InPlaceBothWays);
QVX_BENCH_TIERS(TableHalfCopy);
QVX_BENCH_TIERS(WallHalfCopy);
QVX_BENCH_TIERS(TableHalfInPlace);
QVX_BENCH_TIERS(WallHalfInPlace);
// The tiers that have a form of their own.
BENCHMARK_CAPTURE(SplitPixels32, plain, "plain")->Apply(FullHd);
BENCHMARK_CAPTURE(SplitPixels32, sse2, "sse2")->Apply(FullHd);
BENCHMARK_CAPTURE(SplitPixels32, ssse3, "ssse3")->Apply(FullHd);
BENCHMARK_CAPTURE(SplitPixels32, avx2, "avx2")->Apply(FullHd);
BENCHMARK_CAPTURE(JoinPixels32, plain, "plain")->Apply(FullHd);
BENCHMARK_CAPTURE(JoinPixels32, sse2, "sse2")->Apply(FullHd);
BENCHMARK_CAPTURE(JoinPixels32, avx2, "avx2")->Apply(FullHd);
BENCHMARK(MemcpyPixels32)->Apply(FullHd);
BENCHMARK_CAPTURE(Memcpy, frame, 1.0)->Apply(Sizes);
// The bound for the half kernels, which write half a frame; the full-frame kernels compare with
// the line above.
BENCHMARK_CAPTURE(Memcpy, half, 0.5)->Apply(Sizes);
BENCHMARK(LibyuvMirror)->Apply(Sizes);
BENCHMARK(LibyuvCopyFlipped)->Apply(Sizes);
BENCHMARK(LibyuvRotate180)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
