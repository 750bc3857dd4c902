// The one reference count behind every interface of an object.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "core/effect.h"
#include "core/ved_unknown_base.h"
#include "module/module_state.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;

// Atomic because the destructor runs on whichever thread releases last. Tests set it back to 0
// before they count.
std::atomic<int> destroyed{0};

class CountedEffect : public CEffect {
 public:
  CountedEffect() : CEffect(1004, 2004, 3004) {}
  ~CountedEffect() override { ++destroyed; }
};

class CountedPart : public CVedUnknown {
 public:
  ~CountedPart() override { ++destroyed; }
};

TEST(VedUnknown, CountsUpAndDestroysAtZero) {
  destroyed = 0;
  auto* part = new CountedPart();
  // A new object starts with a count of 0, so the first AddRef returns 1. Until then nobody owns
  // it.
  EXPECT_EQ(part->AddRef(), 1u);
  EXPECT_EQ(part->AddRef(), 2u);
  EXPECT_EQ(part->Release(), 1u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(part->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(VedUnknown, BaseQueryAnswersNothing) {
  // This one lives on the stack, so it must never be released to zero, which would delete it.
  CVedUnknown part;
  // Starts at a known address, so the check below proves that a refused query does not write its
  // output.
  void* out = &part;
  EXPECT_EQ(part.QueryInterface(&IID_IVedUnknown, &out), VED_E_UNSUPPORTED);
  EXPECT_EQ(out, &part);
}

TEST(VedUnknown, TwoThreadsReleasingTheLastTwoDestroyOnce) {
  for (int round = 0; round < 2000; ++round) {
    destroyed = 0;
    auto* effect = new CountedEffect();
    // Each thread releases through a different interface, which shows that both lead to the same
    // count.
    IClip* clip = effect;
    ISerialize* serialize = effect;
    // One reference for each thread. The object is gone once both have finished, so nothing below
    // may touch it.
    effect->AddRef();
    effect->AddRef();
    std::atomic<int> ready{0};
    uint32_t left[2] = {99, 99};
    std::thread a([&] {
      ++ready;
      // Holds both threads until the other is running, so that the two releases collide as often
      // as possible over the rounds.
      while (ready < 2) {
      }
      left[0] = clip->Release();
    });
    std::thread b([&] {
      ++ready;
      while (ready < 2) {
      }
      left[1] = serialize->Release();
    });
    a.join();
    b.join();
    ASSERT_EQ(destroyed, 1) << "round " << round;
    // One release must return 1 and the other 0, in either order. Had both seen the same value,
    // the sum would be 0 or 2.
    ASSERT_EQ(left[0] + left[1], 1u) << "round " << round;
  }
}

TEST(EffectInterfaces, LaidOutInTheContractsOrder) {
  CountedEffect effect;
  // A cast to a base class moves the pointer to that part of the object, so the difference from
  // the object's address is the part's offset. Reordering the base classes of CEffect would change
  // these offsets.
  const auto at = [&](const void* p) {
    return reinterpret_cast<uintptr_t>(p) -
           reinterpret_cast<uintptr_t>(&effect);
  };
  const uintptr_t effectAt = at(static_cast<IEffect*>(&effect));
  const uintptr_t clipAt = at(static_cast<IClip*>(&effect));
  const uintptr_t serializeAt = at(static_cast<ISerialize*>(&effect));
  const uintptr_t countAt = at(static_cast<CVedUnknown*>(&effect));
  const uintptr_t render2At = at(static_cast<IRender2*>(&effect));
  const uintptr_t serialize2At = at(static_cast<ISerialize2*>(&effect));
  EXPECT_EQ(effectAt, 0u);
  EXPECT_LT(effectAt, clipAt);
  EXPECT_LT(clipAt, serializeAt);
  EXPECT_LT(serializeAt, countAt);
  EXPECT_LT(countAt, render2At);
  EXPECT_LT(render2At, serialize2At);
}

TEST(EffectInterfaces, QueryTableAndCountThroughEveryInterface) {
  destroyed = 0;
  auto* effect = new CountedEffect();
  IEffect* first = effect;
  first->AddRef();
  // Several ids share one pointer: both IClipBase ids lead to IClip, and IVedUnknown leads to the
  // IEffect part. The casts matter, because each interface has its own address within the object.
  const struct {
    const IID* iid;
    void* expected;
  } rows[] = {{&IID_IEffect, static_cast<IEffect*>(effect)},
              {&IID_IClip, static_cast<IClip*>(effect)},
              {&IID_IClipBaseA, static_cast<IClip*>(effect)},
              {&IID_IClipBaseB, static_cast<IClip*>(effect)},
              {&IID_ISerialize, static_cast<ISerialize*>(effect)},
              {&IID_ISerialize2, static_cast<ISerialize2*>(effect)},
              {&IID_IVedUnknown, static_cast<IEffect*>(effect)}};
  uint32_t count = 1;
  for (const auto& row : rows) {
    void* out = nullptr;
    ASSERT_EQ(first->QueryInterface(row.iid, &out), 0);
    EXPECT_EQ(out, row.expected);
    // A successful query adds one reference, taking the count from 1 to 2, and the release brings
    // it back to 1 for the next row.
    ++count;
    // Given back through an interface other than the one it came from.
    EXPECT_EQ(static_cast<IRender2*>(effect)->Release(), count - 1);
    --count;
  }
  IRender2* render2 = effect;
  void* out = nullptr;
  // A query through another interface reaches the same table and adds to the same count.
  EXPECT_EQ(render2->QueryInterface(&IID_IClip, &out), 0);
  EXPECT_EQ(out, static_cast<IClip*>(effect));
  EXPECT_EQ(static_cast<IClip*>(effect)->Release(), 1u);
  // IRender2 answers nothing itself.
  EXPECT_EQ(render2->Render2Slot4(), E_FAIL);
  EXPECT_EQ(render2->Render2Slot12(), E_FAIL);
  ISerialize2* serialize2 = effect;
  EXPECT_EQ(serialize2->Serialize2Slot4(), VED_E_UNSUPPORTED);
  EXPECT_EQ(serialize2->Serialize2Slot6(), VED_E_UNSUPPORTED);
  // CountedEffect does not override these two, so the answers come from the base class.
  EXPECT_EQ(first->Apply(nullptr, nullptr, 0, 0, 0), VED_E_UNSUPPORTED);
  EXPECT_EQ(first->ApplyInPlace(nullptr, 0, 0, 0), VED_E_UNSUPPORTED);

  // A missing output or id is a bad argument, while an id the object does not know is unsupported.
  // None of the three adds a reference, which is why the last Release below returns 0.
  EXPECT_EQ(first->QueryInterface(&IID_IEffect, nullptr), VED_E_INVALIDARG);
  EXPECT_EQ(first->QueryInterface(&IID_IEnumTypeEffects, &out),
            VED_E_UNSUPPORTED);
  EXPECT_EQ(first->QueryInterface(nullptr, &out), VED_E_INVALIDARG);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(static_cast<ISerialize2*>(effect)->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(HandOver, GivesOneReferenceOrDestroysTheObject) {
  destroyed = 0;
  void* out = nullptr;
  // Passed on with a count of 0. After success the caller's reference is the only one, so a single
  // Release destroys the object.
  auto* kept = new CountedEffect();
  ASSERT_EQ(HandOver(static_cast<IEffect*>(kept), &IID_ISerialize, &out), 0);
  // The result is an untyped pointer to the ISerialize part, so it must be compared with, and
  // later cast back to, exactly that interface.
  EXPECT_EQ(out, static_cast<void*>(static_cast<ISerialize*>(kept)));
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(static_cast<ISerialize*>(out)->Release(), 0u);
  EXPECT_EQ(destroyed, 1);

  // Holds the address of out as a recognisable value, which a refused hand-over must leave in
  // place.
  void* untouched = &out;
  const struct {
    const IID* iid;
    void** out;
    Result result;
  } refusals[] = {{&IID_IEnumTypeEffects, &untouched, VED_E_UNSUPPORTED},
                  {&IID_IClip, nullptr, VED_E_INVALIDARG}};
  for (const auto& refusal : refusals) {
    destroyed = 0;
    // Nobody else holds a reference, so a refusal has to destroy the object or it would leak. The
    // pointer is dead after the call, whichever row refused it.
    auto* refused = new CountedEffect();
    EXPECT_EQ(
        HandOver(static_cast<IEffect*>(refused), refusal.iid, refusal.out),
        refusal.result);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(untouched, static_cast<void*>(&out));
  }
}

}  // namespace
}  // namespace qvx::test
