// Sets the SSE2 flag the kernels see for a scope and restores what it found, so
// that a failing test leaves the next one the flag it expects.
#pragma once

#include <cstdint>

#include "tests/effects/support/test_services.h"

namespace qvx::test {

class Sse2Flag {
 public:
  explicit Sse2Flag(bool on) : saved_(TestServices().sse2) {
    TestServices().sse2 = on;
  }
  ~Sse2Flag() { TestServices().sse2 = saved_; }
  Sse2Flag(const Sse2Flag&) = delete;
  Sse2Flag& operator=(const Sse2Flag&) = delete;

 private:
  bool saved_;
};

}  // namespace qvx::test
