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
  if (rest.substr(0, kSignature.size()) != kSignature ||
      (rest.size() > kSignature.size() && rest[kSignature.size()] != ' '))
    throw Y4mError("not a YUV4MPEG2 stream (no YUV4MPEG2 signature)");
  rest.remove_prefix(kSignature.size());

  Y4mHeader header;
  bool haveW = false, haveH = false;
  while (!rest.empty()) {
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
        if (value.size() != 1 ||
            std::string_view("ptbm?").find(value[0]) == std::string_view::npos)
          throw Y4mError(bad);
        header.interlace = value;
        break;
      case 'C':
        if (value != "420jpeg" && value != "420mpeg2" && value != "420paldv")
          throw Y4mError("unsupported chroma layout C" + std::string(value) +
                         "; supported: " + kSupportedChroma);
        header.chroma = value;
        break;
      case 'X':
        header.extensions.emplace_back(value);
        break;
      default:
        // Unknown tags are ignored, as the format asks of readers.
        break;
    }
  }
  if (!haveW || !haveH) throw Y4mError("header lacks the W or H tag");
  if (header.width > kMaxDimension || header.height > kMaxDimension ||
      int64_t(header.width) * header.height > kMaxPixels)
    throw Y4mError("picture size " + std::to_string(header.width) + "x" +
                   std::to_string(header.height) + " is too large");
  return header;
}

size_t Y4mHeader::frameBytes() const {
  const size_t plane = size_t((width + 1) / 2) * size_t((height + 1) / 2);
  return size_t(width) * size_t(height) + 2 * plane;
}

std::string FormatY4mHeader(const Y4mHeader& header) {
  std::ostringstream s;
  s << kSignature << " W" << header.width << " H" << header.height << " F"
    << header.frameRate;
  if (!header.interlace.empty()) s << " I" << header.interlace;
  if (!header.aspect.empty()) s << " A" << header.aspect;
  if (!header.chroma.empty()) s << " C" << header.chroma;
  for (const std::string& x : header.extensions) s << " X" << x;
  return s.str();
}

Y4mReader::Y4mReader(std::istream& in) : in_(in) {
  std::string line;
  Line got = Line::kEnd;
  try {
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

bool Y4mReader::ReadFrame(YuvFrame& frame) {
  if (frame.width != header_.width || frame.height != header_.height)
    frame = YuvFrame(header_.width, header_.height);
  return ReadFrame(PlanesOf(frame));
}

bool Y4mReader::ReadFrame(const YuvPlanes& into) {
  if (into.width != header_.width || into.height != header_.height)
    throw Y4mError("frame size differs from the stream's");
  auto where = [&] {
    return "after " + std::to_string(framesRead_) + " complete frames, frame " +
           std::to_string(framesRead_ + 1);
  };
  std::streambuf& in = *in_.rdbuf();
  const size_t total = header_.frameBytes();
  size_t got = 0;
  auto take = [&](uint8_t* to, size_t bytes) {
    const size_t n =
        size_t(in.sgetn(reinterpret_cast<char*>(to), std::streamsize(bytes)));
    got += n;
    if (n != bytes)
      throw Y4mError(where() + " is truncated (" + std::to_string(got) +
                     " of " + std::to_string(total) + " bytes)");
  };
  // Rows of the stream's width into rows of the plane's pitch.
  auto takeRows = [&](uint8_t* to, int width, int rows, size_t pitch) {
    if (pitch == size_t(width)) return take(to, size_t(width) * size_t(rows));
    for (int row = 0; row < rows; ++row)
      take(to + size_t(row) * pitch, size_t(width));
  };

  try {
    std::string line;
    switch (ReadLine(in, line)) {
      case Line::kEnd:
        return false;
      case Line::kUnterminated:
        throw Y4mError(where() + ": the FRAME marker ends before its newline");
      case Line::kTooLong:
        throw Y4mError(where() + ": the FRAME marker is too long");
      case Line::kRead:
        break;
    }
    if (line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' '))
      throw Y4mError(where() + " does not start with a FRAME marker");

    takeRows(into.y, into.width, into.height, into.pitch);
    const int cw = (into.width + 1) / 2, ch = (into.height + 1) / 2;
    const bool sameChroma = into.chromaWidth == cw && into.chromaHeight == ch;
    for (uint8_t* plane : {into.u, into.v}) {
      if (sameChroma) {
        takeRows(plane, cw, ch, into.chromaPitch);
        continue;
      }
      chroma_.resize(size_t(cw) * size_t(ch));
      take(chroma_.data(), chroma_.size());
      FitChromaPlane(chroma_.data(), cw, ch, size_t(cw), plane,
                     into.chromaWidth, into.chromaHeight, into.chromaPitch);
    }
  } catch (const Y4mError&) {
    throw;
  } catch (const std::exception& e) {
    throw Y4mError(where() + " " + ReadFailure(e));
  }
  ++framesRead_;
  return true;
}

Y4mWriter::Y4mWriter(std::ostream& out, const Y4mHeader& header)
    : out_(out), header_(header) {
  out_ << FormatY4mHeader(header_) << '\n';
  if (!out_) throw Y4mError("cannot write the stream header");
}

void Y4mWriter::WriteFrame(const YuvFrame& frame) {
  WriteFrame(PlanesOf(frame));
}

void Y4mWriter::WriteFrame(const ConstYuvPlanes& from) {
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
  out_.write("FRAME\n", 6);
  putRows(from.y, from.width, from.height, from.pitch);
  const int cw = (from.width + 1) / 2, ch = (from.height + 1) / 2;
  const bool sameChroma = from.chromaWidth == cw && from.chromaHeight == ch;
  for (const uint8_t* plane : {from.u, from.v}) {
    if (sameChroma) {
      putRows(plane, cw, ch, from.chromaPitch);
      continue;
    }
    chroma_.resize(size_t(cw) * size_t(ch));
    FitChromaPlane(plane, from.chromaWidth, from.chromaHeight, from.chromaPitch,
                   chroma_.data(), cw, ch, size_t(cw));
    put(chroma_.data(), chroma_.size());
  }
  if (!out_) throw Y4mError("cannot write a frame (disk full or pipe closed?)");
}

}  // namespace qvx::host
