// A surface double for the effect and kernel tests: its pixel buffer is one
// heap block that ends exactly at the last byte the layout gives, so the
// sanitizer reports any access beyond it. It counts references and calls,
// can be told to fail GetBits, and turns by half a turn for formats 1 and 2.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "module/surface.h"

namespace qvx::test {

// Bytes a surface of this description holds: format 4 is the luma plane
// and two chroma planes of floor(height/2) rows of floor(pitch/2) bytes;
// formats 1 and 2 (and any other code) are height rows of pitch bytes.
size_t SurfaceBytes(int32_t format, int32_t height, int32_t pitch);

class TestSurface final : public VideoEdit::ISurface {
 public:
  // pitch 0 means the format's natural row: width bytes for format 4,
  // width times the pixel size for formats 1 and 2.
  TestSurface(int32_t width, int32_t height, int32_t format, int32_t pitch = 0);
  TestSurface(const TestSurface&) = delete;
  TestSurface& operator=(const TestSurface&) = delete;
  ~TestSurface();

  // IVedUnknown: the count starts at 1 (the test's own reference); the
  // object never deletes itself.
  uint32_t AddRef() override;
  uint32_t Release() override;
  VideoEdit::Result QueryInterface(const VideoEdit::IID* iid,
                                   void** out) override;

  VideoEdit::Result GetDesc(VideoEdit::SurfaceDesc* desc) override;
  VideoEdit::Result GetTag(int32_t* first, int32_t* second) override;
  VideoEdit::Result SetTag(int32_t first, int32_t second) override;
  VideoEdit::Result SetAttribute(int32_t value) override;
  VideoEdit::Result Reserved8() override;
  VideoEdit::Result Resize(int32_t width, int32_t height, int32_t mode1,
                           int32_t mode2) override;
  VideoEdit::Result SetMode(int32_t mode) override;
  VideoEdit::Result Rotate(int32_t degrees) override;
  VideoEdit::Result Reserved12() override;
  VideoEdit::Result Reserved13() override;
  VideoEdit::Result CopyFrom(const VideoEdit::RECT* dstRect,
                             VideoEdit::ISurface* source,
                             const VideoEdit::RECT* srcRect,
                             int32_t mode) override;
  VideoEdit::Result Reserved15() override;
  VideoEdit::Result Reserved16() override;
  VideoEdit::Result Reserved17() override;
  VideoEdit::Result GetBits(uint8_t** bits) override;
  VideoEdit::Result Update() override;
  VideoEdit::Result Clone(VideoEdit::ISurface** copy) override;

  // The description GetDesc reports; tests may change it.
  VideoEdit::SurfaceDesc& desc() { return desc_; }
  uint8_t* bytes() { return bytes_.get(); }
  size_t size() const { return size_; }
  std::vector<uint8_t> Snapshot() const;
  // Fills every byte from a seeded generator.
  void FillRandom(uint32_t seed);
  // Byte i = (i * 7 + salt) mod 251: distinct over long runs.
  void FillPattern(uint32_t salt);
  void Load(const std::vector<uint8_t>& content);

  uint32_t refs() const { return refs_; }
  // Names of the surface operations called, in order (AddRef and Release
  // included).
  const std::vector<std::string>& calls() const { return calls_; }
  int Count(const std::string& call) const;
  void ClearCalls() { calls_.clear(); }
  // The reference count seen when GetBits was last called.
  uint32_t refsAtGetBits() const { return refsAtGetBits_; }

  bool failGetBits = false;
  VideoEdit::Result updateResult = 0;
  int32_t tagFirst = 0;
  int32_t tagSecond = 0;

 private:
  VideoEdit::SurfaceDesc desc_;
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_;
  uint32_t refs_ = 1;
  uint32_t refsAtGetBits_ = 0;
  std::vector<std::string> calls_;
};

// A surface class object that makes TestSurfaces and keeps them, so that a
// test can look at what became of each (its count 0 means released).
class TestFactory final : public VideoEdit::ISurfaceFactory {
 public:
  TestFactory();
  ~TestFactory();
  TestFactory(const TestFactory&) = delete;
  TestFactory& operator=(const TestFactory&) = delete;

  uint32_t AddRef() override;
  uint32_t Release() override;
  VideoEdit::Result QueryInterface(const VideoEdit::IID* iid,
                                   void** out) override;
  VideoEdit::Result CreateFromDib(void* dib, int32_t a, int32_t b,
                                  int32_t format,
                                  VideoEdit::ISurface** out) override;
  // A TestSurface of the description, whole record copied, count 1.
  VideoEdit::Result CreateSurface(const VideoEdit::SurfaceDesc* desc,
                                  int32_t* reserved,
                                  VideoEdit::ISurface** out) override;

  uint32_t refs() const { return refs_; }
  const std::vector<std::unique_ptr<TestSurface>>& made() const {
    return made_;
  }
  int createCalls = 0;
  bool failCreate = false;
  int32_t reservedSeen = -1;

 private:
  uint32_t refs_ = 1;
  std::vector<std::unique_ptr<TestSurface>> made_;
};

// A buffer of exactly n bytes on the heap, so that an access past either
// end is caught by the sanitizer.
class ExactBuffer {
 public:
  explicit ExactBuffer(size_t n) : n_(n), data_(new uint8_t[n == 0 ? 1 : n]) {}
  uint8_t* data() { return data_.get(); }
  size_t size() const { return n_; }
  std::vector<uint8_t> Snapshot() const {
    return std::vector<uint8_t>(data_.get(), data_.get() + n_);
  }

 private:
  size_t n_;
  std::unique_ptr<uint8_t[]> data_;
};

}  // namespace qvx::test
