// Loading, the two exports and the enumerator, through the built module in
// directory layouts made of real files.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/module/module_layout.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;

// Matches no class or interface that the module knows. Tests pass it both as a class and as an
// interface identifier.
constexpr Guid kUnknownId = {
    0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
// A non-null value that is never followed. An out pointer that still equals it after a failed call
// was not written.
void* const kSentinel = reinterpret_cast<void*>(0x5A5A5A5A);

LayoutOptions WithResources(const std::string& file) {
  LayoutOptions options;
  options.resources = file;
  return options;
}

// The information text of an effect, which tells its type apart.
std::string InfoOf(IClip* clip) {
  int32_t kind = 0;
  const WChar* text = nullptr;
  int32_t length = 0;
  // An empty string equals no "Info ..." text, so a failed call shows up in the caller's
  // comparison.
  if (clip->GetInfoItem(12, &kind, &text, &length) != 0) return "";
  return Utf8Of(text);
}

// The answer is empty both when no clip can be made and when the clip gives no text. The text is
// copied into a std::string before the release, as the pointer from GetInfoItem may not outlive
// the clip.
std::string InfoOfClip(const ModuleLayout& layout, const std::string& name) {
  IClip* clip = layout.Clip<IClip>(name, IID_IClip);
  if (clip == nullptr) return "";
  std::string info = InfoOf(clip);
  clip->Release();
  return info;
}

bool LogHas(const std::string& log, const std::string& lines) {
  // Several lines in one search text must follow each other directly in the log, so this checks
  // their order as well as their presence.
  return log.find(lines) != std::string::npos;
}

// ------------------------------------------------------------------ attach

TEST(ModuleAttach, BuildsThePreviewSurfaceAndDetachUndoesEverything) {
  ModuleLayout layout;
  ASSERT_TRUE(layout.loaded());
  const SurfaceDoubleApi* api = layout.surface();
  // Attaching fetches the class object once and builds the preview from the 8 x 6 bitmap, before
  // any export is called.
  EXPECT_EQ(layout.Log(),
            "CreateObject\n"
            "F.CreateFromDib 2 1 4 8x6 -> S1\n"
            "S1.SetMode 4\n"
            "S1.Update\n"
            "S1.SetAttribute 0\n");
  EXPECT_EQ(api->LiveFactories(), 1);
  EXPECT_EQ(api->LiveSurfaces(), 1);

  // The double stays loaded after this, so its log and live counts can still be read.
  layout.UnloadModule();
  // The class object goes before the preview surface.
  EXPECT_TRUE(
      LogHas(layout.Log(), "S1.SetAttribute 0\nF.Destroyed\nS1.Destroyed\n"))
      << layout.Log();
  EXPECT_EQ(api->LiveFactories(), 0);
  EXPECT_EQ(api->LiveSurfaces(), 0);
}

TEST(ModuleAttach, HandsThePreviewPictureOverAsAWholePackedBitmap) {
  ModuleLayout layout;
  const std::vector<uint8_t> dib = LastDibOf(layout.surface());
  // 40-byte header, no colour table, 6 rows of 24 bytes, 8 spare bytes.
  ASSERT_EQ(dib.size(), 40u + 6 * 24 + 8);
  // Copies four bytes at a given offset, so the header fields can be read from the byte vector
  // without alignment demands.
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, dib.data() + at, 4);
    return v;
  };
  EXPECT_EQ(u32(0), 40u);
  EXPECT_EQ(u32(4), 8u);
  EXPECT_EQ(u32(8), 6u);
  // The image size is 6 rows of 24 bytes. A row of 8 pixels at 3 bytes is already a multiple of 4
  // and needs no padding.
  EXPECT_EQ(u32(20), 144u);
  // The resolution is in pixels per metre for both axes: 3780 is about 96 per inch.
  EXPECT_EQ(u32(24), 3780u);
  EXPECT_EQ(u32(28), 3780u);
  // The fixture's rows: pixel (x, y) holds 200 + 16x, 200 + 32y, 600 + x + y.
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint8_t* p = dib.data() + 40 + y * 24 + x * 3;
      // The sums wrap at 256. In the first channel x = 4 gives 264, stored as 8, and in the third,
      // pixel (0, 0) gives 600, stored as 88.
      ASSERT_EQ(p[0], static_cast<uint8_t>(200 + x * 16)) << x << "," << y;
      ASSERT_EQ(p[1], static_cast<uint8_t>(200 + y * 32)) << x << "," << y;
      ASSERT_EQ(p[2], static_cast<uint8_t>(600 + x + y)) << x << "," << y;
    }
  }
}

