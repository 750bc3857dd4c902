/*
 * Reads and writes YUV4MPEG2 streams: a header line, then for each frame a marker line and its raw
 * planes. The reader takes the header in its constructor, and ReadFrame then consumes one marker
 * and exactly one frame's bytes, so calls must follow stream order; the writer mirrors this. The
 * chroma tag, decoded by SamplingOf, settles component count, subsampling and sample size, from
 * which the byte counts follow. Both sides have a form for 8-bit 4:2:0, which refits chroma of
 * other sizes, and a general form over plane spans, which demands exact sizes.
 */
#include "host/y4m.h"

#include <exception>
#include <sstream>
#include <string_view>

namespace qvx::host {

namespace {

constexpr std::string_view kSignature = "YUV4MPEG2";
// Real headers and frame markers are a few dozen bytes; a longer line means
// the input is not a stream.
constexpr size_t kMaxLine = 4096;

// Accepts plain digits only, no sign or space. Nine digits reach at most 999999999, which fits an
// int, so the sum cannot overflow. The output is written only on success.
bool ParseCount(std::string_view text, int& value) {
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// Takes two counts around a colon, as in 30000:1001. Without `positive`, zeros pass, so 0:0 is
// accepted as an aspect but not as a frame rate.
bool IsRatio(std::string_view text, bool positive) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  int n = 0, d = 0;
  if (!ParseCount(text.substr(0, colon), n) ||
      !ParseCount(text.substr(colon + 1), d))
    return false;
  return !positive || (n > 0 && d > 0);
}

enum class Line { kRead, kEnd, kUnterminated, kTooLong };

// Reads up to and without the next newline; kEnd at the end of the input
// before any byte. Straight from the buffer: a sentry would flush the
// stream tied to the input (std::cout for std::cin), which the writer of
// the tool's pipeline uses from another thread.
Line ReadLine(std::streambuf& in, std::string& line) {
  using Traits = std::char_traits<char>;
  line.clear();
  int c = in.sbumpc();
  if (c == Traits::eof()) return Line::kEnd;
  while (c != '\n') {
    if (c == Traits::eof()) return Line::kUnterminated;
    // Tested before the append, so a line of exactly kMaxLine characters still passes and the next
    // character makes it too long.
    if (line.size() == kMaxLine) return Line::kTooLong;
    line.push_back(char(c));
    c = in.sbumpc();
  }
  return Line::kRead;
}

// A file buffer throws where a read fails (a directory, an I/O error).
std::string ReadFailure(const std::exception& e) {
  return std::string("cannot be read (") + e.what() + ")";
}

}  // namespace

Y4mHeader ParseY4mHeader(const std::string& line) {
  std::string_view rest(line);
  // The signature must end the line or be followed by a space, so a longer word that merely begins
  // with it is refused.
  if (rest.substr(0, kSignature.size()) != kSignature ||
      (rest.size() > kSignature.size() && rest[kSignature.size()] != ' '))
    throw Y4mError("not a YUV4MPEG2 stream (no YUV4MPEG2 signature)");
  rest.remove_prefix(kSignature.size());

  Y4mHeader header;
  bool haveW = false, haveH = false;
  while (!rest.empty()) {
    // Runs of spaces between tags, and trailing ones, are skipped. The tag therefore has at least
    // one character, which makes tag[0] and substr(1) valid below.
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const size_t end = rest.find(' ');
    const std::string_view tag = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    const std::string_view value = tag.substr(1);
    const std::string bad = "malformed header tag '" + std::string(tag) + "'";
    switch (tag[0]) {
      case 'W':
        // A bare W has an empty value, which ParseCount refuses. When a tag is repeated, the last
        // one wins.
        if (!ParseCount(value, header.width) || header.width == 0)
          throw Y4mError(bad);
        haveW = true;
        break;
      case 'H':
        if (!ParseCount(value, header.height) || header.height == 0)
          throw Y4mError(bad);
        haveH = true;
        break;
      case 'F':
        if (!IsRatio(value, true)) throw Y4mError(bad);
        header.frameRate = value;
        break;
      case 'A':
        if (!IsRatio(value, false)) throw Y4mError(bad);
        header.aspect = value;
        break;
      case 'I':
        // The length is tested first, so value[0] is never read from an empty value.
        if (value.size() != 1 ||
            std::string_view("ptbm?").find(value[0]) == std::string_view::npos)
          throw Y4mError(bad);
        header.interlace = value;
        break;
      case 'C':
        // Called only for its exception: an unsupported layout is refused while the header is
        // parsed, so later sampling() calls on a parsed header succeed.
        SamplingOf(std::string(value));
        header.chroma = value;
        break;
      default:
        // Extensions and unknown tags mean nothing here; they pass to the
        // output.
        header.extra.emplace_back(tag);
        break;
    }
  }
  if (!haveW || !haveH) throw Y4mError("header lacks the W or H tag");
  // The product is taken in 64 bits, since two sides that each fit an int can overflow it when
  // multiplied.
  if (header.width > kMaxDimension || header.height > kMaxDimension ||
      int64_t(header.width) * header.height > kMaxPixels)
    throw Y4mError("picture size " + std::to_string(header.width) + "x" +
                   std::to_string(header.height) + " is too large");
  return header;
}

// Starts from the defaults, which stand for 8-bit 4:2:0 with three components, and changes only
// what the name calls for. An absent tag means those defaults.
Y4mSampling SamplingOf(const std::string& chroma) {
  Y4mSampling s;
  if (chroma.empty() || chroma == "420jpeg" || chroma == "420mpeg2" ||
      chroma == "420paldv" || chroma == "420")
    return s;
  const std::string_view c(chroma);
  // Sets only the fields that differ from 4:2:0, so 422 clears the vertical shift and keeps the
  // horizontal one. It must run on an untouched `s`.
  auto layout = [&](std::string_view name) {
    if (name == "411") {
      s.shiftX = 2;
      s.shiftY = 0;
    } else if (name == "422") {
      s.shiftY = 0;
    } else if (name == "444") {
      s.shiftX = s.shiftY = 0;
    } else if (name == "420") {
    } else if (name == "mono") {
      s.components = 1;
    } else {
      return false;
    }
    return true;
  };
  if (c == "444alpha") {
    layout("444");
    s.components = 4;
    return s;
  }
  if (layout(c)) return s;
  // More than 8 bits: 420p10, 444p16, mono12, ...
  for (std::string_view base : {"420p", "422p", "444p", "mono"}) {
    int bits = 0;
    // The length tests come before c[4] is read. For 420p10 the digits after the base give 10
    // bits; 420p8 is refused as below 9, and 420p09 for its leading zero.
    if (c.substr(0, 4) != base || c.size() > 6 || c.size() < 5 || c[4] == '0' ||
        !ParseCount(c.substr(4), bits) || bits < 9 || bits > 16)
      continue;
    // The trailing p is dropped to get a name that layout knows, 420p becoming 420, while mono has
    // none to drop.
    layout(base == "mono" ? base : base.substr(0, 3));
    s.bits = bits;
    return s;
  }
  throw Y4mError("unsupported chroma layout C" + chroma +
                 "; supported: " + kSupportedChroma);
}

Y4mSampling Y4mHeader::sampling() const { return SamplingOf(chroma); }

planes::PlaneSize Y4mHeader::componentSize(int k) const {
  // Components 0 and 3, luma and alpha, have the full picture size; only the two chroma components
  // are subsampled. A width of 5 gives chroma 3 wide at shift 1 and 2 wide at shift 2.
  if (k == 0 || k == 3) return {width, height};
  const Y4mSampling s = sampling();
  // Rounded up, as ffmpeg carries odd sizes.
  return {(width + (1 << s.shiftX) - 1) >> s.shiftX,
          (height + (1 << s.shiftY) - 1) >> s.shiftY};
}

// A 5x3 picture in 4:2:0 takes 15 bytes of luma and twice 3x2 of chroma, 27 in all, or 54 with
// two-byte samples.
size_t Y4mHeader::frameBytes() const {
  const Y4mSampling s = sampling();
  size_t bytes = 0;
  for (int k = 0; k < s.components; ++k) {
    const planes::PlaneSize p = componentSize(k);
    bytes += size_t(p.width) * size_t(p.height);
  }
  return bytes * size_t(s.sampleBytes());
}

// Tags come out in this fixed order with the unknown ones last, so a header passed through may be
// reordered. Empty optional tags are left out.
std::string FormatY4mHeader(const Y4mHeader& header) {
  std::ostringstream s;
  s << kSignature << " W" << header.width << " H" << header.height << " F"
    << header.frameRate;
  if (!header.interlace.empty()) s << " I" << header.interlace;
  if (!header.aspect.empty()) s << " A" << header.aspect;
  if (!header.chroma.empty()) s << " C" << header.chroma;
  for (const std::string& tag : header.extra) s << ' ' << tag;
  return s.str();
}

Y4mReader::Y4mReader(std::istream& in) : in_(in) {
  std::string line;
  Line got = Line::kEnd;
  try {
    // Reading the line consumes its newline, which leaves the buffer at the first frame marker.
    got = ReadLine(*in_.rdbuf(), line);
  } catch (const std::exception& e) {
    throw Y4mError("the stream " + ReadFailure(e));
  }
  switch (got) {
    case Line::kEnd:
      throw Y4mError("the stream is empty");
    case Line::kUnterminated:
      throw Y4mError("the stream header ends before its newline");
    case Line::kTooLong:
      throw Y4mError("the stream header is too long");
    case Line::kRead:
      break;
  }
  header_ = ParseY4mHeader(line);
}

// With 2 frames read this gives "after 2 complete frames, frame 3". It relies on framesRead_
// growing only once a frame is complete.
std::string Y4mReader::Where() const {
  return "after " + std::to_string(framesRead_) + " complete frames, frame " +
         std::to_string(framesRead_ + 1);
}

// False means the input ended exactly between frames, the one regular end of a stream; an end
// inside the marker throws.
bool Y4mReader::ReadMarker(std::string* tags) {
  std::string line;
  switch (ReadLine(*in_.rdbuf(), line)) {
    case Line::kEnd:
      return false;
    case Line::kUnterminated:
      throw Y4mError(Where() + ": the FRAME marker ends before its newline");
    case Line::kTooLong:
      throw Y4mError(Where() + ": the FRAME marker is too long");
    case Line::kRead:
      break;
  }
  if (line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' '))
    throw Y4mError(Where() + " does not start with a FRAME marker");
  // The tags keep their leading space, because WriteMarker puts them straight after FRAME: " Ip"
  // is written back as "FRAME Ip".
  if (tags) tags->assign(line, 5);
  return true;
}

