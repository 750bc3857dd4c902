// The common frame in which an effect is applied: argument checks,
// references held on the surfaces, the in-place shortcut, the destination
// made through the surface library, the tags carried over, and the worker's
// result mapped to the operation's.
#pragma once

#include <cstdint>

#include "interfaces/result_codes.h"
#include "interfaces/surface.h"

namespace VideoEdit {

// An effect class's two workers. Both return 0 or E_FAIL and release
// nothing they are given.
using InPlaceWorker = Result (*)(ISurface* surface, int32_t time,
                                 int32_t duration, int32_t value);
using CopyWorker = Result (*)(ISurface* source, ISurface* destination,
                              int32_t time, int32_t duration, int32_t value);

Result ApplyCommonFrame(ISurface* source, ISurface** destination, int32_t time,
                        int32_t duration, int32_t value, InPlaceWorker inPlace,
                        CopyWorker copy);
Result ApplyInPlaceCommonFrame(ISurface* surface, int32_t time,
                               int32_t duration, int32_t value,
                               InPlaceWorker inPlace);

// The rotation variant: no in-place path, the destination described from
// the source's rect, tags stored only after the worker succeeded.
Result ApplyRotationFrame(ISurface* source, ISurface** destination,
                          int32_t time, int32_t duration, int32_t value,
                          CopyWorker copy);
Result ApplyInPlaceRotationFrame(ISurface* surface);

}  // namespace VideoEdit
