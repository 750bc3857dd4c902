// The rotation, mirror, lake, multiply and repeating cubes effects end to
// end: the built module loaded from the dist layout beside the real surface
// library, each effect made by the display name the enumerator lists.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "interfaces/interfaces.h"
#include "interfaces/surface.h"
#include "platform/platform.h"
#include "tests/effects/support/fake_surface.h"
#include "tests/support/dist_module_test.h"
#include "tests/support/surface_layout.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;
using Bytes = std::vector<uint8_t>;

class ReflectModule : public DistModuleTest {
 protected:
  IEffect* Effect(int32_t typeId) { return Make<IEffect>(typeId, IID_IEffect); }

  ISurface* NewSurface(int32_t w, int32_t h, int32_t format, bool inPlace) {
    SurfaceDesc d = {};
    d.size = sizeof(SurfaceDesc);
    d.width = w;
    d.height = h;
    d.format = format;
    d.rect = {0, 0, 0, 0};
    d.inPlace = inPlace ? 1 : 0;
    int32_t reserved = 0;
    ISurface* s = nullptr;
    EXPECT_EQ(factory_->CreateSurface(&d, &reserved, &s), 0);
    return s;
  }

  // A surface holding `content` (random when empty, from the seed).
  ISurface* Picture(int32_t w, int32_t h, int32_t format, bool inPlace,
                    uint32_t seed, const Bytes& content = {}) {
    ISurface* s = NewSurface(w, h, format, inPlace);
    if (s == nullptr) return nullptr;
    uint8_t* bits = nullptr;
    EXPECT_EQ(s->GetBits(&bits), 0);
    const size_t n = SurfaceBytes(DescOf(s));
    if (content.empty()) {
      std::mt19937 rng(seed);
      for (size_t i = 0; i < n; ++i) bits[i] = static_cast<uint8_t>(rng());
    } else {
      std::memcpy(bits, content.data(), std::min(n, content.size()));
    }
    s->Update();
    return s;
  }

  // The effect's picture of `content` on each path: in place through
  // ApplyInPlace, through Apply on a surface marked in place, and through
  // Apply into a new surface.
  std::vector<Bytes> AllPaths(IEffect* effect, int32_t w, int32_t h,
                              int32_t format, const Bytes& content) {
    std::vector<Bytes> results;
    ISurface* a = Picture(w, h, format, false, 0, content);
    EXPECT_EQ(effect->ApplyInPlace(a, 0, 0, 0), 0);
    results.push_back(ReadSurface(a));
    ISurface* b = Picture(w, h, format, true, 0, content);
    ISurface* out = nullptr;
    EXPECT_EQ(effect->Apply(b, &out, 0, 0, 0), 0);
    EXPECT_EQ(out, b);
    if (out != nullptr) out->Release();
    results.push_back(ReadSurface(b));
    ISurface* c = Picture(w, h, format, false, 0, content);
    out = nullptr;
    EXPECT_EQ(effect->Apply(c, &out, 0, 0, 0), 0);
    EXPECT_NE(out, c);
    if (out != nullptr) {
      results.push_back(ReadSurface(out));
      EXPECT_EQ(out->Release(), 0u);
    }
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(c->Release(), 0u);
    return results;
  }
};

// Every path gives one picture, for frames whose halves (or half heights)
// are odd as well as even.
TEST_F(ReflectModule, AllPathsAgree) {
  for (int32_t typeId : {1000, 1003, 1007, 1008, 1009}) {
    IEffect* effect = Effect(typeId);
    ASSERT_NE(effect, nullptr);
    for (auto [w, h] : {std::pair{64, 48}, std::pair{70, 42}, std::pair{6, 6},
                        std::pair{720, 480}}) {
      std::mt19937 rng(static_cast<uint32_t>(typeId + w));
      Bytes content(static_cast<size_t>(w) * h * 3 / 2);
      for (uint8_t& b : content) b = static_cast<uint8_t>(rng());
      const std::vector<Bytes> r = AllPaths(effect, w, h, kFormatI420, content);
      ASSERT_EQ(r.size(), 3u);
      EXPECT_EQ(r[0], r[1]) << typeId << " " << w << "x" << h;
      EXPECT_EQ(r[0], r[2]) << typeId << " " << w << "x" << h;
      EXPECT_NE(r[0], content) << typeId << " " << w << "x" << h;
    }
    EXPECT_EQ(effect->Release(), 0u);
  }
}

// The table mirror's bottom half is its top half's reflection and the
// wall mirror's right half the left half's, in the library's own layout.
TEST_F(ReflectModule, MirrorsReflectTheKeptHalf) {
  const int32_t w = 64, h = 48;
  IEffect* table = Effect(1003);
  IEffect* wall = Effect(1000);
  ISurface* t = Picture(w, h, kFormatI420, false, 5);
  ISurface* l = Picture(w, h, kFormatI420, false, 5);
  const Bytes before = ReadSurface(t);
  ASSERT_EQ(table->ApplyInPlace(t, 0, 0, 0), 0);
  ASSERT_EQ(wall->ApplyInPlace(l, 0, 0, 0), 0);
  const Bytes tb = ReadSurface(t), wb = ReadSurface(l);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t ty = y < h / 2 ? y : h - 1 - y;
      const int32_t wx = x < w / 2 ? x : w - 1 - x;
      ASSERT_EQ(tb[y * w + x], before[ty * w + x]) << x << "," << y;
      ASSERT_EQ(wb[y * w + x], before[y * w + wx]) << x << "," << y;
    }
  }
  t->Release();
  l->Release();
  table->Release();
  wall->Release();
}

