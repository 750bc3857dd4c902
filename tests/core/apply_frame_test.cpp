// The application frames, with recording workers and the recording
// surface library: references, tags, clean-up and the result mapping.
#include <gtest/gtest.h>

#include <string>

#include "core/apply_frame.h"
#include "module/module_state.h"
#include "tests/core/module_env.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;

// A made-up address that is compared but never dereferenced. It tells an output pointer that was
// left alone from one that was set to null.
ISurface* const kUntouched = reinterpret_cast<ISurface*>(0x77);

// Release returns the count that remains, so raising it and lowering it again yields the current
// count. The object must already hold at least one reference, or this Release would be the one
// that destroys it.
uint32_t RefsOf(IVedUnknown* object) {
  object->AddRef();
  return object->Release();
}

// What the workers saw, and what they answer.
struct WorkerRecord {
  int inPlaceCalls = 0;
  int copyCalls = 0;
  ISurface* surface = nullptr;
  ISurface* destination = nullptr;
  int32_t time = 0, duration = 0, value = 0;
  uint32_t surfaceRefs = 0;
  // Starts at -1 because a destination whose tags were not set yet reads back 0, as the rotation
  // cases show. A worker that never ran therefore stays distinguishable from one that saw blank
  // tags.
  int32_t destinationTags[2] = {-1, -1};
  Result answer = 0;
};
// The workers are plain functions with no context argument, so they report through this one global
// and take their answer from it. SetUp replaces it before each test.
WorkerRecord worker;

Result InPlace(ISurface* surface, int32_t time, int32_t duration,
               int32_t value) {
  ++worker.inPlaceCalls;
  worker.surface = surface;
  worker.time = time;
  worker.duration = duration;
  worker.value = value;
  // Counted while the frame is still running, which is the only moment when a reference the frame
  // takes for itself can be seen.
  worker.surfaceRefs = RefsOf(surface);
  return worker.answer;
}

Result Copy(ISurface* source, ISurface* destination, int32_t time,
            int32_t duration, int32_t value) {
  ++worker.copyCalls;
  worker.surface = source;
  worker.destination = destination;
  worker.time = time;
  worker.duration = duration;
  worker.value = value;
  worker.surfaceRefs = RefsOf(source);
  // Reading the tags here shows whether the frame stored them before or after calling the worker.
  // The read also enters the surface log as S2.GetTag, so the expected logs include it.
  destination->GetTag(&worker.destinationTags[0], &worker.destinationTags[1]);
  return worker.answer;
}

class Frame : public ::testing::Test {
 protected:
  void SetUp() override { worker = WorkerRecord(); }
  // The source must be down to its last reference here, so a test that receives an extra reference
  // through its output has to release it first. env_ is a member and outlives this function, so
  // the library can still be asked for live surfaces.
  void TearDown() override {
    if (source_ != nullptr) {
      EXPECT_EQ(source_->Release(), 0u);
    }
    EXPECT_EQ(env_.surface()->LiveSurfaces(), 0);
  }

  // A source made by the library with the given description and tags.
  void MakeSource(int32_t width, int32_t height, int32_t format,
                  int32_t inPlace, RECT rect = RECT{0, 0, 0, 0},
                  int32_t pitch = -1) {
    // The library is configured first, so that the new surface is made under the requested inPlace
    // setting.
    SurfaceDoubleConfig config;
    config.inPlace = inPlace;
    env_.surface()->Configure(&config);
    SurfaceDesc desc{};
    desc.size = sizeof(SurfaceDesc);
    desc.width = width;
    desc.height = height;
    desc.format = format;
    // A pitch of zero or more is used as given. Otherwise it is the width times 3 for format 1,
    // times 4 for format 2 and times 1 for the rest, so 6 pixels of format 4 give 6 and 640 pixels
    // of format 1 give 1920.
    desc.pitch = pitch >= 0 ? pitch
                            : width * (format == 1   ? 3
                                       : format == 2 ? 4
                                                     : 1);
    desc.rect = rect;
    int32_t reserved = 0;
    // A failed ASSERT leaves only this helper, not the calling test. source_ can then still be
    // null, which TearDown allows for.
    ASSERT_EQ(
        SurfaceClassObject.load()->CreateSurface(&desc, &reserved, &source_),
        0);
    source_->SetTag(7, -3);
    // Marked last, so Calls() leaves out the creation and tagging of the source itself.
    mark_ = env_.Log().size();
  }
  std::string Calls() const { return env_.Log().substr(mark_); }
  void Configure(SurfaceDoubleConfig config) {
    env_.surface()->Configure(&config);
  }
  uint32_t FactoryRefs() const { return RefsOf(SurfaceClassObject.load()); }