TEST(ModuleAttach, MissingResourceModuleLeavesTheModuleWithoutNamesOrPreview) {
  ModuleLayout layout(WithResources(""));
  // A missing resource module does not fail the attach, unlike a missing surface library.
  ASSERT_TRUE(layout.loaded());
  // No bitmap, so the class object was never asked for.
  EXPECT_EQ(layout.Log(), "");
  void* out = kSentinel;
  // Names are compared with the resource texts. With none to compare, a valid name is refused like
  // an unknown one.
  EXPECT_EQ(layout.CreateClip(VTEXT("Flip Horizontal"), &IID_IEffect, &out),
            VED_E_INVALIDARG);
  EXPECT_EQ(out, kSentinel);

  IEnumTypeEffects* types = nullptr;
  ASSERT_EQ(layout.CreateObject(&CLSID_EnumTypeEffects, &IID_IEnumTypeEffects,
                                reinterpret_cast<void**>(&types)),
            0);
  WChar name[64] = {};
  EXPECT_EQ(types->Next(name, 64), E_FAIL);
  int32_t group = -7;
  int32_t count = -7;
  WChar a[64] = {VTEXT('x')};
  WChar b[64] = {VTEXT('y')};
  // The count does not depend on resources and is written before the group number is looked up, so
  // it arrives even though the call fails. The group number and text A keep their marks.
  EXPECT_EQ(types->GetGroupInfo(&group, &count, a, 64, b, 64), E_FAIL);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(group, -7);
  EXPECT_EQ(a[0], VTEXT('x'));
  types->Release();

  // The class object is filled by the first request that needs it.
  ISurfaceFactory* factory = nullptr;
  ASSERT_EQ(layout.CreateObject(&CLSID_Surface, &IID_ISurfaceFactory,
                                reinterpret_cast<void**>(&factory)),
            0);
  EXPECT_EQ(layout.Log(), "CreateObject\n");
  factory->Release();
}

TEST(ModuleAttach, MissingPreviewBitmapLeavesTheClassObjectForLater) {
  ModuleLayout layout(WithResources("no_preview.ae"));
  ASSERT_TRUE(layout.loaded());
  // Without a preview bitmap the attach stops before it asks for the class object, though names
  // and thumbnails still resolve from this resource module.
  EXPECT_EQ(layout.Log(), "");
  IClip* clip = layout.Clip<IClip>("Flip Vertical", IID_IClip);
  ASSERT_NE(clip, nullptr);
  VedMediaDescription record{};
  // The same missing preview surface gives two different codes: VED_E_INVALIDARG here and
  // VED_E_RESOURCE from GetPreviewFrame.
  EXPECT_EQ(clip->GetMediaInfo(nullptr, &record), VED_E_INVALIDARG);
  ISurface* frame = nullptr;
  EXPECT_EQ(clip->GetPreviewFrame(nullptr, 0.0, &frame, 16, 16),
            VED_E_RESOURCE);
  EXPECT_EQ(frame, nullptr);
  // Thumbnails still come, through a class object fetched now.
  ASSERT_EQ(clip->GetThumbnail(8, 8, &frame), 0);
  // CreateObject comes directly before the thumbnail's bitmap, which shows that the class object
  // was fetched for this request.
  EXPECT_TRUE(LogHas(layout.Log(), "CreateObject\nF.CreateFromDib 2 1 4 4x2"));
  frame->Release();
  clip->Release();
}

