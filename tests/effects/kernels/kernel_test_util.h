// Scoped switches the kernel tests flip: the SSE2 flag (see sse2_flag.h)
// and the scratch allocator. Both restore what they found.
#pragma once

#include <cstdlib>
#include <vector>

#include "effects/geometric/kernels/pixel_kernels.h"
#include "tests/effects/support/sse2_flag.h"

namespace qvx::test {

// Refuses every scratch request, or passes it on and records its size.
class ScratchSpy {
 public:
  explicit ScratchSpy(bool refuse) : saved_(VideoEdit::KernelScratchAlloc) {
    Current() = this;
    refuse_ = refuse;
    VideoEdit::KernelScratchAlloc = &Allocate;
  }
  ~ScratchSpy() {
    VideoEdit::KernelScratchAlloc = saved_;
    Current() = nullptr;
  }
  ScratchSpy(const ScratchSpy&) = delete;
  ScratchSpy& operator=(const ScratchSpy&) = delete;
  const std::vector<size_t>& requests() const { return requests_; }

 private:
  static ScratchSpy*& Current() {
    static ScratchSpy* current = nullptr;
    return current;
  }
  static void* Allocate(size_t bytes) {
    ScratchSpy* spy = Current();
    spy->requests_.push_back(bytes);
    return spy->refuse_ ? nullptr : std::malloc(bytes);
  }
  VideoEdit::KernelScratchAllocator saved_;
  bool refuse_ = false;
  std::vector<size_t> requests_;
};

}  // namespace qvx::test
