/*
 * Converts between the program's frames and images and the surfaces of the surface library. Going
 * out, a description is built, the factory makes a surface from it, pixels are written at the
 * layout the surface itself reports, and Update follows the last write. Coming back, the reported
 * layout is checked before the pixel pointer is used. Planar 4:2:0 goes through YuvFrame and plane
 * copies, while packed BGR and BGRA are swapped pixel by pixel here. Refusals and library failures
 * leave as HostError.
 */
#include "host/surface_convert.h"

#include <algorithm>
#include <cstring>

#include "host/host_error.h"
#include "kernels/layout.h"

namespace qvx::host {

namespace {

// A null pointer counts as a failure even when the result code reports success, so callers use the
// pointer unchecked.
uint8_t* BitsOf(ISurface* surface) {
  uint8_t* bits = nullptr;
  const VideoEdit::Result r = surface->GetBits(&bits);
  if (VideoEdit::Failed(r) || !bits)
    throw HostError(
        "the surface library gives no pixels (GetBits: " + ResultText(r) + ")");
  return bits;
}

// Tells only the two packed formats apart: anything but BGR24 yields 4, so callers must have
// refused other formats first.
int BytesPerPixel(int32_t format) {
  return format == VideoEdit::kFormatBgr24 ? 3 : 4;
}

void CheckPlanar(const SurfaceDesc& desc) {
  if (desc.format != VideoEdit::kFormatI420)
    throw HostError("expected a format-4 surface, got format " +
                    std::to_string(desc.format));
  // A negative pitch fails here too, which makes the later conversion to size_t sound.
  if (desc.width <= 0 || desc.height <= 0 || desc.pitch < desc.width)
    throw HostError("the surface reports an impossible layout");
}

}  // namespace

SurfaceDesc DescribeSurface(int width, int height, int32_t format,
                            bool inPlace) {
  SurfaceDesc desc{};
  desc.size = sizeof(SurfaceDesc);
  desc.width = width;
  desc.height = height;
  desc.format = format;
  switch (format) {
    case VideoEdit::kFormatBgr24:
      desc.bitsPerPixel = 24;
      // Rows are padded up to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16.
      desc.pitch = (width * 3 + 3) / 4 * 4;
      break;
    case VideoEdit::kFormatBgra32:
      desc.bitsPerPixel = 32;
      desc.pitch = width * 4;
      break;
    default:
      // 8 bits of luma plus two chroma planes at a quarter of the samples make 12 bits a pixel;
      // the pitch is that of the luma rows alone.
      desc.bitsPerPixel = 12;
      desc.pitch = width;
      break;
  }
  // An empty rect: the whole picture is meant.
  desc.inPlace = inPlace ? 1 : 0;
  return desc;
}

RefPtr<ISurface> CreateSurface(ISurfaceFactory* factory,
                               const SurfaceDesc& desc) {
  RefPtr<ISurface> surface;
  int32_t reserved = 0;
  const VideoEdit::Result r =
      factory->CreateSurface(&desc, &reserved, surface.Put());
  if (VideoEdit::Failed(r) || !surface)
    throw HostError("the surface library cannot make a " +
                    std::to_string(desc.width) + "x" +
                    std::to_string(desc.height) + " surface of format " +
                    std::to_string(desc.format) + " (" + ResultText(r) + ")");
  return surface;
}

// The result code is not looked at. The record starts zeroed, so a call that writes nothing leaves
// width and pitch 0, which PixelsOf and SurfaceToImage refuse.
SurfaceDesc GetDesc(ISurface* surface) {
  SurfaceDesc desc{};
  desc.size = sizeof(SurfaceDesc);
  surface->GetDesc(&desc);
  return desc;
}

// The planes point into the surface's own buffer, nothing is copied, so the surface has to outlive
// them.
YuvPlanes PixelsOf(ISurface* surface) {
  const SurfaceDesc desc = GetDesc(surface);
  CheckPlanar(desc);
  YuvPlanes p;
  p.y = BitsOf(surface);
  p.width = desc.width;
  p.height = desc.height;
  p.pitch = size_t(desc.pitch);
  const qvx::kernels::PlanarGeometry g =
      qvx::kernels::PlanarGeometryOf(desc.width, desc.height, desc.pitch);
  p.chromaWidth = g.chromaWidth;
  p.chromaHeight = g.chromaHeight;
  p.chromaPitch = size_t(g.chromaPitch);
  p.u = p.y + g.chromaOffset[0];
  p.v = p.y + g.chromaOffset[1];
  return p;
}

// True where luma rows carry no padding, so that width and pitch are interchangeable.
bool FrameCoversSurface(ISurface* surface) {
  const SurfaceDesc desc = GetDesc(surface);
  return desc.format == VideoEdit::kFormatI420 && desc.width > 0 &&
         desc.pitch == desc.width;
}

// The surface's chroma rows are taken as unpadded: their width also serves as their pitch.
// FitChromaPlane bridges a difference between the two chroma sizes.
void CopyChromaToSurface(const YuvFrame& frame, uint8_t* u, uint8_t* v,
                         int surfaceChromaWidth, int surfaceChromaHeight) {
  const int cw = frame.chromaWidth(), ch = frame.chromaHeight();
  FitChromaPlane(frame.u.data(), cw, ch, size_t(cw), u, surfaceChromaWidth,
                 surfaceChromaHeight, size_t(surfaceChromaWidth));
  FitChromaPlane(frame.v.data(), cw, ch, size_t(cw), v, surfaceChromaWidth,
                 surfaceChromaHeight, size_t(surfaceChromaWidth));
}

void CopyChromaFromSurface(const uint8_t* u, const uint8_t* v,
                           int surfaceChromaWidth, int surfaceChromaHeight,
                           YuvFrame& frame) {
  const int cw = frame.chromaWidth(), ch = frame.chromaHeight();
  FitChromaPlane(u, surfaceChromaWidth, surfaceChromaHeight,
                 size_t(surfaceChromaWidth), frame.u.data(), cw, ch,
                 size_t(cw));
  FitChromaPlane(v, surfaceChromaWidth, surfaceChromaHeight,
                 size_t(surfaceChromaWidth), frame.v.data(), cw, ch,
                 size_t(cw));
}

RefPtr<ISurface> FrameToSurface(ISurfaceFactory* factory, const YuvFrame& frame,
                                bool inPlace) {
  RefPtr<ISurface> surface =
      CreateSurface(factory, DescribeSurface(frame.width, frame.height,
                                             VideoEdit::kFormatI420, inPlace));
  // PixelsOf asks the new surface for its layout, so a pitch wider than the requested one is
  // followed.
  CopyPlanes(PlanesOf(frame), PixelsOf(surface.get()));
  surface->Update();
  return surface;
}

YuvFrame SurfaceToFrame(ISurface* surface) {
  YuvFrame frame;
  SurfaceToFrame(surface, frame);
  return frame;
}

void SurfaceToFrame(ISurface* surface, YuvFrame& frame) {
  const ConstYuvPlanes from = AsConst(PixelsOf(surface));
  // A frame of the right size keeps its storage, so a caller looping over surfaces avoids an
  // allocation per picture.
  if (frame.width != from.width || frame.height != from.height)
    frame = YuvFrame(from.width, from.height);
  CopyPlanes(from, PlanesOf(frame));
}

RefPtr<ISurface> ImageToSurface(ISurfaceFactory* factory, const Image& image,
                                int32_t format, bool inPlace) {
  if (image.depth != 8)
    throw HostError("a surface holds 8-bit samples, and the picture has " +
                    std::to_string(image.depth) + "-bit ones");
  // The second call gets past this test only because ToRgb8 yields at least three channels.
  if (image.channels < 3)
    return ImageToSurface(factory, ToRgb8(image), format, inPlace);
  if (format == VideoEdit::kFormatI420)
    return FrameToSurface(factory, RgbToYuv(image), inPlace);
  if (format != VideoEdit::kFormatBgr24 && format != VideoEdit::kFormatBgra32)
    throw HostError("unknown surface format " + std::to_string(format));
  RefPtr<ISurface> surface = CreateSurface(
      factory, DescribeSurface(image.width, image.height, format, inPlace));
  const SurfaceDesc desc = GetDesc(surface.get());
  const int bpp = BytesPerPixel(format);
  // The library's pitch may exceed the requested one but must hold a whole row, or the writes
  // below would run into the next.
  if (desc.pitch < image.width * bpp)
    throw HostError("the surface reports an impossible layout");
  uint8_t* bits = BitsOf(surface.get());
  for (int row = 0; row < image.height; ++row) {
    uint8_t* out = bits + size_t(row) * desc.pitch;
    for (int col = 0; col < image.width; ++col, out += bpp) {
      const uint8_t* p = image.at(col, row);
      // Image holds red first, the surface blue first, hence the swapped indices.
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      // A picture without alpha becomes opaque; one with alpha loses it in a 24-bit surface.
      if (bpp == 4) out[3] = image.channels == 4 ? p[3] : 255;
    }
  }
  surface->Update();
  return surface;
}

Image SurfaceToImage(ISurface* surface) {
  const SurfaceDesc desc = GetDesc(surface);
  if (desc.format == VideoEdit::kFormatI420)
    return YuvToRgb(SurfaceToFrame(surface));
  if (desc.format != VideoEdit::kFormatBgr24 &&
      desc.format != VideoEdit::kFormatBgra32)
    throw HostError("the surface has unknown format " +
                    std::to_string(desc.format));
  const int bpp = BytesPerPixel(desc.format);
  if (desc.width <= 0 || desc.height <= 0 || desc.pitch < desc.width * bpp)
    throw HostError("the surface reports an impossible layout");
  const uint8_t* bits = BitsOf(surface);
  // Bytes per pixel double as the channel count: BGR24 gives 3 channels, BGRA32 gives 4 with alpha
  // kept.
  Image image(desc.width, desc.height, bpp);
  for (int row = 0; row < desc.height; ++row) {
    const uint8_t* in = bits + size_t(row) * desc.pitch;
    for (int col = 0; col < desc.width; ++col, in += bpp) {
      uint8_t* p = image.at(col, row);
      p[0] = in[2];
      p[1] = in[1];
      p[2] = in[0];
      if (bpp == 4) p[3] = in[3];
    }
  }
  return image;
}

}  // namespace qvx::host