TEST(ModuleAttach, TwoFirstRequestsForTheClassObjectKeepOne) {
  // Without a preview the attach leaves the class object unfetched, so both threads below make a
  // first request.
  LayoutOptions options = WithResources("no_preview.ae");
  // The delay keeps the first request inside the library long enough for the second to start, so
  // that each makes a factory.
  options.config.createObjectDelayMs = 100;
  ModuleLayout layout(options);
  ASSERT_TRUE(layout.loaded());
  void* got[2] = {nullptr, nullptr};
  Result results[2] = {-1, -1};
  std::atomic<int> ready{0};
  auto request = [&](int i) {
    ++ready;
    // Each thread spins until both have counted themselves in, which brings the two requests close
    // together.
    while (ready < 2) {
    }
    results[i] =
        layout.CreateObject(&CLSID_Surface, &IID_ISurfaceFactory, &got[i]);
  };
  std::thread first(request, 0);
  std::thread second(request, 1);
  // Both joins come before the first ASSERT, because returning from the test with a thread still
  // joinable would end the process.
  first.join();
  second.join();
  ASSERT_EQ(results[0], 0);
  ASSERT_EQ(results[1], 0);
  EXPECT_EQ(got[0], got[1]);
  // Two factories were made, but both callers received the same one, so the module stored one and
  // dropped the other.
  EXPECT_EQ(layout.surface()->FactoriesMade(), 2);
  // The loser gave its own object back.
  EXPECT_EQ(layout.surface()->LiveFactories(), 1);
  static_cast<ISurfaceFactory*>(got[0])->Release();
  static_cast<ISurfaceFactory*>(got[1])->Release();
  layout.UnloadModule();
  // The callers have given back their references, so the module's own was the last one, and the
  // detach releases it.
  EXPECT_EQ(layout.surface()->LiveFactories(), 0);
}

TEST(ModuleAttach, MissingSurfaceLibraryFailsTheLoad) {
  LayoutOptions options;
  options.surface = SurfaceLibraryKind::kMissing;
  // The outcome depends on the loader. Where it refuses a failed attach, the load gives a null
  // handle. Elsewhere the module stays loaded, and its exports have to refuse by themselves.
  ModuleLayout layout(options);
#if defined(QVX_LOADER_REFUSES_FAILED_ATTACH)
  EXPECT_FALSE(layout.loaded());
#else
  // Loaded but inert: both exports refuse and write nothing.
  ASSERT_TRUE(layout.loaded());
  void* out = kSentinel;
  EXPECT_EQ(
      layout.CreateObject(&CLSID_EnumTypeEffects, &IID_IEnumTypeEffects, &out),
      E_FAIL);
  EXPECT_EQ(out, kSentinel);
  // The name exists in full.ae, so the E_FAIL comes from the failed attach. An unknown name would
  // give VED_E_INVALIDARG.
  EXPECT_EQ(layout.CreateClip(VTEXT("Flip Horizontal"), &IID_IEffect, &out),
            E_FAIL);
  EXPECT_EQ(out, kSentinel);
#endif
}

TEST(ModuleAttach, TakesTheSurfaceLibraryFromTheParentOnly) {
  LayoutOptions options;
  options.surfaceInPluginDir = true;
  ModuleLayout layout(options);
  // plugins/ZelSurface.dll lies in the module's own directory: not used.
#if defined(QVX_LOADER_REFUSES_FAILED_ATTACH)
  EXPECT_FALSE(layout.loaded());
#else
  ASSERT_TRUE(layout.loaded());
  // The test has already loaded the double from plugins/ into this process, and even so the module
  // must not take it up.
  void* out = kSentinel;
  EXPECT_EQ(
      layout.CreateObject(&CLSID_EnumTypeEffects, &IID_IEnumTypeEffects, &out),
      E_FAIL);
  EXPECT_EQ(out, kSentinel);
#endif
  // Only the test itself loaded the double; the module never called it.
  EXPECT_EQ(layout.Log(), "");
}

