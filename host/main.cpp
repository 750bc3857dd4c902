// quorvantix: the reference host. It loads the effect module as a video
// editor does and applies its effects to pictures and YUV4MPEG2 streams.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>

#include "host/binary_version.h"
#include "host/commands.h"
#include "host/files.h"
#include "host/host_error.h"
#include "host/image_file.h"
#include "host/messages.h"
#include "host/name_match.h"
#include "host/process.h"
#include "tool_entry.h"

namespace {

using namespace qvx::host;

// Footer of the tool's help and of each command's. QVX_MODULE_DIR_FROM_BIN must be a string
// literal, since it is joined to its neighbours at compile time.
constexpr const char* kEpilog =
    "Exit codes: 0 success, 1 failure, 2 usage error.\n"
    "These go before or after the command: --module-dir DIR names the "
    "directory holding ZelSurface.dll and plugins/ (Quorvantix.dll, "
    "QuorvantixRes.ae), by default the one above this tool's bin/ when it "
    "holds them, else " QVX_MODULE_DIR_FROM_BIN
    " from bin/ (an installed tree); -y overwrites outputs that exist, -n "
    "never does (an error), and without either the tool asks on a terminal "
    "and refuses otherwise; -q shows only "
    "errors; --no-progress drops the progress line; --max-pixels N bounds the "
    "pictures read.\n"
    "--frames, wherever it appears: N or START:END, frames counted from 0, "
    "END exclusive; N is 0:N, the first N frames.\n";

// A working example of each command, shown with its usage when it is used
// wrongly.
const std::map<std::string, std::string> kExamples = {
    {"resource-bitmap", "quorvantix resource-bitmap 4001 picture.png"},
    {"list", "quorvantix list --names"},
    {"apply", "quorvantix apply \"Flip Horizontal\" in.y4m out.y4m"},
    {"preview", "quorvantix preview \"Lake\" lake.png --time 1000"},
    {"thumbnail", "quorvantix thumbnail \"Multiply\" thumb.png --size 128x96"},
    {"sheet", "quorvantix sheet sheet.png photo.png"},
    {"generate", "quorvantix generate clip.y4m --frames 50 --size 352x288"},
    {"params", "quorvantix params \"Lake\" project.xml --from mine.xml"},
};

// The right form of the command that was used wrongly (or of the tool when
// no command was recognised), to follow the message that says what is
// wrong.
std::string RightForm(const CLI::App& app, const CLI::App* command) {
  // Without a command the form lists the names of all defined subcommands: an empty filter given
  // to get_subcommands selects every one, while the call without arguments returns just those
  // parsed.
  if (command == nullptr) {
    std::string names;
    for (const CLI::App* sub : app.get_subcommands({})) {
      if (!names.empty()) names += ", ";
      names += sub->get_name();
    }
    return "Usage: quorvantix [OPTIONS] SUBCOMMAND ...\nSubcommands: " + names +
           "\nRun \"quorvantix --help\" for what each does.";
  }
  const std::string name = command->get_name();
  // The formatter's trailing newlines are stripped so that the example and the help hint each
  // follow on the very next line.
  std::string usage =
      CLI::Formatter().make_usage(command, "quorvantix " + name);
  while (!usage.empty() && usage.back() == '\n') usage.pop_back();
  // A command missing from kExamples still gets its usage, just without an "e.g." line, so the
  // names there must match those given to add_subcommand.
  const auto example = kExamples.find(name);
  if (example != kExamples.end()) usage += "\n  e.g. " + example->second;
  return usage + "\nRun \"quorvantix " + name + " --help\" for every option.";
}

// What the parser found wrong, then the right form.
std::string ParseFailure(const CLI::App* app, const CLI::Error& error) {
  // Installed as the parser's failure message. The wording depends on two things: whether a
  // command was recognised, and which arguments were left over. The parser's own text survives
  // only when a command was recognised and nothing was left over, as with a missing required
  // argument or a value its check refuses.
  const std::vector<CLI::App*> parsed = app->get_subcommands();
  const CLI::App* command = parsed.empty() ? nullptr : parsed.front();
  std::string what = error.what();
  const std::vector<std::string> rest = app->remaining();
  // The rfind test means "does not start with a dash": for "aply in.png out.png" the first
  // leftover is taken as a mistyped command and compared with the real names.
  if (command == nullptr && !rest.empty() && rest.front().rfind("-", 0) != 0) {
    std::vector<std::string> names;
    for (const CLI::App* sub : app->get_subcommands({}))
      names.push_back(sub->get_name());
    what = "\"" + rest.front() + "\" is not a command";
    const std::vector<std::string> closest = ClosestNames(rest.front(), names);
    if (!closest.empty())
      what += "; did you mean " + QuotedChoice(closest) + "?";
  } else if (command == nullptr) {
    what = "a command is needed";
  } else if (!rest.empty()) {
    // An unknown option explains the rest, which it left without a place.
    const auto option = std::find_if(
        rest.begin(), rest.end(),
        [](const std::string& a) { return a.size() > 1 && a[0] == '-'; });
    // An option among the leftovers is reported before any plain word, wherever it stands. A lone
    // "-" does not count as one, because it stands for standard input or output.
    const std::string& first = option != rest.end() ? *option : rest.front();
    if (option != rest.end()) {
      std::vector<std::string> options;
      // The suggestions cover the command's options and the global ones, since both are accepted
      // after the command. Positionals such as EFFECT are left out: their names are never typed.
      for (const CLI::App* owner : {command, app})
        for (const CLI::Option* known : owner->get_options())
          if (!known->get_name().empty() && !known->get_positional())
            options.push_back(known->get_name());
      // Drops an attached value before comparing, so "--sise=64x64" is looked up and reported as
      // "--sise". Without '=' find gives npos and the whole argument is kept.
      const std::string typed = first.substr(0, first.find('='));
      what = "\"" + typed + "\" is not an option of " + command->get_name();
      const std::vector<std::string> closest = ClosestNames(typed, options);
      if (!closest.empty())
        what += "; did you mean " + QuotedChoice(closest) + "?";
    } else {
      what = "\"" + first + "\" is one argument more than " +
             command->get_name() + " takes";
    }
  }
  return "quorvantix: " + what + "\n" + RightForm(*app, command) + "\n";
}

// Declares the options and commands, parses the command line, stores the process-wide settings and
// then runs the one command chosen. The options write straight into the local variables declared
// beside them, so these have to outlive app.parse. Returns the exit code; errors other than parse
// errors leave as exceptions for RunTool to report.
int Main(int argc, char** argv) {
  CLI::App app{
      "Applies the Quorvantix video effects to pictures and "
      "YUV4MPEG2 streams, loading the module as a host does.",
      "quorvantix"};
  // A path such as /tmp/a.png is a path on every system, never an option.
  app.allow_windows_style_options(false);
  // Holds what the commands receive as global options. Overwriting, verbosity and the pixel limit
  // do not travel in it: they are set through their own functions after parsing.
  GlobalOptions global;
  // Declared ahead of the version flag because the callback captures it by reference. It is filled
  // in further down, before parsing starts, so the callback sees the real option.
  CLI::Option* moduleDir = nullptr;
  // Runs before the options' values are stored, so it takes --module-dir
  // from what was parsed.
  app.set_version_flag(
      "--version",
      [&moduleDir]() -> std::string {
        // A fresh set of options, because global.moduleDir may not have been stored yet when this
        // runs.
        GlobalOptions options;
        if (moduleDir != nullptr && !moduleDir->results().empty())
          options.moduleDir = moduleDir->results().back();
        // A module that cannot be loaded does not hide the tool's own version: the HostError text
        // is printed beneath it, and --version still counts as a success.
        try {
          return VersionReport(options, QVX_VERSION);
        } catch (const HostError& e) {
          return std::string("quorvantix ") + QVX_VERSION + "\n" + e.what();
        }
      },
      "The versions of the tool, the module and the surface library, and "
      "the instruction-set tiers in use");
  app.footer(kEpilog);
  // Exactly one command per run. The dispatch at the end relies on it.
  app.require_subcommand(1, 1);
  // Global options may also follow the subcommand.
  app.fallthrough();

  moduleDir = app.add_option(
      "--module-dir", global.moduleDir,
      "Directory holding ZelSurface.dll and plugins/ (default: the one "
      "above this tool's bin/, else " QVX_MODULE_DIR_FROM_BIN " from bin/)");
  bool overwrite = false, neverOverwrite = false;
  Verbosity verbosity;
  bool noProgress = false;
  // Kept so that -n can exclude it. Giving both is a parse error, which is why the choice of
  // overwrite mode later needs no rule for the two together.
  CLI::Option* yes = app.add_flag(
      "-y", overwrite, "Overwrite outputs that exist, without asking");
  app.add_flag("-n", neverOverwrite,
               "Never overwrite an output that exists: stop with an error "
               "instead (without -y or -n the tool asks on a terminal and "
               "refuses otherwise)")
      ->excludes(yes);
  app.add_flag("-q,--quiet", verbosity.quiet,
               "Only errors: no progress, no paths written, no notes or "
               "warnings");
  app.add_flag("--no-progress", noProgress,
               "No progress line (it appears only when standard error is a "
               "terminal)");
  // The initial value is the default in force when the option is absent; the check lets only
  // positive numbers replace it.
  int64_t maxPixels = kDefaultMaxPicturePixels;
  app.add_option("--max-pixels", maxPixels,
                 "Largest picture read, in pixels (default " +
                     std::to_string(kDefaultMaxPicturePixels) +
                     "); a side is at most " + std::to_string(kMaxPictureSide) +
                     " whatever this says")
      ->check(CLI::PositiveNumber);
  // app.exit calls this to build the text for a failed parse, so it has to be set before the
  // handler below runs.
  app.failure_message(ParseFailure);

  // resource-bitmap
  std::vector<std::string> bitmapArgs;
  // One list takes both arguments, because the optional one comes first: with a single value it is
  // the output, with two the identifier precedes it. The limits of 1 and 2 guarantee that the list
  // has a last element.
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
  // These options write into the fields of one ApplyOptions, so what that struct initialises is
  // the default for anything not given here.
  CLI::App* applyCmd = app.add_subcommand(
      "apply",
      "Apply an effect to a picture or a stream.\n"
      "INPUT and OUTPUT: .y4m streams (- for standard input or output; "
      "4:2:0, 4:1:1, 4:2:2, 4:4:4, with alpha, mono, 8 to 16 bits) or "
      ".png/.bmp pictures (grey, RGB, with alpha, 8 or 16 bits).\n"
      "Paths: direct puts the whole frame into one surface, as a host "
      "does (8-bit 4:2:0 streams; pictures in the --format surface); planes "
      "hands each plane (Y, Cb, Cr, R, G, B, A, grey, or the high and low "
      "bytes of 16-bit samples) to the module as the luma of a format-4 "
      "surface of its own, which keeps every channel and sample. auto: "
      "direct for 8-bit 4:2:0 streams of even width and height and for "
      "pictures given --format, planes for everything else. 16-bit samples "
      "go only through effects that move samples unchanged (the flips, the "
      "mirrors, Repeating Cubes, the quarter turns of square frames); the "
      "others refuse them.");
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
                       "N or START:END: only these frames are written, "
                       "counted from 0, END exclusive, either side may be "
                       "left out; N is 0:N, the first N");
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
                   "Surface format of the direct path for pictures: 1 (BGR), "
                   "2 (BGRA) or 4 (planar YUV 4:2:0, the default); giving it "
                   "chooses the direct path. Streams always use 4")
      ->check(CLI::IsMember({1, 2, 4}));
  applyCmd
      ->add_option("--path", apply.path,
                   "auto, direct or planes (see above): how the frame goes "
                   "to the module")
      ->check(CLI::IsMember({"auto", "direct", "planes"}))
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
  // Left empty when not given, and passed on as an empty string; the size is not parsed here, so
  // the parser accepts any text.
  preview->add_option("--size", previewSize,
                      "WIDTHxHEIGHT (default: the preview picture's)");

  // thumbnail
  std::string thumbEffect, thumbOut, thumbSize = "128x96";
  CLI::App* thumbnail = app.add_subcommand(
      "thumbnail", "Write an effect's thumbnail (GetThumbnail)");
  thumbnail->add_option("EFFECT", thumbEffect, "Effect display name")
      ->required();
  thumbnail->add_option("OUT", thumbOut, "Output picture")->required();
  // The variable's initial 128x96 is the default, and capture_default_str copies it into the help.
  // That call reads the value at once, so the variable has to be initialised before it.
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
  std::string genOut, genSize = "352x288", genFrames = "50";
  CLI::App* generate = app.add_subcommand(
      "generate", "Write a short synthetic test clip (.y4m, - for output)");
  generate->add_option("OUT", genOut, "Output stream")->required();
  // Stays text so that both forms fit: "50" makes frames 0 to 49, and "10:20" makes frames 10 to
  // 19. RunGenerate receives it unparsed.
  generate
      ->add_option("--frames", genFrames,
                   "N or START:END: the frames made, counted from 0, END "
                   "exclusive (at most 1000000); N is 0:N. The pattern "
                   "moves with the frame's number")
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

  // Each command's help prints its own footer, so the shared one is attached to every command.
  // This has to come after the last add_subcommand, or a later command would lack it.
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
    sub->footer(kEpilog);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version requests also arrive as ParseError. app.exit prints the fitting text and
    // returns 0 for them; the parser's various nonzero codes are all folded into the one usage
    // code the help promises.
    const int code = app.exit(e);
    return code == 0 ? 0 : kExitUsage;
  }
  // These settings are made before any command runs, since commands read them as process-wide
  // state.
  SetOverwrite(overwrite        ? Overwrite::kAlways
               : neverOverwrite ? Overwrite::kNever
                                : Overwrite::kAsk);
  // The flag is negative and the field positive, so it is inverted here rather than bound directly
  // as quiet is.
  verbosity.progress = !noProgress;
  SetVerbosity(verbosity);
  SetMaxPicturePixels(maxPixels);

  // A usage error found by a command gets the command's right form too.
  const std::vector<CLI::App*> parsed = app.get_subcommands();
  // Just UsageError is caught here, to be thrown again with the usage text appended. Failures of
  // other kinds, such as a library error, go up to RunTool without it, as the command line was not
  // at fault.
  try {
    if (resourceBitmap->parsed()) {
      int id = 4001;
      if (bitmapArgs.size() == 2) {
        try {
          // stoi stops at the first character that is not a digit, so "40x" gives 40 with used at
          // 2. Comparing used with the length of 3 refuses it instead of loading bitmap 40.
          size_t used = 0;
          id = std::stoi(bitmapArgs[0], &used);
          // Caught by the handler just below, together with what stoi throws for text without
          // digits or a number too large for int, so all three give the same message.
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
    // The one command that is not handed the global options: it makes its clip without
    // --module-dir.
    if (generate->parsed()) return RunGenerate(genOut, genFrames, genSize);
  } catch (const UsageError& e) {
    throw UsageError(std::string(e.what()) + "\n" +
                     RightForm(app, parsed.empty() ? nullptr : parsed.front()));
  }
  // Not reached while every command has a branch above, because the parser insists on one. A
  // command added without a branch would end here as a usage error.
  return kExitUsage;
}

}  // namespace

namespace {

// Output that never reached standard output (a full disk, a closed pipe) is
// a failure like any other, also after a command that succeeded.
int FinishOutput(int code) {
  // Cleared so that a value left by earlier work is not reported as the reason for a failed write.
  errno = 0;
  // The stream and the C library may each hold unwritten output, so both are flushed. The tests
  // after it also catch a write that failed earlier in the run, which leaves the error state set.
  std::cout.flush();
  const bool lost =
      !std::cout.good() || std::fflush(stdout) != 0 || std::ferror(stdout);
  if (!lost) return code;
  // Saved before std::cerr is used, as printing may change errno. It is 0 when the write failed
  // before errno was cleared, and the message then gives no reason.
  const int fault = errno;
  std::cerr << "quorvantix: writing to standard output failed"
            << (fault != 0 ? std::string(": ") + std::strerror(fault) : "")
            << '\n';
  // Success turns into failure, but a code that already reports an error is kept: 0 becomes 1,
  // while 2 stays 2.
  return code == 0 ? kExitFailure : code;
}

}  // namespace

// The tool's outermost layer: it turns exceptions into one message on standard error and an exit
// code. HostError carries its own code and is caught first; any other standard exception counts as
// a plain failure.
int qvx::host::RunTool(int argc, char** argv) {
  // Has to precede any input or output on the standard streams. Afterwards std::cout no longer
  // shares the C library's buffering, so text sent through both can come out in a different order.
  std::ios::sync_with_stdio(false);
  // Set up before Main, so that it is in place before a command can create a file.
  RemoveTemporariesOnInterrupt();
  int code = kExitFailure;
  try {
    code = Main(argc, argv);
  } catch (const HostError& e) {
    std::cerr << "quorvantix: " << e.what() << '\n';
    code = e.exitCode();
  } catch (const std::exception& e) {
    std::cerr << "quorvantix: " << e.what() << '\n';
    code = kExitFailure;
  }
  // Placed after the handlers so that output is flushed and checked after a failed command as
  // well.
  return FinishOutput(code);
}
