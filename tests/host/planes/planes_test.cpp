// The plane-wise library against the built module and surface library,
// loaded from dist/ as a host loads them: small planes worked out by hand,
// the refusals, the reuse of surfaces, and the effect table held to what
// the module really does.
#include "planes/planes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "planes/effect_traits.h"
#include "tests/support/dist_module.h"

namespace qvx::planes {
namespace {

using VideoEdit::IClip;
using VideoEdit::SurfaceDesc;
using Bytes = std::vector<uint8_t>;

class Planes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dist_.Load()) << dist_.error();
    ASSERT_EQ(dist_.CreateObject(&VideoEdit::CLSID_Surface,
                                 &VideoEdit::IID_ISurfaceFactory,
                                 reinterpret_cast<void**>(&factory_)),
              0);
  }
  void TearDown() override {
    for (IEffect* e : effects_) e->Release();
    if (factory_) factory_->Release();
  }
  EffectRef Effect(const std::string& name) {
    const Platform::WString wide(name.begin(), name.end());
    IClip* clip = nullptr;
    EXPECT_EQ(dist_.CreateClip(wide.c_str(), &VideoEdit::IID_IClip,
                               reinterpret_cast<void**>(&clip)),
              0)
        << name;
    if (!clip) return {};
    IEffect* effect = nullptr;
    clip->QueryInterface(&VideoEdit::IID_IEffect,
                         reinterpret_cast<void**>(&effect));
    int32_t duration = 0;
    clip->GetDuration(&duration);
    clip->Release();
    effects_.push_back(effect);
    return {effect, duration};
  }
  // One plane through the effect; the result's bytes row after row.
  Status Run(const std::string& name, int32_t w, int32_t h, const Bytes& in,
             bool inPlace, std::vector<OwnedPlane>& out) {
    const ConstPlane plane{in.data(), w, h, w};
    return ApplyToPlanes(Effect(name), factory_, 0, {&plane, 1}, inPlace, out);
  }

  test::DistModule dist_;
  ISurfaceFactory* factory_ = nullptr;
  std::vector<IEffect*> effects_;
};

struct HandCase {
  const char* effect;
  int32_t width, height;
  Bytes in, out;
};

// Each plane comes back as the effect makes the luma of a frame: worked
// out from the effects' definitions, rows top to bottom.
TEST_F(Planes, OnePlaneByHand) {
  const HandCase cases[] = {
      {"Flip Horizontal", 3, 2, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
      {"Flip Vertical", 3, 2, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
      {"Flip Both", 3, 2, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}},
      {"Flip Horizontal", 1, 3, {7, 8, 9}, {7, 8, 9}},
      {"Wall Mirror", 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 2, 1, 5, 6, 6, 5}},
      {"Table Mirror",
       2,
       4,
       {1, 2, 3, 4, 5, 6, 7, 8},
       {1, 2, 3, 4, 3, 4, 1, 2}},
      // A quarter turn to the right takes the left column to the top row.
      {"Rotate Right",
       3,
       3,
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       {7, 4, 1, 8, 5, 2, 9, 6, 3}},
      {"Rotate Left",
       3,
       3,
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       {3, 6, 9, 2, 5, 8, 1, 4, 7}},
      {"Rotate Right", 1, 1, {42}, {42}},
  };
  for (const HandCase& c : cases) {
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(c.effect) + " " + std::to_string(c.width) + "x" +
                   std::to_string(c.height) + (inPlace ? " in place" : ""));
      std::vector<OwnedPlane> out;
      const Status s = Run(c.effect, c.width, c.height, c.in, inPlace, out);
      ASSERT_TRUE(s.ok()) << Describe(s);
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0].width, c.width);
      EXPECT_EQ(out[0].height, c.height);
      EXPECT_EQ(out[0].bytes, c.out);
    }
  }
}

// The planes of an odd 4:2:0 picture, each of its own size, each mirrored
// in full: the last chroma column takes part like any other.
TEST_F(Planes, PlanesOfDifferentSizesEachWhole) {
  const Bytes y = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const Bytes u = {21, 22, 23, 24, 25, 26}, v = {31, 32, 33, 34, 35, 36};
  const ConstPlane planes[] = {
      {y.data(), 5, 3, 5}, {u.data(), 3, 2, 3}, {v.data(), 3, 2, 3}};
  std::vector<OwnedPlane> out;
  const Status s =
      ApplyToPlanes(Effect("Flip Horizontal"), factory_, 0, planes, false, out);
  ASSERT_TRUE(s.ok()) << Describe(s);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].bytes,
            (Bytes{5, 4, 3, 2, 1, 10, 9, 8, 7, 6, 15, 14, 13, 12, 11}));
  EXPECT_EQ(out[1].bytes, (Bytes{23, 22, 21, 26, 25, 24}));
  EXPECT_EQ(out[2].bytes, (Bytes{33, 32, 31, 36, 35, 34}));
  EXPECT_EQ(out[1].width, 3);
  EXPECT_EQ(out[1].height, 2);
}