bool Y4mReader::ReadFrame(YuvFrame& frame, std::string* tags) {
  // This happens before the marker is read, so a frame of another size is replaced even if the
  // stream turns out to have ended.
  if (frame.width != header_.width || frame.height != header_.height)
    frame = YuvFrame(header_.width, header_.height);
  return ReadFrame(PlanesOf(frame), tags);
}

namespace {

// Whole reads of a frame's bytes, counting them for the message of a cut.
class FrameBytes {
 public:
  FrameBytes(std::streambuf& in, size_t total, std::string where)
      : in_(in), total_(total), where_(std::move(where)) {}
  void Take(uint8_t* to, size_t bytes) {
    // sgetn returns fewer bytes than asked only when the input ends, so a short count means a cut
    // frame. The partial bytes are added first so that the message counts them.
    const size_t n =
        size_t(in_.sgetn(reinterpret_cast<char*>(to), std::streamsize(bytes)));
    got_ += n;
    if (n != bytes)
      throw Y4mError(where_ + " is truncated (" + std::to_string(got_) +
                     " of " + std::to_string(total_) + " bytes)");
  }
  // Rows of `width` bytes into rows `pitch` apart.
  void TakeRows(uint8_t* to, int width, int rows, size_t pitch) {
    // Unpadded rows form one block and need a single read.
    if (pitch == size_t(width)) return Take(to, size_t(width) * size_t(rows));
    for (int row = 0; row < rows; ++row)
      Take(to + size_t(row) * pitch, size_t(width));
  }