// The lake's lower half is the upper half upside down: a 2:1 squeeze of
// the mirror image is the mirror image of the squeeze. For packed frames
// only the copying path works.
TEST_F(ReflectModule, LakeLowerHalfIsTheUpperHalfUpsideDown) {
  IEffect* lake = Effect(1007);
  for (int32_t format : {kFormatI420, kFormatBgr24, kFormatBgra32}) {
    const int32_t w = 40, h = 32;
    ISurface* s = Picture(w, h, format, false, 9);
    ISurface* out = nullptr;
    ASSERT_EQ(lake->Apply(s, &out, 0, 0, 0), 0) << format;
    const SurfaceDesc d = DescOf(out);
    const Bytes b = ReadSurface(out);
    const int32_t rowBytes =
        format == kFormatI420 ? w : w * (format == kFormatBgr24 ? 3 : 4);
    for (int32_t y = 0; y < h / 2; ++y) {
      EXPECT_EQ(0, std::memcmp(b.data() + y * d.pitch,
                               b.data() + (h - 1 - y) * d.pitch,
                               static_cast<size_t>(rowBytes)))
          << "format " << format << " row " << y;
    }
    out->Release();
    if (format != kFormatI420) {
      const Bytes untouched = ReadSurface(s);
      EXPECT_EQ(lake->ApplyInPlace(s, 0, 0, 0), VED_E_PROCESS);
      EXPECT_EQ(ReadSurface(s), untouched);
    }
    EXPECT_EQ(s->Release(), 0u);
  }
  lake->Release();
}

// The cubes' bytes through the real module and library are the golden
// bytes of the unit test, natively and under Wine.
TEST_F(ReflectModule, CubesMatchTheirGoldenChecksum) {
  IEffect* cubes = Effect(1009);
  const int32_t w = 64, h = 36;
  Bytes content(static_cast<size_t>(w) * h * 3 / 2);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      content[y * w + x] =
          static_cast<uint8_t>((x * 7 + y * 13 + (x * y) / 5) & 255);
    }
  }
  const size_t plane = static_cast<size_t>(w / 2) * (h / 2);
  for (size_t i = 0; i < plane; ++i) {
    content[static_cast<size_t>(w) * h + i] =
        static_cast<uint8_t>((i * 5 + 17) % 253);
    content[static_cast<size_t>(w) * h + plane + i] =
        static_cast<uint8_t>((i * 11 + 3) % 241);
  }
  const std::vector<Bytes> r = AllPaths(cubes, w, h, kFormatI420, content);
  ASSERT_EQ(r.size(), 3u);
  for (const Bytes& b : r) EXPECT_EQ(Fnv1a(b.data(), b.size()), 0xcb01b0a2u);
  cubes->Release();
}

// A square picture turned a quarter turn keeps its size, so the library's
// final resize leaves the turned samples as they are.
TEST_F(ReflectModule, RotationsTurnASquarePicture) {
  const int32_t n = 32;
  for (int32_t typeId : {1001, 1002}) {
    IEffect* effect = Effect(typeId);
    ISurface* s = Picture(n, n, kFormatI420, true, 3);
    const Bytes before = ReadSurface(s);
    EXPECT_EQ(effect->ApplyInPlace(s, 0, 0, 0), VED_E_PROCESS);
    EXPECT_EQ(ReadSurface(s), before);
    ISurface* out = nullptr;
    ASSERT_EQ(effect->Apply(s, &out, 0, 0, 0), 0);
    ASSERT_NE(out, s);
    const SurfaceDesc d = DescOf(out);
    ASSERT_EQ(d.width, n);
    ASSERT_EQ(d.height, n);
    const Bytes b = ReadSurface(out);
    for (int32_t y = 0; y < n; ++y) {
      for (int32_t x = 0; x < n; ++x) {
        // Right (1002): (x, y) shows (y, n-1-x); left: (n-1-y, x).
        const int32_t sx = typeId == 1002 ? y : n - 1 - y;
        const int32_t sy = typeId == 1002 ? n - 1 - x : x;
        ASSERT_EQ(b[y * n + x], before[sy * n + sx])
            << typeId << " " << x << "," << y;
      }
    }
    EXPECT_EQ(out->Release(), 0u);
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(effect->Release(), 0u);
  }
}

// Preview frames are the effect applied to the preview picture: built here
// from the same bitmap, asked for at its own size.
TEST_F(ReflectModule, PreviewFramesShowTheEffect) {
  ISurface* picture = nullptr;
  ASSERT_NO_FATAL_FAILURE(PreviewPicture(&picture));
  const SurfaceDesc d = DescOf(picture);
  const Bytes original = ReadSurface(picture);

  for (int32_t typeId : {1000, 1001, 1002, 1003, 1007, 1008, 1009}) {
    IEffect* effect = Effect(typeId);
    ISurface* expected = nullptr;
    ASSERT_EQ(effect->Apply(picture, &expected, 10, 4000, 0), 0) << typeId;
    IClip* clip = nullptr;
    ASSERT_EQ(
        effect->QueryInterface(&IID_IClip, reinterpret_cast<void**>(&clip)), 0);
    ISurface* frame = nullptr;
    ASSERT_EQ(clip->GetPreviewFrame(nullptr, 10.0, &frame, d.width, d.height),
              0);
    ASSERT_NE(frame, nullptr);
    const Bytes shown = ReadSurface(frame);
    EXPECT_EQ(shown, ReadSurface(expected)) << typeId;
    EXPECT_NE(shown, original) << typeId;
    frame->Release();
    expected->Release();
    clip->Release();
    EXPECT_EQ(effect->Release(), 0u);
  }
  EXPECT_EQ(ReadSurface(picture), original);
  picture->Release();
}

}  // namespace
}  // namespace qvx::test
