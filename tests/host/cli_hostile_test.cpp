// Hostile inputs, one table: each must be refused with the error it names
// and leave nothing behind, neither the output nor a temporary file. And
// faults: the tool interrupted in the middle of its work.
#include <array>
#include <chrono>
#include <fstream>
#include <random>

#include "tests/host/cli_fixture.h"

namespace qvx::host {
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutBe32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

struct BmpHeader {
  int32_t width = 4, height = 4;
  uint32_t bits = 24, compression = 0, used = 0;
  uint32_t infoSize = 40;
  uint32_t offset = 54;
};

// The file and info headers as written, then `extra` bytes of 0x55.
Bytes Bmp(const BmpHeader& h, size_t extra) {
  Bytes b = {'B', 'M'};
  Put32(b, uint32_t(54 + extra));
  Put32(b, 0);
  Put32(b, h.offset);
  Put32(b, h.infoSize);
  Put32(b, uint32_t(h.width));
  Put32(b, uint32_t(h.height));
  Put16(b, 1);
  Put16(b, h.bits);
  Put32(b, h.compression);
  for (int i = 0; i < 5; ++i) Put32(b, i == 3 ? h.used : 0);
  b.insert(b.end(), extra, 0x55);
  return b;
}

uint32_t Crc(const Bytes& b, size_t from) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < b.size(); ++i) {
    crc ^= b[i];
    for (int k = 0; k < 8; ++k)
      crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

void Chunk(Bytes& png, const char* type, const Bytes& data) {
  PutBe32(png, uint32_t(data.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBe32(png, Crc(png, start));
}

// A PNG whose header claims width x height of 8-bit RGB, with an empty
// first data chunk: decoders look at the size before any pixel.
Bytes PngHeader(uint32_t width, uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBe32(ihdr, width);
  PutBe32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", {});
  return png;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string TooLarge(const std::string& size) {
  return " is too large (" + size +
         "; at most 67108864 pixels, --max-pixels, and 16384 a side)";
}

struct Case {
  const char* file;
  Bytes bytes;
  // PATH is the hostile file; the output is out.<its extension>.
  std::vector<std::string> args;
  // The message after "quorvantix: ", PATH standing for the file; a
  // trailing "..." matches any rest (a decoder's own words).
  std::string message;
};

TEST_F(Cli, HostileInputsAreRefusedAndWriteNothing) {
  BmpHeader zero, cut, palette, odd, inside, rle, shortPalette;
  zero.width = 0;
  palette.bits = 8;
  palette.used = 300;
  palette.offset = 54 + 300 * 4;
  odd.infoSize = 99;
  inside.offset = 20;
  rle.bits = 8;
  rle.compression = 1;
  rle.offset = 54 + 1024;
  shortPalette.bits = 8;
  BmpHeader huge, wide;
  huge.width = huge.height = 26000;
  wide.width = 10000;
  wide.height = 8000;
  Image small(16, 16, 3);
  const Bytes png = EncodePng(small);
  const Bytes goodBmp = Bmp(BmpHeader{}, 48);  // 4 rows of 12 bytes
  std::string deep = "<PROJECT>";
  for (int i = 0; i < 50000; ++i) deep += "<a>";
  for (int i = 0; i < 50000; ++i) deep += "</a>";
  deep += "</PROJECT>";

  const std::vector<std::string> apply = {"apply", "-y", "Flip Horizontal",
                                          "PATH", "OUT"};
  const std::vector<Case> cases = {
      {"huge.bmp", Bmp(huge, 100), apply,
       "the picture PATH" + TooLarge("26000x26000")},
      {"wide.bmp", Bmp(wide, 100), apply,
       "the picture PATH" + TooLarge("10000x8000")},
      {"limited.bmp",
       Bmp(BmpHeader{}, 48),
       {"apply", "-y", "--max-pixels", "15", "Flip Horizontal", "PATH", "OUT"},
       "the picture PATH is too large (4x4; at most 15 pixels, --max-pixels, "
       "and 16384 a side)"},
      {"zero.bmp", Bmp(zero, 48), apply,
       "cannot read the picture PATH: it claims no pixels (0x4)"},
      {"truncated.bmp", Bmp(BmpHeader{}, 10), apply,
       "cannot read the picture PATH: the file is truncated: its 4x4 pixels "
       "end at byte 102 and the file has 64 bytes"},
      {"palette.bmp", Bmp(palette, 1200 + 16), apply,
       "cannot read the picture PATH: its palette of 300 colours overflows "
       "8-bit pixels"},
      {"short-palette.bmp", Bmp(shortPalette, 0), apply,
       "cannot read the picture PATH: the file ends inside its palette (54 "
       "bytes of 1078 bytes)"},
      {"header.bmp", Text("BM0123456789"), apply,
       "cannot read the picture PATH: the file ends inside its header (12 "
       "bytes)"},
      {"odd.bmp", Bmp(odd, 48), apply,
       "cannot read the picture PATH: its header size 99 is none of a BMP's"},
      {"inside.bmp", Bmp(inside, 48), apply,
       "cannot read the picture PATH: its pixels start at byte 20, inside its "
       "headers and palette"},
      {"rle.bmp", Bmp(rle, 1024 + 16), apply,
       "cannot read the picture PATH: compression 1 with 8 bits a pixel is "
       "not read"},
      {"bmp.png", goodBmp, apply,
       "cannot read the picture PATH: it is named .png and holds a BMP"},
      {"png.bmp", png, apply,
       "cannot read the picture PATH: it is named .bmp and holds a PNG"},
      {"gif.png", Text("GIF89a\x01\x00\x01\x00"), apply,
       "cannot read the picture PATH: it does not begin with PNG's "
       "signature"},
      {"truncated.png", Bytes(png.begin(), png.begin() + 40), apply,
       "cannot read the picture PATH: ..."},
      {"huge.png", PngHeader(10000, 8000), apply,
       "the picture PATH" + TooLarge("10000x8000")},
      {"big.y4m", Text("YUV4MPEG2 W100000 H100000 F25:1 C420jpeg\nFRAME\n"),
       apply, "PATH: picture size 100000x100000 is too large"},
      {"count.xml",
       Text("<PROJECT><EFFECT NAME=\"Lake\"><EFFECTPARAM "
            "EFFECTPARAMNUMBER=\"4000000\"/></EFFECT></PROJECT>"),
       {"params", "Lake", "PATH", "--load-only", "--out", "OUT"},
       "PATH: EFFECTPARAMNUMBER \"4000000\" claims more entries than the "
       "file holds or the effect takes"},
      {"deep.xml",
       Text(deep),
       {"params", "Lake", "PATH", "--load-only", "--out", "OUT"},
       "PATH: malformed project file: elements nested deeper than 256 ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    test::ScratchDir dir;
    const fs::path in = dir.path() / c.file;
    const fs::path out = dir.path() / ("out" + in.extension().string());
    {
      std::ofstream f(in, std::ios::binary);
      f.write(reinterpret_cast<const char*>(c.bytes.data()),
              std::streamsize(c.bytes.size()));
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args)
      args.push_back(a == "PATH" ? in.string() : a == "OUT" ? out.string() : a);
    const Outcome o = Run(args);
    EXPECT_EQ(o.code, 1);
    std::string expected = "quorvantix: " + c.message;
    expected.replace(expected.find("PATH"), 4, in.string());
    const size_t rest = expected.find("...");
    if (rest == std::string::npos) {
      EXPECT_EQ(o.err, expected + "\n");
    } else {
      EXPECT_EQ(o.err.substr(0, rest), expected.substr(0, rest)) << o.err;
    }
    // Nothing but the input is left in its directory.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{c.file});
  }
  // The limit is the user's: what one refuses, a higher one reads.
  const fs::path in = Path("ok.bmp"), out = Path("ok-out.bmp");
  {
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(goodBmp.data()),
            std::streamsize(goodBmp.size()));
  }
  const Outcome o = Run({"apply", "-y", "--max-pixels", "16", "Flip Horizontal",
                         in.string(), out.string()});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(fs::exists(out));
}

// Interrupted at any point of a long apply, the tool leaves the old output;
// caught signals leave no temporary file either, and not even SIGKILL
// leaves a partial file under the output's name. The input comes through a
// FIFO that the test holds open, so the apply is still running whenever the
// signal comes, after a random part of the stream.
TEST_F(Cli, InterruptedApplyLeavesTheOldOutputOrTheNew) {
  if (WindowsTool())
    GTEST_SKIP() << "under Wine a program blocked reading a FIFO ends on "
                    "Ctrl+C only once the read returns; "
                    "CtrlCLeavesTheOldOutputOrTheNew covers the Windows tool";
  const fs::path in = Path("in.y4m"), out = Path("out.y4m"),
                 feed = Path("feed.y4m");
  ASSERT_EQ(Run({"generate", "-y", in.string(), "--frames", "60", "--size",
                 "640x360"})
                .code,
            0);
  const uintmax_t size = fs::file_size(in);
  std::string line = Quote(Tool().string());
  for (const std::string& a :
       {std::string("apply"), std::string("-y"), std::string("--no-progress"),
        std::string("Lake"), feed.string(), out.string()})
    line += " " + Quote(a);
  const std::string old = "the old output\n";

  std::mt19937 random(14);
  std::uniform_int_distribution<uintmax_t> cut(0, size - 1);
  for (const char* signal : {"INT", "TERM", "KILL"}) {
    for (int run = 0; run < 4; ++run) {
      const uintmax_t bytes = cut(random);
      SCOPED_TRACE(std::string(signal) + " after " + std::to_string(bytes) +
                   " bytes");
      {
        std::ofstream f(out, std::ios::binary);
        f << old;
      }
      fs::remove(feed);
      const Outcome o =
          // A shell starts its background commands with SIGINT ignored;
          // the tool is started as from a terminal instead.
          Shell("mkfifo " + Quote(feed.string()) +
                    "; env --default-signal=INT " + line +
                    " & pid=$!; exec 3>" + Quote(feed.string()) + "; head -c " +
                    std::to_string(bytes) + " " + Quote(in.string()) +
                    " >&3; sleep 0.2; kill -" + signal + " $pid; wait $pid",
                dir_.path());
      const int status = std::string(signal) == "INT"    ? 130
                         : std::string(signal) == "TERM" ? 143
                                                         : 137;
      EXPECT_EQ(o.code, status) << o.err;
      EXPECT_EQ(ReadText(out), old);
      std::vector<fs::path> parts;
      for (const auto& entry : fs::directory_iterator(dir_.path()))
        if (entry.path().filename().string().find(".part-") !=
            std::string::npos)
          parts.push_back(entry.path());
      if (status != 137) {
        EXPECT_EQ(parts, std::vector<fs::path>{});
      }
      for (const fs::path& part : parts) fs::remove(part);
    }
  }
  // Uninterrupted, the same run replaces the old output whole.
  fs::remove(feed);
  const Outcome o = Shell("mkfifo " + Quote(feed.string()) + "; " + line +
                              " & pid=$!; cat " + Quote(in.string()) + " >" +
                              Quote(feed.string()) + "; wait $pid",
                          dir_.path());
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(fs::file_size(out), size);
}

// The Windows tool under Wine, which turns SIGINT into Ctrl+C: a busy apply
// interrupted at points spread over its output ends with the status of that
// event (STATUS_CONTROL_C_EXIT, of which a shell sees the low byte), leaving
// the old output and no temporary file, or has finished with the new one.
TEST_F(Cli, CtrlCLeavesTheOldOutputOrTheNew) {
  if (!WindowsTool()) GTEST_SKIP() << "for the Windows tool";
  const fs::path in = Path("in.y4m"), out = Path("out.y4m");
  ASSERT_EQ(Run({"generate", "-y", in.string(), "--frames", "300", "--size",
                 "640x360"})
                .code,
            0);
  std::string line = Quote(Tool().string());
  for (const std::string& a :
       {std::string("apply"), std::string("-y"), std::string("--no-progress"),
        std::string("Multiply"), in.string(), out.string()})
    line += " " + Quote(a);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Shell(line, dir_.path()).code, 0);
  const double whole =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count();
  const std::string complete = ReadText(out);
  const std::string old = "the old output\n";
  int interrupted = 0;
  // Counted from when the temporary appears, so that Wine's start is past.
  for (double part : {0.0, 0.15, 0.3, 0.45, 0.6}) {
    const std::string delay = std::to_string(whole * part);
    SCOPED_TRACE("Ctrl+C " + delay + " s into the output");
    {
      std::ofstream f(out, std::ios::binary);
      f << old;
    }
    const Outcome o =
        Shell("env --default-signal=INT " + line + " & pid=$!; while ! ls -a " +
                  Quote(dir_.path().string()) +
                  " | grep -q part-; do sleep 0.01; done; "
                  "sleep " +
                  delay + "; kill -INT $pid; wait $pid",
              dir_.path());
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      EXPECT_EQ(entry.path().filename().string().find(".part-"),
                std::string::npos)
          << entry.path();
    if (ReadText(out) == old) {
      EXPECT_EQ(o.code, 0x3A) << o.err;
      ++interrupted;
    } else {
      EXPECT_EQ(o.code, 0) << o.err;
      EXPECT_EQ(ReadText(out), complete);
    }
  }
  EXPECT_GT(interrupted, 0) << "no run was interrupted";
}

}  // namespace
}  // namespace qvx::host
