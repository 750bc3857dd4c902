#include "host/surface_convert.h"

#include <algorithm>
#include <cstring>

#include "host/host_error.h"

namespace qvx::host {

namespace {

uint8_t* BitsOf(ISurface* surface) {
  uint8_t* bits = nullptr;
  const VideoEdit::Result r = surface->GetBits(&bits);
  if (VideoEdit::Failed(r) || !bits)
    throw HostError(
        "the surface library gives no pixels (GetBits: " + ResultText(r) + ")");
  return bits;
}

int BytesPerPixel(int32_t format) {
  return format == VideoEdit::kFormatBgr24 ? 3 : 4;
}

// The sizes a format-4 surface of this description really has.
struct PlanarLayout {
  int pitch, chromaWidth, chromaHeight;
};

PlanarLayout LayoutOf(const SurfaceDesc& desc) {
  if (desc.format != VideoEdit::kFormatI420)
    throw HostError("expected a format-4 surface, got format " +
                    std::to_string(desc.format));
  if (desc.width <= 0 || desc.height <= 0 || desc.pitch < desc.width)
    throw HostError("the surface reports an impossible layout");
  return {desc.pitch, desc.pitch / 2, desc.height / 2};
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
      desc.pitch = (width * 3 + 3) / 4 * 4;
      break;
    case VideoEdit::kFormatBgra32:
      desc.bitsPerPixel = 32;
      desc.pitch = width * 4;
      break;
    default:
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

SurfaceDesc GetDesc(ISurface* surface) {
  SurfaceDesc desc{};
  desc.size = sizeof(SurfaceDesc);
  surface->GetDesc(&desc);
  return desc;
}

void CopyChromaToSurface(const YuvFrame& frame, uint8_t* u, uint8_t* v,
                         int surfaceChromaWidth, int surfaceChromaHeight) {
  const int cw = frame.chromaWidth();
  const int cols = std::min(cw, surfaceChromaWidth);
  const int rows = std::min(frame.chromaHeight(), surfaceChromaHeight);
  for (int row = 0; row < rows; ++row) {
    std::memcpy(u + size_t(row) * surfaceChromaWidth,
                frame.u.data() + size_t(row) * cw, size_t(cols));
    std::memcpy(v + size_t(row) * surfaceChromaWidth,
                frame.v.data() + size_t(row) * cw, size_t(cols));
  }
}

void CopyChromaFromSurface(const uint8_t* u, const uint8_t* v,
                           int surfaceChromaWidth, int surfaceChromaHeight,
                           YuvFrame& frame) {
  const int cw = frame.chromaWidth();
  const int ch = frame.chromaHeight();
  if (surfaceChromaWidth <= 0 || surfaceChromaHeight <= 0) {
    // A 1-pixel-wide or -high surface has no chroma at all: neutral grey.
    std::fill(frame.u.begin(), frame.u.end(), uint8_t(128));
    std::fill(frame.v.begin(), frame.v.end(), uint8_t(128));
    return;
  }
  const int cols = std::min(cw, surfaceChromaWidth);
  for (int row = 0; row < ch; ++row) {
    const size_t src =
        size_t(std::min(row, surfaceChromaHeight - 1)) * surfaceChromaWidth;
    uint8_t* du = frame.u.data() + size_t(row) * cw;
    uint8_t* dv = frame.v.data() + size_t(row) * cw;
    std::memcpy(du, u + src, size_t(cols));
    std::memcpy(dv, v + src, size_t(cols));
    // The stream's extra column of an odd width repeats the last one.
    for (int col = cols; col < cw; ++col) {
      du[col] = du[cols - 1];
      dv[col] = dv[cols - 1];
    }
  }
}

RefPtr<ISurface> FrameToSurface(ISurfaceFactory* factory, const YuvFrame& frame,
                                bool inPlace) {
  RefPtr<ISurface> surface =
      CreateSurface(factory, DescribeSurface(frame.width, frame.height,
                                             VideoEdit::kFormatI420, inPlace));
  const PlanarLayout layout = LayoutOf(GetDesc(surface.get()));
  uint8_t* bits = BitsOf(surface.get());
  for (int row = 0; row < frame.height; ++row)
    std::memcpy(bits + size_t(row) * layout.pitch,
                frame.y.data() + size_t(row) * frame.width,
                size_t(frame.width));
  uint8_t* u = bits + size_t(layout.pitch) * frame.height;
  uint8_t* v = u + size_t(layout.chromaWidth) * layout.chromaHeight;
  CopyChromaToSurface(frame, u, v, layout.chromaWidth, layout.chromaHeight);
  surface->Update();
  return surface;
}

YuvFrame SurfaceToFrame(ISurface* surface) {
  YuvFrame frame;
  SurfaceToFrame(surface, frame);
  return frame;
}

void SurfaceToFrame(ISurface* surface, YuvFrame& frame) {
  const SurfaceDesc desc = GetDesc(surface);
  const PlanarLayout layout = LayoutOf(desc);
  const uint8_t* bits = BitsOf(surface);
  if (frame.width != desc.width || frame.height != desc.height)
    frame = YuvFrame(desc.width, desc.height);
  for (int row = 0; row < desc.height; ++row)
    std::memcpy(frame.y.data() + size_t(row) * desc.width,
                bits + size_t(row) * layout.pitch, size_t(desc.width));
  const uint8_t* u = bits + size_t(layout.pitch) * desc.height;
  const uint8_t* v = u + size_t(layout.chromaWidth) * layout.chromaHeight;
  CopyChromaFromSurface(u, v, layout.chromaWidth, layout.chromaHeight, frame);
}

RefPtr<ISurface> ImageToSurface(ISurfaceFactory* factory, const Image& image,
                                int32_t format, bool inPlace) {
  if (format == VideoEdit::kFormatI420)
    return FrameToSurface(factory, RgbToYuv(image), inPlace);
  if (format != VideoEdit::kFormatBgr24 && format != VideoEdit::kFormatBgra32)
    throw HostError("unknown surface format " + std::to_string(format));
  RefPtr<ISurface> surface = CreateSurface(
      factory, DescribeSurface(image.width, image.height, format, inPlace));
  const SurfaceDesc desc = GetDesc(surface.get());
  const int bpp = BytesPerPixel(format);
  if (desc.pitch < image.width * bpp)
    throw HostError("the surface reports an impossible layout");
  uint8_t* bits = BitsOf(surface.get());
  for (int row = 0; row < image.height; ++row) {
    uint8_t* out = bits + size_t(row) * desc.pitch;
    for (int col = 0; col < image.width; ++col, out += bpp) {
      const uint8_t* p = image.at(col, row);
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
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
