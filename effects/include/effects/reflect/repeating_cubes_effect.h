// The picture on the faces of a box.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/framed_effect.h"
#include "effects/reflect/cubes_geometry.h"

namespace VideoEdit {

// Where the in-place worker gets its working frame and both workers their
// source maps (std::malloc unless replaced; blocks go back through
// std::free). Tests swap in a refusing one.
using CubesBufferAllocator = void* (*)(size_t bytes);
extern CubesBufferAllocator CubesBufferAlloc;

// The workers keep the drawing of each frame size as a map of source
// indices (about 1.7 bytes a pixel), and keep up to four maps not in use
// for the next frame of that size. DropCubesMaps frees those; maps in use
// go back when their worker is done. CubesMapsAlive counts every map,
// kept or in use.
void DropCubesMaps();
int32_t CubesMapsAlive();

// Shows the picture on the inner faces of a box: the middle ninth is the
// back face, trapezoids above and below it the top and bottom faces, and
// the strips at the sides the walls.
class CRepeatingCubesEffect : public CFramedEffect<CRepeatingCubesEffect> {
 public:
  CRepeatingCubesEffect();
  ~CRepeatingCubesEffect() override;

  static Result ProcessInPlace(ISurface* surface, int32_t time,
                               int32_t duration, int32_t value);
  static Result ProcessCopy(ISurface* source, ISurface* destination,
                            int32_t time, int32_t duration, int32_t value);
};

}  // namespace VideoEdit
