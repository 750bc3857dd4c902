// quorvantix: the reference host. It loads the effect module as a video
// editor does and applies its effects to pictures and YUV4MPEG2 streams.
#include <CLI/CLI.hpp>
#include <iostream>

#include "host/commands.h"
#include "host/host_error.h"
#include "tool_entry.h"

#ifndef QVX_VERSION
#define QVX_VERSION "0.0.0"
#endif

namespace {

using namespace qvx::host;

constexpr const char* kEpilog =
    "Exit codes: 0 success, 1 failure, 2 usage error.\n"
    "--module-dir DIR (before or after the subcommand) names the directory "
    "holding ZelSurface.dll and plugins/ (Quorvantix.dll, QuorvantixRes.ae); "
    "by default the one above this tool's bin/.\n";

int Main(int argc, char** argv) {
  CLI::App app{
      "Applies the Quorvantix video effects to pictures and "
      "YUV4MPEG2 streams, loading the module as a host does.",
      "quorvantix"};
  // A path such as /tmp/a.png is a path on every system, never an option.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("quorvantix ") + QVX_VERSION);
  app.footer(kEpilog);
  app.require_subcommand(1, 1);
  // Global options may also follow the subcommand.
  app.fallthrough();

  GlobalOptions global;
  app.add_option("--module-dir", global.moduleDir,
                 "Directory holding ZelSurface.dll and plugins/");

  // resource-bitmap
  std::vector<std::string> bitmapArgs;
  CLI::App* resourceBitmap = app.add_subcommand(
      "resource-bitmap",
      "Turn a bitmap of the resource module into a surface, as the module "
      "does, and write it as a picture");
  resourceBitmap
      ->add_option("[ID] OUT", bitmapArgs,
                   "Bitmap identifier (default 4001, the preview picture) and "
                   "output picture (.png, .bmp)")
      ->expected(1, 2)
      ->required();

  // list
  bool namesOnly = false;
  CLI::App* list = app.add_subcommand(
      "list", "List the effect types with their information texts");
  list->add_flag("--names", namesOnly, "Only the display names, one a line");

  // apply
  ApplyOptions apply;
  CLI::App* applyCmd = app.add_subcommand(
      "apply",
      "Apply an effect to a picture or a stream.\n"
      "INPUT and OUTPUT: .y4m streams (8-bit 4:2:0; - for standard input or "
      "output) or .png/.bmp pictures");
  applyCmd->add_option("EFFECT", apply.effect, "Effect display name")
      ->required();
  applyCmd->add_option("INPUT", apply.input, "Input stream or picture")
      ->required();
  applyCmd->add_option("OUTPUT", apply.output, "Output stream or picture")
      ->required();
  applyCmd->add_flag("--in-place", apply.inPlace,
                     "Mark the source surface in-place, so the effect "
                     "transforms it instead of making a new one");
  applyCmd->add_option("--frames", apply.frames,
                       "START:END, frames counted from 0, END exclusive; "
                       "only these frames are written");
  applyCmd
      ->add_option(
          "--threads", apply.threads,
          "Frames of a stream worked at once, each on a thread of its own "
          "(at most one fewer than the cores); with more than one, another "
          "thread reads ahead, and the results are written in order. "
          "Default: 3 for the flips and mirrors, which reading and writing "
          "bound, 8 for the others; fewer on fewer cores, and for frames so "
          "large that those in flight would pass 2 GB")
      ->check(CLI::Range(1, 256));
  applyCmd
      ->add_option("--format", apply.format,
                   "Surface format for pictures: 1 (BGR), 2 (BGRA) or "
                   "4 (planar YUV 4:2:0); streams always use 4")
      ->check(CLI::IsMember({1, 2, 4}))
      ->capture_default_str();

  // preview
  std::string previewEffect, previewOut, previewSize;
  double previewTime = 0;
  CLI::App* preview = app.add_subcommand(
      "preview", "Write an effect's preview frame (GetPreviewFrame)");
  preview->add_option("EFFECT", previewEffect, "Effect display name")
      ->required();
  preview->add_option("OUT", previewOut, "Output picture")->required();
  preview->add_option("--time", previewTime, "Time in the clip")
      ->capture_default_str();
  preview->add_option("--size", previewSize,
                      "WIDTHxHEIGHT (default: the preview picture's)");

  // thumbnail
  std::string thumbEffect, thumbOut, thumbSize = "128x96";
  CLI::App* thumbnail = app.add_subcommand(
      "thumbnail", "Write an effect's thumbnail (GetThumbnail)");
  thumbnail->add_option("EFFECT", thumbEffect, "Effect display name")
      ->required();
  thumbnail->add_option("OUT", thumbOut, "Output picture")->required();
  thumbnail->add_option("--size", thumbSize, "WIDTHxHEIGHT")
      ->capture_default_str();

  // sheet
  std::string sheetOut, sheetPicture, sheetCell;
  CLI::App* sheet = app.add_subcommand(
      "sheet",
      "All effects side by side, each labelled, on the module's preview "
      "picture or on PICTURE");
  sheet->add_option("OUT", sheetOut, "Output picture")->required();
  sheet->add_option("PICTURE", sheetPicture, "Picture to apply the effects to");
  sheet->add_option("--cell", sheetCell,
                    "WIDTHxHEIGHT of each cell (default: the picture's, at "
                    "most 352 wide)");

  // generate
  std::string genOut, genSize = "352x288";
  int64_t genFrames = 50;
  CLI::App* generate = app.add_subcommand(
      "generate", "Write a short synthetic test clip (.y4m, - for output)");
  generate->add_option("OUT", genOut, "Output stream")->required();
  generate->add_option("--frames", genFrames, "Number of frames")
      ->check(CLI::Range(int64_t(1), int64_t(1000000)))
      ->capture_default_str();
  generate->add_option("--size", genSize, "WIDTHxHEIGHT")
      ->capture_default_str();

  // params
  ParamsOptions params;
  CLI::App* paramsCmd = app.add_subcommand(
      "params",
      "Save an effect's parameters to an XML project file (ISerialize Save), "
      "load them into a new effect of the same type and save that again: "
      "the two trees must agree. With --load-only, load PROJECT into a new "
      "effect and save what it keeps to --out");
  paramsCmd->add_option("EFFECT", params.effect, "Effect display name")
      ->required();
  paramsCmd
      ->add_option("PROJECT", params.project,
                   "Project file written (read with --load-only)")
      ->required();
  paramsCmd->add_option("--from", params.from,
                        "Project file whose parameters the first effect "
                        "loads before it saves (a new effect has none)");
  paramsCmd->add_option("--out", params.out,
                        "Where the second effect's save goes");
  paramsCmd->add_flag("--load-only", params.loadOnly,
                      "Only load PROJECT into a new effect and save it to "
                      "--out");
  paramsCmd
      ->add_option("--via", params.via,
                   "Loader: serialize (ISerialize Load) or serialize2 "
                   "(ISerialize2 Load)")
      ->check(CLI::IsMember({"serialize", "serialize2"}))
      ->capture_default_str();

  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
    sub->footer(kEpilog);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kExitUsage;
  }

