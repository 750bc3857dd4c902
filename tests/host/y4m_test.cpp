/*
 * Pins the YUV4MPEG2 stream format from both sides: header text parsed to a Y4mHeader and
 * formatted back, and frames read and written as raw plane bytes. Small helpers build frames of
 * counted bytes and whole streams as strings, so expected output comes from plain concatenation
 * and not from the writer under test. The stream tests pass a reader's header and frame tags on to
 * a writer and compare the result with the input. The plane tests run the same frames through
 * padded buffers whose chroma may be rounded down, with CopyPlanes as the reference. Malformed
 * input has to end in Y4mError, while a stream that stops between frames makes ReadFrame return
 * false.
 */
#include "host/y4m.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace qvx::host {
namespace {

// Joins the planes in stream order, y then u then v, with nothing between rows. A 5x3 frame gives
// 15 + 6 + 6 = 27 bytes.
std::string Bytes(const YuvFrame& f) {
  std::string s;
  for (const auto* plane : {&f.y, &f.u, &f.v})
    s.append(plane->begin(), plane->end());
  return s;
}

// The counter runs on from one plane into the next, so swapped planes or a shifted read change the
// result. It wraps after 255, which a 33x17 frame of 867 bytes does several times.
YuvFrame Numbered(int w, int h, uint8_t seed) {
  YuvFrame f(w, h);
  uint8_t n = seed;
  for (auto* plane : {&f.y, &f.u, &f.v})
    for (uint8_t& b : *plane) b = n++;
  return f;
}

// Known tags lose their letter in the parsed fields, while the X tag is kept whole in extra. The
// rate stays text, so 30000:1001 comes back without rounding.
TEST(Y4mHeader, AcceptsWhatFfmpegWrites) {
  const Y4mHeader h = ParseY4mHeader(
      "YUV4MPEG2 W352 H288 F30000:1001 Ip A1:1 C420jpeg XYSCSS=420JPEG");
  EXPECT_EQ(h.width, 352);
  EXPECT_EQ(h.height, 288);
  EXPECT_EQ(h.frameRate, "30000:1001");
  EXPECT_EQ(h.interlace, "p");
  EXPECT_EQ(h.aspect, "1:1");
  EXPECT_EQ(h.chroma, "420jpeg");
  ASSERT_EQ(h.extra.size(), 1u);
  EXPECT_EQ(h.extra[0], "XYSCSS=420JPEG");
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

// Every layout ffmpeg writes, by its tag: the planes a frame has and their
// sizes at an odd size, 5x3.
TEST(Y4mHeader, EveryLayoutAndItsPlanes) {
  // Chroma sizes round up: 4:1:1 at width 5 has (5 + 3) / 4 = 2 columns. Any depth above 8 takes
  // two bytes a sample, so C420p10 is 27 * 2 = 54 bytes and C422p9 is (15 + 18) * 2 = 66.
  struct Case {
    const char* tag;
    int components, chromaWidth, chromaHeight, bits;
    size_t frameBytes;
  } cases[] = {
      {"", 3, 3, 2, 8, 15 + 2 * 6},      {" C420jpeg", 3, 3, 2, 8, 27},
      {" C420mpeg2", 3, 3, 2, 8, 27},    {" C420paldv", 3, 3, 2, 8, 27},
      {" C420", 3, 3, 2, 8, 27},         {" C411", 3, 2, 3, 8, 15 + 2 * 6},
      {" C422", 3, 3, 3, 8, 15 + 2 * 9}, {" C444", 3, 5, 3, 8, 45},
      {" C444alpha", 4, 5, 3, 8, 60},    {" Cmono", 1, 0, 0, 8, 15},
      {" C420p10", 3, 3, 2, 10, 54},     {" C422p9", 3, 3, 3, 9, 66},
      {" C444p16", 3, 5, 3, 16, 90},     {" Cmono16", 1, 0, 0, 16, 30},
      {" Cmono12", 1, 0, 0, 12, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const Y4mHeader h = ParseY4mHeader(std::string("YUV4MPEG2 W5 H3") + c.tag);
    const Y4mSampling s = h.sampling();
    EXPECT_EQ(s.components, c.components);
    EXPECT_EQ(s.bits, c.bits);
    EXPECT_EQ(h.componentSize(0), (planes::PlaneSize{5, 3}));
    // Mono has no component 1, so its zero chroma sizes in the table are not asked for.
    if (c.components > 1) {
      EXPECT_EQ(h.componentSize(1),
                (planes::PlaneSize{c.chromaWidth, c.chromaHeight}));
    }
    // Component 3 is the alpha plane, which has the size of luma.
    if (c.components == 4) {
      EXPECT_EQ(h.componentSize(3), h.componentSize(0));
    }
    EXPECT_EQ(h.frameBytes(), c.frameBytes);
    // At 5x3 a 3x2 chroma plane occurs with 4:2:0 alone, so the expected answer follows from the
    // table. C420p10 has those sizes too and must still say no because of its depth.
    EXPECT_EQ(s.IsFourTwoZero8(), c.components == 3 && c.chromaWidth == 3 &&
                                      c.chromaHeight == 2 && c.bits == 8);
  }
}

TEST(Y4mHeader, RefusesOtherChromaNamingTheSupportedOnes) {
  // Most of these are near misses of valid tags: a depth of 8 spelled out, one above 16, an empty
  // one, one with a leading zero, and depths on layouts that take none.
  for (const char* c : {"C555", "C420p8", "C444p17", "Cmono8", "C420p",
                        "C411p10", "C444alpha10", "C420p010", "Cyuv"}) {
    SCOPED_TRACE(c);
    try {
      ParseY4mHeader(std::string("YUV4MPEG2 W4 H2 ") + c);
      // FAIL returns from the test instead of throwing, so the handler below does not see it and
      // the remaining tags are not tried.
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
  // The two size refusals are separate rules. 20000x2 is just 40000 pixels and fails on its width,
  // while 16384x16384 fails on its 268435456 pixels. The last width does not even fit in 32 bits.
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_THROW(ParseY4mHeader(c), Y4mError);
  }
}

TEST(Y4mHeader, AspectZeroMeansUnknownAndUnknownTagsPassThrough) {
  // The doubled and the trailing space are accepted on input and normalized on output. Formatting
  // also adds the default rate and puts the unknown tags last, in the order they came.
  const Y4mHeader h = ParseY4mHeader("YUV4MPEG2  W4 H2 A0:0 Zfoo X1 Qb ");
  EXPECT_EQ(h.aspect, "0:0");
  EXPECT_EQ(h.height, 2);
  EXPECT_EQ(FormatY4mHeader(h), "YUV4MPEG2 W4 H2 F25:1 A0:0 Zfoo X1 Qb");
}

// Interlacing and aspect are left unset and so do not appear in the header line, while the default
// rate does. The sample bytes follow the FRAME line with no separator.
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
  // The frame must have the header's size; a width of 4 against 3 is refused.
  EXPECT_THROW(writer.WriteFrame(YuvFrame(4, 1)), Y4mError);
}

TEST(Y4mStream, RoundTripWithFrameTagsAndOddSize) {
  // The seeds give 0 to 26 and 100 to 126, so the frames share no value and a stale one would
  // show. The first frame contains byte 10, a newline, so the reader has to count sample bytes and
  // cannot split on lines.
  const YuvFrame a = Numbered(5, 3, 0), b = Numbered(5, 3, 100);
  // Odd sizes carry chroma rounded up: 3x2 per plane.
  EXPECT_EQ(a.u.size(), 6u);
  std::istringstream in("YUV4MPEG2 W5 H3 F25:1\nFRAME\n" + Bytes(a) +
                        "FRAME Ixyz XA=1\n" + Bytes(b));
  Y4mReader reader(in);
  YuvFrame f;
  // Filled beforehand to show that a frame without tags clears the string.
  std::string tags = "left over";
  ASSERT_TRUE(reader.ReadFrame(f, &tags));
  EXPECT_EQ(f, a);
  EXPECT_EQ(tags, "");
  ASSERT_TRUE(reader.ReadFrame(f, &tags));
  EXPECT_EQ(f, b);
  // The leading space belongs to the tags, which lets the writer put them straight behind FRAME.
  EXPECT_EQ(tags, " Ixyz XA=1");
  // The end of input at a frame boundary is a normal end: false, no exception, and the count stays
  // at 2.
  EXPECT_FALSE(reader.ReadFrame(f));
  EXPECT_EQ(reader.framesRead(), 2);
  // The tags go out as they came.
  std::ostringstream out;
  Y4mWriter writer(out, reader.header());
  writer.WriteFrame(a);
  writer.WriteFrame(b, tags);
  EXPECT_EQ(out.str(), in.str());
}

// Plane by plane, the stream's bytes as they are laid out: 4:2:2 at an odd
// width, and 16-bit samples (low byte first) as high and low planes.
TEST(Y4mStream, PlaneByPlaneBytes) {
  // A deep component takes two entries in planes, high bytes first. The stream bytes 34 12 78 56
  // are the samples 0x1234 and 0x5678, giving {12, 56} and then {34, 78}. The 10-bit frame is
  // built with an explicit length because it contains zero bytes.
  struct Case {
    const char* header;
    std::string frame;
    std::vector<std::vector<uint8_t>> planes;
    std::vector<planes::PlaneSize> sizes;
  } cases[] = {
      {"YUV4MPEG2 W3 H1 F25:1 C422",
       "\x01\x02\x03\x04\x05\x06\x07",
       {{1, 2, 3}, {4, 5}, {6, 7}},
       {{3, 1}, {2, 1}, {2, 1}}},
      {"YUV4MPEG2 W2 H1 F25:1 Cmono16",
       "\x34\x12\x78\x56",
       {{0x12, 0x56}, {0x34, 0x78}},
       {{2, 1}, {2, 1}}},
      {"YUV4MPEG2 W1 H1 F25:1 C444p10",
       std::string("\xFF\x03\x00\x02\x10\x00", 6),
       {{0x03}, {0xFF}, {0x02}, {0x00}, {0x00}, {0x10}},
       {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const std::string stream = std::string(c.header) + "\nFRAME Ip\n" + c.frame;
    std::istringstream in(stream);
    Y4mReader reader(in);
    std::vector<std::vector<uint8_t>> got;
    std::vector<planes::Plane> views;
    // The 0xEE fill makes a byte that was not read stand out, except where the expected data has
    // that value.
    for (const planes::PlaneSize& size : c.sizes)
      got.emplace_back(size_t(size.width * size.height), 0xEE);
    // The views point into got, so its buffers must all exist and keep their size while the views
    // are in use. The pitch equals the width, meaning no padding.
    for (size_t i = 0; i < got.size(); ++i)
      views.push_back({got[i].data(), c.sizes[i].width, c.sizes[i].height,
                       c.sizes[i].width});
    std::string tags;
    ASSERT_TRUE(reader.ReadFrame(views, &tags));
    EXPECT_EQ(got, c.planes);
    EXPECT_FALSE(reader.ReadFrame(views));
    std::vector<planes::ConstPlane> from;
    for (const planes::Plane& p : views)
      from.push_back({p.data, p.width, p.height, p.pitch});
    std::ostringstream out;
    Y4mWriter(out, reader.header()).WriteFrame(from, tags);
    EXPECT_EQ(out.str(), stream);
    // A plane short, or the 4:2:0 forms on another layout: refused.
    views.pop_back();
    // The first reader is used up, so the refusals need a stream with a frame still in it. None of
    // the three layouts is 8-bit 4:2:0, which is what a YuvFrame holds.
    std::istringstream again(stream);
    Y4mReader second(again);
    EXPECT_THROW(second.ReadFrame(views), Y4mError);
    YuvFrame f;
    EXPECT_THROW(second.ReadFrame(f), Y4mError);
  }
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
  // Frames are numbered from 1 in messages. The good frame is 1, and the fault in the tail belongs
  // to 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(head + c.tail);
    Y4mReader reader(in);
    YuvFrame f;
    // The first frame must come out intact before the fault is reported, so damage further on does
    // not cost the good frames.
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
  // A 4x2 frame has 8 + 2 + 2 = 12 bytes. Nine of them end one byte into the u plane, and the
  // message counts over the whole frame.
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

// Planes laid out as a surface's: luma rows of `pitch` bytes, chroma of
// floor(w/2) x floor(h/2) in rows of pitch / 2, the bytes between rows and
// after the planes marked so that a stray write shows.
struct Layout {
  // The planes point into bytes, so a Layout is built in place; a copy's planes would still refer
  // to the original's buffer. For 5x3 with pad 2 and floor chroma, luma takes 7 * 3 = 21 bytes and
  // each 2x1 chroma plane 4, which with the 16 spare bytes makes 45.
  std::vector<uint8_t> bytes;
  YuvPlanes planes;
  Layout(int w, int h, int pad, bool floorChroma) {
    YuvPlanes& p = planes;
    p.width = w;
    p.height = h;
    p.pitch = size_t(w + pad);
    p.chromaWidth = floorChroma ? w / 2 : (w + 1) / 2;
    p.chromaHeight = floorChroma ? h / 2 : (h + 1) / 2;
    p.chromaPitch = size_t(p.chromaWidth + pad);
    const size_t luma = p.pitch * size_t(h);
    const size_t chroma = p.chromaPitch * size_t(p.chromaHeight);
    bytes.assign(luma + 2 * chroma + 16, 0xEE);
    p.y = bytes.data();
    p.u = p.y + luma;
    p.v = p.u + chroma;
  }
};

struct PlaneCase {
  int width, height, pad;
  bool floorChroma;
};
// Even sizes make both roundings agree, and odd ones make them differ. With floor chroma, 1x1, 7x1
// and 1x6 leave planes with no samples at all.
constexpr PlaneCase kPlaneCases[] = {
    {4, 2, 0, true}, {4, 2, 0, false},  {4, 2, 3, true}, {5, 3, 0, true},
    {5, 3, 2, true}, {5, 3, 1, false},  {1, 1, 0, true}, {7, 1, 0, true},
    {1, 6, 4, true}, {33, 17, 0, true},
};

std::string PlaneCaseName(const PlaneCase& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + " pad " +
         std::to_string(c.pad) + (c.floorChroma ? " floor" : " ceil");
}

// No chroma tag is written, so the reader takes its 4:2:0 default.
std::string Stream(int w, int h, const std::vector<YuvFrame>& frames) {
  std::string s =
      "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F25:1\n";
  for (const YuvFrame& f : frames) s += "FRAME\n" + Bytes(f);
  return s;
}

// Straight into planes of another layout, a frame arrives as read into a
// YuvFrame and copied over with the odd-size rule; nothing outside the
// planes' rows is touched.
TEST(Y4mPlanes, ReadingIntoPlanesEqualsReadingAndCopying) {
  for (const PlaneCase& c : kPlaneCases) {
    SCOPED_TRACE(PlaneCaseName(c));
    const YuvFrame a = Numbered(c.width, c.height, 3);
    const YuvFrame b = Numbered(c.width, c.height, 77);
    std::istringstream in(Stream(c.width, c.height, {a, b}));
    Y4mReader reader(in);
    // Both frames come from one reader. Chroma samples that the floor layout has no room for must
    // still be consumed, or the second frame would start in the wrong place.
    for (const YuvFrame* f : {&a, &b}) {
      Layout direct(c.width, c.height, c.pad, c.floorChroma);
      Layout copied(c.width, c.height, c.pad, c.floorChroma);
      ASSERT_TRUE(reader.ReadFrame(direct.planes));
      CopyPlanes(PlanesOf(*f), copied.planes);
      // Comparing the whole buffers includes the row padding and the tail, which must still hold
      // their marks.
      EXPECT_EQ(direct.bytes, copied.bytes);
    }
    Layout end(c.width, c.height, c.pad, c.floorChroma);
    EXPECT_FALSE(reader.ReadFrame(end.planes));
    EXPECT_EQ(reader.framesRead(), 2);
  }
}

// Out of planes of another layout, the stream holds what the copy into a
// YuvFrame would; planes of the stream's layout round-trip byte for byte.
TEST(Y4mPlanes, WritingFromPlanesEqualsCopyingAndWriting) {
  for (const PlaneCase& c : kPlaneCases) {
    SCOPED_TRACE(PlaneCaseName(c));
    Layout source(c.width, c.height, c.pad, c.floorChroma);
    uint8_t n = 5;
    // Steps of 7 run through all 256 values before repeating. The padding is filled as well, so
    // padding bytes that slipped into the stream would disturb the comparison.
    for (uint8_t& byte : source.bytes) byte = n += 7;
    Y4mHeader h;
    h.width = c.width;
    h.height = c.height;
    std::ostringstream direct, copied;
    Y4mWriter(direct, h).WriteFrame(AsConst(source.planes));
    YuvFrame frame(c.width, c.height);
    CopyPlanes(AsConst(source.planes), PlanesOf(frame));
    Y4mWriter(copied, h).WriteFrame(frame);
    EXPECT_EQ(direct.str(), copied.str());
    // The header line, its newline, the six bytes of the FRAME line and the samples: nothing else
    // may be in the stream.
    EXPECT_EQ(direct.str().size(),
              FormatY4mHeader(h).size() + 1 + 6 + h.frameBytes());

    std::istringstream in(direct.str());
    Y4mReader reader(in);
    Layout back(c.width, c.height, c.pad, c.floorChroma);
    ASSERT_TRUE(reader.ReadFrame(back.planes));
    // The byte-for-byte return needs planes as large as the stream's. Floor chroma at 5x3 keeps
    // 2x1 of the 3x2 samples, so the rest cannot be written back.
    if (!c.floorChroma || (c.width % 2 == 0 && c.height % 2 == 0)) {
      std::ostringstream again;
      Y4mWriter(again, h).WriteFrame(AsConst(back.planes));
      EXPECT_EQ(again.str(), direct.str());
    }
  }
}

TEST(Y4mPlanes, TruncatedAndMismatchedFrames) {
  const YuvFrame a = Numbered(5, 3, 0);  // 15 + 6 + 6 bytes
  const std::string whole = Stream(5, 3, {a});
  // The cuts fall inside luma, exactly after it, inside u and one byte before the end. The total
  // in the message is the stream's 27 bytes, not the 15 + 2 + 2 that these planes can take.
  for (size_t keep : {size_t(4), size_t(15), size_t(18), size_t(26)}) {
    SCOPED_TRACE(keep);
    std::istringstream in(whole.substr(0, whole.size() - 27 + keep));
    Y4mReader reader(in);
    Layout planes(5, 3, 2, true);
    try {
      reader.ReadFrame(planes.planes);
      FAIL() << "no fault reported";
    } catch (const Y4mError& e) {
      EXPECT_NE(std::string(e.what()).find("frame 1 is truncated (" +
                                           std::to_string(keep) + " of 27"),
                std::string::npos)
          << e.what();
    }
  }
  std::istringstream in(whole);
  Y4mReader reader(in);
  Layout wrong(4, 3, 0, true);
  EXPECT_THROW(reader.ReadFrame(wrong.planes), Y4mError);
  std::ostringstream out;
  Y4mHeader h;
  h.width = 5;
  h.height = 3;
  EXPECT_THROW(Y4mWriter(out, h).WriteFrame(AsConst(wrong.planes)), Y4mError);
}

TEST(Y4mStream, EmptyAndHeaderlessInputsFail) {
  // The constructor reads the header, so these faults appear before any frame is asked for. The
  // second text is a valid header except that its newline is absent.
  for (const char* text :
       {"", "YUV4MPEG2 W4 H2", "\x89PNG\r\n", "YUV4MPEG2 W4 H2 C555\n"}) {
    std::istringstream in(text);
    EXPECT_THROW(Y4mReader reader(in), Y4mError) << text;
  }
  // No newline comes in the 10000 bytes after the width, so the constructor must throw instead of
  // taking the run for a header.
  std::istringstream endless(std::string("YUV4MPEG2 W4") +
                             std::string(10000, 'x'));
  EXPECT_THROW(Y4mReader reader(endless), Y4mError);
}

}  // namespace
}  // namespace qvx::host