  // No resources and no preview surface: the source becomes S1 in the log, and the live count
  // covers only surfaces made by the test.
  ModuleEnv env_{"", false};
  ISurface* source_ = nullptr;
  size_t mark_ = 0;
};

// ------------------------------------------------------------ common frame

TEST_F(Frame, InPlaceSourceIsHandedBackWithOneMoreReference) {
  MakeSource(6, 4, 4, 1);
  ISurface* out = kUntouched;
  ASSERT_EQ(ApplyCommonFrame(source_, &out, 5, 40, 9, InPlace, Copy), 0);
  EXPECT_EQ(out, source_);
  // One reference belongs to source_ and one to out, although both are the same object.
  EXPECT_EQ(RefsOf(source_), 2u);
  EXPECT_EQ(worker.inPlaceCalls, 1);
  EXPECT_EQ(worker.copyCalls, 0);
  EXPECT_EQ(worker.surface, source_);
  EXPECT_EQ(worker.time, 5);
  EXPECT_EQ(worker.duration, 40);
  EXPECT_EQ(worker.value, 9);
  // No surface made, no tag touched: the description is all it reads.
  EXPECT_EQ(Calls(), "S1.GetDesc\n");
  EXPECT_EQ(env_.surface()->LiveSurfaces(), 1);
  // Gives back the reference that came with out. Otherwise the Release in TearDown would return 1
  // instead of 0.
  out->Release();
}

TEST_F(Frame, CopyPathMakesADestinationOfTheSourcesDescriptionWithItsTags) {
  // The pitch of 8 differs from the 6 that the width would give, so the log proves that the pitch
  // is copied and not worked out again.
  MakeSource(6, 4, 4, 0, RECT{1, 1, 3, 3}, 8);
  const uint32_t factoryRefs = FactoryRefs();
  ISurface* out = nullptr;
  ASSERT_EQ(ApplyCommonFrame(source_, &out, -1, 2, 3, InPlace, Copy), 0);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(out, source_);
  // The order matters: the tags are stored on S2 before the worker runs, and the last line is the
  // worker's own read.
  EXPECT_EQ(Calls(),
            "S1.GetDesc\n"
            "F.CreateSurface 6x4 format 4 pitch 8 reserved 0 -> S2\n"
            "S1.GetTag\n"
            "S2.SetTag 7 -3\n"
            "S2.GetTag\n");
  EXPECT_EQ(worker.copyCalls, 1);
  EXPECT_EQ(worker.inPlaceCalls, 0);
  EXPECT_EQ(worker.surface, source_);
  EXPECT_EQ(worker.destination, out);
  // The frame holds the source while the worker runs.
  EXPECT_EQ(worker.surfaceRefs, 2u);
  EXPECT_EQ(worker.destinationTags[0], 7);
  EXPECT_EQ(worker.destinationTags[1], -3);
  EXPECT_EQ(worker.time, -1);
  EXPECT_EQ(RefsOf(source_), 1u);
  EXPECT_EQ(RefsOf(out), 1u);
  EXPECT_EQ(FactoryRefs(), factoryRefs);
  // Read only after the log was compared, because GetDesc adds a line to it. The log does not show
  // the rect, so it is checked here.
  SurfaceDesc desc{};
  out->GetDesc(&desc);
  EXPECT_EQ(desc.rect.left, 1);
  EXPECT_EQ(desc.rect.bottom, 3);
  EXPECT_EQ(out->Release(), 0u);
}

