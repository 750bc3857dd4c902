// Any bytes through the YUV4MPEG2 reader: every header, and the frames of
// 8-bit 4:2:0 streams one after another. A refusal is a Y4mError; a frame
// read must have the size its header gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "host/host_error.h"
#include "host/y4m.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvx::host;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    Y4mReader reader(in);
    // A frame larger than the input can never be completed; making one
    // would only spend the run on allocation.
    if (reader.header().frameBytes() > size) return 0;
    // The frames of other layouts go through the plane-wise reader, which
    // this target leaves to the header's checks.
    if (!reader.header().sampling().IsFourTwoZero8()) return 0;
    YuvFrame frame;
    while (reader.ReadFrame(frame)) {
      if (frame.width != reader.header().width ||
          frame.height != reader.header().height) {
        std::fprintf(stderr, "y4m_fuzz: a frame of the wrong size\n");
        std::abort();
      }
    }
  } catch (const Y4mError&) {
  } catch (const HostError&) {
  }
  return 0;
}
