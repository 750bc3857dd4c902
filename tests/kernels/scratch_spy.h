// The scratch allocator of the row exchanges, replaced for a scope: it
// refuses every request, or passes it on and records its size. Restores
// what it found.
#pragma once

#include <cstdlib>
#include <vector>

#include "kernels/kernels.h"

namespace qvx::test {

// Refuses every scratch request, or passes it on and records its size.
class ScratchSpy {
 public:
  explicit ScratchSpy(bool refuse) : saved_(qvx::kernels::KernelScratchAlloc) {
    Current() = this;
    refuse_ = refuse;
    qvx::kernels::KernelScratchAlloc = &Allocate;
  }
  ~ScratchSpy() {
    qvx::kernels::KernelScratchAlloc = saved_;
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
  qvx::kernels::KernelScratchAllocator saved_;
  bool refuse_ = false;
  std::vector<size_t> requests_;
};

}  // namespace qvx::test
