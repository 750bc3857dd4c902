// The three flip effects end to end: the built module loaded from the dist
// layout beside the real surface library, effects made by the display names
// the enumerator lists, frames made and read through the library.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "interfaces/interfaces.h"
#include "interfaces/surface.h"
#include "platform/platform.h"
#include "tests/effects/geometric/flip_reference.h"
#include "tests/support/dist_module_test.h"
#include "tests/support/surface_layout.h"

namespace {

using namespace VideoEdit;
using qvx::test::Bytes;
using qvx::test::DescOf;
using qvx::test::MirrorPixels;
using qvx::test::MirrorPlanes;
using qvx::test::ReadSurface;
using qvx::test::SurfaceBytes;

// The reference count of a surface or effect, read without changing it.
template <typename T>
uint32_t CountOf(T* object) {
  const uint32_t after = object->AddRef();
  object->Release();
  return after - 1;
}

void Write(ISurface* s, const Bytes& content) {
  uint8_t* bits = nullptr;
  ASSERT_EQ(s->GetBits(&bits), 0);
  std::memcpy(bits, content.data(), content.size());
  s->Update();
}

// The pixels of a packed surface, row after row, padding left out.
Bytes Pixels(ISurface* s) {
  const SurfaceDesc d = DescOf(s);
  const Bytes all = ReadSurface(s);
  return MirrorPixels(all.data(), d.width, d.height, d.pitch,
                      d.bitsPerPixel / 8, false, false);
}

class FlipModule : public qvx::test::DistModuleTest {
 protected:
  ISurface* NewSurface(int32_t w, int32_t h, int32_t format, int32_t pitch,
                       bool inPlace) {
    SurfaceDesc d = {};
    d.size = sizeof(SurfaceDesc);
    d.width = w;
    d.height = h;
    d.format = format;
    d.bitsPerPixel = format == kFormatBgr24    ? 24
                     : format == kFormatBgra32 ? 32
                                               : 12;
    d.pitch = pitch;
    d.rect = {0, 0, w, h};
    d.inPlace = inPlace ? 1 : 0;
    int32_t reserved = 0;
    ISurface* s = nullptr;
    EXPECT_EQ(factory_->CreateSurface(&d, &reserved, &s), 0);
    return s;
  }
};

struct Kind {
  int32_t typeId;
  bool lr, tb;
};
const Kind kKinds[] = {
    {1004, true, false}, {1005, false, true}, {1006, true, true}};

TEST_F(FlipModule, EffectsAreMadeByTheirDisplayNames) {
  for (Kind k : kKinds) {
    IClip* clip = Make<IClip>(k.typeId, IID_IClip);
    ASSERT_NE(clip, nullptr);
    WChar name[256] = {};
    ASSERT_EQ(clip->GetName(name, 256), 0);
    EXPECT_EQ(Platform::WString(name), names_[k.typeId - 1000]);
    EXPECT_EQ(clip->Release(), 0u);
  }
}

// Format 4 on every path: the copy path of Apply, its in-place path (the
// source's description asks for it) and ApplyInPlace.
TEST_F(FlipModule, PlanarOnEveryPath) {
  std::mt19937 rng(7001);
  struct Size {
    int32_t w, h;
  };
  for (Size sz : {Size{5, 5}, Size{1, 4}, Size{15, 2}, Size{16, 3}, Size{17, 6},
                  Size{70, 9}}) {
    for (Kind k : kKinds) {
      IEffect* effect = Make<IEffect>(k.typeId, IID_IEffect);
      ASSERT_NE(effect, nullptr);
      Bytes before(SurfaceBytes({52, sz.w, sz.h, kFormatI420, 0, 12, sz.w}));
      for (uint8_t& b : before) b = static_cast<uint8_t>(rng());
      const Bytes expected = MirrorPlanes(before, sz.w, sz.h, sz.w, k.lr, k.tb);
      const std::string what = std::to_string(k.typeId) + " " +
                               std::to_string(sz.w) + "x" +
                               std::to_string(sz.h);

      ISurface* src = NewSurface(sz.w, sz.h, kFormatI420, sz.w, false);
      ASSERT_NE(src, nullptr);
      Write(src, before);
      src->SetTag(11, 22);
      ISurface* out = nullptr;
      ASSERT_EQ(effect->Apply(src, &out, 5, 4000, 0), 0) << what;
      ASSERT_NE(out, nullptr);
      EXPECT_NE(out, src);
      EXPECT_EQ(ReadSurface(out), expected) << what << " copy";
      EXPECT_EQ(ReadSurface(src), before) << what;
      int32_t a = 0, b = 0;
      out->GetTag(&a, &b);
      EXPECT_EQ(a, 11);
      EXPECT_EQ(b, 22);
      EXPECT_EQ(CountOf(src), 1u);
      EXPECT_EQ(out->Release(), 0u);

      ISurface* same = NewSurface(sz.w, sz.h, kFormatI420, sz.w, true);
      Write(same, before);
      out = nullptr;
      ASSERT_EQ(effect->Apply(same, &out, 5, 4000, 0), 0) << what;
      EXPECT_EQ(out, same);
      EXPECT_EQ(CountOf(same), 2u);
      EXPECT_EQ(ReadSurface(same), expected) << what << " in-place path";
      out->Release();

      EXPECT_EQ(effect->ApplyInPlace(src, 5, 4000, 0), 0);
      EXPECT_EQ(ReadSurface(src), expected) << what << " ApplyInPlace";
      EXPECT_EQ(CountOf(src), 1u);

      EXPECT_EQ(src->Release(), 0u);
      EXPECT_EQ(same->Release(), 0u);
      EXPECT_EQ(effect->Release(), 0u);
    }
  }
}

// Formats 1 and 2 with rows wider than their pixels: left-right and both
// ways through the library's own half turn; top-bottom is not offered.
TEST_F(FlipModule, PackedFormats) {
  std::mt19937 rng(7002);
  for (int32_t format : {kFormatBgr24, kFormatBgra32}) {
    const int32_t bpp = format == kFormatBgr24 ? 3 : 4;
    for (int32_t w : {1, 5, 16, 17}) {
      const int32_t h = 3, pitch = w * bpp + 4;
      Bytes before(static_cast<size_t>(h) * pitch);
      for (uint8_t& b : before) b = static_cast<uint8_t>(rng());
      for (Kind k : {kKinds[0], kKinds[2]}) {
        const Bytes expected =
            MirrorPixels(before.data(), w, h, pitch, bpp, k.lr, k.tb);
        IEffect* effect = Make<IEffect>(k.typeId, IID_IEffect);
        ISurface* src = NewSurface(w, h, format, pitch, false);
        ASSERT_NE(src, nullptr);
        Write(src, before);
        ISurface* out = nullptr;
        ASSERT_EQ(effect->Apply(src, &out, 0, 4000, 0), 0);
        EXPECT_EQ(Pixels(out), expected) << k.typeId << " copy w " << w;
        EXPECT_EQ(ReadSurface(src), before);
        EXPECT_EQ(out->Release(), 0u);
        ASSERT_EQ(effect->ApplyInPlace(src, 0, 4000, 0), 0);
        EXPECT_EQ(Pixels(src), expected) << k.typeId << " in place w " << w;
        if (k.typeId == 1004) {
          // Only pixels inside the width move; the row ends stay.
          const Bytes after = ReadSurface(src);
          for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = w * bpp; x < pitch; ++x) {
              EXPECT_EQ(after[y * pitch + x], before[y * pitch + x]);
            }
          }
        }
        EXPECT_EQ(src->Release(), 0u);
        EXPECT_EQ(effect->Release(), 0u);
      }
    }
  }
}

