#include "effects/reflect/repeating_cubes_effect.h"

#include <cstdlib>
#include <cstring>

#include "effects/worker_support.h"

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

}  // namespace

CubesBufferAllocator CubesBufferAlloc = &MallocBuffer;

CRepeatingCubesEffect::CRepeatingCubesEffect()
    : CFramedEffect(1009, 2009, 3009) {}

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
  DrawRepeatingCubes(bits, work, desc.width, desc.height);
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
  DrawRepeatingCubes(from, to, desc.width, desc.height);
  return 0;
}

}  // namespace VideoEdit
