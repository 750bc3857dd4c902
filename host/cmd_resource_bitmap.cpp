// resource-bitmap: a bitmap of the resource module turned into a surface the
// way the module builds its preview picture, then written as a picture.
#include "host/commands.h"
#include "host/files.h"
#include "host/host_error.h"
#include "host/image_file.h"
#include "host/messages.h"
#include "host/surface_convert.h"

namespace qvx::host {

int RunResourceBitmap(const GlobalOptions& options, int id,
                      const std::string& output) {
  if (id < 0 || id > 0xFFFF)
    throw UsageError("bitmap identifier " + std::to_string(id) +
                     " is outside 0..65535");
  ClaimOutput(PathFromArg(output));
  const ModuleLayout layout = LayoutFor(options);
  // Loaded first, freed last: the surface lives in its code.
  const SurfaceLibrary surfaces(layout.SurfaceLibrary());
  const ResourceModule resources(layout.Resources());

  RefPtr<ISurfaceFactory> factory = surfaces.Factory();
  Platform::GlobalHandle dib =
      PackedDibFromResource(resources.Bitmap(uint16_t(id)));
  RefPtr<ISurface> surface;
  // 2, 1: the arguments every caller passes; 4: make a planar surface.
  const VideoEdit::Result r =
      factory->CreateFromDib(dib, 2, 1, VideoEdit::kFormatI420, surface.Put());
  // The library has taken what it needs.
  Platform::GlobalFree(dib);
  if (VideoEdit::Failed(r) || !surface)
    throw HostError("the surface library refuses bitmap " + std::to_string(id) +
                    " (" + ResultText(r) + ")");

  const fs::path path = PathFromArg(output);
  SavePicture(path, SurfaceToImage(surface.get()));
  SayWritten(PathText(path));
  return 0;
}

}  // namespace qvx::host
