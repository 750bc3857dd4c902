// sheet: every effect side by side on one picture, each under its name.
#include "host/commands.h"
#include "host/effect_needs.h"
#include "host/files.h"
#include "host/host_error.h"
#include "host/image_file.h"
#include "host/label_font.h"
#include "host/messages.h"
#include "host/surface_convert.h"

namespace qvx::host {

namespace {

using VideoEdit::Failed;
using VideoEdit::Result;

constexpr int kColumns = 4;
constexpr int kMargin = 8;
constexpr int kLabelScale = 2;
constexpr int kDefaultCellWidth = 352;
constexpr uint8_t kBackground = 40;

struct Cell {
  std::string label;
  Image picture;  // empty when the effect failed
};

// Scales through the surface library, as a host would for a monitor.
Image Scaled(RefPtr<ISurface> surface, Size cell) {
  // The resize works on the surface itself, so the caller's surface changes; pass a clone if the
  // original is still needed. A surface already at the cell size is left as it is.
  const SurfaceDesc desc = GetDesc(surface.get());
  if (desc.width != cell.width || desc.height != cell.height) {
    surface->Resize(cell.width, cell.height, 0, 0);
    surface->Update();
  }
  return SurfaceToImage(surface.get());
}

// A picture up to 352 wide keeps its size; a wider one shrinks in proportion, so 1920x1080 gets
// the height 1080 * 352 / 1920 = 198. The product is taken in 64 bits, and a very flat picture
// still gets one row.
Size DefaultCell(int width, int height) {
  if (width <= kDefaultCellWidth) return {width, height};
  return {kDefaultCellWidth,
          std::max(1, int(int64_t(height) * kDefaultCellWidth / width))};
}

RefPtr<ISurface> PreviewPicture(const ModuleLayout& layout,
                                ISurfaceFactory* factory) {
  // The untouched picture comes from the resource module, bitmap 4001, made
  // into a surface as the module makes its own.
  const ResourceModule resources(layout.Resources());
  Platform::GlobalHandle dib = PackedDibFromResource(resources.Bitmap(4001));
  RefPtr<ISurface> surface;
  const Result r =
      factory->CreateFromDib(dib, 2, 1, VideoEdit::kFormatI420, surface.Put());
  // Freed before the result is tested, so that the handle is released on failure as well.
  Platform::GlobalFree(dib);
  if (Failed(r) || !surface)
    throw HostError("the surface library refuses the preview picture (" +
                    ResultText(r) + ")");
  return surface;
}

Image Compose(const std::vector<Cell>& cells, Size cell) {
  const int labelBand = LabelHeight(kLabelScale) + kMargin;
  // Rounded up, so 9 cells take 3 rows. With fewer than 4 cells the sheet is only as wide as they
  // need.
  const int rows = int((cells.size() + kColumns - 1) / kColumns);
  const int columns = std::min<int>(kColumns, int(cells.size()));
  Image sheet(kMargin + columns * (cell.width + kMargin),
              kMargin + rows * (cell.height + labelBand + kMargin), 3);
  std::fill(sheet.pixels.begin(), sheet.pixels.end(), kBackground);
  for (size_t i = 0; i < cells.size(); ++i) {
    // Cells fill row by row: cell 5 stands in column 1 of row 1, and with cells 352 wide its left
    // edge is 8 + 1 * (352 + 8) = 368.
    const int x0 = kMargin + int(i % kColumns) * (cell.width + kMargin);
    const int y0 =
        kMargin + int(i / kColumns) * (cell.height + labelBand + kMargin);
    const Image& picture = cells[i].picture;
    for (int y = 0; y < cell.height; ++y)
      for (int x = 0; x < cell.width; ++x) {
        uint8_t* p = sheet.at(x0 + x, y0 + y);
        // The empty Image of a failed effect does not match the cell size, which is what selects
        // the red fill. The test also keeps picture.at within a picture of another size.
        if (picture.width == cell.width && picture.height == cell.height) {
          const uint8_t* q = picture.at(x, y);
          p[0] = q[0], p[1] = q[1], p[2] = q[2];
        } else {
          p[0] = 96, p[1] = 0, p[2] = 0;  // failed: dark red
        }
      }
    std::string label = cells[i].label;
    // Cuts the name from the end until it fits the cell width, to keep it off its neighbour; one
    // character is left even if that is too wide.
    while (label.size() > 1 && LabelWidth(label, kLabelScale) > cell.width)
      label.pop_back();
    DrawLabel(sheet, x0, y0 + cell.height + kMargin / 2, label, kLabelScale,
              {235, 235, 235});
  }
  return sheet;
}

}  // namespace

int RunSheet(const GlobalOptions& options, const std::string& output,
             const std::string& picture, const std::string& cellText) {
  ClaimOutput(PathFromArg(output));
  const ModuleLayout layout = LayoutFor(options);
  std::optional<Image> given;
  if (!picture.empty()) given = LoadPicture(PathFromArg(picture));

  // Declared before the factory, surfaces and clips, so that they are all released before the
  // module is.
  const EffectModule module(layout);
  RefPtr<ISurfaceFactory> factory = module.SurfaceFactory();
  const std::vector<std::string> names = module.EffectNames();
  if (names.empty()) throw HostError("the module lists no effects");

  RefPtr<ISurface> original =
      given ? ImageToSurface(factory.get(), ToRgb8(*given),
                             VideoEdit::kFormatI420, false)
            : PreviewPicture(layout, factory.get());
  const SurfaceDesc desc = GetDesc(original.get());
  const Size cell = cellText.empty() ? DefaultCell(desc.width, desc.height)
                                     : ParseSize(cellText);

  std::vector<Cell> cells;
  std::vector<std::string> failed;
  {
    // Scaled would resize original in place, and each Apply below needs it at full size, so the
    // first cell is made from a clone.
    RefPtr<ISurface> copy;
    original->Clone(copy.Put());
    if (!copy) throw HostError("the surface library cannot copy a surface");
    cells.push_back(
        {given ? "original" : "preview picture", Scaled(copy, cell)});
  }
  for (const std::string& name : names) {
    RefPtr<IClip> clip = module.CreateClip(name);
    RefPtr<ISurface> frame;
    Result r;
    // A given picture goes through the effect at its own size and Scaled fits the result to the
    // cell. Without one, the clip is asked for its preview frame at cell size, and Scaled resizes
    // only if the frame comes back different.
    if (given) {
      RefPtr<IEffect> effect = EffectModule::EffectOf(clip.get());
      int32_t duration = 0;
      clip->GetDuration(&duration);
      r = effect->Apply(original.get(), frame.Put(), 0, duration, 0);
    } else {
      r = clip->GetPreviewFrame(nullptr, 0.0, frame.Put(), cell.width,
                                cell.height);
    }
    if (Failed(r) || !frame) {
      failed.push_back(given ? RefusalMessage(name, "the picture", desc,
                                              Material::kPicture, r)
                             : name + " (" + ResultText(r) + ")");
      // The failed effect keeps its place in the grid under its name, and the loop goes on to the
      // remaining effects.
      cells.push_back({name, Image()});
      continue;
    }
    cells.push_back({name, Scaled(frame, cell)});
  }

  const fs::path path = PathFromArg(output);
  SavePicture(path, Compose(cells, cell));
  SayWritten(PathText(path));
  // Thrown only after the sheet is saved: the command reports failure, yet the picture is there to
  // show which effects worked.
  if (!failed.empty()) {
    std::string message = "these effects failed (dark red cells):";
    for (const std::string& f : failed) message += "\n  " + f;
    throw HostError(message);
  }
  return 0;
}

}  // namespace qvx::host
