// The tool's conventions, run as a user runs them: refusals that say why and
// what to do, outputs that exist, quiet and progress, --frames, interlaced
// streams and mistyped names. A terminal, where one is needed, is the pty
// that script(1) makes.
#include <algorithm>

#include "tests/host/cli_fixture.h"

namespace qvx::host {
namespace {

// Each refusal in full: the effect, the frame, what the effect takes, the
// way out and the result code last.
TEST_F(Cli, RefusalsSayWhatTheEffectTakesAndWhatToDo) {
  Ffmpeg("-f lavfi -i testsrc=size=64x48 -frames:v 1 " +
         Quote(Path("even.png").string()));
  Ffmpeg("-f lavfi -i testsrc=size=45x31 -frames:v 1 " +
         Quote(Path("odd.png").string()));
  Ffmpeg("-f lavfi -i testsrc=size=1x1 -frames:v 1 " +
         Quote(Path("dot.png").string()));
  const fs::path odd = TestClip("45x31", 3, "odd.y4m");
  const std::string code = " (VED_E_PROCESS 0x87000010)";
  struct Case {
    std::vector<std::string> args;
    const char* output;
    std::string message;
  } cases[] = {
      {{"Wall Mirror", "even.png", "--format", "2"},
       "out.png",
       "the effect \"Wall Mirror\" refuses the picture (64x48, format 2): it "
       "takes format 4 only, with an even width; use --format 4, or no "
       "--format to go plane-wise"},
      {{"wall mirror", "odd.y4m"},
       "out.y4m",
       "the effect \"Wall Mirror\" refuses frame 0 (45x31, plane-wise: plane "
       "Y is 45x31 at format 4): it "
       "takes format 4 only, with an even width; crop the stream to an even "
       "width first (ffmpeg -vf crop=trunc(iw/2)*2:ih)"},
      {{"Table Mirror", "odd.y4m", "--in-place"},
       "out.y4m",
       "the effect \"Table Mirror\" refuses frame 0 (45x31, plane-wise: plane "
       "Y is 45x31 at format 4, in place): it takes format 4 only, with an "
       "even height; crop the stream "
       "to an even height first (ffmpeg -vf crop=iw:trunc(ih/2)*2)"},
      {{"Flip Vertical", "even.png", "--format", "1"},
       "out.bmp",
       "the effect \"Flip Vertical\" refuses the picture (64x48, format 1): "
       "it takes format 4 only; use --format 4, or no --format to go "
       "plane-wise"},
      {{"Lake", "even.png", "--format", "2", "--in-place"},
       "out.png",
       "the effect \"Lake\" refuses the picture (64x48, format 2, in place): "
       "it takes formats 1, 2 and 4 (in place: format 4 only); use --format 4 "
       "(or no --format, plane-wise) or leave out --in-place"},
      {{"Repeating Cubes", "odd.png", "--format", "1"},
       "out.png",
       "the effect \"Repeating Cubes\" refuses the picture (45x31, format 1): "
       "it takes format 4 only, with an even width and height, at least 2x2; "
       "use --format 4, or no --format to go plane-wise, and crop the picture "
       "to an even width "
       "and height first (ffmpeg -vf crop=trunc(iw/2)*2:trunc(ih/2)*2)"},
      {{"Repeating Cubes", "dot.png"},
       "out.png",
       "the effect \"Repeating Cubes\" refuses the picture (1x1, plane-wise: "
       "plane R is 1x1 at format 4): "
       "it takes format 4 only, with an even width and height, at least 2x2; "
       "give it a picture of at least 2x2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {
        "apply", c.args[0], Path(c.args[1]).string(), Path(c.output).string()};
    args.insert(args.end(), c.args.begin() + 2, c.args.end());
    const Outcome o = Run(args);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "quorvantix: " + c.message + code + "\n");
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(fs::exists(Path(c.output)));
  }

