#include "host/y4m.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace qvx::host {
namespace {

std::string Bytes(const YuvFrame& f) {
  std::string s;
  for (const auto* plane : {&f.y, &f.u, &f.v})
    s.append(plane->begin(), plane->end());
  return s;
}

YuvFrame Numbered(int w, int h, uint8_t seed) {
  YuvFrame f(w, h);
  uint8_t n = seed;
  for (auto* plane : {&f.y, &f.u, &f.v})
    for (uint8_t& b : *plane) b = n++;
  return f;
}

TEST(Y4mHeader, AcceptsWhatFfmpegWrites) {
  const Y4mHeader h = ParseY4mHeader(
      "YUV4MPEG2 W352 H288 F30000:1001 Ip A1:1 C420jpeg XYSCSS=420JPEG");
  EXPECT_EQ(h.width, 352);
  EXPECT_EQ(h.height, 288);
  EXPECT_EQ(h.frameRate, "30000:1001");
  EXPECT_EQ(h.interlace, "p");
  EXPECT_EQ(h.aspect, "1:1");
  EXPECT_EQ(h.chroma, "420jpeg");
  ASSERT_EQ(h.extensions.size(), 1u);
  EXPECT_EQ(h.extensions[0], "YSCSS=420JPEG");
  // Written back unchanged, so a stream keeps its metadata through the tool.
  EXPECT_EQ(FormatY4mHeader(h),
            "YUV4MPEG2 W352 H288 F30000:1001 Ip A1:1 C420jpeg XYSCSS=420JPEG");
}

TEST(Y4mHeader, AllFourTwoZeroLayoutsAndNoChromaTag) {
  for (const char* c : {"", " C420jpeg", " C420mpeg2", " C420paldv"}) {
    SCOPED_TRACE(c);
    const Y4mHeader h = ParseY4mHeader(std::string("YUV4MPEG2 W4 H2") + c);
    EXPECT_EQ(h.width, 4);
    EXPECT_EQ(h.frameRate, "25:1");  // the default when F is absent
  }
}

TEST(Y4mHeader, RefusesOtherChromaNamingTheSupportedOnes) {
  for (const char* c : {"C444", "C422", "C420p10", "Cmono", "C420", "C411"}) {
    SCOPED_TRACE(c);
    try {
      ParseY4mHeader(std::string("YUV4MPEG2 W4 H2 ") + c);
      FAIL() << "accepted";
    } catch (const Y4mError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c), std::string::npos) << message;
      EXPECT_NE(message.find("420jpeg, 420mpeg2, 420paldv"), std::string::npos)
          << message;
    }
  }
}

TEST(Y4mHeader, RefusesMalformedHeaders) {
  const char* cases[] = {
      "YUV4MPEG W4 H2",           // wrong signature
      "YUV4MPEG2X W4 H2",         // signature run on
      "YUV4MPEG2 H2",             // no width
      "YUV4MPEG2 W4",             // no height
      "YUV4MPEG2 W0 H2",          // zero width
      "YUV4MPEG2 W-4 H2",         // sign
      "YUV4MPEG2 Wabc H2",        // not a number
      "YUV4MPEG2 W4 H2 F25",      // rate without denominator
      "YUV4MPEG2 W4 H2 F0:1",     // zero rate
      "YUV4MPEG2 W4 H2 F25:0",    // zero denominator
      "YUV4MPEG2 W4 H2 Iz",       // unknown interlacing
      "YUV4MPEG2 W4 H2 A1",       // aspect without denominator
      "YUV4MPEG2 W20000 H2",      // too wide
      "YUV4MPEG2 W16384 H16384",  // too many pixels
      "YUV4MPEG2 W9999999999 H2",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_THROW(ParseY4mHeader(c), Y4mError);
  }
}

TEST(Y4mHeader, AspectZeroMeansUnknownAndUnknownTagsAreIgnored) {
  const Y4mHeader h = ParseY4mHeader("YUV4MPEG2  W4 H2 A0:0 Zfoo ");
  EXPECT_EQ(h.aspect, "0:0");
  EXPECT_EQ(h.height, 2);
}

