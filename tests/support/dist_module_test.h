// A fixture over the dist module: loaded, its surface class object at hand,
// the ten display names listed, and effects made by those names.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "module/surface.h"
#include "tests/support/dist_module.h"

namespace qvx::test {

class DistModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dist_.Load()) << dist_.error();
    ASSERT_EQ(dist_.CreateObject(&VideoEdit::CLSID_Surface,
                                 &VideoEdit::IID_ISurfaceFactory,
                                 reinterpret_cast<void**>(&factory_)),
              0);
    ASSERT_EQ(dist_.ListNames(&names_), 0);
    ASSERT_EQ(names_.size(), 10u);
  }
  void TearDown() override {
    if (factory_ != nullptr) factory_->Release();
  }

  // The effect of type id, made by its display name.
  template <typename I>
  I* Make(int32_t typeId, const VideoEdit::IID& iid) {
    void* out = nullptr;
    EXPECT_EQ(
        dist_.CreateClip(names_.at(typeId - kFirstTypeId).c_str(), &iid, &out),
        0);
    return static_cast<I*>(out);
  }

  DistModule dist_;
  VideoEdit::ISurfaceFactory* factory_ = nullptr;
  std::vector<Platform::WString> names_;
};

}  // namespace qvx::test
