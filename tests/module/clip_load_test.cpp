// The clip operations of the built module's effects, on real resource
// files and the recording surface library.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/module/module_layout.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;

// Each test gets its own ModuleLayout with full.ae and the recording double, and one effect held
// through IClip. Attaching the module has already made the preview surface S1, so surfaces made
// inside a test start at S2, and a LiveSurfaces of 1 means that only S1 is left.
class Clip : public ::testing::Test {
 protected:
  void SetUp() override {
    clip_ = layout_->Clip<IClip>("Flip Vertical", IID_IClip);
    ASSERT_NE(clip_, nullptr);
  }
  // The clip is released before the layout is reset, because the layout's destructor frees the
  // module that holds the clip's code. The count must reach 0 here, so a test that leaves an extra
  // reference on clip_ fails in its teardown.
  void TearDown() override {
    if (clip_ != nullptr) {
      EXPECT_EQ(clip_->Release(), 0u);
    }
    layout_.reset();
  }
  // The log from the next call on.
  size_t Mark() const { return layout_->Log().size(); }
  std::string Since(size_t mark) const { return layout_->Log().substr(mark); }
  // The log from the first line that starts with head, after mark.
  std::string From(size_t mark, const std::string& head) const {
    const std::string log = Since(mark);
    const size_t at = log.find(head);
    // A miss gives text such as "<no S1.Clone>", which equals no expected log, so the comparison
    // fails and names the missing call.
    return at == std::string::npos ? "<no " + head + ">" : log.substr(at);
  }
  // Every effect's Apply fails once no destination can be made.
  void MakeApplyFail(SurfaceDoubleConfig config = SurfaceDoubleConfig()) {
    // The config comes by value, so failures that the caller has already set stay in force beside
    // this one.
    config.failCreateSurface = 1;
    layout_->surface()->Configure(&config);
  }

  std::unique_ptr<ModuleLayout> layout_ = std::make_unique<ModuleLayout>();
  IClip* clip_ = nullptr;
};

TEST_F(Clip, FixedAnswersAndDurations) {
  EXPECT_EQ(clip_->GetClipType(), 256);
  int32_t value = 0;
  EXPECT_EQ(clip_->GetCount(&value), 0);
  EXPECT_EQ(value, 1);
  // The media duration and the duration start equal, and SetDuration below moves both from 4000 to
  // 100.
  EXPECT_EQ(clip_->GetMediaDuration(&value), 0);
  EXPECT_EQ(value, 4000);
  EXPECT_EQ(clip_->GetDuration(&value), 0);
  EXPECT_EQ(value, 4000);
  EXPECT_EQ(clip_->SetDuration(100), 0);
  EXPECT_EQ(clip_->GetMediaDuration(&value), 0);
  EXPECT_EQ(value, 100);
  EXPECT_EQ(clip_->GetDuration(&value), 0);
  EXPECT_EQ(value, 100);
  // The start value of -1 shows that the 0 read back was really written by the call.
  int64_t user = -1;
  EXPECT_EQ(clip_->GetUserData(&user), 0);
  EXPECT_EQ(user, 0);
  // This number needs 41 bits, so user data kept in 32 bits would come back cut.
  EXPECT_EQ(clip_->SetUserData(INT64_C(0x123456789AB)), 0);
  EXPECT_EQ(clip_->GetUserData(&user), 0);
  EXPECT_EQ(user, INT64_C(0x123456789AB));
  EXPECT_EQ(clip_->Reserved1(), VED_E_UNSUPPORTED);
  EXPECT_EQ(clip_->Reserved2(), VED_E_UNSUPPORTED);
  EXPECT_EQ(clip_->Reserved3(), E_FAIL);
  EXPECT_EQ(clip_->Reserved4(), E_FAIL);
  EXPECT_EQ(clip_->GetCount(nullptr), VED_E_INVALIDARG);
  EXPECT_EQ(clip_->GetDuration(nullptr), VED_E_INVALIDARG);
  EXPECT_EQ(clip_->GetMediaDuration(nullptr), VED_E_INVALIDARG);
  EXPECT_EQ(clip_->GetUserData(nullptr), VED_E_INVALIDARG);
}

TEST_F(Clip, NameIsCutToTheBuffer) {
  WChar name[64] = {};
  ASSERT_EQ(clip_->GetName(name, 64), 0);
  EXPECT_EQ(Utf8Of(name), "Flip Vertical");
  // The capacity counts the terminator: 5 units hold the four letters of "Flip" and a zero.
  ASSERT_EQ(clip_->GetName(name, 5), 0);
  EXPECT_EQ(Utf8Of(name), "Flip");
  // With a capacity of 0 not even the terminator fits, so the call must fail without a write. The
  // mark 'q' would be lost if it wrote one.
  name[0] = VTEXT('q');
  EXPECT_EQ(clip_->GetName(name, 0), VED_E_RESOURCE);
  EXPECT_EQ(name[0], VTEXT('q'));
  EXPECT_EQ(clip_->GetName(nullptr, 64), VED_E_INVALIDARG);
}

