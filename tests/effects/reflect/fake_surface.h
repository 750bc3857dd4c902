// Surface and factory doubles for the reflection and rotation tests. A
// FakeSurface keeps its pixels in one heap block that ends exactly at the
// last byte its layout needs, so the sanitizer catches any access past it.
// It records every call with its arguments, and does the library's pixel
// work simply: CopyFrom and Resize scale by nearest sample, Rotate turns by
// quarter turns, for formats 1, 2 and 4.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "module/surface.h"

namespace qvx::test {

class FakeSurface final : public VideoEdit::ISurface {
 public:
  // pitch 0: width bytes for format 4, width times the pixel size else.
  FakeSurface(int32_t width, int32_t height, int32_t format, int32_t pitch = 0);
  explicit FakeSurface(const VideoEdit::SurfaceDesc& desc);
  FakeSurface(const FakeSurface&) = delete;
  FakeSurface& operator=(const FakeSurface&) = delete;
  ~FakeSurface();

  // The count starts at 1, the creator's reference. The test owns the
  // object; made by a FakeFactory, the factory does.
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

  // What GetDesc reports; a test may change fields (not the layout).
  VideoEdit::SurfaceDesc& desc() { return desc_; }
  uint8_t* bytes() { return bytes_.get(); }
  size_t size() const { return size_; }
  std::vector<uint8_t> Bytes() const;
  void Load(const std::vector<uint8_t>& content);
  // Byte i = (i * 7 + salt) mod 251.
  void FillPattern(uint32_t salt);
  void FillRandom(uint32_t seed);

  uint32_t refs() const { return refs_; }
  // Every call but AddRef and Release, with its arguments, e.g.
  // "CopyFrom(0,0,4,2;src;0,0,4,2;0)", "Rotate(90)", "Resize(640,480,1,6)".
  const std::vector<std::string>& calls() const { return calls_; }
  int Count(const std::string& prefix) const;
  void ClearCalls() { calls_.clear(); }

  bool failGetBits = false;
  VideoEdit::Result updateResult = 0;
  // When set, every call (AddRef and Release included) is also appended
  // here as "<name>.<call>", so that the order across surfaces shows.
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
  std::vector<std::string> calls_;
};

// Bytes a surface of this description holds.
size_t FakeSurfaceBytes(const VideoEdit::SurfaceDesc& desc);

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
  VideoEdit::Result CreateSurface(const VideoEdit::SurfaceDesc* desc,
                                  int32_t* reserved,
                                  VideoEdit::ISurface** out) override;

  uint32_t refs() const { return refs_; }
  // The descriptions CreateSurface was given, in order.
  const std::vector<VideoEdit::SurfaceDesc>& requests() const {
    return requests_;
  }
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
  VideoEdit::ISurfaceFactory* previous_;
  std::vector<VideoEdit::SurfaceDesc> requests_;
  std::vector<std::unique_ptr<FakeSurface>> made_;
};

// 32-bit FNV-1a of a byte range.
uint32_t Fnv1a(const uint8_t* data, size_t n);

}  // namespace qvx::test
