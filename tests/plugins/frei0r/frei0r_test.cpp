// The plug-ins in ffmpeg's frei0r filter and in the tests' own frei0r host,
// against the tool's plane-wise path on the same frames and, where an
// ffmpeg filter does the same, against ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Runs ffmpeg, melt, the quorvantix tool and frei0r_host as shell commands and compares the raw
// RGBA bytes they leave in a scratch folder. MakeClip writes clip.rgba, which must be there before
// the ffmpeg, melt and host runs read it; ThroughTool writes its own input from the bytes it is
// given. The helpers reuse fixed file names, so they return contents and not paths. Quote guards
// arguments for a POSIX shell by wrapping them in single quotes and writing an inner quote as
// '\'', so a'b becomes 'a'\''b'.
std::string Quote(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A file that is missing or cannot be opened gives an empty result and no error, so callers check
// the size or compare with bytes known not to be empty.
Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)),
               std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream closes on return, so the next command sees the complete
// file.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            std::streamsize(bytes.size()));
}

std::string ReadText(const fs::path& path) {
  const Bytes b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

struct Outcome {
  // Holds what std::system returns, which on POSIX is a wait status and not the plain exit code:
  // an exit with 2 usually reads as 512. The tests therefore only compare it with 0.
  int code = -1;
  std::string out, err;
};

Outcome Shell(const std::string& line, const fs::path& scratch) {
  const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
  // The parentheses put the whole line in a subshell, so the redirections cover everything in it.
  // Both text files are overwritten by each call, hence the copies in Outcome.
  const std::string command =
      "( " + line + " ) >" + Quote(out.string()) + " 2>" + Quote(err.string());
  Outcome o;
  o.code = std::system(command.c_str());
  o.out = ReadText(out);
  o.err = ReadText(err);
  return o;
}

// file name, display name, an ffmpeg filter that does the same (square
// clips for the quarter turns), or none, and whether it takes odd sides.
struct Effect {
  const char* file;
  const char* name;
  const char* ffmpeg;
  bool squareOnly;
  // Rows that leave this out take any size. The rows with false are skipped on odd sizes, where
  // the module would refuse the frame.
  bool anySize = true;
};
// The ffmpeg column gives an independent reference: transpose=1 turns clockwise and transpose=2
// counterclockwise, and Flip Both is a chain of two filters.
const Effect kEffects[] = {
    {"quorvantix_wall_mirror", "Wall Mirror", nullptr, false, false},
    {"quorvantix_table_mirror", "Table Mirror", nullptr, false, false},
    {"quorvantix_flip_horizontal", "Flip Horizontal", "hflip", false},
    {"quorvantix_flip_vertical", "Flip Vertical", "vflip", false},
    {"quorvantix_flip_both", "Flip Both", "hflip,vflip", false},
    {"quorvantix_rotate_left", "Rotate Left", "transpose=2", true},
    {"quorvantix_rotate_right", "Rotate Right", "transpose=1", true},
    {"quorvantix_lake", "Lake", nullptr, false},
    {"quorvantix_multiply", "Multiply", nullptr, false},
    {"quorvantix_repeating_cubes", "Repeating Cubes", nullptr, false, false},
};

struct Clip {
  const char* source;  // an ffmpeg test source
  int width, height, frames;
};
// All sides are multiples of 8, as frei0r asks. One clip is not square and one is, and only the
// square one lets the quarter turns be compared with transpose.
const Clip kClips[] = {
    {"testsrc2", 64, 48, 4},
    {"rgbtestsrc", 32, 32, 3},
};

class Frei0r : public ::testing::Test {
 protected:
  fs::path Path(const std::string& name) const { return dir_.path() / name; }
  static fs::path PluginDir() { return qvx::test::DistDir() / "frei0r-1"; }
  static fs::path Plugin(const Effect& e) {
    return PluginDir() / (std::string(e.file) + ".so");
  }

  Outcome Run(const std::string& line) { return Shell(line, dir_.path()); }

  // The clip as raw RGBA, with an alpha that varies so that keeping it
  // shows.
  Bytes MakeClip(const Clip& clip) {
    const fs::path raw = Path("clip.rgba");
    // The sources make even sizes only; odd ones are cut from them.
    const std::string w = std::to_string(clip.width),
                      h = std::to_string(clip.height);
    // The source is asked for one pixel more each way and cropped from the top left, so 37x23 is
    // cut from 38x24. The change to rgba comes before the crop, because subsampled chroma would
    // not allow a cut at odd sizes.
    const Outcome o =
        Run("ffmpeg -v error -y -f lavfi -i " +
            Quote(std::string(clip.source) +
                  "=size=" + std::to_string(clip.width + 1) + "x" +
                  std::to_string(clip.height + 1) +
                  ":rate=25,format=rgba,crop=" + w + ":" + h + ":0:0") +
            " -frames:v " + std::to_string(clip.frames) +
            " -pix_fmt rgba -f rawvideo " + Quote(raw.string()));
    EXPECT_EQ(o.code, 0) << o.err;
    Bytes bytes = ReadBytes(raw);
    EXPECT_EQ(bytes.size(), size_t(clip.width) * size_t(clip.height) * 4 *
                                size_t(clip.frames));
    // Starts at the first alpha byte and steps by pixel: pixel 40 gets 280 % 251 = 29. The values
    // repeat only after 251 pixels, which matches no clip width here, so rows differ and a moved
    // or flattened alpha is noticed.
    for (size_t i = 3; i < bytes.size(); i += 4)
      bytes[i] = uint8_t((i / 4) * 7 % 251);
    // The file is written again so that programs reading clip.rgba see the same alpha as the
    // returned bytes.
    WriteBytes(raw, bytes);
    return bytes;
  }

  Bytes ThroughFfmpeg(const std::string& filter, const Clip& clip,
                      const fs::path& raw, Outcome* outcome = nullptr) {
    const fs::path out = Path("ffmpeg.rgba");
    // The path variable is set for this one command only. It has no effect on filters of ffmpeg's
    // own, so the same helper also produces the reference frames.
    const Outcome o =
        Run("FREI0R_PATH=" + Quote(PluginDir().string()) +
            " ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s " +
            std::to_string(clip.width) + "x" + std::to_string(clip.height) +
            " -i " + Quote(raw.string()) + " -vf " + Quote(filter) +
            " -f rawvideo -pix_fmt rgba " + Quote(out.string()));
    EXPECT_EQ(o.code, 0) << filter << ": " << o.err;
    if (outcome) *outcome = o;
    // The next call overwrites this file, so the contents are returned. That lets a test hold a
    // plug-in's result and a reference side by side.
    return ReadBytes(out);
  }

  // The tool's plane-wise path on the same frames: R, G, B and A as the
  // four planes of a 4:4:4 stream with alpha, which the tool treats alike.
  Bytes ThroughTool(const char* effect, const Clip& clip, const Bytes& rgba) {
    const size_t pixels = size_t(clip.width) * size_t(clip.height);
    // In this format all four planes have full size, so a frame is the line FRAME and then width *
    // height * 4 bytes: 6 + 12288 for 64x48.
    const std::string header = "YUV4MPEG2 W" + std::to_string(clip.width) +
                               " H" + std::to_string(clip.height) +
                               " F25:1 Ip A1:1 C444alpha\n";
    Bytes y4m(header.begin(), header.end());
    for (int f = 0; f < clip.frames; ++f) {
      for (char c : std::string("FRAME\n")) y4m.push_back(uint8_t(c));
      // Turns interleaved pixels into planes: all R bytes of the frame first, then G, B and A.
      for (size_t plane = 0; plane < 4; ++plane)
        for (size_t i = 0; i < pixels; ++i)
          y4m.push_back(rgba[(size_t(f) * pixels + i) * 4 + plane]);
    }
    WriteBytes(Path("in.y4m"), y4m);
    // The path is named explicitly so that the tool cannot choose another way of processing.
    const Outcome o = Run(
        Quote((qvx::test::DistDir() / "bin" / "quorvantix").string()) +
        " -y -q apply " + Quote(effect) + " " + Quote(Path("in.y4m").string()) +
        " " + Quote(Path("out.y4m").string()) + " --path planes");
    EXPECT_EQ(o.code, 0) << effect << ": " << o.err;
    const Bytes out = ReadBytes(Path("out.y4m"));
    Bytes back;
    size_t at = 0;
    // Moves to the byte after the next line end. At the end of the data it goes one past the size,
    // which is why the loop below tests the position before each frame.
    auto skipLine = [&] {
      while (at < out.size() && out[at] != '\n') ++at;
      ++at;
    };
    skipLine();
    for (int f = 0; f < clip.frames && at < out.size(); ++f) {
      skipLine();
      // A frame that was cut short is dropped, not padded, so the result is shorter than the input
      // and the caller's comparison fails.
      if (at + pixels * 4 > out.size()) break;
      const size_t start = back.size();
      back.resize(start + pixels * 4);
      // The reverse of the split above: byte i of a plane goes back to pixel i, at the offset of
      // that plane.
      for (size_t plane = 0; plane < 4; ++plane)
        for (size_t i = 0; i < pixels; ++i)
          back[start + i * 4 + plane] = out[at + plane * pixels + i];
      at += pixels * 4;
    }
    return back;
  }

  // melt with a profile of the clip's own size and rate, so that it scales
  // nothing, from a lossless copy of the raw clip.
  Bytes ThroughMelt(const char* file, const Clip& clip, const fs::path& raw) {
    const std::string w = std::to_string(clip.width),
                      h = std::to_string(clip.height);
    // The display aspect is width to height with square pixels, so the profile describes the clip
    // exactly and gives melt no reason to resize it.
    const std::string profile =
        "description=clip\nframe_rate_num=25\nframe_rate_den=1\nwidth=" + w +
        "\nheight=" + h +
        "\nprogressive=1\nsample_aspect_num=1\nsample_aspect_den=1\n"
        "display_aspect_num=" +
        w + "\ndisplay_aspect_den=" + h + "\ncolorspace=709\n";
    WriteBytes(Path("profile.txt"), Bytes(profile.begin(), profile.end()));
    // Raw RGBA has no header to tell melt its size or rate, so the frames go unchanged into a
    // container that does.
    Outcome o =
        Run("ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s " + w + "x" + h +
            " -r 25 -i " + Quote(raw.string()) +
            " -c:v rawvideo -pix_fmt rgba " + Quote(Path("clip.nut").string()));
    EXPECT_EQ(o.code, 0) << o.err;
    // Raw video and the rgba image format keep all four channels without loss, and an=1 leaves out
    // audio.
    o = Run("FREI0R_PATH=" + Quote(PluginDir().string()) +
            " melt -silent -quiet -profile " +
            Quote(Path("profile.txt").string()) + " " +
            Quote(Path("clip.nut").string()) + " -filter frei0r." + file +
            " -consumer " + Quote("avformat:" + Path("melt.nut").string()) +
            " vcodec=rawvideo pix_fmt=rgba mlt_image_format=rgba an=1");
    EXPECT_EQ(o.code, 0) << file << ": " << o.err;
    // The container is taken off again, so the result can be compared byte for byte with the
    // tool's frames.
    o = Run("ffmpeg -v error -y -i " + Quote(Path("melt.nut").string()) +
            " -f rawvideo -pix_fmt rgba " + Quote(Path("melt.rgba").string()));
    EXPECT_EQ(o.code, 0) << o.err;
    return ReadBytes(Path("melt.rgba"));
  }

  Outcome Host(const std::vector<std::string>& args) {
    std::string line =
        Quote((qvx::test::TestBinDir() / "frei0r_host").string());
    for (const std::string& a : args) line += " " + Quote(a);
    return Run(line);
  }

 private:
  qvx::test::ScratchDir dir_;
};

TEST_F(Frei0r, EveryEffectInFfmpegGivesTheToolsBytes) {
  for (const Clip& clip : kClips) {
    const Bytes rgba = MakeClip(clip);
    for (const Effect& e : kEffects) {
      SCOPED_TRACE(std::string(e.name) + " on " + clip.source);
      // This result stays in memory while the reference runs below reuse the same output file.
      const Bytes plugin = ThroughFfmpeg(
          std::string("frei0r=filter_name=") + e.file, clip, Path("clip.rgba"));
      ASSERT_EQ(plugin.size(), rgba.size());
      // Needed because the next check would also pass if plug-in and tool both returned their
      // input.
      EXPECT_NE(plugin, rgba) << "the frames passed through unchanged";
      EXPECT_EQ(plugin, ThroughTool(e.name, clip, rgba));
      // On a clip that is not square, transpose swaps width and height while the plug-in keeps the
      // frame size, so the bytes could not match.
      if (e.ffmpeg && (!e.squareOnly || clip.width == clip.height)) {
        EXPECT_EQ(plugin, ThroughFfmpeg(e.ffmpeg, clip, Path("clip.rgba")));
      }
    }
  }
}

// melt ends a clip one frame early; every frame it writes is checked.
TEST_F(Frei0r, EveryEffectInMeltGivesTheToolsBytes) {
  for (const Clip& clip : kClips) {
    const Bytes rgba = MakeClip(clip);
    const size_t frameBytes = size_t(clip.width) * size_t(clip.height) * 4;
    for (const Effect& e : kEffects) {
      SCOPED_TRACE(std::string(e.name) + " on " + clip.source);
      const Bytes melt = ThroughMelt(e.file, clip, Path("clip.rgba"));
      // The count of frames may differ, but each one must be whole, or the comparison would run
      // out of step.
      ASSERT_EQ(melt.size() % frameBytes, 0u);
      // Half the clip is the least accepted, so an empty or nearly empty output cannot pass. For 4
      // frames at least 2 must arrive.
      ASSERT_GE(melt.size(), rgba.size() / 2);
      ASSERT_LE(melt.size(), rgba.size());
      Bytes tool = ThroughTool(e.name, clip, rgba);
      // Compares only the frames melt wrote. Taking the smaller size means that resize can only
      // shorten and never pads a short tool result with zeros.
      tool.resize(std::min(tool.size(), melt.size()));
      EXPECT_EQ(melt, tool);
    }
  }
}

TEST_F(Frei0r, TwoPlugInsInOneChainShareTheModule) {
  const Clip& clip = kClips[0];
  MakeClip(clip);
  const Bytes both = ThroughFfmpeg(
      "frei0r=filter_name=quorvantix_flip_horizontal,"
      "frei0r=filter_name=quorvantix_flip_vertical",
      clip, Path("clip.rgba"));
  // The reference flips in the other order. The two flips act on separate axes, so the order makes
  // no difference to the pixels.
  EXPECT_EQ(both, ThroughFfmpeg("vflip,hflip", clip, Path("clip.rgba")));
}

TEST_F(Frei0r, TwoInstancesInParallelGiveTheBytesOfOne) {
  // Twelve frames give each of two instances six: the host sends even frames to the first and odd
  // ones to the second.
  const Clip clip = {"testsrc2", 96, 64, 12};
  const Bytes rgba = MakeClip(clip);
  for (const Effect& e : kEffects) {
    SCOPED_TRACE(e.name);
    const char* file = e.file;
    const std::string plugin = (PluginDir() / file).string() + ".so";
    const Outcome one =
        Host({"run", plugin, "96", "64", "1", Path("clip.rgba").string(),
              Path("one.rgba").string()});
    ASSERT_EQ(one.code, 0) << one.err;
    const Outcome two =
        Host({"run", plugin, "96", "64", "2", Path("clip.rgba").string(),
              Path("two.rgba").string()});
    ASSERT_EQ(two.code, 0) << two.err;
    const Bytes single = ReadBytes(Path("one.rgba"));
    // The size is 96 * 64 * 4 * 12 = 294912 bytes. Without this check two missing files would
    // compare as equal.
    EXPECT_EQ(single.size(), size_t(96 * 64 * 4 * 12));
    EXPECT_EQ(single, ReadBytes(Path("two.rgba")));
    EXPECT_EQ(single, ThroughTool(e.name, clip, rgba));
  }
}

// Sizes no frei0r host of ffmpeg's kind hands over, where the whole-pixel
// path and the planes of the tool part ways first if they part at all.
TEST_F(Frei0r, OddAndNonSquareSizesGiveTheToolsBytes) {
  const Clip clips[] = {{"testsrc2", 37, 23, 2}, {"rgbtestsrc", 17, 17, 2}};
  for (const Clip& clip : clips) {
    const Bytes rgba = MakeClip(clip);
    for (const Effect& e : kEffects) {
      // Effects that need even sides would hand the frame back here; the test for refused sizes
      // covers them.
      if (!e.anySize) continue;
      SCOPED_TRACE(std::string(e.name) + " at " + std::to_string(clip.width) +
                   "x" + std::to_string(clip.height));
      const std::string plugin = (PluginDir() / e.file).string() + ".so";
      const Outcome o =
          Host({"run", plugin, std::to_string(clip.width),
                std::to_string(clip.height), "1", Path("clip.rgba").string(),
                Path("out.rgba").string()});
      ASSERT_EQ(o.code, 0) << o.err;
      // A refusal is reported on the error stream, so an empty one shows that the effect really
      // took this size.
      EXPECT_EQ(o.err, "");
      const Bytes out = ReadBytes(Path("out.rgba"));
      EXPECT_NE(out, rgba);
      EXPECT_EQ(out, ThroughTool(e.name, clip, rgba));
    }
  }
}

// frei0r sizes are multiples of 8, which every effect takes; a host that
// hands others gets what the module refuses back unchanged.
TEST_F(Frei0r, ARefusedSizePassesThroughWithOneLinePerInstance) {
  struct Case {
    const char* file;
    const char* source;
    int width, height;
    const char* why;
  };
  // Each row breaks one rule of its effect: an odd width of 63, an odd height of 33, and a single
  // pixel for the cubes, whose message must also name the width.
  for (const Case& c : {
           Case{"quorvantix_wall_mirror", "testsrc2", 63, 48,
                "it takes only even widths"},
           Case{"quorvantix_table_mirror", "rgbtestsrc", 40, 33,
                "it takes only even heights"},
           Case{"quorvantix_repeating_cubes", "testsrc2", 1, 1,
                "it takes only even widths, not 1"},
       }) {
    SCOPED_TRACE(c.file);
    // Four frames over two instances are two frames each, so two lines in all prove that the
    // message comes once per instance and not once per frame.
    const Clip clip = {c.source, c.width, c.height, 4};
    const Bytes rgba = MakeClip(clip);
    const std::string plugin = (PluginDir() / c.file).string() + ".so";
    const Outcome o =
        Host({"run", plugin, std::to_string(c.width), std::to_string(c.height),
              "2", Path("clip.rgba").string(), Path("out.rgba").string()});
    // A refused size is no error for the host: the run still ends with 0 and the frames come back
    // as they went in.
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(ReadBytes(Path("out.rgba")), rgba);
    size_t lines = 0;
    for (char ch : o.err) lines += ch == '\n';
    EXPECT_EQ(lines, 2u) << o.err;
    EXPECT_NE(o.err.find(c.why), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("pass through unchanged"), std::string::npos) << o.err;
  }
}

TEST_F(Frei0r, PlugInInfoComesFromTheModulesTexts) {
  // The tool's own list serves as the reference, so names and texts are not repeated in the test.
  const Outcome list = Run(
      Quote((qvx::test::DistDir() / "bin" / "quorvantix").string()) + " list");
  ASSERT_EQ(list.code, 0) << list.err;
  const std::string listed = list.out;
  for (const Effect& e : kEffects) {
    SCOPED_TRACE(e.name);
    const Outcome o = Host({"info", Plugin(e).string()});
    ASSERT_EQ(o.code, 0) << o.err;
    const std::string& info = o.out;
    // The line end belongs to the pattern, so a name with extra text behind it does not match.
    EXPECT_NE(info.find("name: " + std::string(e.name) + "\n"),
              std::string::npos)
        << info;
    // The numbers are those of the frei0r header: 0 for a filter, 1 for RGBA8888 and 1 for the
    // major version.
    EXPECT_NE(info.find("type: 0\ncolor model: 1\nfrei0r version: 1\n"
                        "params: 0\n"),
              std::string::npos)
        << info;
    const size_t at = info.find("explanation: ");
    ASSERT_NE(at, std::string::npos) << info;
    // "explanation: " has 13 characters, so the text starts 13 after its position and runs up to
    // the line end.
    const std::string explanation =
        info.substr(at + 13, info.find('\n', at) - at - 13);
    EXPECT_FALSE(explanation.empty());
    // The tool lists each effect's information text under its name.
    EXPECT_NE(listed.find("  " + std::string(e.name) + "\n      " +
                          explanation + "\n"),
              std::string::npos)
        << explanation;
  }
}

// Installed, the plug-ins find the module's folder beside theirs; a plug-in
// away from it finds it through QUORVANTIX_MODULE_DIR, and without that says
// where it looked.
TEST_F(Frei0r, InstalledPlugInsFindTheirModule) {
  const Clip& clip = kClips[0];
  MakeClip(clip);
  const fs::path prefix = Path("prefix");
  {
    // Installs into the scratch folder, so the test leaves the system alone and finds only what
    // the install rules put there.
    const Outcome o = Run("cmake --install " + Quote(QVX_BUILD_DIR) +
                          " --prefix " + Quote(prefix.string()));
    ASSERT_EQ(o.code, 0) << o.err;
  }
  // Starts with a space because each run below puts its own variables in front. The size is fixed
  // and must stay that of the first clip, 64x48.
  const std::string ffmpeg =
      " ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 64x48 -i " +
      Quote(Path("clip.rgba").string()) +
      " -vf frei0r=filter_name=quorvantix_flip_both -f rawvideo -pix_fmt "
      "rgba " +
      Quote(Path("out.rgba").string());
  const Bytes expected = ThroughFfmpeg("hflip,vflip", clip, Path("clip.rgba"));

  Outcome o =
      Run("FREI0R_PATH=" + Quote((prefix / QVX_INSTALL_FREI0R_DIR).string()) +
          ffmpeg);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(ReadBytes(Path("out.rgba")), expected);

  // Only the plug-in is copied, still inside a frei0r-1 folder, so the quorvantix folder it
  // expects beside that one does not exist.
  const fs::path alone = Path("alone");
  fs::create_directories(alone / "frei0r-1");
  fs::copy_file(PluginDir() / "quorvantix_flip_both.so",
                alone / "frei0r-1" / "quorvantix_flip_both.so");
  const std::string path =
      "FREI0R_PATH=" + Quote((alone / "frei0r-1").string());
  o = Run(path + ffmpeg);
  EXPECT_NE(o.code, 0);
  // The message must name the full path that was tried, which also shows that the plug-in searches
  // relative to its own place and not to the working folder.
  EXPECT_NE(
      o.err.find("no " + (alone / "quorvantix" / "ZelSurface.dll").string()),
      std::string::npos)
      << o.err;
  // The installed run left a correct result under this name. Removing it makes sure that the last
  // check reads what the final run wrote.
  fs::remove(Path("out.rgba"));
  // The same copy and the same command as in the failed run; only the variable is new, so success
  // can be put down to it.
  o = Run(path + " QUORVANTIX_MODULE_DIR=" +
          Quote(qvx::test::DistDir().string()) + ffmpeg);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(ReadBytes(Path("out.rgba")), expected);
}

}  // namespace