TEST_F(Frame, FailingCopyWorkerLeavesNoSurfaceBehind) {
  MakeSource(6, 4, 1, 0);
  worker.answer = E_FAIL;
  const uint32_t factoryRefs = FactoryRefs();
  ISurface* out = kUntouched;
  EXPECT_EQ(ApplyCommonFrame(source_, &out, 0, 0, 0, InPlace, Copy),
            VED_E_PROCESS);
  // The copy path clears the output on failure, whereas a failing in-place worker leaves it as it
  // was. The differing start value makes that visible.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(env_.surface()->LiveSurfaces(), 1);
  EXPECT_EQ(RefsOf(source_), 1u);
  EXPECT_EQ(FactoryRefs(), factoryRefs);
}

TEST_F(Frame, FailingInPlaceWorkerGivesBackTheReferenceAndWritesNothing) {
  MakeSource(6, 4, 4, 1);
  worker.answer = E_FAIL;
  ISurface* out = kUntouched;
  EXPECT_EQ(ApplyCommonFrame(source_, &out, 0, 0, 0, InPlace, Copy),
            VED_E_PROCESS);
  EXPECT_EQ(out, kUntouched);
  EXPECT_EQ(RefsOf(source_), 1u);
}

TEST_F(Frame, NoDestinationMadeMeansSurfaceFailure) {
  MakeSource(6, 4, 4, 0);
  // Switched on only after MakeSource, which needs a working CreateSurface for the source.
  SurfaceDoubleConfig failing;
  failing.failCreateSurface = 1;
  Configure(failing);
  const uint32_t factoryRefs = FactoryRefs();
  ISurface* out = nullptr;
  EXPECT_EQ(ApplyCommonFrame(source_, &out, 0, 0, 0, InPlace, Copy),
            VED_E_SURFACE);
  EXPECT_EQ(worker.copyCalls, 0);
  EXPECT_EQ(RefsOf(source_), 1u);
  EXPECT_EQ(FactoryRefs(), factoryRefs);
  EXPECT_EQ(out, nullptr);

  // Without a class object at all (no library to ask), the same.
  ISurfaceFactory* factory = SurfaceClassObject.exchange(nullptr);
  EXPECT_EQ(ApplyCommonFrame(source_, &out, 0, 0, 0, InPlace, Copy),
            VED_E_SURFACE);
  EXPECT_EQ(ApplyRotationFrame(source_, &out, 0, 0, 0, Copy), VED_E_SURFACE);
  // The exchange took the pointer out without releasing it. It has to go back so that ModuleEnv's
  // destructor can release the factory.
  SurfaceClassObject = factory;
  EXPECT_EQ(RefsOf(source_), 1u);
}

TEST_F(Frame, MissingSourceOrDestinationTouchesNothing) {
  MakeSource(6, 4, 4, 0);
  ISurface* out = kUntouched;
  EXPECT_EQ(ApplyCommonFrame(nullptr, &out, 0, 0, 0, InPlace, Copy),
            VED_E_INVALIDARG);
  EXPECT_EQ(out, kUntouched);
  // Each argument is left out in turn while the other is valid, so both checks are exercised. The
  // empty log below shows that they come before any call on the surface.
  EXPECT_EQ(ApplyCommonFrame(source_, nullptr, 0, 0, 0, InPlace, Copy),
            VED_E_INVALIDARG);
  EXPECT_EQ(ApplyRotationFrame(nullptr, &out, 0, 0, 0, Copy), VED_E_INVALIDARG);
  EXPECT_EQ(ApplyRotationFrame(source_, nullptr, 0, 0, 0, Copy),
            VED_E_INVALIDARG);
  EXPECT_EQ(ApplyInPlaceCommonFrame(nullptr, 0, 0, 0, InPlace),
            VED_E_INVALIDARG);
  EXPECT_EQ(out, kUntouched);
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(worker.inPlaceCalls + worker.copyCalls, 0);
  EXPECT_EQ(RefsOf(source_), 1u);
}

TEST_F(Frame, ApplyInPlaceHoldsTheSurfaceAndMapsTheResult) {
  // The source is made with inPlace 0 and the worker still runs, since this entry point does not
  // consult the description.
  MakeSource(6, 4, 4, 0);
  EXPECT_EQ(ApplyInPlaceCommonFrame(source_, 11, 22, 33, InPlace), 0);
  EXPECT_EQ(worker.surface, source_);
  EXPECT_EQ(worker.surfaceRefs, 2u);
  EXPECT_EQ(worker.time, 11);
  EXPECT_EQ(worker.duration, 22);
  EXPECT_EQ(worker.value, 33);
  EXPECT_EQ(RefsOf(source_), 1u);
  worker.answer = E_FAIL;
  EXPECT_EQ(ApplyInPlaceCommonFrame(source_, 0, 0, 0, InPlace), VED_E_PROCESS);
  EXPECT_EQ(RefsOf(source_), 1u);
  // Never reads the description, never makes a surface.
  EXPECT_EQ(Calls(), "");
}