TEST(ModuleAttach, TakesTheResourceModuleFromItsOwnDirectoryOnly) {
  LayoutOptions options;
  options.resourcesInHostDir = true;
  ModuleLayout layout(options);
  ASSERT_TRUE(layout.loaded());
  // The copy one level up is not read: no preview, no names.
  EXPECT_EQ(layout.Log(), "");
  void* out = kSentinel;
  // VED_E_INVALIDARG shows that the module attached and merely has no names. After a failed attach
  // the answer would be E_FAIL.
  EXPECT_EQ(layout.CreateClip(VTEXT("Flip Both"), &IID_IEffect, &out),
            VED_E_INVALIDARG);
  EXPECT_EQ(out, kSentinel);
}

TEST(ModuleAttach, SurfaceLibraryWithoutFactoryExport) {
  LayoutOptions options;
  options.surface = SurfaceLibraryKind::kWithoutExport;
  ModuleLayout layout(options);
  // The library is present, so the attach succeeds. The missing export matters only once the class
  // object is needed.
  ASSERT_TRUE(layout.loaded());
  void* out = kSentinel;
  EXPECT_EQ(layout.CreateObject(&CLSID_Surface, &IID_ISurfaceFactory, &out),
            E_FAIL);
  EXPECT_EQ(out, kSentinel);
  // Making an effect needs its name from the resources but no class object, so this works and the
  // thumbnail below is the first call to fail.
  IClip* clip = layout.Clip<IClip>("Multiply", IID_IClip);
  ASSERT_NE(clip, nullptr);
  ISurface* thumb = nullptr;
  EXPECT_EQ(clip->GetThumbnail(8, 8, &thumb), VED_E_SURFACE);
  EXPECT_EQ(thumb, nullptr);
  clip->Release();
}

TEST(ModuleAttach, FailingLibraryFactoryIsAskedAgainLater) {
  LayoutOptions options;
  options.config.failCreateObject = 1;
  ModuleLayout layout(options);
  ASSERT_TRUE(layout.loaded());
  // The attach tried once, and without a factory it made no surface.
  EXPECT_EQ(layout.Log(), "CreateObject\n");
  void* out = kSentinel;
  // A factory call that fails gives VED_E_INVALIDARG, while a missing export gives E_FAIL.
  EXPECT_EQ(layout.CreateObject(&CLSID_Surface, &IID_ISurfaceFactory, &out),
            VED_E_INVALIDARG);
  EXPECT_EQ(out, kSentinel);

  // A default config has no failures set. The earlier failure was not remembered, so the next
  // request asks the library again and succeeds.
  SurfaceDoubleConfig healthy;
  layout.surface()->Configure(&healthy);
  ASSERT_EQ(layout.CreateObject(&CLSID_Surface, &IID_ISurfaceFactory, &out), 0);
  EXPECT_EQ(layout.surface()->LiveFactories(), 1);
  static_cast<ISurfaceFactory*>(out)->Release();
}

// ------------------------------------------------------------ CreateObject

TEST(ModuleCreateObject, SurfaceClassObjectIsCachedAndAnyIidReachesIt) {
  ModuleLayout layout;
  ISurfaceFactory* first = nullptr;
  ISurfaceFactory* second = nullptr;
  ASSERT_EQ(layout.CreateObject(&CLSID_Surface, &IID_ISurfaceFactory,
                                reinterpret_cast<void**>(&first)),
            0);
  ASSERT_EQ(layout.CreateObject(&CLSID_Surface, &IID_ISurfaceFactory,
                                reinterpret_cast<void**>(&second)),
            0);
  EXPECT_EQ(first, second);
  void* third = nullptr;
  // The interface identifier is not checked for this class: an unknown one still gives the same
  // object. The enumerator's class does check it.
  ASSERT_EQ(layout.CreateObject(&CLSID_Surface, &kUnknownId, &third), 0);
  EXPECT_EQ(third, first);
  // The module's own reference plus the three handed out.
  EXPECT_EQ(first->Release(), 3u);
  EXPECT_EQ(second->Release(), 2u);
  EXPECT_EQ(static_cast<ISurfaceFactory*>(third)->Release(), 1u);
  EXPECT_EQ(layout.surface()->FactoriesMade(), 1);
}

