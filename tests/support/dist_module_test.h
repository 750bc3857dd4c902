// A fixture over the dist module: loaded, its surface class object at hand,
// the ten display names listed, and effects made by those names. Tests
// that use it link the module code (for the bitmap reader).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "interfaces/surface.h"
#include "module/tdib.h"
#include "platform/platform.h"
#include "tests/support/dist_module.h"
#include "tests/support/test_support.h"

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

  // The preview picture as the module builds it: bitmap 4001 of the
  // resource module through the library's CreateFromDib, turned to format
  // 4 and committed. Call under ASSERT_NO_FATAL_FAILURE.
  void PreviewPicture(VideoEdit::ISurface** picture) {
    *picture = nullptr;
    Platform::ModuleHandle res = Platform::LoadLibraryW(
        ToWString(DistDir() / "plugins" / "QuorvantixRes.ae").c_str());
    ASSERT_NE(res, nullptr);
    VideoEdit::CTDib dib;
    ASSERT_TRUE(dib.LoadBitmap(res, 4001));
    Platform::GlobalHandle memory = dib.ToGlobal();
    ASSERT_EQ(factory_->CreateFromDib(memory, 2, 1, 4, picture), 0);
    Platform::GlobalFree(memory);
    Platform::FreeLibrary(res);
    (*picture)->SetMode(4);
    (*picture)->Update();
  }

  DistModule dist_;
  VideoEdit::ISurfaceFactory* factory_ = nullptr;
  std::vector<Platform::WString> names_;
};

}  // namespace qvx::test
