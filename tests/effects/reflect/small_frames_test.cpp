// Tiny and odd frames through every effect of this folder and the two
// rotations, on every path: each call either works or fails cleanly, no
// reference is left behind, and (under the sanitizer, with buffers that end
// at their last byte) nothing is read or written outside a surface.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

std::vector<std::function<std::unique_ptr<CEffect>()>> Makers() {
  return {
      [] { return std::make_unique<CTablemirrorEffect>(); },
      [] { return std::make_unique<CWallmirrorEffect>(); },
      [] { return std::make_unique<CLakeEffect>(); },
      [] { return std::make_unique<CMultiplyEffect>(); },
      [] { return std::make_unique<CRepeatingCubesEffect>(); },
      [] { return std::make_unique<CRotateLeftEffect>(); },
      [] { return std::make_unique<CRotateRightEffect>(); },
  };
}

TEST(SmallFrames, EveryEffectEveryPathStaysInside) {
  struct Size {
    int32_t w, h;
  };
  for (int32_t sse2 : {0, 1}) {
    Sse2Flag sse2Flag(sse2 != 0);
    for (const auto& make : Makers()) {
      for (Size size : {Size{1, 1}, Size{3, 3}, Size{5, 4}, Size{4, 5},
                        Size{2, 2}, Size{1, 6}, Size{6, 1}}) {
        for (int32_t format : {kFormatI420, kFormatBgr24, kFormatBgra32}) {
          FakeFactory factory;
          std::unique_ptr<CEffect> effect = make();
          IEffect* e = effect.get();
          FakeSurface s(size.w, size.h, format);
          s.desc().rect = {0, 0, size.w, size.h};
          s.FillPattern(static_cast<uint32_t>(size.w + format));
          const Result inPlace = e->ApplyInPlace(&s, 0, 0, 0);
          EXPECT_TRUE(inPlace == 0 || inPlace == VED_E_PROCESS) << inPlace;
          for (int32_t flag : {0, 1}) {
            s.desc().inPlace = flag;
            ISurface* out = nullptr;
            const Result r = e->Apply(&s, &out, 0, 0, 0);
            EXPECT_TRUE(r == 0 || r == VED_E_PROCESS) << r;
            EXPECT_EQ(r == 0, out != nullptr);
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
