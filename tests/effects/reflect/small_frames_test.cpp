// Tiny and odd frames through every effect of this folder and the two
// rotations, on every path: each call works exactly where the effect takes
// the frame and fails cleanly elsewhere, no reference is left behind, and
// (under the sanitizer, with buffers that end at their last byte) nothing
// is read or written outside a surface.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/geometric/rotate_effects.h"
#include "effects/reflect/lake_effect.h"
#include "effects/reflect/mirror_effects.h"
#include "effects/reflect/multiply_effect.h"
#include "effects/reflect/repeating_cubes_effect.h"
#include "tests/effects/support/fake_surface.h"
#include "tests/effects/support/sse2_flag.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;

enum class Path { kInPlace, kCopy };

// Where each effect takes a frame, by its own rule: the mirrors want format
// 4 and two equal halves, the lake's in-place path format 4, the cubes
// format 4 in even sizes of at least 2, the rotations only their copying
// path; the multiply takes everything the library does.
struct Maker {
  const char* name;
  std::function<std::unique_ptr<CEffect>()> make;
  std::function<bool(int32_t w, int32_t h, int32_t format, Path path)> takes;
  // A source marked in place takes the in-place path; the rotations have
  // none and always copy.
  bool markedTakesInPlace = true;
};

std::vector<Maker> Makers() {
  return {
      {"table mirror", [] { return std::make_unique<CTablemirrorEffect>(); },
       [](int32_t, int32_t h, int32_t f, Path) {
         return f == kFormatI420 && h % 2 == 0;
       }},
      {"wall mirror", [] { return std::make_unique<CWallmirrorEffect>(); },
       [](int32_t w, int32_t, int32_t f, Path) {
         return f == kFormatI420 && w % 2 == 0;
       }},
      {"lake", [] { return std::make_unique<CLakeEffect>(); },
       [](int32_t, int32_t, int32_t f, Path p) {
         return p == Path::kCopy || f == kFormatI420;
       }},
      {"multiply", [] { return std::make_unique<CMultiplyEffect>(); },
       [](int32_t, int32_t, int32_t, Path) { return true; }},
      {"cubes", [] { return std::make_unique<CRepeatingCubesEffect>(); },
       [](int32_t w, int32_t h, int32_t f, Path) {
         return f == kFormatI420 && w % 2 == 0 && h % 2 == 0 && w >= 2 &&
                h >= 2;
       }},
      {"rotate left", [] { return std::make_unique<CRotateLeftEffect>(); },
       [](int32_t, int32_t, int32_t, Path p) { return p == Path::kCopy; },
       false},
      {"rotate right", [] { return std::make_unique<CRotateRightEffect>(); },
       [](int32_t, int32_t, int32_t, Path p) { return p == Path::kCopy; },
       false},
  };
}

TEST(SmallFrames, EveryEffectEveryPathStaysInside) {
  struct Size {
    int32_t w, h;
  };
  for (int32_t sse2 : {0, 1}) {
    Sse2Flag sse2Flag(sse2 != 0);
    for (const Maker& maker : Makers()) {
      for (Size size : {Size{1, 1}, Size{3, 3}, Size{5, 4}, Size{4, 5},
                        Size{2, 2}, Size{1, 6}, Size{6, 1}}) {
        for (int32_t format : {kFormatI420, kFormatBgr24, kFormatBgra32}) {
          FakeFactory factory;
          std::unique_ptr<CEffect> effect = maker.make();
          IEffect* e = effect.get();
          FakeSurface s(size.w, size.h, format);
          s.desc().rect = {0, 0, size.w, size.h};
          s.FillPattern(static_cast<uint32_t>(size.w + format));
          const auto expected = [&](Path path) {
            return maker.takes(size.w, size.h, format, path) ? VED_S_OK
                                                             : VED_E_PROCESS;
          };
          const std::string what =
              std::string(maker.name) + " " + std::to_string(size.w) + "x" +
              std::to_string(size.h) + " format " + std::to_string(format);
          EXPECT_EQ(e->ApplyInPlace(&s, 0, 0, 0), expected(Path::kInPlace))
              << what;
          for (int32_t flag : {0, 1}) {
            s.desc().inPlace = flag;
            ISurface* out = nullptr;
            const Result r = e->Apply(&s, &out, 0, 0, 0);
            const bool inPlacePath = flag != 0 && maker.markedTakesInPlace;
            EXPECT_EQ(r, expected(inPlacePath ? Path::kInPlace : Path::kCopy))
                << what << " marked " << flag;
            EXPECT_EQ(r == 0, out != nullptr) << what;
            if (out != nullptr) out->Release();
          }
          EXPECT_EQ(s.refs(), 1u);
          EXPECT_EQ(s.Count("OverRelease"), 0);
          EXPECT_TRUE(factory.AllReleased());
          EXPECT_EQ(factory.refs(), 1u);
        }
      }
    }
  }
}

}  // namespace
}  // namespace qvx::test