TEST_F(FlipModule, TopBottomRefusesPackedFormats) {
  IEffect* vert = Make<IEffect>(1005, IID_IEffect);
  for (int32_t format : {kFormatBgr24, kFormatBgra32}) {
    ISurface* src = NewSurface(4, 2, format, 4 * (format == 1 ? 3 : 4), false);
    ISurface* out = src;
    EXPECT_EQ(vert->Apply(src, &out, 0, 4000, 0), VED_E_PROCESS);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(vert->ApplyInPlace(src, 0, 4000, 0), VED_E_PROCESS);
    EXPECT_EQ(CountOf(src), 1u);
    EXPECT_EQ(src->Release(), 0u);
  }
  EXPECT_EQ(vert->Release(), 0u);
}

// Preview frames are the preview picture transformed: built here from the
// same bitmap the module uses, and asked for at its own size so that the
// library's resize leaves it alone.
TEST_F(FlipModule, PreviewFramesAreTransformed) {
  ISurface* picture = nullptr;
  ASSERT_NO_FATAL_FAILURE(PreviewPicture(&picture));
  const SurfaceDesc d = DescOf(picture);
  ASSERT_EQ(d.format, kFormatI420);
  const Bytes original = ReadSurface(picture);
  picture->Release();

  for (Kind k : kKinds) {
    IClip* clip = Make<IClip>(k.typeId, IID_IClip);
    ISurface* frame = nullptr;
    ASSERT_EQ(clip->GetPreviewFrame(nullptr, 10.0, &frame, d.width, d.height),
              0);
    ASSERT_NE(frame, nullptr);
    const SurfaceDesc fd = DescOf(frame);
    ASSERT_EQ(fd.width, d.width);
    ASSERT_EQ(fd.height, d.height);
    const Bytes shown = ReadSurface(frame);
    EXPECT_EQ(shown,
              MirrorPlanes(original, d.width, d.height, d.pitch, k.lr, k.tb))
        << k.typeId;
    EXPECT_NE(shown, original) << k.typeId;
    EXPECT_EQ(frame->Release(), 0u);
    EXPECT_EQ(clip->Release(), 0u);
  }
}

}  // namespace