 private:
  std::streambuf& in_;
  size_t total_;
  size_t got_ = 0;
  std::string where_;
};

// The planes of one frame as the header lays them out: a plane a component,
// or two (high and low bytes) for samples of more than 8 bits, each of its
// component's size with rows at least that wide. Their count, or Y4mError.
template <typename Plane>
size_t CheckFramePlanes(const Y4mHeader& header,
                        std::span<const Plane> planes) {
  const Y4mSampling s = header.sampling();
  // 420p10 has 3 components of 2 bytes, so 6 planes are expected.
  const size_t count = size_t(s.components) * size_t(s.sampleBytes());
  if (planes.size() != count)
    throw Y4mError("the stream has " + std::to_string(count) +
                   " planes a frame, not " + std::to_string(planes.size()));
  for (size_t i = 0; i < count; ++i) {
    // Integer division maps a pair of planes to its component: with two-byte samples, planes 2 and
    // 3 both belong to component 1.
    const planes::PlaneSize size =
        header.componentSize(int(i) / s.sampleBytes());
    if (planes[i].width != size.width || planes[i].height != size.height ||
        planes[i].pitch < planes[i].width)
      throw Y4mError("a plane's size differs from the stream's");
  }
  return count;
}

}  // namespace

bool Y4mReader::ReadFrame(const YuvPlanes& into, std::string* tags) {
  // Both refusals come before the marker is read, so a wrong call leaves the stream where it was.
  if (!header_.sampling().IsFourTwoZero8())
    throw Y4mError("the stream is not 8-bit 4:2:0 (C" + header_.chroma + ")");
  if (into.width != header_.width || into.height != header_.height)
    throw Y4mError("frame size differs from the stream's");
  try {
    if (!ReadMarker(tags)) return false;
    FrameBytes bytes(*in_.rdbuf(), header_.frameBytes(), Where());
    bytes.TakeRows(into.y, into.width, into.height, into.pitch);
    // The stream's chroma is rounded up: a 5-wide picture carries 3 samples a row, where the
    // destination may hold 2.
    const int cw = (into.width + 1) / 2, ch = (into.height + 1) / 2;
    const bool sameChroma = into.chromaWidth == cw && into.chromaHeight == ch;
    for (uint8_t* plane : {into.u, into.v}) {
      if (sameChroma) {
        bytes.TakeRows(plane, cw, ch, into.chromaPitch);
        continue;
      }
      // Chroma of another size is read whole into a buffer kept between frames and then fitted.
      // The bytes taken from the stream stay the same, so the next marker is still found.
      chroma_.resize(size_t(cw) * size_t(ch));
      bytes.Take(chroma_.data(), chroma_.size());
      FitChromaPlane(chroma_.data(), cw, ch, size_t(cw), plane,
                     into.chromaWidth, into.chromaHeight, into.chromaPitch);
    }
  } catch (const Y4mError&) {
    // Y4mError already names the place and passes unchanged; only exceptions from the stream
    // buffer get the position added below.
    throw;
  } catch (const std::exception& e) {
    throw Y4mError(Where() + " " + ReadFailure(e));
  }
  ++framesRead_;
  return true;
}