TEST(ModuleCreateObject, RefusesUnknownClassesAndMissingPointers) {
  ModuleLayout layout;
  void* out = kSentinel;
  // The codes differ: an unknown class gives VED_E_INVALIDARG, and a known class asked for an
  // interface it lacks gives VED_E_UNSUPPORTED.
  EXPECT_EQ(layout.CreateObject(&kUnknownId, &IID_IEnumTypeEffects, &out),
            VED_E_INVALIDARG);
  EXPECT_EQ(layout.CreateObject(&CLSID_EnumTypeEffects, &IID_IEffect, &out),
            VED_E_UNSUPPORTED);
  EXPECT_EQ(out, kSentinel);
  EXPECT_EQ(layout.CreateObject(nullptr, &IID_IEnumTypeEffects, &out),
            VED_E_INVALIDARG);
  EXPECT_EQ(layout.CreateObject(&CLSID_EnumTypeEffects, nullptr, &out),
            VED_E_INVALIDARG);
  EXPECT_EQ(out, kSentinel);
  EXPECT_EQ(layout.CreateObject(&CLSID_EnumTypeEffects, &IID_IEnumTypeEffects,
                                nullptr),
            VED_E_INVALIDARG);
  EXPECT_EQ(layout.CreateObject(&CLSID_Surface, &IID_ISurfaceFactory, nullptr),
            VED_E_INVALIDARG);
}

// -------------------------------------------------------------- enumerator

class Enumerator : public ::testing::Test {
 protected:
  // Each call makes a new enumerator and hands its one reference to the test, which must release
  // it.
  IEnumTypeEffects* Make() {
    IEnumTypeEffects* types = nullptr;
    EXPECT_EQ(
        layout_.CreateObject(&CLSID_EnumTypeEffects, &IID_IEnumTypeEffects,
                             reinterpret_cast<void**>(&types)),
        0);
    return types;
  }
  // The buffer holds 100 units, so the capacity must not be larger. "<fail>" is no effect's name,
  // so an error can't pass for one.
  std::string NextName(IEnumTypeEffects* types, int32_t capacity = 100) {
    WChar name[100] = {};
    if (types->Next(name, capacity) != 0) return "<fail>";
    return Utf8Of(name);
  }
  ModuleLayout layout_;
};

TEST_F(Enumerator, ListsNamesInIdentifierOrderUntilReset) {
  IEnumTypeEffects* types = Make();
  ASSERT_NE(types, nullptr);
  // These names belong to the types 1000 to 1009 in that order.
  const char* expected[] = {
      "Wall Mirror",     "Rotate Left",    "Rotate Right", "Table Mirror",
      "Flip Horizontal", "Flip Vertical",  "Flip Both",    "Lac Été",
      "Multiply",        "Repeating Cubes"};
  for (const char* name : expected) EXPECT_EQ(NextName(types), name);
  EXPECT_EQ(NextName(types), "<fail>");
  // The end is lasting: further calls fail in the same way and don't wrap around to the first
  // name.
  EXPECT_EQ(NextName(types), "<fail>");
  EXPECT_EQ(types->Reset(), 0);
  EXPECT_EQ(NextName(types), "Wall Mirror");
  // A short buffer cuts the name and still moves on.
  EXPECT_EQ(NextName(types, 7), "Rotate");
  EXPECT_EQ(NextName(types), "Rotate Right");
  EXPECT_EQ(types->Release(), 0u);
}

TEST_F(Enumerator, EveryEnumeratorHasItsOwnPosition) {
  IEnumTypeEffects* one = Make();
  IEnumTypeEffects* two = Make();
  ASSERT_NE(one, two);
  EXPECT_EQ(NextName(one), "Wall Mirror");
  EXPECT_EQ(NextName(one), "Rotate Left");
  // The second enumerator still starts at the first name after the first one has moved on twice.
  EXPECT_EQ(NextName(two), "Wall Mirror");
  one->Release();
  two->Release();
}

