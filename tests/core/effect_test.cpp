// The effect base's clip operations, linked in-process, with an effect
// whose Apply the test controls.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "core/effect.h"
#include "module/module_state.h"
#include "tests/core/module_env.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;

// Records what the clip hands to Apply and answers as told.
class ScriptedEffect : public CEffect {
 public:
  // The info text id can be chosen so that a test can name a string the resources lack.
  explicit ScriptedEffect(int32_t infoTextId = 2005)
      : CEffect(1005, infoTextId, 3005) {}

  Result Apply(ISurface* source, ISurface** destination, int32_t time,
               int32_t duration, int32_t value) override {
    ++calls;
    seenSource = source;
    seenTime = time;
    seenDuration = duration;
    seenValue = value;
    // Failing is the default, which sends GetPreviewFrame down its fallback path unless a test
    // sets succeed.
    if (!succeed) return VED_E_PROCESS;
    // Succeeds with a copy made through the library, as a real frame does.
    return source->Clone(destination);
  }

  bool succeed = false;
  int calls = 0;
  ISurface* seenSource = nullptr;
  // -99 is a value no test passes, so an argument that was never recorded stands out.
  int32_t seenTime = -99;
  int32_t seenDuration = -99;
  int32_t seenValue = -99;
};

class EffectClip : public ::testing::Test {
 protected:
  ModuleEnv env_;
};

// Apply fails in these cases, yet the call returns 0 with a usable frame because the clip falls
// back to a copy of its own. The end, 4000, is still inside the range. -2147483648.5 is accepted
// since dropping the fraction gives exactly the smallest int32_t.
TEST_F(EffectClip, PreviewTimeIsTruncatedTowardZero) {
  const struct {
    double time;
    int32_t passed;
  } cases[] = {{2.9, 2},
               {-2.9, -2},
               {4000.0, 4000},
               {0.0, 0},
               {-2147483648.5, std::numeric_limits<int32_t>::min()}};
  for (const auto& c : cases) {
    ScriptedEffect effect;
    ISurface* frame = nullptr;
    ASSERT_EQ(effect.GetPreviewFrame(nullptr, c.time, &frame, 10, 10), 0)
        << c.time;
    EXPECT_EQ(effect.calls, 1);
    EXPECT_EQ(effect.seenTime, c.passed) << c.time;
    EXPECT_EQ(effect.seenDuration, 4000);
    EXPECT_EQ(effect.seenValue, 0);
    EXPECT_EQ(effect.seenSource, DefaultPreviewSurface);
    frame->Release();
  }
}

TEST_F(EffectClip, TimesWithoutAnIntegerOrPastTheEndReachNoApply) {
  // 4000.5 would truncate to a valid 4000 but is refused, so the upper limit applies to the time
  // before truncation. -2147483649.0 is one below the smallest int32_t, and NaN and the infinities
  // have no integer value.
  for (double time : {4000.5, std::nan(""), -2147483649.0,
                      std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()}) {
    ScriptedEffect effect;
    ISurface* frame = nullptr;
    EXPECT_EQ(effect.GetPreviewFrame(nullptr, time, &frame, 10, 10),
              VED_E_OUT_OF_RANGE)
        << time;
    EXPECT_EQ(effect.calls, 0);
    EXPECT_EQ(frame, nullptr);
  }
}

TEST_F(EffectClip, ASucceedingApplyGivesTheFrameThatIsResized) {
  ScriptedEffect effect;
  effect.succeed = true;
  ISurface* frame = nullptr;
  ASSERT_EQ(effect.GetPreviewFrame(nullptr, 7.0, &frame, 20, 12), 0);
  // One Clone, made by Apply; none by the fallback.
  EXPECT_EQ(env_.Log(),
            "S1.Clone\n"
            "S1.Clone -> S2\n"
            "S2.SetMode 4\n"
            "S2.Resize 20 12 0 0\n"
            "S2.Update\n");
  frame->Release();
}

TEST_F(EffectClip, InfoTextFilledOnceWhenManyThreadsAsk) {
  // The text is filled in once per effect, so each round needs a fresh one to give the threads
  // another chance to collide.
  for (int round = 0; round < 50; ++round) {
    ScriptedEffect effect;
    constexpr int kThreads = 8;
    std::vector<const WChar*> seen(kThreads, nullptr);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        ++ready;
        // Spins until all eight threads have started, so that their first requests overlap as
        // closely as possible.
        while (ready < kThreads) {
        }
        int32_t kind = 0;
        int32_t length = 0;
        effect.GetInfoItem(12, &kind, &seen[i], &length);
      });
    }
    for (auto& t : threads) t.join();
    for (const WChar* text : seen) {
      ASSERT_NE(text, nullptr);
      // Compares addresses, not characters: a second fill that produced equal text elsewhere would
      // fail here.
      ASSERT_EQ(text, seen[0]);
    }
  }
}

TEST_F(EffectClip, MissingInfoTextIsNotCached) {
  // The fixture has no string 2999. The failing call must leave all three outputs at their
  // starting values.
  ScriptedEffect effect(2999);
  int32_t kind = -1;
  const WChar* text = nullptr;
  int32_t length = -1;
  EXPECT_EQ(effect.GetInfoItem(12, &kind, &text, &length), VED_E_INVALIDARG);
  EXPECT_EQ(kind, -1);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(length, -1);
}

TEST(EffectClipNoPreview, MediaInfoAndPreviewReportDifferently) {
  ModuleEnv env("no_preview.ae", false);
  ScriptedEffect effect;
  VedMediaDescription record{};
  // The same missing preview gives VED_E_INVALIDARG here and VED_E_RESOURCE from GetPreviewFrame,
  // so the two codes must not be merged.
  EXPECT_EQ(effect.GetMediaInfo(nullptr, &record), VED_E_INVALIDARG);
  ISurface* frame = nullptr;
  EXPECT_EQ(effect.GetPreviewFrame(nullptr, 1.0, &frame, 10, 10),
            VED_E_RESOURCE);
  EXPECT_EQ(effect.calls, 0);
  // The range is checked first.
  EXPECT_EQ(effect.GetPreviewFrame(nullptr, 5000.0, &frame, 10, 10),
            VED_E_OUT_OF_RANGE);
}

TEST(EffectClipNoResources, NameThumbnailAndCloneFail) {
  ModuleEnv env("", false);
  ScriptedEffect effect;
  WChar name[32] = {};
  EXPECT_EQ(effect.GetName(name, 32), VED_E_RESOURCE);
  ISurface* thumb = nullptr;
  EXPECT_EQ(effect.GetThumbnail(8, 8, &thumb), VED_E_RESOURCE);
  EXPECT_EQ(thumb, nullptr);
  // A non-null start value shows that a failed clone does not write its output, not even null.
  void* clone = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(effect.CloneClip(&clone), E_FAIL);
  EXPECT_EQ(clone, reinterpret_cast<void*>(0x1));
  // All three calls fail before reaching the surface library.
  EXPECT_EQ(env.Log(), "");
}

}  // namespace
}  // namespace qvx::test