bool Y4mReader::ReadFrame(std::span<const planes::Plane> into,
                          std::string* tags) {
  const Y4mSampling s = header_.sampling();
  const size_t count = CheckFramePlanes(header_, into);
  try {
    if (!ReadMarker(tags)) return false;
    FrameBytes bytes(*in_.rdbuf(), header_.frameBytes(), Where());
    // Steps by component: for two-byte samples, plane i takes the high bytes and plane i + 1 the
    // low ones.
    for (size_t i = 0; i < count; i += size_t(s.sampleBytes())) {
      const planes::Plane& p = into[i];
      if (s.sampleBytes() == 1) {
        bytes.TakeRows(p.data, p.width, p.height, size_t(p.pitch));
        continue;
      }
      const planes::Plane& low = into[i + 1];
      // The stream interleaves the two bytes of a sample, so a row of 5 samples is 10 bytes here
      // before it is split.
      row_.resize(size_t(p.width) * 2);
      for (int32_t y = 0; y < p.height; ++y) {
        bytes.Take(row_.data(), row_.size());
        planes::SplitSamples(row_.data(), p.width, false, p.Row(y), low.Row(y));
      }
    }
  } catch (const Y4mError&) {
    throw;
  } catch (const std::exception& e) {
    throw Y4mError(Where() + " " + ReadFailure(e));
  }
  ++framesRead_;
  return true;
}