  // The sheet names every effect that refused its picture, the same way.
  const Outcome o =
      Run({"sheet", Path("sheet.png").string(), Path("odd.png").string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err,
            "quorvantix: these effects failed (dark red cells):\n"
            "  the effect \"Wall Mirror\" refuses the picture (45x31, format "
            "4): it takes format 4 only, with an even width; crop the picture "
            "to an even width first (ffmpeg -vf crop=trunc(iw/2)*2:ih)" +
                code +
                "\n"
                "  the effect \"Table Mirror\" refuses the picture (45x31, "
                "format 4): it takes format 4 only, with an even height; crop "
                "the picture to an even height first (ffmpeg -vf "
                "crop=iw:trunc(ih/2)*2)" +
                code +
                "\n"
                "  the effect \"Repeating Cubes\" refuses the picture (45x31, "
                "format 4): it takes format 4 only, with an even width and "
                "height, at least 2x2; crop the picture to an even width and "
                "height first (ffmpeg -vf crop=trunc(iw/2)*2:trunc(ih/2)*2)" +
                code + "\n");
}

// Every command that writes a file: without -y or -n and with no terminal
// it refuses an output that exists, -n always does, -y replaces it. A
// refusal leaves the old file as it was and nothing beside it.
TEST_F(Cli, AnOutputThatExistsIsReplacedOnlyWithY) {
  const fs::path clip = TestClip("32x24", 2);
  Ffmpeg("-f lavfi -i testsrc=size=32x24 -frames:v 1 " +
         Quote(Path("in.png").string()));
  std::ofstream(Path("from.xml"))
      << "<PROJECT><EFFECT NAME=\"Lake\"><EFFECTPARAM/></EFFECT></PROJECT>";
  const std::string flip = Name(4);
  struct Case {
    const char* output;
    std::vector<std::string> args;  // "OUT" stands for the output
  } cases[] = {
      {"out.y4m", {"apply", flip, clip.string(), "OUT"}},
      {"out.png", {"apply", flip, Path("in.png").string(), "OUT"}},
      {"out.y4m", {"generate", "OUT", "--frames", "2", "--size", "16x16"}},
      {"out.png", {"preview", flip, "OUT"}},
      {"out.png", {"thumbnail", flip, "OUT"}},
      {"out.png", {"sheet", "OUT"}},
      {"out.bmp", {"resource-bitmap", "4001", "OUT"}},
      {"out.xml",
       {"params", "Lake", "OUT", "--from", Path("from.xml").string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const fs::path out = Path(c.output);
    std::vector<std::string> args = c.args;
    std::replace(args.begin(), args.end(), std::string("OUT"), out.string());
    std::ofstream(out) << "old";
    for (const char* flag : {"", "-n"}) {
      SCOPED_TRACE(flag);
      std::vector<std::string> full = args;
      if (*flag) full.insert(full.begin(), flag);
      const Outcome o = Run(full, "</dev/null");
      EXPECT_EQ(o.code, 1);
      EXPECT_EQ(o.err, "quorvantix: output " + out.string() +
                           (*flag ? " exists; not overwriting it (-n)\n"
                                  : " exists; use -y to overwrite\n"));
      EXPECT_EQ(ReadText(out), "old");
    }
    std::vector<std::string> full = args;
    full.push_back("-y");  // after the command, as ffmpeg users type it
    const Outcome o = Run(full, "</dev/null");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(ReadText(out), "old");
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      entries +=
          e.path().filename().string().find(".part-") != std::string::npos;
    EXPECT_EQ(entries, 0u);
    fs::remove(out);
  }
  EXPECT_EQ(Run({"-y", "-n", "list"}).code, 2);
}

// The tool asks on a terminal, y/N on standard error: only y replaces.
TEST_F(Cli, OnATerminalTheToolAsks) {
  const fs::path out = Path("out.y4m");
  std::string tool = Quote(Tool().string()) + " generate " +
                     Quote(out.string()) + " --frames 1 --size 8x8";
  for (const char* answer : {"y", "Yes", "n", ""}) {
    SCOPED_TRACE(answer);
    std::ofstream(out) << "old";
    const Outcome o =
        Shell(std::string("printf '") + answer + "\\n' | script -q -e -c " +
                  Quote(tool) + " /dev/null",
              dir_.path());
    const bool yes = *answer == 'y' || *answer == 'Y';
    EXPECT_EQ(o.code, yes ? 0 : 1) << o.out;
    EXPECT_NE(o.out.find(out.string() + " exists; overwrite? [y/N] "),
              std::string::npos)
        << o.out;
    EXPECT_EQ(ReadText(out) == "old", !yes);
  }
}

// A frame-based effect on an interlaced stream: one warning, however many
// frames and threads, and none for progressive streams or with -q. The
// output is the same either way.
TEST_F(Cli, InterlacedStreamsGetOneWarning) {
  const fs::path clip = TestClip("64x48", 6);
  const std::string bytes = ReadText(clip);
  const size_t tag = bytes.find(" Ip ");
  ASSERT_NE(tag, std::string::npos) << bytes.substr(0, 60);
  ASSERT_EQ(Run({"apply", Name(5), clip.string(), Path("p.y4m").string()}).err,
            "");
  struct Case {
    const char* tag;
    const char* order;
  } cases[] = {{"It", "top field first"},
               {"Ib", "bottom field first"},
               {"Im", "mixed field order"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    std::string interlaced = bytes;
    interlaced.replace(tag + 1, 2, c.tag);
    const fs::path in = Path("interlaced.y4m"), out = Path("out.y4m");
    std::ofstream(in, std::ios::binary) << interlaced;
    Outcome o = Run(
        {"apply", "-y", Name(5), in.string(), out.string(), "--threads", "3"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "quorvantix: warning: " + in.string() +
                         " is interlaced (" + c.tag + ", " + c.order +
                         "); the effects treat each frame as one picture, "
                         "not two fields, so those that move or scale rows "
                         "mix the fields; deinterlace first (ffmpeg -vf "
                         "bwdif) where that matters\n");
    std::string expected = ReadText(Path("p.y4m"));
    expected.replace(tag + 1, 2, c.tag);
    EXPECT_TRUE(ReadText(out) == expected);
    o = Run({"apply", "-y", "-q", Name(5), in.string(), out.string()});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "");
  }
}

// -q keeps errors and what a command exists to print; it drops the paths,
// notes and warnings.
TEST_F(Cli, QuietShowsOnlyErrors) {
  const fs::path clip = TestClip("32x24", 3);
  Outcome o = Run({"-q", "apply", "--frames", "9:", Name(4), clip.string(),
                   Path("none.y4m").string()});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");  // not even "no frames in the chosen range"
  EXPECT_TRUE(fs::exists(Path("none.y4m")));
  o = Run({"--quiet", "params", "Lake", Path("p.xml").string()});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out + o.err, "");
  o = Run({"apply", "-q", Name(0), TestClip("33x24", 1, "odd.y4m").string(),
           Path("out.y4m").string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("refuses frame 0 (33x24, plane-wise"),
            std::string::npos);
  o = Run({"-q", "list", "--names"});
  EXPECT_EQ(o.out,
            "Wall Mirror\nRotate Left\nRotate Right\nTable Mirror\n"
            "Flip Horizontal\nFlip Vertical\nFlip Both\nLake\n"
            "Multiply\nRepeating Cubes\n");
}

// On a terminal a stream shows its progress line, unless --no-progress or
// -q; the written path stays unless -q.
TEST_F(Cli, ProgressOnATerminalAndHowToTurnItOff) {
  const fs::path clip = TestClip("64x48", 8);
  const fs::path out = Path("out.y4m");
  struct Case {
    const char* option;
    bool progress, path;
  } cases[] = {{"", true, true},
               {"--no-progress", false, true},
               {"-q", false, false},
               {"--quiet", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    std::string tool = Quote(Tool().string()) + " apply -y " + Quote(Name(4)) +
                       " " + Quote(clip.string()) + " " + Quote(out.string()) +
                       " " + c.option;
    const Outcome o =
        Shell("script -q -e -c " + Quote(tool) + " /dev/null </dev/null",
              dir_.path());
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(o.out.find("8/8 frames") != std::string::npos, c.progress)
        << o.out;
    EXPECT_EQ(o.out.find(out.string()) != std::string::npos, c.path) << o.out;
    EXPECT_EQ(Frames(out).size(), 8u);
  }
}

// --frames means one thing everywhere: N is 0:N, START:END the frames from
// START to END - 1. The generated pattern moves with the frame's number,
// so a later range of generate is the later frames of a longer clip.
TEST_F(Cli, FramesMeansTheSameInEveryCommand) {
  ASSERT_EQ(Run({"generate", Path("all.y4m").string(), "--frames", "6",
                 "--size", "32x24"})
                .code,
            0);
  const auto all = Frames(Path("all.y4m"));
  ASSERT_EQ(all.size(), 6u);
  ASSERT_EQ(Run({"generate", Path("late.y4m").string(), "--frames", "4:6",
                 "--size", "32x24"})
                .code,
            0);
  const auto late = Frames(Path("late.y4m"));
  ASSERT_EQ(late.size(), 2u);
  EXPECT_TRUE(late[0] == all[4]);
  EXPECT_TRUE(late[1] == all[5]);
  // apply: the first three, the same as 0:3 and :3.
  ASSERT_EQ(Run({"apply", Name(4), Path("all.y4m").string(),
                 Path("flipped.y4m").string()})
                .code,
            0);
  const auto flipped = Frames(Path("flipped.y4m"));
  for (const char* range : {"3", "0:3", ":3"}) {
    SCOPED_TRACE(range);
    const Outcome o =
        Run({"apply", "-y", "--frames", range, Name(4),
             Path("all.y4m").string(), Path("three.y4m").string()});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(Frames(Path("three.y4m")) ==
                std::vector<YuvFrame>(flipped.begin(), flipped.begin() + 3));
  }
  struct Bad {
    std::vector<std::string> args;
    const char* message;
  } bad[] = {
      {{"generate", "g.y4m", "--frames", "4:"}, "has no end"},
      {{"generate", "g.y4m", "--frames", "0"}, "holds no frame"},
      {{"generate", "g.y4m", "--frames", "999999:1000001"}, "goes past frame"},
      {{"apply", "--frames", "x", Name(4), "a.y4m", "b.y4m"},
       "is not N or START:END"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message);
    const Outcome o = Run(b.args);
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find(b.message), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(Path("g.y4m")));
  }
}

// A mistyped name gets the closest names, then every name.
TEST_F(Cli, MistypedNamesGetSuggestions) {
  const fs::path clip = TestClip("32x24", 1);
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* first;  // the message's first line
  } cases[] = {
      {{"apply", "Flip Horizontl", clip.string(), Path("o.y4m").string()},
       2,
       "quorvantix: no effect named \"Flip Horizontl\"; did you mean \"Flip "
       "Horizontal\"?\n"},
      {{"preview", "mirror", Path("o.png").string()},
       2,
       "quorvantix: no effect named \"mirror\"; did you mean \"Wall Mirror\" "
       "or \"Table Mirror\"?\n"},
      {{"thumbnail", "Blur", Path("o.png").string()},
       2,
       "quorvantix: no effect named \"Blur\"\n"},
      {{"apply", "Lake", "a.y4m", "b.y4m", "--frame", "3"},
       2,
       "quorvantix: \"--frame\" is not an option of apply; did you mean "
       "\"--frames\"?\n"},
      {{"list", "-q", "extra"},
       2,
       "quorvantix: \"extra\" is one argument more than list takes\n"},
      {{"aply", "Lake", "a.y4m", "b.y4m"},
       2,
       "quorvantix: \"aply\" is not a command; did you mean \"apply\"?\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.err.rfind(c.first, 0), 0u) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

// The ffmpeg pipes of both READMEs, run as written: the video goes through
// the tool, and the audio comes out as the source holds it, packet for
// packet; a source without audio goes through as well.
TEST_F(Cli, TheReadmePipesKeepTheAudio) {
  // Each pipe starts at "ffmpeg -i in.mp4" and goes on while a line ends
  // in "|".
  std::vector<std::string> pipes;
  for (const char* readme : {"README.md", "host/README.md"}) {
    std::istringstream lines(ReadText(fs::path(QVX_SOURCE_DIR) / readme));
    std::string pipe;
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("ffmpeg -i in.mp4 ");
      if (pipe.empty() && at == std::string::npos) continue;
      pipe += (pipe.empty() ? line.substr(at) : line) + "\n";
      if (line.empty() || line.back() != '|') {
        pipes.push_back(pipe);
        pipe.clear();
      }
    }
  }
  ASSERT_EQ(pipes.size(), 2u);
  // The audio packets' checksum, as ffmpeg copies them out of a file.
  auto audioMd5 = [&](const char* file) {
    return Shell("ffmpeg -nostdin -v error -i " + Quote(Path(file).string()) +
                     " -map 0:a -c copy -f md5 -",
                 dir_.path());
  };
  for (const bool audio : {true, false}) {
    Ffmpeg("-f lavfi -i testsrc=size=96x64:rate=25 " +
           std::string(audio ? "-f lavfi -i sine=frequency=440 " : "") +
           "-t 1 -pix_fmt yuv420p " + (audio ? "-c:a aac " : "") +
           Quote(Path("in.mp4").string()));
    for (const std::string& pipe : pipes) {
      SCOPED_TRACE(pipe);
      fs::remove(Path("out.mp4"));
      const Outcome o =
          Shell("cd " + Quote(dir_.path().string()) +
                    " && tool=" + Quote(Tool().string()) +
                    " && quorvantix() { \"$tool\" \"$@\"; } && { " + pipe +
                    "} </dev/null",
                dir_.path());
      ASSERT_EQ(o.code, 0) << o.err;
      EXPECT_EQ(Probe(Path("out.mp4")), "96,64,25");
      const Outcome ours = audioMd5("out.mp4");
      if (audio) {
        EXPECT_EQ(ours.code, 0) << ours.err;
        EXPECT_NE(ours.out.find("MD5="), std::string::npos) << ours.out;
        EXPECT_EQ(ours.out, audioMd5("in.mp4").out);
      } else {
        EXPECT_NE(ours.code, 0);  // no audio stream to map
      }
    }
  }
}

// Standard output that takes nothing (a full disk) fails the command, also
// one that had nothing else to report, and says so on standard error.
TEST_F(Cli, OutputThatCannotBeWrittenIsAFailure) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list"},
        std::vector<std::string>{"list", "--names"},
        std::vector<std::string>{"--help"}}) {
    SCOPED_TRACE(args.back());
    ASSERT_EQ(Run(args).code, 0);
    const Outcome o = Run(args, ">/dev/full");
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err.rfind("quorvantix: writing to standard output failed", 0),
              0u)
        << o.err;
  }
}

}  // namespace
}  // namespace qvx::host
