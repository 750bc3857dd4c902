// A small reader and writer of YUV4MPEG2 streams.
//
// Header: "YUV4MPEG2" and space-separated tags W (width), H (height),
// F (frame rate n:d), I (interlacing), A (pixel aspect n:d), C (chroma
// layout) and X (extensions), then a newline; X tags and tags of other
// letters are kept as they are, in their order. Each frame: "FRAME", optional
// tags (kept), a newline and the planes: Y, then Cb and Cr subsampled as C says
// (sizes rounded up, as ffmpeg writes odd sizes), then alpha for C444alpha;
// none but Y for Cmono. Samples of more than 8 bits take two bytes, the low one
// first.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/picture.h"
#include "planes/planes.h"

namespace qvx::host {

class Y4mError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The samples a C tag names.
struct Y4mSampling {
  int components = 3;  // 1 (Y), 3 (Y, Cb, Cr) or 4 (and alpha)
  int shiftX = 1;      // chroma subsampling, as powers of two
  int shiftY = 1;
  int bits = 8;  // per sample, 8 to 16
  int sampleBytes() const { return bits > 8 ? 2 : 1; }
  // 8-bit 4:2:0, the layout of a format-4 surface.
  bool IsFourTwoZero8() const {
    return components == 3 && shiftX == 1 && shiftY == 1 && bits == 8;
  }
};

struct Y4mHeader {
  int width = 0;
  int height = 0;
  std::string frameRate = "25:1";  // F, as n:d
  std::string interlace;           // I: p, t, b, m or ?; empty when absent
  std::string aspect;              // A, as n:d; empty when absent
  std::string chroma;              // C without the letter; empty when absent
  // X tags and tags of other letters, each whole ("XYSCSS=420JPEG"), in
  // the order they came.
  std::vector<std::string> extra;

  Y4mSampling sampling() const;
  // The size of component k: 0 luma, 1 and 2 chroma, 3 alpha.
  planes::PlaneSize componentSize(int k) const;
  // Bytes of one frame's planes, without its FRAME line.
  size_t frameBytes() const;
};

// The chroma layouts accepted.
inline constexpr const char* kSupportedChroma =
    "420jpeg, 420mpeg2, 420paldv, 420 or no C tag (4:2:0), 411, 422, 444, "
    "444alpha, mono, and 420p9 to 420p16, 422p9 to 422p16, 444p9 to 444p16, "
    "mono9 to mono16 (more than 8 bits a sample)";

// Largest picture accepted, so a hostile header cannot ask for gigabytes.
inline constexpr int kMaxDimension = 16384;
inline constexpr int64_t kMaxPixels = int64_t(8192) * 8192;

// The C tag's samples; throws Y4mError naming the tag for any other.
Y4mSampling SamplingOf(const std::string& chroma);

class Y4mReader {
 public:
  // Reads and checks the header; throws Y4mError.
  explicit Y4mReader(std::istream& in);

  const Y4mHeader& header() const { return header_; }
  // The next frame; false at a clean end of the stream (no byte of a further
  // frame). Throws Y4mError for a malformed or truncated frame, naming it.
  // The frame's tags (the FRAME line after "FRAME", empty or starting with
  // a space) go to `tags` when given. These two read 8-bit 4:2:0 streams
  // only.
  bool ReadFrame(YuvFrame& frame, std::string* tags = nullptr);
  // The same straight into planes of the header's size, whose chroma may
  // differ from the stream's (FitChromaPlane). Planes of the stream's own
  // layout take the bytes as they come, without a copy in between.
  bool ReadFrame(const YuvPlanes& into, std::string* tags = nullptr);
  // Any layout, plane by plane into 8-bit planes of the components' sizes:
  // one a component, or two for samples of more than 8 bits (its high
  // bytes, then its low bytes).
  bool ReadFrame(std::span<const planes::Plane> into,
                 std::string* tags = nullptr);
  // Frames read successfully so far.
  int64_t framesRead() const { return framesRead_; }

 private:
  // The FRAME line; false at a clean end.
  bool ReadMarker(std::string* tags);
  std::string Where() const;

  std::istream& in_;
  Y4mHeader header_;
  int64_t framesRead_ = 0;
  std::vector<uint8_t> chroma_;  // a stream plane at odd sizes
  std::vector<uint8_t> row_;     // a row of two-byte samples
};

// The header line without its newline, signature included. Throws Y4mError.
Y4mHeader ParseY4mHeader(const std::string& line);
std::string FormatY4mHeader(const Y4mHeader& header);

class Y4mWriter {
 public:
  // Writes the header at once.
  Y4mWriter(std::ostream& out, const Y4mHeader& header);
  // Throws Y4mError when the frame's size differs from the header's or the
  // stream fails. `tags` follow "FRAME" as they are. These two write 8-bit
  // 4:2:0 streams only.
  void WriteFrame(const YuvFrame& frame, const std::string& tags = "");
  // The same from planes whose chroma may differ from the stream's
  // (FitChromaPlane); planes of the stream's own layout go out as they are.
  void WriteFrame(const ConstYuvPlanes& from, const std::string& tags = "");
  // Any layout, from planes as ReadFrame fills them.
  void WriteFrame(std::span<const planes::ConstPlane> from,
                  const std::string& tags = "");

 private:
  void WriteMarker(const std::string& tags);

  std::ostream& out_;
  Y4mHeader header_;
  std::vector<uint8_t> chroma_;  // a stream plane at odd sizes
  std::vector<uint8_t> row_;     // a row of two-byte samples
};

}  // namespace qvx::host