TEST_F(Clip, InfoItemIsCachedAndOnlyItem12Answers) {
  int32_t kind = 0;
  const WChar* first = nullptr;
  const WChar* second = nullptr;
  int32_t length = 0;
  ASSERT_EQ(clip_->GetInfoItem(12, &kind, &first, &length), 0);
  EXPECT_EQ(kind, 7);
  // The length leaves out the terminator: "Info 2005" has 9 units. The number in the text is the
  // type's identifier 1005 plus 1000.
  EXPECT_EQ(length, 9);
  EXPECT_EQ(Utf8Of(first), "Info 2005");
  ASSERT_EQ(clip_->GetInfoItem(12, &kind, &second, &length), 0);
  // Equal pointers, not just equal texts, show that the second call returned the kept text instead
  // of making a new one.
  EXPECT_EQ(first, second);

  // Values that no successful call gives here, so that any write by a refused call would show.
  int32_t otherKind = -3;
  const WChar* otherText = nullptr;
  int32_t otherLength = -3;
  EXPECT_EQ(clip_->GetInfoItem(11, &otherKind, &otherText, &otherLength),
            VED_E_INVALIDARG);
  EXPECT_EQ(otherKind, -3);
  EXPECT_EQ(otherText, nullptr);
  EXPECT_EQ(otherLength, -3);
  EXPECT_EQ(clip_->GetInfoItem(12, nullptr, &otherText, &otherLength),
            VED_E_INVALIDARG);
}

TEST_F(Clip, MediaInfoWritesOnlyItsFourFields) {
  VedMediaDescription record;
  // Every byte is set to 0xAB first, so a write outside the four fields shows up in the reserved
  // ranges checked below.
  std::memset(&record, 0xAB, sizeof(record));
  ASSERT_EQ(clip_->GetMediaInfo(nullptr, &record), 0);
  EXPECT_EQ(record.kind, 1);
  // The size is that of the preview bitmap in full.ae, 8 x 6.
  EXPECT_EQ(record.width, 8);
  EXPECT_EQ(record.height, 6);
  EXPECT_EQ(record.framesPerSecond, 30.0);
  for (uint8_t byte : record.reserved4) ASSERT_EQ(byte, 0xAB);
  for (uint8_t byte : record.reserved148) ASSERT_EQ(byte, 0xAB);
  EXPECT_EQ(clip_->GetMediaInfo(nullptr, nullptr), VED_E_INVALIDARG);
}

TEST_F(Clip, PreviewFrameIsAResizedCopyWhenApplyFails) {
  MakeApplyFail();
  const size_t mark = Mark();
  ISurface* frame = nullptr;
  ASSERT_EQ(clip_->GetPreviewFrame(nullptr, 4000.0, &frame, 32, 24), 0);
  ASSERT_NE(frame, nullptr);
  // The comparison starts at the clone, so calls logged by the failed Apply before it don't
  // matter. The resize must act on the copy S2: S1 is shared by later previews and has to keep its
  // size.
  EXPECT_EQ(From(mark, "S1.Clone"),
            "S1.Clone\n"
            "S1.Clone -> S2\n"
            "S2.SetMode 4\n"
            "S2.Resize 32 24 0 0\n"
            "S2.Update\n");
  SurfaceDesc desc{};
  desc.size = 52;
  frame->GetDesc(&desc);
  EXPECT_EQ(desc.width, 32);
  EXPECT_EQ(desc.height, 24);
  // The caller holds the only reference to the frame, so one Release destroys it and S1 alone
  // remains.
  EXPECT_EQ(frame->Release(), 0u);
  EXPECT_EQ(layout_->surface()->LiveSurfaces(), 1);
}

TEST_F(Clip, PreviewFrameTimeIsBoundedByTheDuration) {
  ISurface* frame = nullptr;
  // The limit is inclusive and is compared with fractions: 4000.5 lies past 4000, and after
  // SetDuration(10) the time 10.0 passes while 10.01 does not.
  EXPECT_EQ(clip_->GetPreviewFrame(nullptr, 4000.5, &frame, 32, 24),
            VED_E_OUT_OF_RANGE);
  EXPECT_EQ(frame, nullptr);
  ASSERT_EQ(clip_->SetDuration(10), 0);
  EXPECT_EQ(clip_->GetPreviewFrame(nullptr, 10.01, &frame, 32, 24),
            VED_E_OUT_OF_RANGE);
  ASSERT_EQ(clip_->GetPreviewFrame(nullptr, 10.0, &frame, 32, 24), 0);
  frame->Release();
  EXPECT_EQ(clip_->GetPreviewFrame(nullptr, 0.0, nullptr, 32, 24),
            VED_E_INVALIDARG);
}