// Planes that come from rows with padding between them are read by their
// pitch.
TEST_F(Planes, SourceRowsByTheirPitch) {
  const Bytes padded = {1, 2, 3, 99, 4, 5, 6, 99};
  const ConstPlane plane{padded.data(), 3, 2, 4};
  std::vector<OwnedPlane> out;
  ASSERT_TRUE(ApplyToPlanes(Effect("Flip Vertical"), factory_, 0, {&plane, 1},
                            false, out)
                  .ok());
  EXPECT_EQ(out.at(0).bytes, (Bytes{4, 5, 6, 1, 2, 3}));
}

// A plane the effect refuses stops the call, naming that plane and the
// module's result; nothing is handed back.
TEST_F(Planes, ARefusedPlaneIsNamed) {
  const Bytes y(8, 1), u(3, 2);
  const ConstPlane planes[] = {{y.data(), 4, 2, 4}, {u.data(), 3, 1, 3}};
  std::vector<OwnedPlane> out = {OwnedPlane{}};
  const Status s =
      ApplyToPlanes(Effect("Wall Mirror"), factory_, 0, planes, false, out);
  EXPECT_EQ(s.step, Status::Step::kApply);
  EXPECT_EQ(s.plane, 1);
  EXPECT_EQ(s.size, (PlaneSize{3, 1}));
  EXPECT_EQ(s.result, VideoEdit::VED_E_PROCESS);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(Describe(s), "the effect refuses plane 1 (3x1) (0x87000010)");

  const PlaneSize bad[] = {{4, 0}};
  PlaneFrame frame;
  EXPECT_EQ(frame.Prepare(factory_, bad, false).step, Status::Step::kArguments);
}

// A frame's surfaces serve the next frame of the same size once no result
// holds them; a result still held, or another size, gets new ones.
TEST_F(Planes, SurfacesAreKeptWhileNoOneElseHoldsThem) {
  const EffectRef flip = Effect("Flip Horizontal");
  const PlaneSize sizes[] = {{4, 2}, {2, 1}};
  PlaneFrame frame;
  ASSERT_TRUE(frame.Prepare(factory_, sizes, true).ok());
  ISurface* first = frame.surface(0);
  frame.plane(0).data[0] = 7;
  PlaneResult result;
  ASSERT_TRUE(Apply(flip, 0, frame, result).ok());
  // In place, the result is the source itself.
  EXPECT_EQ(result.plane(0).data, frame.plane(0).data);
  EXPECT_EQ(result.plane(0).data[3], 7);
  ASSERT_TRUE(frame.Prepare(factory_, sizes, true).ok());
  EXPECT_NE(frame.surface(0), first);
  ISurface* second = frame.surface(0);
  result.Reset();
  ASSERT_TRUE(frame.Prepare(factory_, sizes, true).ok());
  EXPECT_EQ(frame.surface(0), second);
  const PlaneSize other[] = {{6, 2}};
  ASSERT_TRUE(frame.Prepare(factory_, other, true).ok());
  EXPECT_EQ(frame.count(), 1u);
  EXPECT_EQ(frame.plane(0).width, 6);
}

TEST(PlaneSamples, SplitAndJoinBothByteOrders) {
  const Bytes little = {0x34, 0x12, 0x78, 0x56, 0xFF, 0x00};
  Bytes high(3), low(3), back(6);
  SplitSamples(little.data(), 3, false, high.data(), low.data());
  EXPECT_EQ(high, (Bytes{0x12, 0x56, 0x00}));
  EXPECT_EQ(low, (Bytes{0x34, 0x78, 0xFF}));
  JoinSamples(high.data(), low.data(), 3, false, back.data());
  EXPECT_EQ(back, little);
  JoinSamples(high.data(), low.data(), 3, true, back.data());
  EXPECT_EQ(back, (Bytes{0x12, 0x34, 0x56, 0x78, 0x00, 0xFF}));
  SplitSamples(back.data(), 3, true, low.data(), high.data());
  EXPECT_EQ(low, (Bytes{0x12, 0x56, 0x00}));
}

