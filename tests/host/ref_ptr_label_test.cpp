// The reference owner every interface pointer goes into, and the labels of
// the contact sheet.
#include <gtest/gtest.h>

#include "host/label_font.h"
#include "host/ref_ptr.h"
#include "interfaces/ved_unknown.h"

namespace qvx::host {
namespace {

struct Counted : VideoEdit::IVedUnknown {
  int refs = 1;
  int releases = 0;
  uint32_t AddRef() override { return uint32_t(++refs); }
  uint32_t Release() override {
    ++releases;
    return uint32_t(--refs);
  }
  VideoEdit::Result QueryInterface(const VideoEdit::IID*, void**) override {
    return VideoEdit::VED_E_UNSUPPORTED;
  }
};

TEST(RefPtrTest, EachReferenceIsGivenBackExactlyOnce) {
  Counted object;  // one reference, as a factory hands it out
  {
    RefPtr<Counted> owner = RefPtr<Counted>::Adopt(&object);
    EXPECT_EQ(object.refs, 1);
    RefPtr<Counted> shared = RefPtr<Counted>::Share(&object);
    EXPECT_EQ(object.refs, 2);
    RefPtr<Counted> copy = shared;
    EXPECT_EQ(object.refs, 3);
    RefPtr<Counted> moved = std::move(copy);
    EXPECT_EQ(object.refs, 3);
    EXPECT_FALSE(copy);
    moved = owner;  // the old reference goes, a new one comes
    EXPECT_EQ(object.refs, 3);
  }
  EXPECT_EQ(object.refs, 0);
  EXPECT_EQ(object.releases, 4);
}

TEST(RefPtrTest, PutGivesBackTheOldReferenceBeforeTheCall) {
  Counted first, second;
  RefPtr<Counted> p = RefPtr<Counted>::Adopt(&first);
  Counted** out = p.Put();
  EXPECT_EQ(first.refs, 0);
  EXPECT_EQ(*out, nullptr);
  *out = &second;  // what an out parameter does
  EXPECT_EQ(p.get(), &second);
  p.Reset();
  EXPECT_EQ(second.refs, 0);
  p.Reset();  // nothing held: nothing released
  EXPECT_EQ(second.releases, 1);
}

TEST(Label, DrawsInsideItsBoxAndClipsAtTheEdges) {
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE(scale);
    Image image(80, 40, 3);
    const std::string text = "Ab9?";
    DrawLabel(image, 5, 4, text, scale, {255, 0, 0});
    const int w = LabelWidth(text, scale), h = LabelHeight(scale);
    int drawn = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        if (image.at(x, y)[0] == 0) continue;
        ++drawn;
        EXPECT_TRUE(x >= 5 && x < 5 + w && y >= 4 && y < 4 + h)
            << x << "," << y;
      }
    EXPECT_GT(drawn, 10 * scale * scale);
  }
  // Partly or wholly outside: clipped, nothing written out of bounds.
  Image small(6, 5, 3);
  DrawLabel(small, -4, -3, "WWWW", 3, {1, 2, 3});
  DrawLabel(small, 100, 100, "W", 1, {1, 2, 3});
  DrawLabel(small, 2, 2, "\xc3\xa9t\xc3\xa9", 1, {1, 2, 3});  // UTF-8 "été"
  EXPECT_EQ(LabelWidth("\xc3\xa9", 1), LabelWidth("?", 1));
}

}  // namespace
}  // namespace qvx::host
