// The built tool, run as a user runs it: exit codes, messages, outputs.
// ffmpeg is the outside peer: it makes the test clips, decodes the tool's
// streams, and its own filters are the oracle for the effects it can
// express.
#include "tests/host/cli_fixture.h"

namespace qvx::host {
namespace {

// ------------------------------------------------------------ the basics

TEST_F(Cli, HelpVersionAndUsageErrors) {
  // The checks run from outside in: the top-level help must mention each subcommand, then each
  // subcommand must answer its own --help with code 0. A subcommand added to the tool is covered
  // only once it stands in both lists.
  Outcome o = Run({"--help"});
  EXPECT_EQ(o.code, 0);
  for (const char* sub : {"resource-bitmap", "list", "apply", "preview",
                          "thumbnail", "sheet", "generate"})
    EXPECT_NE(o.out.find(sub), std::string::npos) << sub;
  for (const char* sub : {"resource-bitmap", "list", "apply", "preview",
                          "thumbnail", "sheet", "generate"}) {
    o = Run({sub, "--help"});
    EXPECT_EQ(o.code, 0) << sub;
    EXPECT_NE(o.out.find("Usage"), std::string::npos) << sub;
  }
  o = Run({"--version"});
  EXPECT_EQ(o.code, 0);
  // Searching backwards from position 0 can match only at position 0, so this tests for a prefix
  // and leaves the version number itself open.
  EXPECT_EQ(o.out.rfind("quorvantix ", 0), 0u) << o.out;

  // Each row is one complete argument list that must end with code 2, the code for a wrong command
  // line. The test creates none of the files named here, and a missing input gives code 1
  // elsewhere, so the arguments have to be judged before any file is opened. The values are wrong
  // in themselves: zero threads, a frame range that ends before it starts, a width of 0, a bitmap
  // id that is not a number.
  const std::vector<std::vector<std::string>> usage = {
      {},
      {"frobnicate"},
      {"apply", "x"},
      {"apply", "x", "in.y4m", "out.png"},  // stream in, picture out
      {"apply", "x", "in.txt", "out.y4m"},  // unknown kind
      {"apply", "--threads", "0", "x", "in.y4m", "out.y4m"},
      {"apply", "--format", "3", "x", "in.png", "out.png"},
      {"apply", "--frames", "5:2", "x", "-", "-"},
      {"generate", "out.y4m", "--size", "0x10"},
      {"resource-bitmap", "abc", "out.png"},
      {"resource-bitmap", "4001", "out.gif"},
  };
  // The joined text serves only the failure messages, to tell which row went wrong.
  for (const auto& args : usage) {
    o = Run(args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(o.code, 2) << joined << "\n" << o.err;
    EXPECT_FALSE(o.err.empty()) << joined;
    // What is wrong, then the right form of the command.
    const std::string form =
        args.empty() || args[0] == "frobnicate"
            ? "\nUsage: quorvantix [OPTIONS] SUBCOMMAND ...\nSubcommands: "
            : "\nUsage: quorvantix " + args[0] + " [OPTIONS] ";
    // The form begins with a newline, so the usage must start a line of its own after the message.
    // With no known subcommand the general form is expected, otherwise the one of args[0]; the
    // empty row has to be tested first, since it has no args[0].
    EXPECT_NE(o.err.find(form), std::string::npos) << joined << "\n" << o.err;
  }
  const Outcome missing = Run({"apply", "Lake", "in.y4m"});
  // Compared whole, unlike the rows above, so any change to the wording, the example or the line
  // order has to be made here too.
  EXPECT_EQ(missing.err,
            "quorvantix: OUTPUT is required\n"
            "Usage: quorvantix apply [OPTIONS] EFFECT INPUT OUTPUT\n"
            "  e.g. quorvantix apply \"Flip Horizontal\" in.y4m out.y4m\n"
            "Run \"quorvantix apply --help\" for every option.\n");
}

TEST_F(Cli, ResourceBitmapWritesThePreviewPicture) {
  // A lone argument is the output path and the tool picks the bitmap; with two, as further down,
  // the first is the bitmap's id.
  Outcome o = Run({"resource-bitmap", Path("preview.png").string()});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, Path("preview.png").string() + "\n");
  const Image image = LoadPicture(Path("preview.png"));
  EXPECT_EQ(image.width, 352);
  EXPECT_EQ(image.height, 288);

  o = Run({"resource-bitmap", "3004", Path("thumb.bmp").string()});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_GT(LoadPicture(Path("thumb.bmp")).width, 0);

  // 77 is a well-formed id, so this is a failure at run time with code 1, where "abc" is a usage
  // error with code 2.
  o = Run({"resource-bitmap", "77", Path("none.png").string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("no bitmap 77"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(Path("none.png")));
}

// Each part of the layout missing in turn gets its own message.
TEST_F(Cli, IncompleteModuleDirectories) {
  const fs::path dist = ToolDist();
  // A real input picture, so that apply has nothing to complain of but the module directory.
  Ffmpeg("-f lavfi -i testsrc=size=64x48 -frames:v 1 " +
         Quote(Path("in.png").string()));
  // Each row holds the files of the row before plus one more, so the message moves on to the next
  // missing part. A new part of the layout needs its row at the matching place.
  struct Case {
    const char* what;
    std::vector<fs::path> present;
    const char* message;
  } cases[] = {
      {"empty", {}, "no surface library"},
      {"surface library only", {"ZelSurface.dll"}, "no resource module"},
      {"no module",
       {"ZelSurface.dll", "plugins/QuorvantixRes.ae"},
       "no effect module"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = Path(std::string("layout-") + c.what);
    // The plugins folder is made even for the empty layout, because copy_file does not create
    // parent folders.
    fs::create_directories(dir / "plugins");
    for (const fs::path& p : c.present) fs::copy_file(dist / p, dir / p);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{
             {"list"},
             {"apply", "x", Path("in.png").string(), Path("o.png").string()},
             {"preview", "x", Path("o.png").string()}}) {
      // The option belongs to the tool, not to a subcommand, so it goes in front. The effect "x"
      // would otherwise be a usage error with code 2; code 1 shows that the layout is checked
      // first.
      std::vector<std::string> full = {"--module-dir", dir.string()};
      full.insert(full.end(), args.begin(), args.end());
      const Outcome o = Run(full);
      EXPECT_EQ(o.code, 1) << args[0];
      EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
  }
  // A damaged surface library: the module loads as a file but cannot start.
  const fs::path damaged = Path("layout-damaged");
  fs::create_directories(damaged / "plugins");
  for (const char* p : {"plugins/Quorvantix.dll", "plugins/QuorvantixRes.ae"})
    fs::copy_file(dist / p, damaged / p);
  // The file exists under the right name, so a check for presence passes and only loading it
  // fails. The message must still name this library, not the module that depends on it.
  std::ofstream(damaged / "ZelSurface.dll") << "not a library";
  const Outcome bad = Run({"--module-dir", damaged.string(), "list"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("ZelSurface.dll damaged"), std::string::npos)
      << bad.err;

  // resource-bitmap needs only the surface library and the resource module.
  const Outcome o = Run({"--module-dir", Path("layout-empty").string(),
                         "resource-bitmap", Path("o.png").string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("no surface library"), std::string::npos) << o.err;
}

TEST_F(Cli, ListShowsTenEffectsWithTexts) {
  const auto& names = Names();
  ASSERT_EQ(names.size(), 10u);
  // A set drops duplicates, so ten entries here mean ten different names.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 10u);
  const Outcome o = Run({"list"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("10 effect types"), std::string::npos) << o.out;
  // Pins the layout of the listing: the name indented by two spaces, its text on the next line
  // indented by six.
  for (const std::string& n : names)
    EXPECT_NE(o.out.find("  " + n + "\n      "), std::string::npos) << n;
  EXPECT_EQ(o.out.find("(no information text)"), std::string::npos) << o.out;
}

TEST_F(Cli, UnknownEffectListsTheKnownOnes) {
  Ffmpeg("-f lavfi -i testsrc=size=64x48 -frames:v 1 " +
         Quote(Path("in.png").string()));
  const Outcome o = Run({"apply", "No Such Effect", Path("in.png").string(),
                         Path("out.png").string()});
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find("No Such Effect"), std::string::npos);
  // The leading newline and indent tie each name to a line of its own in the list of known
  // effects.
  for (const std::string& n : Names())
    EXPECT_NE(o.err.find("\n  " + n), std::string::npos) << n;
  EXPECT_FALSE(fs::exists(Path("out.png")));
}

TEST_F(Cli, GenerateMakesAStreamFfmpegDecodes) {
  for (const char* size : {"352x288", "33x17"}) {
    SCOPED_TRACE(size);
    const fs::path clip = Path(std::string("gen-") + size + ".y4m");
    const Outcome o =
        Run({"generate", clip.string(), "--frames", "12", "--size", size});
    ASSERT_EQ(o.code, 0) << o.err;
    // Probe answers with width, height and frame count separated by commas, so "33x17" becomes
    // "33,17" and the whole answer "33,17,12".
    std::string expected = size;
    expected[expected.find('x')] = ',';
    EXPECT_EQ(Probe(clip), expected + ",12");
    // It moves: consecutive frames differ.
    const auto frames = Frames(clip);
    // Has to stop the test on a wrong count, since the next line indexes the first two frames.
    ASSERT_EQ(frames.size(), 12u);
    EXPECT_NE(frames[0], frames[1]);
  }
  const Outcome o =
      Run({"generate", "-", "--frames", "2", "--size", "8x8"}, "| wc -c");
  EXPECT_EQ(o.code, 0);
  // Header, then two frames of 6 + 96 bytes.
  const size_t header =
      std::string("YUV4MPEG2 W8 H8 F25:1 Ip A1:1 C420jpeg\n").size();
  // "FRAME" and its newline are 6 bytes; an 8x8 picture in 4:2:0 has 64 luma samples and two
  // chroma planes of 4x4, 64 + 16 + 16 = 96. With the 39-byte header that makes 243. stoul skips
  // the leading blanks some versions of wc print.
  EXPECT_EQ(std::stoul(o.out), header + 2 * (6 + 96));
}

// ----------------------------------------------------- bad stream inputs

TEST_F(Cli, MissingAndMalformedInputs) {
  Outcome o = Run({"apply", Name(4), Path("absent.y4m").string(),
                   Path("out.y4m").string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("does not exist"), std::string::npos) << o.err;

  std::ofstream(Path("junk.y4m")) << "this is not a stream\n";
  o = Run(
      {"apply", Name(4), Path("junk.y4m").string(), Path("out.y4m").string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("YUV4MPEG2"), std::string::npos) << o.err;

  // The 24 bytes are three full planes of 4x2, and the size tags are in order, so the layout tag
  // is what the tool has to object to.
  std::ofstream(Path("555.y4m")) << "YUV4MPEG2 W4 H2 C555\nFRAME\n"
                                 << std::string(24, 'x');
  o = Run(
      {"apply", Name(4), Path("555.y4m").string(), Path("out.y4m").string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("unsupported chroma layout C555"), std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("420jpeg, 420mpeg2, 420paldv"), std::string::npos)
      << o.err;
  // The three runs above share this output name, so one check covers them all.
  EXPECT_FALSE(fs::exists(Path("out.y4m")));

  std::ofstream(Path("junk.png")) << "not a picture";
  o = Run(
      {"apply", Name(4), Path("junk.png").string(), Path("out.png").string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("cannot read the picture"), std::string::npos) << o.err;
}

TEST_F(Cli, UnwritableOutputsLeaveNothing) {
  // A good clip and a known effect leave the output path as the only thing wrong.
  const fs::path clip = TestClip("64x48", 3);
  Outcome o = Run(
      {"apply", Name(4), clip.string(), Path("missing-dir/out.y4m").string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("does not exist"), std::string::npos) << o.err;
  // A directory that already bears the output's name, which a file cannot replace.
  fs::create_directory(Path("taken.y4m"));
  o = Run({"apply", Name(4), clip.string(), Path("taken.y4m").string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("is a directory"), std::string::npos) << o.err;
  // No temporaries left behind.
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename().string().find(".part-"),
              std::string::npos)
        << entry.path();
}

// Names beyond ASCII and any code page, as a user's own folders have them:
// read, written, printed in UTF-8 and named in errors, on every system.
TEST_F(Cli, NonAsciiPathsReadWriteAndPrint) {
  // The names are spelled as UTF-8 bytes, so they do not depend on the encoding of this source
  // file. The space in the folder name also puts the quoting of arguments to the test.
  const fs::path dir = Path("\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC");
  fs::create_directory(dir);
  const fs::path picture = dir / "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.png";
  Outcome o = Run({"resource-bitmap", picture.string()});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, picture.string() + "\n");
  ASSERT_TRUE(fs::exists(picture));

  const fs::path flipped = dir / "\xCE\xB1\xCE\xBD\xCF\x84\xCE\xAF.bmp";
  // The picture just written is the input here, so the tool must find its own output again under
  // such a name; the width of 352 is that of the bitmap it started from.
  o = Run({"apply", Name(4), picture.string(), flipped.string()});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, flipped.string() + "\n");
  EXPECT_EQ(LoadPicture(flipped).width, 352);

  const fs::path clip = TestClip("64x48", 2);
  // A four-byte UTF-8 sequence, which takes two units in UTF-16, so a conversion that assumes one
  // unit per character fails here.
  const fs::path stream = dir / "\xF0\x9F\x8E\xAC.y4m";
  o = Run({"apply", Name(5), clip.string(), stream.string()});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(Probe(stream), "64,48,2");

  // The module loads from a folder of such a name too.
  const fs::path modules = Path(
      "m\xC3\xB3"
      "dulo \xE3\x83\xA2");
  // The folder name above is split into two literals because a hex escape takes every hex digit
  // that follows: the "d" would otherwise become part of \xB3.
  fs::copy(ToolDist(), modules,
           fs::copy_options::recursive | fs::copy_options::skip_symlinks);
  // The names must equal those from a run without --module-dir, so the copied module has to load
  // and give the same effects.
  o = Run({"--module-dir", modules.string(), "list", "--names"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, Run({"list", "--names"}).out);

  const fs::path absent = dir / "\xC3\xB1o.png";
  o = Run({"apply", Name(4), absent.string(), Path("out.png").string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find(absent.string() + " does not exist"), std::string::npos)
      << o.err;
}

}  // namespace
}  // namespace qvx::host
