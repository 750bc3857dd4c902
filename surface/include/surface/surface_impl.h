// The surface objects and their class object.
//
// Buffers: formats 1 and 2 keep the pitch they are described with when it
// holds a row (width * 3 or width * 4 bytes), else a row rounded up to a
// multiple of 4 bytes; rows made by Rotate and Resize use the rounded
// rule. Format 4 always has pitch == width: luma, then Cb, then Cr, each
// chroma plane floor(height / 2) rows of floor(width / 2) bytes, directly
// one after another, and nothing after the last plane. Rotate moves each
// chroma sample with the first of its two luma samples (kernels/planar.h):
// at odd sizes the chroma line that lands on the last luma row or column
// is dropped and the first line repeats the second. bitsPerPixel is 24,
// 32 and, for format 4, 12 (the average over the three planes of an
// even-sized picture). New pixels are black: zero bytes for formats 1 and
// 2, Y = 16 and U = V = 128 for format 4. Buffers are recycled (see
// buffer_pool.h) and a new surface's black is written when first needed:
// by GetBits, or by a CopyFrom around the part it copies, so a snapshot
// copied over whole, or a frame filled with tiles row by row from the
// left, is never filled. A surface made over the caller's memory
// (ISurfaceOverMemory) takes those pixels as they are and writes nothing
// until asked; Rotate and Resize give it a recycled buffer of its own.
//
// The description's rect, inPlace and the two unread fields (offsets 16
// and 44) belong to the host: they are stored as given and handed back
// unchanged, also across Rotate, Resize and Clone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interfaces/surface.h"

namespace zel {

struct Layout {
  int32_t format = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
  int32_t bitsPerPixel = 0;
  size_t bytes = 0;
};

// False for unknown formats, sizes outside 1..kMaxDimension and buffers
// beyond kMaxBufferBytes. `pitch` 0 (or too small) picks the default.
bool ComputeLayout(int32_t format, int32_t width, int32_t height, int32_t pitch,
                   Layout& layout);

// The one class object; CreateObject hands it out.
VideoEdit::ISurfaceFactory* SurfaceFactory();

}  // namespace zel
