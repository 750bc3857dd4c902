// The effects through the tool: ffmpeg's filters as the oracle, and the
// tool's own promises (threads, in-place, ranges, faults) on real streams.
// An effect's oracle case is added here once that effect works.
#include "host/picture.h"
#include "tests/host/cli_fixture.h"

namespace qvx::host {
namespace {

// Offsets of the display names in the enumerator's order (type 1000 + n).
constexpr int kWallMirror = 0;
constexpr int kTableMirror = 3;
constexpr int kFlipHoriz = 4;
constexpr int kFlipVert = 5;
constexpr int kFlipBoth = 6;
constexpr int kLake = 7;
constexpr int kRepeatingCubes = 9;

struct OracleCase {
  const char* label;
  int offset;
  const char* filter;  // ffmpeg's graph for the same picture
};

class FfmpegOracle : public Cli,
                     public ::testing::WithParamInterface<OracleCase> {};

TEST_P(FfmpegOracle, SameBytesAsFfmpegAndFfmpegDecodesIt) {
  const OracleCase& c = GetParam();
  const fs::path clip = TestClip("176x144", 12);
  const fs::path ours = Path("ours.y4m"), theirs = Path("theirs.y4m");
  const Outcome o =
      Run({"apply", Name(c.offset), clip.string(), ours.string()});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, ours.string() + "\n");
  // No progress line when standard error is not a terminal.
  EXPECT_EQ(o.err, "");
  Ffmpeg("-i " + Quote(clip.string()) + " -vf " + Quote(c.filter) +
         " -pix_fmt yuv420p -f yuv4mpegpipe " + Quote(theirs.string()));
  const auto a = Frames(ours), b = Frames(theirs);
  ASSERT_EQ(a.size(), 12u);
  ASSERT_EQ(b.size(), 12u);
  for (size_t i = 0; i < a.size(); ++i)
    EXPECT_TRUE(a[i] == b[i]) << "frame " << i;
  EXPECT_EQ(Probe(ours), "176,144,12");
}

INSTANTIATE_TEST_SUITE_P(
    Effects, FfmpegOracle,
    ::testing::Values(
        OracleCase{"FlipHoriz", kFlipHoriz, "hflip"},
        OracleCase{"FlipVert", kFlipVert, "vflip"},
        OracleCase{"FlipBoth", kFlipBoth, "hflip,vflip"},
        OracleCase{"TableMirror", kTableMirror,
                   "split[a][b];[a]crop=iw:ih/2:0:0[top];"
                   "[b]crop=iw:ih/2:0:0,vflip[low];[top][low]vstack"},
        OracleCase{"WallMirror", kWallMirror,
                   "split[a][b];[a]crop=iw/2:ih:0:0[left];"
                   "[b]crop=iw/2:ih:0:0,hflip[right];[left][right]hstack"}),
    [](const ::testing::TestParamInfo<OracleCase>& p) {
      return std::string(p.param.label);
    });

// Every effect's stream is a valid stream of the input's size and length.
// At odd sizes some effects refuse the frame: then the tool says so, names
// the size and leaves no output behind.
TEST_F(Cli, EveryEffectsStreamDecodesInFfmpeg) {
  const fs::path even = TestClip("176x144", 5, "even.y4m");
  const fs::path odd = TestClip("45x31", 3, "odd.y4m");
  ASSERT_EQ(Names().size(), 10u);
  for (const std::string& name : Names()) {
    SCOPED_TRACE(name);
    const fs::path out = Path("effect.y4m");
    Outcome o = Run({"apply", "-y", name, even.string(), out.string()});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(Probe(out), "176,144,5");
    fs::remove(out);
    o = Run({"apply", name, odd.string(), out.string()});
    if (o.code == 0) {
      EXPECT_EQ(Probe(out), "45,31,3");
    } else {
      EXPECT_EQ(o.code, 1);
      // Odd sizes go plane-wise; the refusal says why.
      EXPECT_NE(o.err.find(
                    "refuses frame 0 (45x31, plane-wise: plane Y is "
                    "45x31 at format 4): it takes format 4 only, with an even"),
                std::string::npos)
          << o.err;
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

std::string FileBytes(const fs::path& p) { return ReadText(p); }

// Threaded, the tool hands frames between threads in groups of about a
// megabyte: at 640x480 two frames, so a clip of 24 frames is spread over
// every worker, and frames finish out of order.
TEST_F(Cli, ThreadCountsGiveIdenticalStreams) {
  const fs::path even = TestClip("640x480", 24, "even.y4m");
  const fs::path odd = TestClip("641x481", 24, "odd.y4m");
  struct Case {
    const char* what;
    int effect;
    const fs::path& clip;
    bool inPlace;
  } cases[] = {
      {"flip both", kFlipBoth, even, false},
      {"flip both in place, odd size", kFlipBoth, odd, true},
      {"lake", kLake, even, false},
      {"repeating cubes in place", kRepeatingCubes, even, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string first;
    for (const char* threads : {"1", "2", "3", "5", "8", ""}) {
      SCOPED_TRACE(std::string("threads ") + threads);
      const fs::path out = Path(std::string("t") + threads + ".y4m");
      std::vector<std::string> args = {"apply", "-y", Name(c.effect),
                                       c.clip.string(), out.string()};
      if (*threads) args.insert(args.end(), {"--threads", threads});
      if (c.inPlace) args.push_back("--in-place");
      const Outcome o = Run(args);
      ASSERT_EQ(o.code, 0) << o.err;
      EXPECT_EQ(o.err, "");
      if (first.empty()) {
        first = FileBytes(out);
        EXPECT_EQ(Frames(out).size(), 24u);
      } else {
        EXPECT_TRUE(FileBytes(out) == first);
      }
    }
  }
}

TEST_F(Cli, InPlaceAndPipesGiveTheSameStream) {
  const fs::path clip = TestClip("176x144", 5);
  ASSERT_EQ(
      Run({"apply", Name(kFlipHoriz), clip.string(), Path("copy.y4m").string()})
          .code,
      0);
  Outcome o = Run({"apply", "--in-place", Name(kFlipHoriz), clip.string(),
                   Path("inplace.y4m").string()});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(FileBytes(Path("copy.y4m")) == FileBytes(Path("inplace.y4m")));
  o = Run({"apply", Name(kFlipHoriz), "-", "-"},
          "<" + Quote(clip.string()) + " >" + Quote(Path("pipe.y4m").string()));
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(FileBytes(Path("copy.y4m")) == FileBytes(Path("pipe.y4m")));
  // Names match as the module matches them: case-insensitively.
  std::string shouted = Name(kFlipHoriz);
  for (char& ch : shouted)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  o = Run({"apply", shouted, clip.string(), Path("upper.y4m").string()});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(FileBytes(Path("copy.y4m")) == FileBytes(Path("upper.y4m")));
}

TEST_F(Cli, FrameRangesWriteOnlyThoseFrames) {
  const fs::path clip = TestClip("64x48", 10);
  ASSERT_EQ(
      Run({"apply", Name(kFlipVert), clip.string(), Path("all.y4m").string()})
          .code,
      0);
  const auto all = Frames(Path("all.y4m"));
  ASSERT_EQ(all.size(), 10u);
  struct Case {
    const char* range;
    size_t first, count;
  } cases[] = {{"2:5", 2, 3}, {"7:", 7, 3}, {":2", 0, 2}, {"8:100", 8, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const Outcome o = Run({"apply", "-y", "--frames", c.range, Name(kFlipVert),
                           clip.string(), Path("part.y4m").string()});
    ASSERT_EQ(o.code, 0) << o.err;
    const auto part = Frames(Path("part.y4m"));
    ASSERT_EQ(part.size(), c.count);
    for (size_t i = 0; i < c.count; ++i)
      EXPECT_TRUE(part[i] == all[c.first + i]) << i;
  }
  const Outcome o = Run({"apply", "--frames", "20:30", Name(kFlipVert),
                         clip.string(), Path("none.y4m").string()});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.err.find("no frames"), std::string::npos) << o.err;
}

// A fault in frame 14 (counted from 1) of 20: threaded, the frames around
// it are in other groups and threads, yet the 13 before it are written and
// the rest not.
TEST_F(Cli, AFaultyStreamKeepsTheFramesBeforeTheFault) {
  const fs::path clip = TestClip("640x480", 20);
  const std::string bytes = FileBytes(clip);
  const size_t frame = 6 + 640 * 480 * 3 / 2;
  const size_t header = bytes.find('\n') + 1;
  const size_t at = header + 13 * frame;  // the 14th FRAME marker
  ASSERT_EQ(bytes.compare(at, 6, "FRAME\n"), 0);
  ASSERT_EQ(
      Run({"apply", Name(kFlipHoriz), clip.string(), Path("full.y4m").string()})
          .code,
      0);
  const auto full = Frames(Path("full.y4m"));
  struct Fault {
    const char* what;
    std::string bytes;
    const char* message;
  } faults[] = {
      {"cut in the planes", bytes.substr(0, at + frame / 2),
       "frame 14 is truncated"},
      {"bad marker",
       bytes.substr(0, at) + "FRAMX\n" + bytes.substr(at + 6, frame),
       "frame 14 does not start with a FRAME marker"},
  };
  for (const Fault& f : faults) {
    std::ofstream(Path("faulty.y4m"), std::ios::binary) << f.bytes;
    for (const char* threads : {"1", "2", "4", ""}) {
      for (const char* range : {"", "3:"}) {
        SCOPED_TRACE(std::string(f.what) + ", threads " + threads +
                     ", frames " + range);
        std::vector<std::string> args = {"apply", "-y", Name(kFlipHoriz),
                                         Path("faulty.y4m").string(),
                                         Path("out.y4m").string()};
        if (*threads) args.insert(args.end(), {"--threads", threads});
        if (*range) args.insert(args.end(), {"--frames", range});
        const size_t first = *range ? 3 : 0;
        const Outcome o = Run(args);
        EXPECT_EQ(o.code, 1);
        EXPECT_NE(o.err.find(f.message), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(std::to_string(13 - first) + " frames written"),
                  std::string::npos)
            << o.err;
        const auto kept = Frames(Path("out.y4m"));
        ASSERT_EQ(kept.size(), 13 - first);
        for (size_t i = 0; i < kept.size(); ++i)
          EXPECT_TRUE(kept[i] == full[first + i]) << i;
      }
    }
  }
  EXPECT_EQ(Probe(Path("out.y4m")), "640,480,10");
}

// A frame the effect refuses fails the run on any thread count, naming the
// frame by its place in the input, and leaves no output, partial or not.
TEST_F(Cli, ARefusedFrameLeavesNoOutput) {
  const fs::path clip = TestClip("45x31", 30);
  for (const char* threads : {"1", "3", "8", ""}) {
    for (const char* range : {"", "5:"}) {
      SCOPED_TRACE(std::string("threads ") + threads + ", frames " + range);
      std::vector<std::string> args = {"apply", Name(kWallMirror),
                                       clip.string(), Path("out.y4m").string()};
      if (*threads) args.insert(args.end(), {"--threads", threads});
      if (*range) args.insert(args.end(), {"--frames", range});
      const Outcome o = Run(args);
      EXPECT_EQ(o.code, 1);
      EXPECT_NE(
          o.err.find(std::string("refuses frame ") + (*range ? "5" : "0") +
                     " (45x31, plane-wise: plane Y is 45x31 at format "
                     "4): it takes format 4 only, with an even width; crop"),
          std::string::npos)
          << o.err;
      EXPECT_EQ(o.out, "");
      for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename().string().find("out.y4m"),
                  std::string::npos)
            << entry.path();
    }
  }
}

// ffmpeg carries ceil(w/2) chroma columns, a format-4 surface floor(w/2):
// at odd sizes the tool goes plane-wise and every plane matches ffmpeg,
// the last chroma column too. The direct path, asked for, keeps the luma
// exact and rebuilds that column, so the chroma differs there.
TEST_F(Cli, OddSizesMatchFfmpegWholeAndDirectKeepsLuma) {
  const fs::path clip = TestClip("33x17", 4);
  Ffmpeg("-i " + Quote(clip.string()) +
         " -vf hflip -pix_fmt yuv420p -f yuv4mpegpipe " +
         Quote(Path("ref.y4m").string()));
  const auto theirs = Frames(Path("ref.y4m"));
  ASSERT_EQ(theirs.size(), 4u);
  for (const char* path : {"auto", "direct"}) {
    SCOPED_TRACE(path);
    const Outcome o = Run({"apply", "-y", Name(kFlipHoriz), clip.string(),
                           Path("odd.y4m").string(), "--path", path});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(Probe(Path("odd.y4m")), "33,17,4");
    const auto ours = Frames(Path("odd.y4m"));
    ASSERT_EQ(ours.size(), 4u);
    for (size_t i = 0; i < ours.size(); ++i) {
      EXPECT_TRUE(ours[i].y == theirs[i].y);
      EXPECT_EQ(ours[i] == theirs[i], std::string(path) == "auto") << i;
    }
  }
}

Image Mirrored(const Image& in, bool leftRight) {
  Image out = in;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      const uint8_t* p =
          leftRight ? in.at(in.width - 1 - x, y) : in.at(x, in.height - 1 - y);
      std::copy_n(p, in.channels, out.at(x, y));
    }
  return out;
}

TEST_F(Cli, PicturesThroughPackedFormatsMoveWholePixels) {
  // An odd width: the middle column stays where it is.
  Ffmpeg("-f lavfi -i testsrc=size=45x30 -frames:v 1 " +
         Quote(Path("in.png").string()));
  const Image in = LoadPicture(Path("in.png"));
  ASSERT_EQ(in.channels, 3);
  for (const char* format : {"1", "2"}) {
    SCOPED_TRACE(format);
    Outcome o = Run({"apply", "-y", "--format", format, Name(kFlipHoriz),
                     Path("in.png").string(), Path("h.png").string()});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(LoadPicture(Path("h.png")).pixels, Mirrored(in, true).pixels);
    // Both ways on packed formats too: the module's flip turns them by a
    // half turn, the same picture as mirrored both ways.
    o = Run({"apply", "-y", "--format", format, Name(kFlipBoth),
             Path("in.png").string(), Path("b.bmp").string()});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(LoadPicture(Path("b.bmp")).pixels,
              Mirrored(Mirrored(in, true), false).pixels);
    // Top-bottom handles only the planar format, and says so.
    o = Run({"apply", "--format", format, Name(kFlipVert),
             Path("in.png").string(), Path("v.png").string()});
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find(std::string("refuses the picture (45x30, format ") +
                         format + "): it takes format 4 only; use --format 4"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("0x87000010"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(Path("v.png")));
  }
}

TEST_F(Cli, PictureThroughThePlanarFormat) {
  // Even size, the direct path with format 4: through 4:2:0 and back, a
  // mirrored picture equals the mirror of the round trip, and stays close
  // to the mirror of the original.
  Ffmpeg("-f lavfi -i testsrc=size=64x48 -frames:v 1 " +
         Quote(Path("in.png").string()));
  const Outcome o = Run({"apply", Name(kFlipHoriz), Path("in.png").string(),
                         Path("out.png").string(), "--format", "4"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, Path("out.png").string() + "\n");
  const Image in = LoadPicture(Path("in.png"));
  const Image out = LoadPicture(Path("out.png"));
  ASSERT_EQ(out.width, 64);
  ASSERT_EQ(out.height, 48);
  EXPECT_EQ(out.pixels, Mirrored(YuvToRgb(RgbToYuv(in)), true).pixels);
  const Image expected = Mirrored(in, true);
  double diff = 0;
  for (size_t i = 0; i < out.pixels.size(); ++i)
    diff += std::abs(int(out.pixels[i]) - int(expected.pixels[i]));
  EXPECT_LT(diff / double(out.pixels.size()), 12.0);
}

TEST_F(Cli, PreviewAndThumbnail) {
  // At its own size the preview frame is the effect applied to the preview
  // picture, which resource-bitmap writes untouched.
  ASSERT_EQ(Run({"resource-bitmap", Path("picture.png").string()}).code, 0);
  Outcome o = Run({"preview", Name(kFlipHoriz), Path("p.png").string()});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, Path("p.png").string() + "\n");
  EXPECT_EQ(LoadPicture(Path("p.png")).pixels,
            Mirrored(LoadPicture(Path("picture.png")), true).pixels);

  o = Run({"preview", Name(kFlipVert), Path("small.png").string(), "--time",
           "100", "--size", "90x70"});
  ASSERT_EQ(o.code, 0) << o.err;
  const Image small = LoadPicture(Path("small.png"));
  EXPECT_EQ(small.width, 90);
  EXPECT_EQ(small.height, 70);

  o = Run({"preview", Name(kFlipVert), Path("late.png").string(), "--time",
           "4000.5"});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("past the effect's duration 4000"), std::string::npos)
      << o.err;
  EXPECT_FALSE(fs::exists(Path("late.png")));

  o = Run({"thumbnail", Name(kFlipBoth), Path("t.png").string(), "--size",
           "40x30"});
  ASSERT_EQ(o.code, 0) << o.err;
  const Image thumb = LoadPicture(Path("t.png"));
  EXPECT_EQ(thumb.width, 40);
  EXPECT_EQ(thumb.height, 30);
}

TEST_F(Cli, SheetOfThePreviewPicture) {
  const Outcome o = Run({"sheet", Path("sheet.png").string()});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, Path("sheet.png").string() + "\n");
  const Image sheet = LoadPicture(Path("sheet.png"));
  // Eleven cells of 352x288 (the picture and ten effects), four a row.
  EXPECT_GT(sheet.width, 4 * 352);
  EXPECT_GT(sheet.height, 3 * 288);
}

TEST_F(Cli, SheetOfAGivenPicture) {
  Ffmpeg("-f lavfi -i testsrc=size=120x90 -frames:v 1 " +
         Quote(Path("in.png").string()));
  Outcome o =
      Run({"sheet", Path("sheet.png").string(), Path("in.png").string()});
  ASSERT_EQ(o.code, 0) << o.err;
  const Image sheet = LoadPicture(Path("sheet.png"));
  EXPECT_GT(sheet.width, 4 * 120);
  EXPECT_GT(sheet.height, 3 * 90);
  o = Run({"sheet", Path("small.png").string(), Path("in.png").string(),
           "--cell", "40x30"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_LT(LoadPicture(Path("small.png")).width, sheet.width);
  o = Run({"sheet", Path("none.png").string(), Path("absent.png").string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_FALSE(fs::exists(Path("none.png")));
}

}  // namespace
}  // namespace qvx::host
