// The tool's subcommands. Each returns the exit code or throws HostError;
// main.cpp parses the command line into these records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/module_host.h"

namespace qvx::host {

struct GlobalOptions {
  std::string moduleDir;  // empty: DefaultModuleDir()
};

ModuleLayout LayoutFor(const GlobalOptions& options);

struct Size {
  int width = 0;
  int height = 0;
};
// "WxH" with positive values; throws UsageError.
Size ParseSize(const std::string& text);

// --frames, the same for every command: START:END, frames counted from 0,
// END exclusive, either side may be left out; N alone is 0:N.
struct FrameRange {
  int64_t start = 0;
  std::optional<int64_t> end;
};
FrameRange ParseFrameRange(const std::string& text);

int RunResourceBitmap(const GlobalOptions& options, int id,
                      const std::string& output);

int RunList(const GlobalOptions& options, bool namesOnly);

struct ApplyOptions {
  std::string effect;
  std::string input;
  std::string output;
  bool inPlace = false;
  std::string frames;  // empty: all
  int threads = 0;     // frames at once; 0: DefaultStreamThreads
  int format = 0;      // for pictures: 1, 2 or 4; 0: none asked for
  // auto, direct (the frame in one surface) or planes (each plane in a
  // format-4 surface of its own); auto takes the direct path for 8-bit
  // 4:2:0 streams of even sizes and for pictures given a --format, else
  // the plane-wise path.
  std::string path = "auto";
};
int RunApply(const GlobalOptions& options, const ApplyOptions& apply);

// The frames a stream has worked at once, each on a thread of its own,
// without --threads: from the effect's type number (offset from the first
// type; -1 when unknown), the frame size and the cores.
int DefaultStreamThreads(int effectOffset, int width, int height, int cores);

int RunPreview(const GlobalOptions& options, const std::string& effect,
               const std::string& output, double time, const std::string& size);
int RunThumbnail(const GlobalOptions& options, const std::string& effect,
                 const std::string& output, const std::string& size);

int RunSheet(const GlobalOptions& options, const std::string& output,
             const std::string& picture, const std::string& cell);

// params: the effect's parameters saved to a project file and loaded into a
// new effect of the same type (or, with loadOnly, a given file loaded and the
// result saved to out).
struct ParamsOptions {
  std::string effect;
  std::string project;
  std::string from;  // loaded into the first effect before its save
  std::string out;   // the second effect's save
  bool loadOnly = false;
  std::string via = "serialize";  // or "serialize2": the loader used
};
int RunParams(const GlobalOptions& options, const ParamsOptions& params);

// frames: a FrameRange with an end; the pattern of frame t moves with t.
int RunGenerate(const std::string& output, const std::string& frames,
                const std::string& size);

}  // namespace qvx::host
