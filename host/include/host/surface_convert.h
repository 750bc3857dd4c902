// Moving pictures in and out of the surface library's surfaces.
//
// Format 4 surfaces hold chroma planes of floor(width/2) x floor(height/2)
// (pitch equals width), while YUV4MPEG2 streams from ffmpeg carry
// ceil(width/2) x ceil(height/2). For odd sizes the conversion is explicit:
// into a surface the last chroma column and/or row of the stream is dropped;
// out of a surface it is rebuilt by repeating the surface's last one. Even
// sizes pass through byte for byte.
#pragma once

#include "host/picture.h"
#include "host/ref_ptr.h"
#include "interfaces/interfaces.h"

namespace qvx::host {

using VideoEdit::ISurface;
using VideoEdit::ISurfaceFactory;
using VideoEdit::SurfaceDesc;

// The description of a new surface of the given size and format, rows
// top-down; inPlace asks effects to transform the surface itself.
SurfaceDesc DescribeSurface(int width, int height, int32_t format,
                            bool inPlace);

// Throws HostError naming the operation when the library fails.
RefPtr<ISurface> CreateSurface(ISurfaceFactory* factory,
                               const SurfaceDesc& desc);
SurfaceDesc GetDesc(ISurface* surface);

// The planes of a format-4 surface in its own pixels (GetBits): luma
// height rows of pitch bytes, then Cb and Cr of floor(height / 2) rows of
// pitch / 2 bytes holding floor(width / 2) samples. Throws HostError for
// another format or an impossible layout.
YuvPlanes PixelsOf(ISurface* surface);
// True when a stream frame read into PixelsOf(surface) writes every byte of
// the surface, so that a used surface can take the next frame.
bool FrameCoversSurface(ISurface* surface);

// Into a new format-4 surface.
RefPtr<ISurface> FrameToSurface(ISurfaceFactory* factory, const YuvFrame& frame,
                                bool inPlace);
// Out of a format-4 surface.
YuvFrame SurfaceToFrame(ISurface* surface);
// The same into an existing frame, reusing its buffers when the size fits.
void SurfaceToFrame(ISurface* surface, YuvFrame& frame);

// Into a new surface of format 1 (BGR), 2 (BGRA) or 4 (through RgbToYuv);
// grey is spread to RGB first. 16-bit samples are refused (HostError).
RefPtr<ISurface> ImageToSurface(ISurfaceFactory* factory, const Image& image,
                                int32_t format, bool inPlace);
// Out of a surface of format 1, 2 or 4; RGBA for format 2, else RGB.
Image SurfaceToImage(ISurface* surface);

// Copies plane rows between buffers of different strides; exposed for the
// tests of the odd-size rules.
void CopyChromaToSurface(const YuvFrame& frame, uint8_t* u, uint8_t* v,
                         int surfaceChromaWidth, int surfaceChromaHeight);
void CopyChromaFromSurface(const uint8_t* u, const uint8_t* v,
                           int surfaceChromaWidth, int surfaceChromaHeight,
                           YuvFrame& frame);

}  // namespace qvx::host