TEST_F(Clip, ThumbnailComesFromItsBitmapWithoutSetMode) {
  const size_t mark = Mark();
  ISurface* thumb = nullptr;
  ASSERT_EQ(clip_->GetThumbnail(16, 12, &thumb), 0);
  EXPECT_EQ(From(mark, "F.CreateFromDib"),
            "F.CreateFromDib 2 1 4 4x2 -> S2\n"
            "S2.Resize 16 12 0 0\n"
            "S2.Update\n");
  // Thumbnail 3005: 4 x 2 at 24 bits, rows of 12 bytes, pixel (0, 0) holds
  // the fixture's seed 81.
  const std::vector<uint8_t> dib = LastDibOf(layout_->surface());
  // The block is a 40-byte header, 2 rows of 4 x 3 = 12 bytes and 8 spare bytes, 72 in all.
  ASSERT_EQ(dib.size(), 40u + 2 * 12 + 8);
  EXPECT_EQ(dib[40], 81);
  EXPECT_EQ(dib[41], 81);
  // The third byte is three times the seed, 3 x 81 = 243, which still fits in a byte.
  EXPECT_EQ(dib[42], static_cast<uint8_t>(243));
  thumb->Release();
  EXPECT_EQ(clip_->GetThumbnail(16, 12, nullptr), VED_E_INVALIDARG);
}

TEST_F(Clip, ThumbnailReportsAFailingLibrary) {
  SurfaceDoubleConfig failing;
  failing.failCreateFromDib = 1;
  layout_->surface()->Configure(&failing);
  ISurface* thumb = nullptr;
  EXPECT_EQ(clip_->GetThumbnail(16, 12, &thumb), VED_E_SURFACE);
  EXPECT_EQ(thumb, nullptr);
  // Only S1 is alive, so the failed thumbnail left no surface behind.
  EXPECT_EQ(layout_->surface()->LiveSurfaces(), 1);
}

TEST_F(Clip, PreviewFrameWithoutAnyCopyFailsAndTouchesNothing) {
  // Variant 0 sets failClone and variant 1 sets cloneGivesNothing. Both must end in the same
  // error.
  for (int variant = 0; variant < 2; ++variant) {
    SurfaceDoubleConfig failing;
    (variant == 0 ? failing.failClone : failing.cloneGivesNothing) = 1;
    MakeApplyFail(failing);
    const size_t mark = Mark();
    // The pointer starts as a non-null value that is never followed, so the null below proves that
    // the failing call cleared it.
    ISurface* frame = reinterpret_cast<ISurface*>(0x1);
    EXPECT_EQ(clip_->GetPreviewFrame(nullptr, 1.0, &frame, 32, 24),
              VED_E_SURFACE);
    EXPECT_EQ(frame, nullptr);
    // The log ends at the failed clone: no mode change, resize or update follows on any surface.
    EXPECT_EQ(From(mark, "S1.Clone"), "S1.Clone\n");
  }
}

TEST_F(Clip, CloneIsAFreshEffectOfTheSameType) {
  ASSERT_EQ(clip_->SetDuration(100), 0);
  ASSERT_EQ(clip_->SetUserData(77), 0);
  void* out = nullptr;
  ASSERT_EQ(clip_->CloneClip(&out), 0);
  auto* clone = static_cast<IClip*>(out);
  ASSERT_NE(clone, clip_);
  int32_t duration = 0;
  EXPECT_EQ(clone->GetDuration(&duration), 0);
  // The clone has the starting duration of 4000 and user data 0, not the 100 and 77 set on its
  // source. Only the type carries over.
  EXPECT_EQ(duration, 4000);
  int64_t user = -1;
  EXPECT_EQ(clone->GetUserData(&user), 0);
  EXPECT_EQ(user, 0);
  WChar name[64] = {};
  ASSERT_EQ(clone->GetName(name, 64), 0);
  EXPECT_EQ(Utf8Of(name), "Flip Vertical");
  // The clone arrives with exactly one reference, which belongs to the caller.
  EXPECT_EQ(clone->Release(), 0u);
  EXPECT_EQ(clip_->CloneClip(nullptr), VED_E_INVALIDARG);
}

TEST(ClipWithoutResources, NameAndCloneFailWhenTheTextIsGone) {
  // The name of 1008 is over 99 units, so it resolves, but its clone
  // looks the full text up again and finds no type.
  ModuleLayout layout([] {
    LayoutOptions options;
    options.resources = "long_name.ae";
    return options;
  }());
  std::string full = "Long";
  // Four letters and 116 more make a text of 120 units, the same text that the resource module
  // holds for this type.
  for (int i = 0; i < 116; ++i) full += static_cast<char>('a' + i % 26);
  IClip* clip = layout.Clip<IClip>(full.substr(0, 99), IID_IClip);
  ASSERT_NE(clip, nullptr);
  void* out = reinterpret_cast<void*>(0x1);
  // The lookup compares against at most 99 units of each stored name, so the 120-unit text that
  // the clone passes matches none.
  EXPECT_EQ(clip->CloneClip(&out), VED_E_INVALIDARG);
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
  clip->Release();
}

}  // namespace
}  // namespace qvx::test