TEST_F(Enumerator, AnswersItsOwnInterfaceAndTheCommonOne) {
  IEnumTypeEffects* types = Make();
  void* out = nullptr;
  ASSERT_EQ(types->QueryInterface(&IID_IVedUnknown, &out), 0);
  EXPECT_EQ(out, types);
  // One reference from Make, one from the query and this one make 3.
  EXPECT_EQ(types->AddRef(), 3u);
  out = kSentinel;
  // A refused query must not add a reference. If it did, the releases at the end would not count
  // down through 2 and 1 to 0.
  EXPECT_EQ(types->QueryInterface(&IID_IEffect, &out), VED_E_UNSUPPORTED);
  EXPECT_EQ(out, kSentinel);
  EXPECT_EQ(types->QueryInterface(&IID_IEnumTypeEffects, nullptr),
            VED_E_INVALIDARG);
  EXPECT_EQ(types->Release(), 2u);
  EXPECT_EQ(types->Release(), 1u);
  EXPECT_EQ(types->Release(), 0u);
}

TEST_F(Enumerator, GroupInfoFillsBothTextsAndTheNumber) {
  IEnumTypeEffects* types = Make();
  int32_t group = 0;
  int32_t count = 0;
  WChar a[64] = {};
  WChar b[64] = {};
  ASSERT_EQ(types->GetGroupInfo(&group, &count, a, 64, b, 64), 0);
  EXPECT_EQ(group, 42);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(Utf8Of(a), "Group text A");
  EXPECT_EQ(Utf8Of(b), "Group text B");
  // Short buffers cut the texts.
  ASSERT_EQ(types->GetGroupInfo(&group, &count, a, 3, b, 4), 0);
  EXPECT_EQ(Utf8Of(a), "Gr");
  EXPECT_EQ(Utf8Of(b), "Gro");
  types->Release();
}

TEST_F(Enumerator, MissingPointersAreRefusedAfterTheCount) {
  IEnumTypeEffects* types = Make();
  EXPECT_EQ(types->Next(nullptr, 100), VED_E_INVALIDARG);
  // The refused call did not move the position, so the first name still comes.
  EXPECT_EQ(NextName(types), "Wall Mirror");
  int32_t group = -1;
  int32_t count = -1;
  WChar a[8] = {};
  WChar b[8] = {};
  EXPECT_EQ(types->GetGroupInfo(nullptr, &count, a, 8, b, 8), VED_E_INVALIDARG);
  // The count is written before the other pointers are checked, so it arrives even when the call
  // is refused.
  EXPECT_EQ(count, 10);
  EXPECT_EQ(types->GetGroupInfo(&group, nullptr, a, 8, b, 8), VED_E_INVALIDARG);
  EXPECT_EQ(types->GetGroupInfo(&group, &count, nullptr, 8, b, 8),
            VED_E_INVALIDARG);
  EXPECT_EQ(types->GetGroupInfo(&group, &count, a, 8, nullptr, 8),
            VED_E_INVALIDARG);
  // No refused call wrote the group number, not even those that were given a valid pointer for it
  // and lacked only a text buffer.
  EXPECT_EQ(group, -1);
  EXPECT_EQ(b[0], 0);
  types->Release();
}

TEST(EnumeratorGroup, ZeroGroupNumberFailsBeforeTextA) {
  ModuleLayout layout(WithResources("zero_group.ae"));
  IEnumTypeEffects* types = nullptr;
  ASSERT_EQ(layout.CreateObject(&CLSID_EnumTypeEffects, &IID_IEnumTypeEffects,
                                reinterpret_cast<void**>(&types)),
            0);
  int32_t group = -1;
  int32_t count = -1;
  WChar a[64] = {VTEXT('x'), 0};
  WChar b[64] = {};
  // A group number of 0 counts as a failure, yet the call has written part of its results by then:
  // the count, the 0 itself and text B. Text A keeps its "x", so callers can't take E_FAIL to mean
  // that nothing was written.
  EXPECT_EQ(types->GetGroupInfo(&group, &count, a, 64, b, 64), E_FAIL);
  EXPECT_EQ(group, 0);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(Utf8Of(a), "x");
  EXPECT_EQ(Utf8Of(b), "Group text B");
  types->Release();
}

