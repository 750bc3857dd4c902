// Real material through the tool, with ffmpeg as the oracle: every chroma
// layout, alpha, grey, odd sizes and 16-bit samples, for each effect that
// only rearranges samples, byte for byte; 16-bit samples refused where an
// effect computes new ones; the tags of a stream passed on.
#include <map>

#include "tests/host/cli_fixture.h"

namespace qvx::host {
namespace {

// The stream's bytes after its header line, and the header line.
std::string Body(const fs::path& path) {
  const std::string bytes = ReadText(path);
  return bytes.substr(std::min(bytes.size(), bytes.find('\n') + 1));
}
std::string HeaderLine(const fs::path& path) {
  const std::string bytes = ReadText(path);
  return bytes.substr(0, bytes.find('\n'));
}

const char* const kWall =
    "split[a][b];[a]crop=iw/2:ih:0:0[l];[b]crop=iw/2:ih:0:0,hflip[r];"
    "[l][r]hstack";
const char* const kTable =
    "split[a][b];[a]crop=iw:ih/2:0:0[t];[b]crop=iw:ih/2:0:0,vflip[d];"
    "[t][d]vstack";

struct Rearrangement {
  const char* effect;
  const char* filter;
  const char* pixFmt;
  const char* size;
};

std::string Label(const Rearrangement& c) {
  return std::string(c.effect) + ", " + c.pixFmt + " " + c.size;
}

class PlaneOracle : public Cli {
 protected:
  // The oracle is the test: without ffmpeg there is nothing to hold the
  // tool to (setup.sh installs it, so CI has it).
  void SetUp() override {
    if (Shell("ffmpeg -version && ffprobe -version", dir_.path()).code != 0)
      GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
  }
  // ffmpeg's test pattern in a pixel format; testsrc2 keeps to even sizes,
  // so odd ones come from testsrc. Made once per format and size.
  fs::path Source(const std::string& pixFmt, const std::string& size,
                  const std::string& ext, int frames) {
    const std::string key = pixFmt + size + ext;
    auto it = sources_.find(key);
    if (it != sources_.end()) return it->second;
    const int w = std::stoi(size),
              h = std::stoi(size.substr(size.find('x') + 1));
    const std::string pattern = w % 2 || h % 2 ? "testsrc" : "testsrc2";
    const fs::path path = Path("src-" + pixFmt + "-" + size + ext);
    Ffmpeg("-f lavfi -i " + pattern + "=size=" + size + ":rate=25 -frames:v " +
           std::to_string(frames) + " -pix_fmt " + pixFmt + " -strict -1 " +
           (ext == ".y4m" ? "-f yuv4mpegpipe " : "") + Quote(path.string()));
    sources_[key] = path;
    return path;
  }
  // A picture's samples as ffmpeg decodes them, in its own pixel format.
  std::string Raw(const fs::path& picture, const std::string& pixFmt,
                  const std::string& filter = "") {
    const fs::path raw = Path("raw.bin");
    Ffmpeg("-i " + Quote(picture.string()) +
           (filter.empty() ? "" : " -vf " + Quote(filter)) +
           " -f rawvideo -pix_fmt " + pixFmt + " " + Quote(raw.string()));
    return ReadText(raw);
  }
  std::string PixFmtOf(const fs::path& picture) {
    const Outcome o = Shell(
        "ffprobe -v error -show_entries stream=pix_fmt "
        "-of csv=p=0 " +
            Quote(picture.string()),
        dir_.path());
    return o.out.substr(0, o.out.find('\n'));
  }

