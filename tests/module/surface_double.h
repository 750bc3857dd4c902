// A recording stand-in for the surface library: it makes surfaces that
// hold a description, tags and a pixel buffer, records every call made on
// them, and fails on request. Built twice: into unit tests directly, and as
// a ZelSurface.dll that the tests put beside a copy of the module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "interfaces/surface.h"

namespace qvx::test {

struct SurfaceDoubleConfig {
  int32_t failCreateObject = 0;
  int32_t failCreateFromDib = 0;
  int32_t failCreateSurface = 0;
  int32_t failClone = 0;
  // Clone reports success but hands back nothing.
  int32_t cloneGivesNothing = 0;
  // The inPlace field of every surface the library makes.
  int32_t inPlace = 0;
  // Milliseconds CreateObject waits before answering, to widen races.
  int32_t createObjectDelayMs = 0;
};

// The control surface of the double, the same in both builds.
struct SurfaceDoubleApi {
  void (*Reset)();
  void (*Configure)(const SurfaceDoubleConfig* config);
  int32_t (*LiveSurfaces)();
  int32_t (*LiveFactories)();
  int32_t (*FactoriesMade)();
  // The call log, one call a line; returns the bytes the whole log needs.
  size_t (*Log)(char* buffer, size_t capacity);
  // The bytes of the last global memory block given to CreateFromDib.
  size_t (*LastDib)(uint8_t* buffer, size_t capacity);
};

const SurfaceDoubleApi* SurfaceDouble();
VideoEdit::Result SurfaceDoubleCreateObject(const VideoEdit::CLSID* clsid,
                                            const VideoEdit::IID* iid,
                                            void** out);

// Convenience readers over an API table.
std::string LogOf(const SurfaceDoubleApi* api);
std::vector<uint8_t> LastDibOf(const SurfaceDoubleApi* api);

}  // namespace qvx::test