// -------------------------------------------------------------- CreateClip

TEST(ModuleCreateClip, EachDisplayNameMakesItsOwnType) {
  ModuleLayout layout;
  // The information text's number is the type's identifier plus 1000, so "Flip Horizontal", type
  // 1004, must answer "Info 2004". This catches a name that makes the wrong type.
  const struct {
    const char* name;
    int typeId;
  } cases[] = {{"Wall Mirror", 1000},     {"Rotate Left", 1001},
               {"Rotate Right", 1002},    {"Table Mirror", 1003},
               {"Flip Horizontal", 1004}, {"Flip Vertical", 1005},
               {"Flip Both", 1006},       {"Lac Été", 1007},
               {"Multiply", 1008},        {"Repeating Cubes", 1009}};
  for (const auto& c : cases) {
    EXPECT_EQ(InfoOfClip(layout, c.name),
              "Info " + std::to_string(c.typeId + 1000))
        << c.name;
  }
}

TEST(ModuleCreateClip, OnlyLettersAToZFoldCase) {
  ModuleLayout layout;
  EXPECT_EQ(InfoOfClip(layout, "fLIP hORIZONTAL"), "Info 2004");
  // "LAC" folds to match "Lac", and "Été" matches because it is spelled exactly as stored.
  EXPECT_EQ(InfoOfClip(layout, "LAC Été"), "Info 2007");
  // É and é differ in a letter outside A to Z.
  EXPECT_EQ(InfoOfClip(layout, "lac été"), "");
  // Spaces are not trimmed, so a trailing one makes a different name. An empty name matches
  // nothing either.
  EXPECT_EQ(InfoOfClip(layout, "Flip Horizontal "), "");
  EXPECT_EQ(InfoOfClip(layout, ""), "");
}

TEST(ModuleCreateClip, UnknownNameOrInterfaceMakesNothing) {
  ModuleLayout layout;
  void* out = kSentinel;
  EXPECT_EQ(layout.CreateClip(VTEXT("No Such Effect"), &IID_IEffect, &out),
            VED_E_INVALIDARG);
  EXPECT_EQ(out, kSentinel);
  // The name is found first and the interface refused afterwards, hence VED_E_UNSUPPORTED where
  // the unknown name gave VED_E_INVALIDARG.
  EXPECT_EQ(layout.CreateClip(VTEXT("Flip Both"), &IID_IEnumTypeEffects, &out),
            VED_E_UNSUPPORTED);
  EXPECT_EQ(out, kSentinel);
  EXPECT_EQ(layout.CreateClip(VTEXT("Flip Both"), &IID_IEffect, nullptr),
            VED_E_INVALIDARG);
  EXPECT_EQ(layout.CreateClip(nullptr, &IID_IEffect, &out), VED_E_INVALIDARG);
  EXPECT_EQ(layout.CreateClip(VTEXT("Flip Both"), nullptr, &out),
            VED_E_INVALIDARG);
  EXPECT_EQ(out, kSentinel);
}

TEST(ModuleCreateClip, EqualTextsGiveTheTypeTriedFirst) {
  ModuleLayout layout(WithResources("duplicate.ae"));
  // 1003 comes before 1001 in the trial order (not in identifier or
  // catalogue order).
  EXPECT_EQ(InfoOfClip(layout, "Same Name"), "Info 2003");
}