Y4mWriter::Y4mWriter(std::ostream& out, const Y4mHeader& header)
    : out_(out), header_(header) {
  out_ << FormatY4mHeader(header_) << '\n';
  if (!out_) throw Y4mError("cannot write the stream header");
}

// Tags must be empty or begin with a space and hold no newline, or ReadMarker could not read the
// marker back.
void Y4mWriter::WriteMarker(const std::string& tags) {
  out_.write("FRAME", 5);
  out_.write(tags.data(), std::streamsize(tags.size()));
  out_.put('\n');
}

void Y4mWriter::WriteFrame(const YuvFrame& frame, const std::string& tags) {
  WriteFrame(PlanesOf(frame), tags);
}

void Y4mWriter::WriteFrame(const ConstYuvPlanes& from,
                           const std::string& tags) {
  // Checked before the marker is written, so a refused frame leaves no partial output behind.
  if (!header_.sampling().IsFourTwoZero8())
    throw Y4mError("the stream is not 8-bit 4:2:0 (C" + header_.chroma + ")");
  if (from.width != header_.width || from.height != header_.height)
    throw Y4mError("frame size differs from the stream's");
  auto put = [&](const uint8_t* bytes, size_t count) {
    out_.write(reinterpret_cast<const char*>(bytes), std::streamsize(count));
  };
  auto putRows = [&](const uint8_t* rows, int width, int height, size_t pitch) {
    if (pitch == size_t(width))
      return put(rows, size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row)
      put(rows + size_t(row) * pitch, size_t(width));
  };
  WriteMarker(tags);
  putRows(from.y, from.width, from.height, from.pitch);
  const int cw = (from.width + 1) / 2, ch = (from.height + 1) / 2;
  const bool sameChroma = from.chromaWidth == cw && from.chromaHeight == ch;
  for (const uint8_t* plane : {from.u, from.v}) {
    if (sameChroma) {
      putRows(plane, cw, ch, from.chromaPitch);
      continue;
    }
    // Mirrors the reader: chroma of another size is fitted to the rounded-up size the header
    // implies, or readers would lose their place.
    chroma_.resize(size_t(cw) * size_t(ch));
    FitChromaPlane(plane, from.chromaWidth, from.chromaHeight, from.chromaPitch,
                   chroma_.data(), cw, ch, size_t(cw));
    put(chroma_.data(), chroma_.size());
  }
  // One test after the last write suffices, because a failed stream keeps its error state and
  // ignores later writes.
  if (!out_) throw Y4mError("cannot write a frame (disk full or pipe closed?)");
}

void Y4mWriter::WriteFrame(std::span<const planes::ConstPlane> from,
                           const std::string& tags) {
  const Y4mSampling s = header_.sampling();
  const size_t count = CheckFramePlanes(header_, from);
  WriteMarker(tags);
  for (size_t i = 0; i < count; i += size_t(s.sampleBytes())) {
    const planes::ConstPlane& p = from[i];
    row_.resize(size_t(p.width) * size_t(s.sampleBytes()));
    for (int32_t y = 0; y < p.height; ++y) {
      if (s.sampleBytes() == 1) {
        out_.write(reinterpret_cast<const char*>(p.Row(y)),
                   std::streamsize(p.width));
        continue;
      }
      // Undoes SplitSamples in the reader; the same flag value in both calls keeps the byte order
      // equal on both ways.
      planes::JoinSamples(p.Row(y), from[i + 1].Row(y), p.width, false,
                          row_.data());
      out_.write(reinterpret_cast<const char*>(row_.data()),
                 std::streamsize(row_.size()));
    }
  }
  if (!out_) throw Y4mError("cannot write a frame (disk full or pipe closed?)");
}

}  // namespace qvx::host
