// preview and thumbnail: an effect asked, as a clip, for its pictures.
#include "host/commands.h"
#include "host/files.h"
#include "host/host_error.h"
#include "host/image_file.h"
#include "host/messages.h"
#include "host/surface_convert.h"

namespace qvx::host {

namespace {

using VideoEdit::Failed;
using VideoEdit::Result;

// The preview picture's own size, as the clip reports it.
Size MediaSize(IClip* clip) {
  // Zeroed first, so a clip that reports success without filling it in is caught by the size test
  // just like a failed call.
  VideoEdit::VedMediaDescription media{};
  if (Failed(clip->GetMediaInfo(nullptr, &media)) || media.width <= 0 ||
      media.height <= 0)
    throw HostError(
        "the effect reports no picture size (is the preview "
        "picture missing from the resource module?); give --size");
  return {media.width, media.height};
}

// Last step of both commands: the surface is converted and saved first, and the written message
// comes only after SavePicture has returned.
void WriteSurface(ISurface* surface, const std::string& output) {
  const fs::path path = PathFromArg(output);
  SavePicture(path, SurfaceToImage(surface));
  SayWritten(PathText(path));
}

}  // namespace

int RunPreview(const GlobalOptions& options, const std::string& effect,
               const std::string& output, double time,
               const std::string& size) {
  ClaimOutput(PathFromArg(output));
  const EffectModule module(LayoutFor(options));
  // Declared after module, so that clip and frame are released before the module they came from.
  RefPtr<IClip> clip = module.CreateClip(effect);
  const Size s = size.empty() ? MediaSize(clip.get()) : ParseSize(size);
  RefPtr<ISurface> frame;
  const Result r =
      clip->GetPreviewFrame(nullptr, time, frame.Put(), s.width, s.height);
  // Tested before the general failure, so that the message can name the duration instead of only a
  // result code.
  if (r == VideoEdit::VED_E_OUT_OF_RANGE) {
    int32_t duration = 0;
    clip->GetDuration(&duration);
    throw HostError("time " + std::to_string(time) +
                    " is past the effect's duration " +
                    std::to_string(duration));
  }
  // A success code without a surface counts as a failure too; WriteSurface needs a real one.
  if (Failed(r) || !frame)
    throw HostError("the effect gives no preview frame (" + ResultText(r) +
                    ")");
  WriteSurface(frame.get(), output);
  return 0;
}

int RunThumbnail(const GlobalOptions& options, const std::string& effect,
                 const std::string& output, const std::string& size) {
  // Unlike the preview, this has no fallback to the clip's own size: an empty text has no x, so
  // ParseSize throws before the module is loaded.
  const Size s = ParseSize(size);
  ClaimOutput(PathFromArg(output));
  const EffectModule module(LayoutFor(options));
  RefPtr<IClip> clip = module.CreateClip(effect);
  RefPtr<ISurface> thumbnail;
  const Result r = clip->GetThumbnail(s.width, s.height, thumbnail.Put());
  if (Failed(r) || !thumbnail)
    throw HostError("the effect gives no thumbnail (" + ResultText(r) + ")");
  WriteSurface(thumbnail.get(), output);
  return 0;
}

}  // namespace qvx::host