TEST(ModuleCreateClip, LongTextsCompareInTheir99FirstUnits) {
  ModuleLayout layout(WithResources("long_name.ae"));
  std::string full = "Long";
  for (int i = 0; i < 116; ++i) full += static_cast<char>('a' + i % 26);
  ASSERT_EQ(full.size(), 120u);
  // The stored name takes part with its first 99 units only, while the name asked for counts in
  // full. So 120 units fail, exactly 99 match, and 98 fail because a mere prefix is not enough.
  EXPECT_EQ(InfoOfClip(layout, full), "");
  EXPECT_EQ(InfoOfClip(layout, full.substr(0, 99)), "Info 2008");
  EXPECT_EQ(InfoOfClip(layout, full.substr(0, 98)), "");
}

// ----------------------------------------------------- references through it

TEST(ModuleReferences, CreateClipHandsOverExactlyOneReference) {
  ModuleLayout layout;
  IEffect* effect = layout.Clip<IEffect>("Flip Both", IID_IEffect);
  ASSERT_NE(effect, nullptr);
  // The count goes from 1 to 2, so the effect came with a single reference.
  EXPECT_EQ(effect->AddRef(), 2u);
  EXPECT_EQ(effect->Release(), 1u);
  EXPECT_EQ(effect->Release(), 0u);
}

TEST(ModuleReferences, InterfacesShareOneCountAndOneTable) {
  ModuleLayout layout;
  IEffect* effect = layout.Clip<IEffect>("Lac Été", IID_IEffect);
  ASSERT_NE(effect, nullptr);
  void* clip = nullptr;
  void* baseA = nullptr;
  void* baseB = nullptr;
  void* common = nullptr;
  void* serialize = nullptr;
  void* serialize2 = nullptr;
  ASSERT_EQ(effect->QueryInterface(&IID_IClip, &clip), 0);
  ASSERT_EQ(effect->QueryInterface(&IID_IClipBaseA, &baseA), 0);
  ASSERT_EQ(effect->QueryInterface(&IID_IClipBaseB, &baseB), 0);
  ASSERT_EQ(effect->QueryInterface(&IID_IVedUnknown, &common), 0);
  // The queries go on from IClip to ISerialize and from there to ISerialize2, so each of these
  // interfaces must answer for the whole object.
  ASSERT_EQ(
      static_cast<IClip*>(clip)->QueryInterface(&IID_ISerialize, &serialize),
      0);
  ASSERT_EQ(static_cast<ISerialize*>(serialize)->QueryInterface(
                &IID_ISerialize2, &serialize2),
            0);
  // Both base identifiers give the IClip pointer itself, while the common interface gives the
  // IEffect pointer. ISerialize and ISerialize2 have addresses of their own.
  EXPECT_EQ(clip, baseA);
  EXPECT_EQ(clip, baseB);
  EXPECT_EQ(common, static_cast<void*>(effect));
  EXPECT_NE(clip, static_cast<void*>(effect));
  EXPECT_NE(serialize, clip);
  EXPECT_NE(serialize2, serialize);
  // 1 + six queries.
  EXPECT_EQ(effect->AddRef(), 8u);
  // Taken through IClip, given back through ISerialize.
  EXPECT_EQ(static_cast<IClip*>(clip)->AddRef(), 9u);
  // The count falls from 9 to 8 although the reference was taken through another interface, so
  // there is one count for the object and not one for each interface.
  EXPECT_EQ(static_cast<ISerialize*>(serialize)->Release(), 8u);
  void* nothing = kSentinel;
  EXPECT_EQ(effect->QueryInterface(&kUnknownId, &nothing), VED_E_UNSUPPORTED);
  EXPECT_EQ(nothing, kSentinel);
  EXPECT_EQ(effect->QueryInterface(&IID_IClip, nullptr), VED_E_INVALIDARG);
  // Seven releases through ISerialize2 bring the count from 8 to 1. The refused queries above
  // added nothing, so the last release through IEffect reaches 0.
  for (int i = 0; i < 7; ++i) {
    static_cast<ISerialize2*>(serialize2)->Release();
  }
  EXPECT_EQ(effect->Release(), 0u);
}

}  // namespace
}  // namespace qvx::test