TEST(Y4mStream, WriterBytesAreExactlyTheFormat) {
  Y4mHeader h;
  h.width = 3;
  h.height = 1;
  h.chroma = "420jpeg";
  std::ostringstream out;
  Y4mWriter writer(out, h);
  YuvFrame f(3, 1);  // luma 3x1, chroma 2x1 each
  f.y = {1, 2, 3};
  f.u = {4, 5};
  f.v = {6, 7};
  writer.WriteFrame(f);
  EXPECT_EQ(out.str(), std::string("YUV4MPEG2 W3 H1 F25:1 C420jpeg\n"
                                   "FRAME\n\x01\x02\x03\x04\x05\x06\x07"));
  EXPECT_THROW(writer.WriteFrame(YuvFrame(4, 1)), Y4mError);
}

TEST(Y4mStream, RoundTripWithFrameTagsAndOddSize) {
  const YuvFrame a = Numbered(5, 3, 0), b = Numbered(5, 3, 100);
  // Odd sizes carry chroma rounded up: 3x2 per plane.
  EXPECT_EQ(a.u.size(), 6u);
  std::istringstream in("YUV4MPEG2 W5 H3 F25:1\nFRAME\n" + Bytes(a) +
                        "FRAME Ixyz XA=1\n" + Bytes(b));
  Y4mReader reader(in);
  YuvFrame f;
  ASSERT_TRUE(reader.ReadFrame(f));
  EXPECT_EQ(f, a);
  ASSERT_TRUE(reader.ReadFrame(f));
  EXPECT_EQ(f, b);
  EXPECT_FALSE(reader.ReadFrame(f));
  EXPECT_EQ(reader.framesRead(), 2);
}

TEST(Y4mStream, FaultsNameTheFrameAfterTheGoodOnes) {
  const YuvFrame a = Numbered(4, 2, 0);
  const std::string head = "YUV4MPEG2 W4 H2\nFRAME\n" + Bytes(a);
  struct Case {
    const char* what;
    std::string tail;
  } cases[] = {
      {"cut in the planes", "FRAME\n" + Bytes(a).substr(0, 9)},
      {"cut in the marker", "FRA"},
      {"marker without newline", "FRAME"},
      {"not a marker", "FRAMX\n" + Bytes(a)},
      {"marker run on", "FRAMES\n" + Bytes(a)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(head + c.tail);
    Y4mReader reader(in);
    YuvFrame f;
    ASSERT_TRUE(reader.ReadFrame(f));
    EXPECT_EQ(f, a);
    try {
      reader.ReadFrame(f);
      FAIL() << "no fault reported";
    } catch (const Y4mError& e) {
      EXPECT_NE(std::string(e.what()).find("frame 2"), std::string::npos)
          << e.what();
    }
  }
  std::istringstream cut(head + "FRAME\n" + Bytes(a).substr(0, 9));
  Y4mReader reader(cut);
  YuvFrame f;
  reader.ReadFrame(f);
  try {
    reader.ReadFrame(f);
  } catch (const Y4mError& e) {
    EXPECT_NE(std::string(e.what()).find("9 of 12 bytes"), std::string::npos)
        << e.what();
  }
}

TEST(Y4mStream, EmptyAndHeaderlessInputsFail) {
  for (const char* text :
       {"", "YUV4MPEG2 W4 H2", "\x89PNG\r\n", "YUV4MPEG2 W4 H2 C444\n"}) {
    std::istringstream in(text);
    EXPECT_THROW(Y4mReader reader(in), Y4mError) << text;
  }
  std::istringstream endless(std::string("YUV4MPEG2 W4") +
                             std::string(10000, 'x'));
  EXPECT_THROW(Y4mReader reader(endless), Y4mError);
}

}  // namespace
}  // namespace qvx::host