  std::map<std::string, fs::path> sources_;
};

// Streams: the frames equal ffmpeg's byte for byte, and the header is the
// input's (ffmpeg's graph drops some of its tags; the tool keeps them).
// 4:2:2 and 4:2:0 mirrors need even chroma halves; quarter turns need
// square frames, which they do not rescale, and a layout whose chroma is
// square too. ffmpeg writes 4:2:0 of more than 8 bits at odd widths with
// chroma rows a byte short of whole samples, so those stay even.
TEST_F(PlaneOracle, StreamsMatchFfmpegByteForByte) {
  std::vector<Rearrangement> cases;
  for (const char* pixFmt : {"yuv444p", "yuv422p", "yuv420p", "gray",
                             "yuva444p", "yuv444p16le", "gray16le", "yuv411p"})
    for (const char* size : {"64x48", "45x31"})
      for (auto [effect, filter] : {std::pair{"Flip Horizontal", "hflip"},
                                    std::pair{"Flip Vertical", "vflip"},
                                    std::pair{"Flip Both", "hflip,vflip"}})
        cases.push_back({effect, filter, pixFmt, size});
  for (auto [effect, filter] : {std::pair{"Flip Both", "hflip,vflip"},
                                std::pair{"Flip Horizontal", "hflip"}})
    cases.push_back({effect, filter, "yuv420p10le", "64x48"});
  for (const char* pixFmt : {"yuv444p", "gray", "yuv420p", "yuv444p16le"})
    for (const char* size : {"45x45", "64x64"}) {
      cases.push_back({"Rotate Right", "transpose=clock", pixFmt, size});
      cases.push_back({"Rotate Left", "transpose=cclock", pixFmt, size});
    }
  // ffmpeg's crop keeps a subsampled picture to whole chroma samples, so
  // the subsampled layouts are cut where their chroma halves are whole.
  for (const char* pixFmt : {"yuv444p", "gray", "yuva444p", "yuv444p16le"})
    cases.push_back({"Wall Mirror", kWall, pixFmt, "46x31"});
  cases.push_back({"Wall Mirror", kWall, "yuv422p", "64x31"});
  for (const char* pixFmt : {"yuv444p", "gray", "gray16le"})
    cases.push_back({"Table Mirror", kTable, pixFmt, "45x30"});
  cases.push_back({"Table Mirror", kTable, "yuv422p", "44x30"});

  for (const Rearrangement& c : cases) {
    SCOPED_TRACE(Label(c));
    const fs::path in = Source(c.pixFmt, c.size, ".y4m", 3);
    const fs::path ours = Path("ours.y4m"), theirs = Path("theirs.y4m");
    const Outcome o =
        Run({"apply", "-y", c.effect, in.string(), ours.string()});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    Ffmpeg("-i " + Quote(in.string()) + " -vf " + Quote(c.filter) +
           " -strict -1 -f yuv4mpegpipe " + Quote(theirs.string()));
    const std::string body = Body(ours);
    EXPECT_EQ(body.size(), Body(theirs).size());
    EXPECT_TRUE(body == Body(theirs));
    EXPECT_EQ(HeaderLine(ours), HeaderLine(in));
  }
}

// Pictures keep their channels and their depth: RGB, RGBA, grey, grey and
// alpha, each in 8 and 16 bits, and the flips of an RGB BMP. Each compared
// with ffmpeg's filter on the same picture, as ffmpeg decodes both.
TEST_F(PlaneOracle, PicturesMatchFfmpegAndKeepTheirFormat) {
  std::vector<Rearrangement> cases;
  for (const char* pixFmt : {"rgb24", "rgba", "gray", "ya8", "rgb48be",
                             "rgba64be", "gray16be", "ya16be"}) {
    cases.push_back({"Flip Horizontal", "hflip", pixFmt, "45x31"});
    cases.push_back({"Flip Vertical", "vflip", pixFmt, "45x31"});
    cases.push_back({"Flip Both", "hflip,vflip", pixFmt, "45x31"});
    cases.push_back({"Rotate Left", "transpose=cclock", pixFmt, "45x45"});
    cases.push_back({"Wall Mirror", kWall, pixFmt, "46x31"});
    cases.push_back({"Table Mirror", kTable, pixFmt, "45x30"});
  }
  for (const Rearrangement& c : cases) {
    SCOPED_TRACE(Label(c));
    const fs::path in = Source(c.pixFmt, c.size, ".png", 1);
    const fs::path out = Path("out.png");
    const Outcome o = Run({"apply", "-y", c.effect, in.string(), out.string()});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(PixFmtOf(out), c.pixFmt);
    EXPECT_TRUE(Raw(out, c.pixFmt) == Raw(in, c.pixFmt, c.filter));
  }
  const fs::path bmp = Source("bgr24", "45x31", ".bmp", 1);
  for (auto [effect, filter] : {std::pair{"Flip Horizontal", "hflip"},
                                std::pair{"Flip Vertical", "vflip"}}) {
    SCOPED_TRACE(effect);
    const Outcome o =
        Run({"apply", "-y", effect, bmp.string(), Path("out.bmp").string()});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(Raw(Path("out.bmp"), "rgb24") == Raw(bmp, "rgb24", filter));
  }
}

// 16-bit samples through an effect that computes new ones would be mixed
// high and low bytes: refused before anything is written, naming the
// effect and why. The direct path has no room for them either.
TEST_F(PlaneOracle, SixteenBitRefusals) {
  const fs::path square = Source("rgb48be", "64x64", ".png", 1);
  const fs::path wide = Source("rgba64be", "64x48", ".png", 1);
  const fs::path stream = Source("yuv444p16le", "64x48", ".y4m", 2);
  struct Case {
    std::string effect;
    fs::path in;
    std::string out;
    std::vector<std::string> extra;
    int code;
    std::string message;
  } cases[] = {
      {"Lake",
       square,
       "out.png",
       {},
       1,
       "the effect \"Lake\" cannot carry the 16-bit samples of " +
           square.string() +
           " exactly: it computes new samples, as it scales the picture and "
           "its reflection to half the frame's height"},
      {"multiply",
       square,
       "out.png",
       {},
       1,
       "the effect \"Multiply\" cannot carry the 16-bit samples"},
      {"Rotate Right",
       wide,
       "out.png",
       {},
       1,
       "moves every sample unchanged on square pictures only; on others it "
       "scales the turned picture back to the frame's width and height"},
      {"Lake",
       stream,
       "out.y4m",
       {},
       1,
       "cannot carry the 16-bit samples of " + stream.string()},
      {"Flip Horizontal",
       square,
       "out.png",
       {"--path", "direct"},
       1,
       "the direct path puts a picture into a surface of 8-bit samples"},
      {"Flip Horizontal",
       stream,
       "out.y4m",
       {"--path", "direct"},
       2,
       "the direct path takes 8-bit 4:2:0 streams"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect + " " + c.in.filename().string());
    std::vector<std::string> args = {"apply", c.effect, c.in.string(),
                                     Path(c.out).string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome o = Run(args);
    EXPECT_EQ(o.code, c.code);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(fs::exists(Path(c.out)));
  }
  // The same effects take 8-bit samples, and the exact ones 16-bit.
  EXPECT_EQ(Run({"apply", "-y", "Rotate Right", square.string(),
                 Path("turned.png").string()})
                .code,
            0);
  EXPECT_EQ(PixFmtOf(Path("turned.png")), "rgb48be");
}

// The stream's header tags, known or not, and each frame's own tags reach
// the output as they came, on both paths.
TEST_F(PlaneOracle, TagsPassThrough) {
  for (const char* pixFmt : {"yuv420p", "yuv444p"}) {
    SCOPED_TRACE(pixFmt);
    const fs::path made = Source(pixFmt, "64x48", ".y4m", 3);
    std::string bytes = ReadText(made);
    const size_t eol = bytes.find('\n');
    bytes.insert(eol, " Zunknown XMINE=1");
    std::vector<std::string> lines = {"FRAME Ip XA=1", "FRAME", "FRAME It"};
    size_t at = 0;
    for (const std::string& line : lines) {
      at = bytes.find("FRAME\n", at);
      ASSERT_NE(at, std::string::npos);
      bytes.replace(at, 5, line);
      at += line.size();
    }
    std::ofstream(Path("tagged.y4m"), std::ios::binary) << bytes;
    const Outcome o =
        Run({"apply", "-y", "Flip Vertical", Path("tagged.y4m").string(),
             Path("out.y4m").string()});
    ASSERT_EQ(o.code, 0) << o.err;
    const std::string out = ReadText(Path("out.y4m"));
    EXPECT_EQ(out.substr(0, out.find('\n')), bytes.substr(0, bytes.find('\n')));
    at = 0;
    for (const std::string& line : lines) {
      at = out.find("FRAME", at);
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(out.substr(at, out.find('\n', at) - at), line);
      ++at;
    }
    // Every frame with its tags and planes, nothing more.
    EXPECT_EQ(out.size(), bytes.size());
  }
}

// The path: --path planes gives an even 8-bit 4:2:0 stream the same bytes
// the direct path does for a flip; --format means the direct path, and the
// plane-wise path refuses it; an interlaced stream gets a warning.
TEST_F(PlaneOracle, PathChoiceAndInterlacing) {
  const fs::path clip = Source("yuv420p", "64x48", ".y4m", 3);
  ASSERT_EQ(
      Run({"apply", "-y", "Flip Both", clip.string(), Path("a.y4m").string()})
          .code,
      0);
  ASSERT_EQ(Run({"apply", "-y", "Flip Both", clip.string(),
                 Path("p.y4m").string(), "--path", "planes"})
                .code,
            0);
  EXPECT_TRUE(ReadText(Path("a.y4m")) == ReadText(Path("p.y4m")));

  const fs::path picture = Source("rgb24", "45x31", ".png", 1);
  Outcome o =
      Run({"apply", "-y", "Flip Vertical", picture.string(),
           Path("x.png").string(), "--path", "planes", "--format", "4"});
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find("--format chooses the surface of the direct path"),
            std::string::npos)
      << o.err;

  std::string bytes = ReadText(clip);
  bytes.replace(bytes.find(" Ip "), 4, " It ");
  std::ofstream(Path("tff.y4m"), std::ios::binary) << bytes;
  o = Run({"apply", "-y", "Flip Both", Path("tff.y4m").string(),
           Path("i.y4m").string()});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(
      o.err.find("warning: " + Path("tff.y4m").string() + " is interlaced (It"),
      std::string::npos)
      << o.err;
  EXPECT_TRUE(Body(Path("i.y4m")) == Body(Path("a.y4m")));
}

}  // namespace
}  // namespace qvx::host
