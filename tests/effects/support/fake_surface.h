// Surface and factory doubles for the effect and kernel tests. A
// FakeSurface keeps its pixels in one heap block that ends exactly at the
// last byte its layout needs, so the sanitizer catches any access past it.
// It records every call with its arguments, can share a journal with other
// surfaces, can be told to fail GetBits or Update, and does the library's
// pixel work simply: CopyFrom and Resize scale by nearest sample, Rotate
// turns by quarter turns, for formats 1, 2 and 4.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/surface.h"
#include "tests/support/exact_buffer.h"
#include "tests/support/surface_layout.h"

namespace qvx::test {

class FakeSurface final : public VideoEdit::ISurface {
 public:
  // pitch 0: width bytes for format 4, width times the pixel size else.
  // The rect is left empty.
  FakeSurface(int32_t width, int32_t height, int32_t format, int32_t pitch = 0);
  explicit FakeSurface(const VideoEdit::SurfaceDesc& desc);
  FakeSurface(const FakeSurface&) = delete;
  FakeSurface& operator=(const FakeSurface&) = delete;
  ~FakeSurface();

  // The count starts at 1, the creator's reference, and the object never
  // deletes itself: the test owns it, or the FakeFactory that made it. A
  // Release below zero is recorded as "OverRelease" and wraps the count.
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
  // A half turn keeps the layout and the bytes past each row's last pixel;
  // a quarter turn makes a new layout with the natural pitch.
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

  // What GetDesc reports; a test may change fields (not the layout).
  VideoEdit::SurfaceDesc& desc() { return desc_; }
  uint8_t* bytes() { return bytes_.get(); }
  size_t size() const { return size_; }
  std::vector<uint8_t> Snapshot() const;
  void Load(const std::vector<uint8_t>& content);
  // Byte i = (i * 7 + salt) mod 251: distinct over long runs.
  void FillPattern(uint32_t salt);
  // Every byte from a seeded generator.
  void FillRandom(uint32_t seed);

  uint32_t refs() const { return refs_; }
  // The reference count seen when GetBits was last called.
  uint32_t refsAtGetBits() const { return refsAtGetBits_; }
  // Every call in order, AddRef and Release included, with its arguments,
  // e.g. "CopyFrom(0,0,4,2;src;0,0,4,2;0)", "Rotate(90)", "SetTag(1,2)".
  const std::vector<std::string>& calls() const { return calls_; }
  // The same without AddRef and Release.
  std::vector<std::string> operations() const;
  // Calls that begin with prefix.
  int Count(const std::string& prefix) const;
  void ClearCalls() { calls_.clear(); }

  bool failGetBits = false;
  VideoEdit::Result updateResult = 0;
  // When set, every call is also appended here as "<name>.<call>", so that
  // the order across surfaces shows.
  std::vector<std::string>* journal = nullptr;
  std::string name;
  int32_t tagFirst = 0;
  int32_t tagSecond = 0;

 private:
  void Log(std::string call);
  void Allocate();
  VideoEdit::SurfaceDesc desc_;
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
  uint32_t refs_ = 1;
  uint32_t refsAtGetBits_ = 0;
  std::vector<std::string> calls_;
};

// Makes FakeSurfaces and keeps them alive until it goes, so a test can look
// at a surface after the code under test released it. Installs itself as
// the module's cached surface class object while it lives.
class FakeFactory final : public VideoEdit::ISurfaceFactory {
 public:
  FakeFactory();
  ~FakeFactory();
  FakeFactory(const FakeFactory&) = delete;
  FakeFactory& operator=(const FakeFactory&) = delete;

  uint32_t AddRef() override;
  uint32_t Release() override;
  VideoEdit::Result QueryInterface(const VideoEdit::IID* iid,
                                   void** out) override;
  VideoEdit::Result CreateFromDib(void* dib, int32_t a, int32_t b,
                                  int32_t format,
                                  VideoEdit::ISurface** out) override;
  // A FakeSurface of the whole description, count 1.
  VideoEdit::Result CreateSurface(const VideoEdit::SurfaceDesc* desc,
                                  int32_t* reserved,
                                  VideoEdit::ISurface** out) override;

  uint32_t refs() const { return refs_; }
  // The class object that was installed before this one.
  VideoEdit::ISurfaceFactory* previous() const { return previous_; }
  // The descriptions CreateSurface was given, in order.
  const std::vector<VideoEdit::SurfaceDesc>& requests() const {
    return requests_;
  }
  // What the last CreateSurface found behind its reserved pointer (-1 for
  // a null pointer, or before any call).
  int32_t reservedSeen() const { return reservedSeen_; }
  // Surfaces made, in order.
  FakeSurface* made(size_t i) const { return made_.at(i).get(); }
  size_t madeCount() const { return made_.size(); }
  // References still held on the surfaces made, beyond their first.
  bool AllReleased() const;
  // CreateSurface fails from this request on (0-based), or never (-1).
  int failFrom = -1;
  // What Update returns on every surface made.
  VideoEdit::Result madeUpdateResult = 0;
  // Given to every surface made, named "made0", "made1", ...
  std::vector<std::string>* journal = nullptr;

 private:
  uint32_t refs_ = 1;
  int32_t reservedSeen_ = -1;
  VideoEdit::ISurfaceFactory* previous_;
  std::vector<VideoEdit::SurfaceDesc> requests_;
  std::vector<std::unique_ptr<FakeSurface>> made_;
};

// 32-bit FNV-1a of a byte range.
uint32_t Fnv1a(const uint8_t* data, size_t n);

}  // namespace qvx::test
