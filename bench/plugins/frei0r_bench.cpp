// A frei0r plug-in's whole Update on a 1920x1080 or 3840x2160 RGBA frame,
// beside the module's own work on that frame as the plug-in hands it over
// (one effect Apply on a surface over the frame for the effects that take
// packed pixels, else the four planes, already split, through the
// plane-wise library) and beside one copy of the frame, in one run,
// cache-warm (one frame) and cache-cold (a ring larger than a 32 MiB
// last-level cache). bench/report.py holds Update minus the module's own
// time against the copy.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frei0r/effect_plugin.h"
#include "planes/effect_traits.h"
#include "planes/planes.h"

namespace {

using namespace VideoEdit;

int W(const benchmark::State& s) { return static_cast<int>(s.range(0)); }
int H(const benchmark::State& s) { return static_cast<int>(s.range(1)); }

size_t FrameBytes(const benchmark::State& s) {
  return size_t(W(s)) * size_t(H(s)) * 4;
}

size_t RingSize(const benchmark::State& s) {
  return s.range(2) != 0 ? std::max<size_t>(2, (96u << 20) / FrameBytes(s)) : 1;
}

void Noise(uint8_t* p, size_t n, uint64_t seed) {
  uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    p[i] = static_cast<uint8_t>(x >> 56);
  }
}

std::vector<std::vector<uint32_t>> Frames(const benchmark::State& s) {
  std::vector<std::vector<uint32_t>> ring(RingSize(s));
  for (size_t i = 0; i < ring.size(); ++i) {
    ring[i].resize(size_t(W(s)) * size_t(H(s)));
    Noise(reinterpret_cast<uint8_t*>(ring[i].data()), FrameBytes(s), i + 1);
  }
  return ring;
}

struct Held {
  qvx::frei0r::Instance* instance = nullptr;
  explicit Held(qvx::frei0r::Instance* i) : instance(i) {}
  ~Held() { qvx::frei0r::Destruct(instance); }
};

void Update(benchmark::State& state, const char* effect) {
  Held held(
      qvx::frei0r::Construct(effect, unsigned(W(state)), unsigned(H(state))));
  if (!held.instance) return state.SkipWithError("no instance");
  auto ring = Frames(state);
  std::vector<uint32_t> out(ring[0].size());
  size_t at = 0;
  for (auto _ : state) {
    qvx::frei0r::Update(held.instance, 0.0, ring[at].data(), out.data());
    benchmark::DoNotOptimize(out.data());
    at = (at + 1) % ring.size();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(FrameBytes(state)));
}

// What Update hands the module, done without the plug-in around it.
void ModuleOwn(benchmark::State& state, const char* effect) {
  Held held(
      qvx::frei0r::Construct(effect, unsigned(W(state)), unsigned(H(state))));
  if (!held.instance) return state.SkipWithError("no instance");
  const qvx::frei0r::ModuleView view = qvx::frei0r::ViewOf(held.instance);
  ISurfaceFactory* factory = qvx::frei0r::Factory();
  auto ring = Frames(state);
  size_t at = 0;
  if (view.packed) {
    void* over = nullptr;
    if (factory->QueryInterface(&IID_ISurfaceOverMemory, &over) != 0)
      return state.SkipWithError("no surfaces over memory");
    auto* make = static_cast<ISurfaceOverMemory*>(over);
    SurfaceDesc desc{};
    desc.size = sizeof desc;
    desc.width = W(state);
    desc.height = H(state);
    desc.format = kFormatBgra32;
    desc.pitch = W(state) * 4;
    desc.inPlace = view.inPlace ? 1 : 0;
    for (auto _ : state) {
      ISurface* source = nullptr;
      make->CreateOver(&desc, reinterpret_cast<uint8_t*>(ring[at].data()),
                       FrameBytes(state), &source);
      ISurface* result = nullptr;
      if (view.effect->Apply(source, &result, 0, view.duration, 0) != 0) {
        source->Release();
        make->Release();
        return state.SkipWithError("the effect refused");
      }
      uint8_t* bits = nullptr;
      result->GetBits(&bits);
      benchmark::DoNotOptimize(bits);
      result->Release();
      source->Release();
      at = (at + 1) % ring.size();
    }
    make->Release();
  } else {
    const qvx::planes::PlaneSize size{W(state), H(state)};
    const qvx::planes::PlaneSize sizes[4] = {size, size, size, size};
    std::vector<qvx::planes::PlaneFrame> frames(ring.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      if (!frames[i].Prepare(factory, sizes, view.inPlace).ok())
        return state.SkipWithError("no planes");
      for (size_t k = 0; k < 4; ++k)
        Noise(frames[i].plane(k).data, size_t(W(state)) * size_t(H(state)),
              i * 4 + k);
    }
    qvx::planes::PlaneResult result;
    for (auto _ : state) {
      if (!qvx::planes::Apply({view.effect, view.duration}, 0, frames[at],
                              result)
               .ok())
        return state.SkipWithError("the effect refused");
      benchmark::DoNotOptimize(result.plane(0).data);
      result.Reset();
      at = (at + 1) % ring.size();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(FrameBytes(state)));
}

void FrameCopy(benchmark::State& state) {
  auto ring = Frames(state);
  std::vector<uint32_t> out(ring[0].size());
  size_t at = 0;
  for (auto _ : state) {
    std::memcpy(out.data(), ring[at].data(), FrameBytes(state));
    benchmark::DoNotOptimize(out.data());
    at = (at + 1) % ring.size();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(FrameBytes(state)));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int cold : {0, 1}) b->Args({1920, 1080, cold})->Args({3840, 2160, cold});
  b->Unit(benchmark::kMicrosecond)->MinTime(0.2);
}

// "Flip Horizontal" as the benchmarks spell effects: "FlipHorizontal".
std::string Label(const char* name) {
  std::string label;
  for (const char* c = name; *c; ++c)
    if (*c != ' ') label += *c;
  return label;
}

}  // namespace

int main(int argc, char** argv) {
  // The plug-in code is linked in here, so it cannot find the module from
  // its own file.
  setenv("QUORVANTIX_MODULE_DIR", QVX_DIST_DIR, 0);
  for (const qvx::planes::EffectTraits& t : qvx::planes::AllEffectTraits()) {
    const std::string label = Label(t.name);
    benchmark::RegisterBenchmark(("Frei0rUpdate/" + label).c_str(), Update,
                                 t.name)
        ->Apply(Sizes);
    benchmark::RegisterBenchmark(("ModuleOwn/" + label).c_str(), ModuleOwn,
                                 t.name)
        ->Apply(Sizes);
  }
  benchmark::RegisterBenchmark("FrameCopy", FrameCopy)->Apply(Sizes);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  qvx::frei0r::Stop();
  return 0;
}
