// A small reader and writer of YUV4MPEG2 streams, 8-bit 4:2:0 only.
//
// Header: "YUV4MPEG2" and space-separated tags W (width), H (height),
// F (frame rate n:d), I (interlacing), A (pixel aspect n:d), C (chroma
// layout) and X (extensions, kept as they are), then a newline. Each frame:
// "FRAME", optional tags, a newline and the Y, U, V planes with chroma of
// ceil(W/2) x ceil(H/2).
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/picture.h"

namespace qvx::host {

class Y4mError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Y4mHeader {
  int width = 0;
  int height = 0;
  std::string frameRate = "25:1";  // F, as n:d
  std::string interlace;           // I: p, t, b, m or ?; empty when absent
  std::string aspect;              // A, as n:d; empty when absent
  std::string chroma;              // C without the letter; empty when absent
  std::vector<std::string> extensions;  // X tags without the letter

  // Bytes of one frame's planes, without its FRAME line.
  size_t frameBytes() const;
};

// The chroma layouts accepted: all 8-bit 4:2:0, differing only in where the
// chroma samples sit, which the effects do not care about.
inline constexpr const char* kSupportedChroma =
    "420jpeg, 420mpeg2, 420paldv, or no C tag (4:2:0)";

// Largest picture accepted, so a hostile header cannot ask for gigabytes.
inline constexpr int kMaxDimension = 16384;
inline constexpr int64_t kMaxPixels = int64_t(8192) * 8192;

class Y4mReader {
 public:
  // Reads and checks the header; throws Y4mError.
  explicit Y4mReader(std::istream& in);

  const Y4mHeader& header() const { return header_; }
  // The next frame; false at a clean end of the stream (no byte of a further
  // frame). Throws Y4mError for a malformed or truncated frame, naming it.
  // Frame tags are read and dropped.
  bool ReadFrame(YuvFrame& frame);
  // The same straight into planes of the header's size, whose chroma may
  // differ from the stream's (FitChromaPlane). Planes of the stream's own
  // layout take the bytes as they come, without a copy in between.
  bool ReadFrame(const YuvPlanes& into);
  // Frames read successfully so far.
  int64_t framesRead() const { return framesRead_; }

 private:
  std::istream& in_;
  Y4mHeader header_;
  int64_t framesRead_ = 0;
  std::vector<uint8_t> chroma_;  // a stream plane at odd sizes
};

// The header line without its newline, signature included. Throws Y4mError.
Y4mHeader ParseY4mHeader(const std::string& line);
std::string FormatY4mHeader(const Y4mHeader& header);

class Y4mWriter {
 public:
  // Writes the header at once.
  Y4mWriter(std::ostream& out, const Y4mHeader& header);
  // Throws Y4mError when the frame's size differs from the header's or the
  // stream fails.
  void WriteFrame(const YuvFrame& frame);
  // The same from planes whose chroma may differ from the stream's
  // (FitChromaPlane); planes of the stream's own layout go out as they are.
  void WriteFrame(const ConstYuvPlanes& from);

 private:
  std::ostream& out_;
  Y4mHeader header_;
  std::vector<uint8_t> chroma_;  // a stream plane at odd sizes
};

}  // namespace qvx::host
