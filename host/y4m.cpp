#include "host/y4m.h"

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

// Reads up to and without the next newline. False at the end of the input
// before any byte.
bool ReadLine(std::istream& in, std::string& line, const std::string& what) {
  line.clear();
  int c = in.get();
  if (c == std::char_traits<char>::eof()) return false;
  while (c != '\n') {
    if (c == std::char_traits<char>::eof())
      throw Y4mError(what + " ends before its newline");
    if (line.size() == kMaxLine) throw Y4mError(what + " is too long");
    line.push_back(char(c));
    c = in.get();
  }
  return true;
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
  if (!ReadLine(in_, line, "the stream header"))
    throw Y4mError("the stream is empty");
  header_ = ParseY4mHeader(line);
}

bool Y4mReader::ReadFrame(YuvFrame& frame) {
  const std::string where = "after " + std::to_string(framesRead_) +
                            " complete frames, frame " +
                            std::to_string(framesRead_ + 1);
  std::string line;
  if (!ReadLine(in_, line, where + ": the FRAME marker")) return false;
  if (line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' '))
    throw Y4mError(where + " does not start with a FRAME marker");
  if (frame.width != header_.width || frame.height != header_.height)
    frame = YuvFrame(header_.width, header_.height);
  for (std::vector<uint8_t>* plane : {&frame.y, &frame.u, &frame.v}) {
    in_.read(reinterpret_cast<char*>(plane->data()),
             std::streamsize(plane->size()));
    if (size_t(in_.gcount()) != plane->size()) {
      const size_t got =
          (plane == &frame.y   ? 0
           : plane == &frame.u ? frame.y.size()
                               : frame.y.size() + frame.u.size()) +
          size_t(in_.gcount());
      throw Y4mError(where + " is truncated (" + std::to_string(got) + " of " +
                     std::to_string(frame.byteSize()) + " bytes)");
    }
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
  if (frame.width != header_.width || frame.height != header_.height)
    throw Y4mError("frame size differs from the stream's");
  out_.write("FRAME\n", 6);
  for (const std::vector<uint8_t>* plane : {&frame.y, &frame.u, &frame.v})
    out_.write(reinterpret_cast<const char*>(plane->data()),
               std::streamsize(plane->size()));
  if (!out_) throw Y4mError("cannot write a frame (disk full or pipe closed?)");
}

}  // namespace qvx::host
