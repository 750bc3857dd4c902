// The assembled dist/ layout, as a host meets it: the real surface library
// and resource module beside the built module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interfaces/interfaces.h"
#include "tests/module/module_layout.h"
#include "tests/support/dist_module.h"
#include "tests/support/surface_layout.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;

// Runs on the real resources in dist/, whose texts are not fixed here. The tests therefore check
// counts, sizes and that values are present, while the exact texts are checked on fixtures
// elsewhere.
class DistModuleLayout : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes the framework skip the test body, so no test calls into a
  // module that did not load.
  void SetUp() override { ASSERT_TRUE(dist_.Load()) << dist_.error(); }

  std::vector<Platform::WString> Names() {
    std::vector<Platform::WString> names;
    // This uses EXPECT because ASSERT returns without a value and can't stand in a function that
    // returns one. Callers check the size instead.
    EXPECT_EQ(dist_.ListNames(&names), 0);
    return names;
  }

  DistModule dist_;
};

TEST_F(DistModuleLayout, ListsTenTypesWithTheirGroup) {
  EXPECT_EQ(Names().size(), 10u);
  IEnumTypeEffects* types = nullptr;
  ASSERT_EQ(dist_.CreateObject(&CLSID_EnumTypeEffects, &IID_IEnumTypeEffects,
                               reinterpret_cast<void**>(&types)),
            0);
  // The outputs start at zero, so the checks for non-zero below pass only if the call filled them.
  int32_t group = 0;
  int32_t count = 0;
  WChar a[256] = {};
  WChar b[256] = {};
  EXPECT_EQ(types->GetGroupInfo(&group, &count, a, 256, b, 256), 0);
  EXPECT_NE(group, 0);
  EXPECT_EQ(count, 10);
  EXPECT_NE(a[0], 0);
  EXPECT_NE(b[0], 0);
  types->Release();
}

TEST_F(DistModuleLayout, EveryTypeMakesThumbnailsAndPreviewFrames) {
  const std::vector<Platform::WString> names = Names();
  ASSERT_EQ(names.size(), 10u);
  for (const Platform::WString& name : names) {
    // Adds the effect's name to failure messages from this pass of the loop.
    SCOPED_TRACE(Utf8Of(name.c_str()));
    IClip* clip = nullptr;
    ASSERT_EQ(dist_.CreateClip(name.c_str(), &IID_IClip,
                               reinterpret_cast<void**>(&clip)),
              0);
    WChar back[100] = {};
    ASSERT_EQ(clip->GetName(back, 100), 0);
    // The name must survive the round trip: a listed name makes a clip, and that clip reports the
    // same name.
    EXPECT_EQ(Platform::WString(back), name);
    VedMediaDescription record{};
    ASSERT_EQ(clip->GetMediaInfo(nullptr, &record), 0);
    EXPECT_GT(record.width, 0);
    EXPECT_GT(record.height, 0);

    ISurface* thumb = nullptr;
    ASSERT_EQ(clip->GetThumbnail(48, 32, &thumb), 0);
    EXPECT_EQ(DescOf(thumb).width, 48);
    EXPECT_EQ(DescOf(thumb).height, 32);
    thumb->Release();
    // These are the two ends of the accepted range, as a new effect has a duration of 4000 and
    // that limit is inclusive.
    for (double time : {0.0, 4000.0}) {
      ISurface* frame = nullptr;
      ASSERT_EQ(clip->GetPreviewFrame(nullptr, time, &frame, 64, 48), 0);
      EXPECT_EQ(DescOf(frame).width, 64);
      EXPECT_EQ(DescOf(frame).height, 48);
      frame->Release();
    }
    // Making the thumbnail and both frames must leave no extra reference on the clip.
    EXPECT_EQ(clip->Release(), 0u);
  }
}

}  // namespace
}  // namespace qvx::test
