// Running the built tool as a user runs it, with ffmpeg beside it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/image_file.h"
#include "host/y4m.h"
#include "tests/support/test_support.h"

namespace qvx::host {

namespace fs = std::filesystem;

inline std::string Quote(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

struct Outcome {
  int code = -1;
  std::string out, err;
};

// Runs a shell command line with standard output and error captured.
inline Outcome Shell(const std::string& line, const fs::path& scratch) {
  const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt",
                 rc = scratch / "rc.txt";
  const std::string command = "( " + line + " ) >" + Quote(out.string()) +
                              " 2>" + Quote(err.string()) + "; echo $? >" +
                              Quote(rc.string());
  Outcome o;
  if (std::system(command.c_str()) != 0) return o;
  o.code = std::atoi(ReadText(rc).c_str());
  o.out = ReadText(out);
  o.err = ReadText(err);
  return o;
}

// The tool under test is this build's unless QVX_TOOL names another command
// for it (the Windows build's tool under Wine), with QVX_TOOL_DIST the
// layout that tool loads.
inline fs::path Tool() {
  const char* tool = std::getenv("QVX_TOOL");
  return tool != nullptr ? fs::path(tool)
                         : test::DistDir() / "bin" / "quorvantix";
}
// True when the tool under test is a Windows build's (QVX_TOOL_WINDOWS).
inline bool WindowsTool() { return std::getenv("QVX_TOOL_WINDOWS") != nullptr; }
inline fs::path ToolDist() {
  const char* dist = std::getenv("QVX_TOOL_DIST");
  return dist != nullptr ? fs::path(dist) : test::DistDir();
}

class Cli : public ::testing::Test {
 protected:
  Outcome Run(const std::vector<std::string>& args,
              const std::string& redirect = "") {
    std::string line = Quote(Tool().string());
    for (const std::string& a : args) line += " " + Quote(a);
    return Shell(line + " " + redirect, dir_.path());
  }
  fs::path Path(const std::string& name) const { return dir_.path() / name; }

  // Display names in the enumerator's order: type 1000 first.
  const std::vector<std::string>& Names() {
    static std::vector<std::string> names;
    if (names.empty()) {
      const Outcome o = Run({"list", "--names"});
      EXPECT_EQ(o.code, 0) << o.err;
      std::istringstream lines(o.out);
      for (std::string l; std::getline(lines, l);) names.push_back(l);
    }
    return names;
  }
  // The display name of effect type 1000 + offset.
  std::string Name(int offset) {
    const auto& names = Names();
    return size_t(offset) < names.size() ? names[size_t(offset)] : "?";
  }

  void Ffmpeg(const std::string& args) {
    const Outcome o = Shell("ffmpeg -nostdin -v error -y " + args, dir_.path());
    ASSERT_EQ(o.code, 0) << "ffmpeg " << args << "\n" << o.err;
  }
  // A clip from ffmpeg's own test pattern generator.
  fs::path TestClip(const std::string& size, int frames,
                    const std::string& name = "testsrc.y4m") {
    const fs::path path = Path(name);
    Ffmpeg("-f lavfi -i testsrc=size=" + size + ":rate=25 -frames:v " +
           std::to_string(frames) + " -pix_fmt yuv420p -f yuv4mpegpipe " +
           Quote(path.string()));
    return path;
  }
  // "width,height,frames" as ffprobe decodes the file.
  std::string Probe(const fs::path& path) {
    const Outcome o = Shell(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,nb_read_frames -of csv=p=0 " +
            Quote(path.string()),
        dir_.path());
    EXPECT_EQ(o.code, 0) << o.err;
    std::string text = o.out;
    while (!text.empty() && (text.back() == '\n' || text.back() == ','))
      text.pop_back();
    return text;
  }

  test::ScratchDir dir_;
};

inline std::vector<YuvFrame> Frames(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  Y4mReader reader(in);
  std::vector<YuvFrame> frames;
  for (YuvFrame f; reader.ReadFrame(f);) frames.push_back(f);
  return frames;
}

}  // namespace qvx::host
