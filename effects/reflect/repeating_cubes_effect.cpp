#include "effects/reflect/repeating_cubes_effect.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/module_services.h"
#include "kernels/kernels.h"
#include "worker_support.h"

namespace VideoEdit {

namespace {

void* MallocBuffer(size_t bytes) { return std::malloc(bytes); }

// The drawing addresses a frame as three planes of rows exactly `width`
// bytes long, directly one after another: anything else (or a size whose
// halvings and products do not hold) would be read or written outside it.
bool Drawable(const SurfaceDesc& desc) {
  return desc.format == kFormatI420 && desc.pitch == desc.width &&
         CubesFrameFits(desc.width, desc.height);
}

// The drawing of one frame size: BuildCubesMap's source indices compiled
// into windows (kernels.h), one for the luma plane and one that serves
// both chroma planes, in one block after this header. The geometry is the
// same for every frame of a size, so a map is built once per size and
// reused. It takes about 1.7 bytes a pixel: 3,502,856 bytes at 1920 x
// 1080 and 13,627,720 at 3840 x 2160 (the plain indices would take 5 bytes
// a pixel). Building it needs 5.3 bytes a pixel more for the plain
// indices and the windows chosen for them, until the compiled map is made.
struct CubesMap {
  int32_t width;
  int32_t height;
  qvx::kernels::WindowedIndex luma;
  qvx::kernels::WindowedIndex chroma;
};

std::atomic<int32_t> liveMaps{0};

// Null when either block can't be had.
CubesMap* NewMap(int32_t width, int32_t height) {
  namespace k = qvx::kernels;
  const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t chroma = luma / 4;
  const size_t groups[2] = {luma / k::kWindowGroup, chroma / k::kWindowGroup};
  // The plain indices, then room for the bases chosen for them.
  auto* plain = static_cast<uint32_t*>(CubesBufferAlloc(
      (luma + chroma + groups[0] + groups[1]) * sizeof(uint32_t)));
  if (plain == nullptr) return nullptr;
  BuildCubesMap(width, height, plain, plain + luma);

  // A fitting frame has fewer than 2^31 luma samples.
  const uint32_t* indices[2] = {plain, plain + luma};
  const int32_t n[2] = {static_cast<int32_t>(luma),
                        static_cast<int32_t>(chroma)};
  uint32_t* chosen[2] = {plain + luma + chroma,
                         plain + luma + chroma + groups[0]};
  size_t spread[2];
  for (int p = 0; p < 2; ++p) {
    spread[p] =
        static_cast<size_t>(k::ChooseWindows(indices[p], n[p], chosen[p]));
  }
  // The header, the 4-byte bases and spread indices, then the offsets.
  const size_t words = groups[0] + groups[1] + spread[0] + spread[1];
  const size_t bytes = (groups[0] + groups[1]) * k::kWindowGroup;
  void* block =
      CubesBufferAlloc(sizeof(CubesMap) + words * sizeof(uint32_t) + bytes);
  if (block == nullptr) {
    std::free(plain);
    return nullptr;
  }
  auto* map = new (block) CubesMap{width, height, {}, {}};
  auto* word = reinterpret_cast<uint32_t*>(map + 1);
  auto* byte = reinterpret_cast<uint8_t*>(word + words);
  k::WindowedIndex* planes[2] = {&map->luma, &map->chroma};
  for (int p = 0; p < 2; ++p) {
    uint32_t* bases = word;
    uint32_t* spreadAt = bases + groups[p];
    word = spreadAt + spread[p];
    uint8_t* offsets = byte;
    byte += groups[p] * k::kWindowGroup;
    std::memcpy(bases, chosen[p], groups[p] * sizeof(uint32_t));
    k::FillWindows(indices[p], n[p], bases, offsets, spreadAt);
    *planes[p] = {n[p], bases, offsets, spreadAt};
  }
  std::free(plain);
  liveMaps.fetch_add(1, std::memory_order_relaxed);
  return map;
}

void FreeMap(CubesMap* map) {
  if (map == nullptr) return;
  liveMaps.fetch_sub(1, std::memory_order_relaxed);
  std::free(map);
}

// The maps not in use, without a lock: a worker owns a map from taking it
// out of its slot (exchanging it for null) until it puts it back, so no map
// is read or freed by any other thread meanwhile. A worker holds one map at
// a time, so at most kMapSlots maps plus one per worker in flight exist:
// kept, four 3840 x 2160 maps take 54.5 MB.
// The key only says which size a slot probably holds; the map's own header
// decides, read once the map is taken.
constexpr int kMapSlots = 4;

uint64_t KeyOf(int32_t width, int32_t height) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32) |
         static_cast<uint32_t>(height);
}

struct MapSlot {
  std::atomic<uint64_t> key{0};
  std::atomic<CubesMap*> map{nullptr};
};

