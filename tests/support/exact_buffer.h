// A buffer of exactly n bytes that ends where readable memory ends: the
// first access past the end faults on every platform, and the sanitizers
// catch an access before the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/platform.h"

namespace qvx::test {

class ExactBuffer {
 public:
  explicit ExactBuffer(size_t n)
      : n_(n), data_(static_cast<uint8_t*>(Platform::AllocPageEnd(n))) {
    if (data_ == nullptr) throw std::bad_alloc();
  }
  ~ExactBuffer() { Platform::FreePageEnd(data_, n_); }
  ExactBuffer(ExactBuffer&& other) noexcept : n_(other.n_), data_(other.data_) {
    other.n_ = 0;
    other.data_ = nullptr;
  }
  ExactBuffer(const ExactBuffer&) = delete;
  ExactBuffer& operator=(const ExactBuffer&) = delete;
  ExactBuffer& operator=(ExactBuffer&&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return n_; }
  std::vector<uint8_t> Snapshot() const {
    return std::vector<uint8_t>(data_, data_ + n_);
  }
  void Load(const std::vector<uint8_t>& bytes) {
    std::memcpy(data_, bytes.data(), bytes.size() < n_ ? bytes.size() : n_);
  }

 private:
  size_t n_;
  uint8_t* data_;
};

}  // namespace qvx::test