// ---------------------------------------------------------- rotation frame

struct RotationCase {
  int32_t width, height, format;
  RECT rect;
  // The part of the log line between "F.CreateSurface " and " reserved": size, format and pitch.
  std::string created;
};

class RotationFrame : public Frame,
                      public ::testing::WithParamInterface<RotationCase> {};

TEST_P(RotationFrame, DescribesTheDestinationFromTheRect) {
  const RotationCase& c = GetParam();
  // inPlace is set, and ignored: there is no in-place path.
  MakeSource(c.width, c.height, c.format, 1, c.rect);
  ISurface* out = nullptr;
  ASSERT_EQ(ApplyRotationFrame(source_, &out, 1, 2, 3, Copy), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_NE(out, source_);
  // Unlike the common frame, S2.SetTag follows the worker's S2.GetTag.
  EXPECT_EQ(Calls(), "S1.GetDesc\nF.CreateSurface " + c.created +
                         " reserved 0 -> S2\nS1.GetTag\nS2.GetTag\n"
                         "S2.SetTag 7 -3\n");
  // The tags arrive only after the worker.
  EXPECT_EQ(worker.destinationTags[0], 0);
  EXPECT_EQ(worker.destinationTags[1], 0);
  EXPECT_EQ(worker.surfaceRefs, 2u);
  EXPECT_EQ(RefsOf(source_), 1u);
  EXPECT_EQ(out->Release(), 0u);
}

// An empty rect, or one with no width such as 10 to 10, falls back to the full source size. In
// format 4 both sides go down to a multiple of 4: 3..17 by 5..16 is 14x11 and becomes 12x8. In
// formats 1 and 2 a width of 101 becomes 102. The format 1 pitch of 306 bytes then goes up to 308,
// while 408 in format 2 already fits. Format 3 gets no size, yet the frame still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Rects, RotationFrame,
    ::testing::Values(
        RotationCase{640, 480, 4, {0, 0, 0, 0}, "640x480 format 4 pitch 640"},
        RotationCase{
            640, 480, 4, {0, 0, 639, 479}, "636x476 format 4 pitch 636"},
        RotationCase{640, 480, 1, {0, 0, 101, 50}, "102x50 format 1 pitch 308"},
        RotationCase{640, 480, 2, {0, 0, 101, 50}, "102x50 format 2 pitch 408"},
        RotationCase{
            640, 480, 1, {10, 20, 10, 400}, "640x480 format 1 pitch 1920"},
        RotationCase{64, 48, 4, {3, 5, 17, 16}, "12x8 format 4 pitch 12"},
        RotationCase{64, 48, 3, {0, 0, 10, 10}, "0x0 format 3 pitch -2"}));

TEST_F(Frame, RotationWorkerFailureStoresNoTags) {
  MakeSource(16, 8, 1, 0);
  worker.answer = E_FAIL;
  ISurface* out = kUntouched;
  EXPECT_EQ(ApplyRotationFrame(source_, &out, 0, 0, 0, Copy), VED_E_PROCESS);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Calls().find("SetTag"), std::string::npos) << Calls();
  EXPECT_EQ(env_.surface()->LiveSurfaces(), 1);
  EXPECT_EQ(RefsOf(source_), 1u);
}

TEST_F(Frame, RotationHasNoInPlaceForm) {
  MakeSource(16, 8, 1, 1);
  // The null check comes first. Any real surface is then refused without its description being
  // read, even one made with inPlace set.
  EXPECT_EQ(ApplyInPlaceRotationFrame(source_), VED_E_PROCESS);
  EXPECT_EQ(ApplyInPlaceRotationFrame(nullptr), VED_E_INVALIDARG);
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(RefsOf(source_), 1u);
}

}  // namespace
}  // namespace qvx::test
