// Sets the module's SSE2 flag for a scope and restores what it found, so
// that a failing test leaves the next one the flag it expects.
#pragma once

#include <cstdint>

#include "module/cpu_features.h"

namespace qvx::test {

class Sse2Flag {
 public:
  explicit Sse2Flag(bool on) : saved_(VideoEdit::CpuFeatures.HasSSE2) {
    VideoEdit::CpuFeatures.HasSSE2 = on ? 1 : 0;
  }
  ~Sse2Flag() { VideoEdit::CpuFeatures.HasSSE2 = saved_; }
  Sse2Flag(const Sse2Flag&) = delete;
  Sse2Flag& operator=(const Sse2Flag&) = delete;

 private:
  int32_t saved_;
};

}  // namespace qvx::test