  if (resourceBitmap->parsed()) {
    int id = 4001;
    if (bitmapArgs.size() == 2) {
      try {
        size_t used = 0;
        id = std::stoi(bitmapArgs[0], &used);
        if (used != bitmapArgs[0].size()) throw std::invalid_argument("");
      } catch (const std::exception&) {
        throw UsageError("bitmap identifier \"" + bitmapArgs[0] +
                         "\" is not a number");
      }
    }
    return RunResourceBitmap(global, id, bitmapArgs.back());
  }
  if (list->parsed()) return RunList(global, namesOnly);
  if (applyCmd->parsed()) return RunApply(global, apply);
  if (preview->parsed())
    return RunPreview(global, previewEffect, previewOut, previewTime,
                      previewSize);
  if (thumbnail->parsed())
    return RunThumbnail(global, thumbEffect, thumbOut, thumbSize);
  if (sheet->parsed())
    return RunSheet(global, sheetOut, sheetPicture, sheetCell);
  if (paramsCmd->parsed()) return RunParams(global, params);
  if (generate->parsed()) return RunGenerate(genOut, genFrames, genSize);
  return kExitUsage;
}

}  // namespace

int qvx::host::RunTool(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  try {
    return Main(argc, argv);
  } catch (const HostError& e) {
    std::cerr << "quorvantix: " << e.what() << '\n';
    return e.exitCode();
  } catch (const std::exception& e) {
    std::cerr << "quorvantix: " << e.what() << '\n';
    return kExitFailure;
  }
}