TEST(EffectTraits, LookUpAndWords) {
  ASSERT_EQ(AllEffectTraits().size(), 10u);
  const EffectTraits* wall = FindEffectTraits("wALL mIRROR");
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->typeId, 1000);
  EXPECT_EQ(FindEffectTraits("Wall Mirrors"), nullptr);
  struct Case {
    const char* effect;
    int32_t format, width, height;
    bool inPlace;
    const char* why;
  } cases[] = {
      {"Wall Mirror", 4, 45, 31, false, "it takes only even widths, not 45"},
      {"Table Mirror", 4, 45, 31, false, "it takes only even heights, not 31"},
      {"Wall Mirror", 2, 4, 4, false, "it takes format 4 only, not format 2"},
      {"Lake", 1, 4, 4, true, "it takes format 4 only in place, not format 1"},
      {"Lake", 1, 4, 4, false, ""},
      {"Repeating Cubes", 4, 6, 3, false, "it takes only even heights, not 3"},
      {"Flip Horizontal", 2, 3, 1, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    EXPECT_EQ(WhyRefused(*FindEffectTraits(c.effect), c.format, c.width,
                         c.height, c.inPlace),
              c.why);
  }
  EXPECT_EQ(TakesText(*FindEffectTraits("Flip Horizontal")),
            "formats 1, 2 and 4, any size");
  EXPECT_EQ(TakesText(*FindEffectTraits("Lake")),
            "formats 1, 2 and 4 (format 4 only in place), any size");
  EXPECT_EQ(TakesText(*FindEffectTraits("Repeating Cubes")),
            "format 4 only, an even width and height, at least 2x2");
  EXPECT_EQ(TakesText(*wall), "format 4 only, an even width");
  const EffectTraits& right = *FindEffectTraits("Rotate Right");
  EXPECT_TRUE(MovesSamplesExactly(right, 5, 5));
  EXPECT_FALSE(MovesSamplesExactly(right, 5, 4));
  EXPECT_FALSE(MovesSamplesExactly(*FindEffectTraits("Multiply"), 6, 6));
}

// The table against the module: every effect, format, path and size of a
// small set is taken exactly where the table says so.
TEST_F(Planes, TheTableSaysWhatTheModuleTakes) {
  struct Size {
    int32_t w, h;
  } sizes[] = {{1, 1}, {3, 3}, {5, 4}, {4, 5}, {2, 2}, {6, 1}, {1, 6}};
  for (const EffectTraits& t : AllEffectTraits()) {
    const EffectRef e = Effect(t.name);
    for (int32_t format : {1, 2, 4}) {
      for (const Size& size : sizes) {
        for (bool inPlace : {false, true}) {
          SCOPED_TRACE(std::string(t.name) + " format " +
                       std::to_string(format) + " " + std::to_string(size.w) +
                       "x" + std::to_string(size.h) +
                       (inPlace ? " in place" : ""));
          SurfaceDesc d{};
          d.size = sizeof d;
          d.width = size.w;
          d.height = size.h;
          d.format = format;
          d.bitsPerPixel = format == 1 ? 24 : format == 2 ? 32 : 12;
          d.pitch = format == 1   ? (size.w * 3 + 3) / 4 * 4
                    : format == 2 ? size.w * 4
                                  : size.w;
          d.inPlace = inPlace;
          ISurface* s = nullptr;
          int32_t reserved = 0;
          ASSERT_EQ(factory_->CreateSurface(&d, &reserved, &s), 0);
          ISurface* out = nullptr;
          const VideoEdit::Result r = e.effect->Apply(s, &out, 0, 0, 0);
          EXPECT_EQ(r == 0,
                    WhyRefused(t, format, size.w, size.h, inPlace).empty())
              << WhyRefused(t, format, size.w, size.h, inPlace);
          if (out) out->Release();
          s->Release();
        }
      }
    }
  }
}

// The high and low bytes of 16-bit samples go through as two planes: exact
// only if the effect takes every output sample of both from the same
// source place. Two planes, one a scrambled copy of the other, show it:
// the results must stay scrambled copies where the table says the effect
// is exact, and for the effects that compute samples they do not (which
// shows the check can fail).
TEST_F(Planes, ExactWhereTheTableSaysSo) {
  struct Size {
    int32_t w, h;
  } sizes[] = {{16, 16}, {18, 12}};
  auto scramble = [](uint8_t x) { return uint8_t(x * 37 + 11); };
  for (const EffectTraits& t : AllEffectTraits()) {
    for (const Size& size : sizes) {
      SCOPED_TRACE(std::string(t.name) + " " + std::to_string(size.w) + "x" +
                   std::to_string(size.h));
      Bytes a(size_t(size.w * size.h)), b(a.size());
      for (size_t i = 0; i < a.size(); ++i) {
        a[i] = uint8_t(i * 7 + i / 16);
        b[i] = scramble(a[i]);
      }
      const ConstPlane planes[] = {{a.data(), size.w, size.h, size.w},
                                   {b.data(), size.w, size.h, size.w}};
      std::vector<OwnedPlane> out;
      const Status s =
          ApplyToPlanes(Effect(t.name), factory_, 0, planes, false, out);
      ASSERT_TRUE(s.ok()) << Describe(s);
      bool kept = true;
      for (size_t i = 0; i < out[0].bytes.size(); ++i)
        kept = kept && out[1].bytes[i] == scramble(out[0].bytes[i]);
      EXPECT_EQ(kept, MovesSamplesExactly(t, size.w, size.h));
    }
  }
}

}  // namespace
}  // namespace qvx::planes