MapSlot mapSlots[kMapSlots];
// Which slot a map displaces when every slot is full, in turn.
std::atomic<uint32_t> nextDisplaced{0};

void PutMap(CubesMap* map) {
  const uint64_t key = KeyOf(map->width, map->height);
  for (MapSlot& slot : mapSlots) {
    CubesMap* empty = nullptr;
    if (slot.map.compare_exchange_strong(empty, map,
                                         std::memory_order_acq_rel)) {
      slot.key.store(key, std::memory_order_relaxed);
      return;
    }
  }
  MapSlot& slot =
      mapSlots[nextDisplaced.fetch_add(1, std::memory_order_relaxed) %
               kMapSlots];
  slot.key.store(key, std::memory_order_relaxed);
  FreeMap(slot.map.exchange(map, std::memory_order_acq_rel));
}

// A map of this size from the slots, or a new one; null when a new one is
// needed and its memory can't be had.
CubesMap* TakeMap(int32_t width, int32_t height) {
  const uint64_t key = KeyOf(width, height);
  for (MapSlot& slot : mapSlots) {
    if (slot.key.load(std::memory_order_relaxed) != key) continue;
    CubesMap* map = slot.map.exchange(nullptr, std::memory_order_acq_rel);
    if (map == nullptr) continue;
    if (map->width == width && map->height == height) return map;
    PutMap(map);  // replaced since the key was read
  }
  return NewMap(width, height);
}

// The frees at unload: maps in use then are their workers' to put back.
struct MapSlotsDrain {
  ~MapSlotsDrain() { DropCubesMaps(); }
} mapSlotsDrain;

// One gather per plane; one chroma map serves both chroma planes.
void ApplyMap(const CubesMap& map, const uint8_t* from, uint8_t* to) {
  const qvx::kernels::GatherWindowsFn gather = qvx::kernels::PickTier(
      qvx::kernels::kGatherWindowsTiers, Services().HasSse2());
  const size_t luma = static_cast<size_t>(map.luma.n);
  const size_t chroma = static_cast<size_t>(map.chroma.n);
  gather(from, map.luma, to);
  for (const size_t plane : {luma, luma + chroma}) {
    gather(from + plane, map.chroma, to + plane);
  }
}

}  // namespace

CubesBufferAllocator CubesBufferAlloc = &MallocBuffer;

void DropCubesMaps() {
  for (MapSlot& slot : mapSlots) {
    FreeMap(slot.map.exchange(nullptr, std::memory_order_acq_rel));
  }
}

int32_t CubesMapsAlive() { return liveMaps.load(std::memory_order_relaxed); }

CRepeatingCubesEffect::CRepeatingCubesEffect()
    : CFramedEffect(EffectType::kRepeatingCubes) {}

CRepeatingCubesEffect::~CRepeatingCubesEffect() = default;

Result CRepeatingCubesEffect::ProcessInPlace(ISurface* surface, int32_t,
                                             int32_t, int32_t) {
  if (surface == nullptr) return E_FAIL;
  if (DescOf(surface).format != kFormatI420) return E_FAIL;
  uint8_t* bits = nullptr;
  if (!GetPixels(surface, &bits)) return E_FAIL;
  const SurfaceDesc desc = DescOf(surface);
  if (!Drawable(desc)) return E_FAIL;

  const size_t bytes = CubesFrameBytes(desc.width, desc.height);
  auto* work = static_cast<uint8_t*>(CubesBufferAlloc(bytes));
  if (work == nullptr) return E_FAIL;
  CubesMap* map = TakeMap(desc.width, desc.height);
  if (map == nullptr) {
    std::free(work);
    return E_FAIL;
  }
  ApplyMap(*map, bits, work);
  PutMap(map);
  std::memcpy(bits, work, bytes);
  std::free(work);
  return 0;
}

Result CRepeatingCubesEffect::ProcessCopy(ISurface* source,
                                          ISurface* destination, int32_t,
                                          int32_t, int32_t) {
  if (source == nullptr || destination == nullptr) return E_FAIL;
  const SurfaceDesc desc = DescOf(source);
  if (desc.format != kFormatI420) return E_FAIL;
  uint8_t* from = nullptr;
  uint8_t* to = nullptr;
  if (!GetPixels(source, &from) || !GetPixels(destination, &to)) {
    return E_FAIL;
  }
  // The destination is written with the source's layout, so it must have it.
  const SurfaceDesc target = DescOf(destination);
  if (!Drawable(desc) || target.format != desc.format ||
      target.width != desc.width || target.height != desc.height ||
      target.pitch != desc.pitch || from == to) {
    return E_FAIL;
  }
  CubesMap* map = TakeMap(desc.width, desc.height);
  if (map == nullptr) return E_FAIL;
  ApplyMap(*map, from, to);
  PutMap(map);
  return 0;
}

}  // namespace VideoEdit
