// Strings from the resource module beside the module, the effect catalogue
// and the surface library's path rule.
#include <gtest/gtest.h>

#include "module/module_state.h"
#include "module/resource_operate.h"
#include "tests/support/test_support.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;
using Platform::kPathSeparator;
using Platform::WString;

WString W(const char* text) { return Platform::Utf8ToUtf16(text); }

// A name relative to the test's own directory, which stands in for the
// module's: tests-bin/../fixtures/module/<file>.
WString FixtureName(const char* file) {
  WString name = W("..");
  for (const char* part : {"fixtures", "module", file}) {
    name += kPathSeparator;
    name += W(part);
  }
  return name;
}

class ResourceOperate : public ::testing::Test {
 protected:
  // LoadModule looks beside ModuleInstance, so the running test program is set as the module and
  // fixture names resolve from its directory.
  void SetUp() override { ModuleInstance = Platform::CurrentModule(); }
  // The global outlives the fixture object, so it is cleared here to keep later tests from
  // inheriting it.
  void TearDown() override { ModuleInstance = nullptr; }
};

// One object goes through both loads: the failed one must leave the handle null and must not stop
// the next from succeeding.
TEST_F(ResourceOperate, LoadsFromTheModulesOwnDirectory) {
  CResourceOperate resources;
  EXPECT_FALSE(resources.LoadModule(W("missing.ae").c_str()));
  EXPECT_EQ(resources.GetHandle(), nullptr);
  ASSERT_TRUE(resources.LoadModule(FixtureName("full.ae").c_str()));
  EXPECT_NE(resources.GetHandle(), nullptr);
}

// Capacity counts the terminator: 5 units hold the four of "Wall" plus the zero, while 32 take the
// whole string.
TEST_F(ResourceOperate, TextIsCutToCapacityAndSmallBuffersStayUntouched) {
  CResourceOperate resources;
  Platform::WChar buffer[32];
  // The marker fill makes a stray write show: '#' must still be in the first unit after a refused
  // call.
  for (auto& unit : buffer) unit = VTEXT('#');
  EXPECT_FALSE(resources.LoadText(1000, buffer, 32));
  EXPECT_EQ(buffer[0], VTEXT('#'));

  ASSERT_TRUE(resources.LoadModule(FixtureName("full.ae").c_str()));
  ASSERT_TRUE(resources.LoadText(1000, buffer, 32));
  EXPECT_EQ(WString(buffer), W("Wall Mirror"));
  ASSERT_TRUE(resources.LoadText(1000, buffer, 5));
  EXPECT_EQ(WString(buffer), W("Wall"));

  for (auto& unit : buffer) unit = VTEXT('#');
  EXPECT_FALSE(resources.LoadText(1000, buffer, 0));
  EXPECT_FALSE(resources.LoadText(1000, buffer, -1));
  EXPECT_EQ(buffer[0], VTEXT('#'));
  // Room for the terminator only: no character copied.
  EXPECT_FALSE(resources.LoadText(1000, buffer, 1));
  // Ample room does not help here: id 4 yields no text, and a null buffer is refused even for an
  // id that loads.
  EXPECT_FALSE(resources.LoadText(4, buffer, 32));
  EXPECT_FALSE(resources.LoadText(1000, nullptr, 32));
}

TEST(EffectCatalogue, HoldsExactlyTheTenTypes) {
  for (int32_t id = 1000; id <= 1009; ++id) {
    EXPECT_EQ(CheckEffectCatalogue(id), 0) << id;
  }
  // 999 and 1010 are the direct neighbours of the range, so an off-by-one at either end fails
  // here.
  for (int32_t id : {0, 999, 1010, 2004, -1004}) {
    EXPECT_EQ(CheckEffectCatalogue(id), VED_E_NOT_IN_CATALOGUE) << id;
  }
}

// Builds paths with the platform's own separator. With leading set, {"A", "B"} gets a separator
// before A as well as between the two; without it, only between them.
WString Join(std::initializer_list<const char*> parts, bool leading) {
  WString path;
  bool first = true;
  for (const char* part : parts) {
    if (!first || leading) path += kPathSeparator;
    path += W(part);
    first = false;
  }
  return path;
}

// The file name and the directory holding it are dropped and the library name is added, so
// Quorvantix.dll in C:, A, B gives ZelSurface.dll in C:, A.
TEST(SurfaceLibraryPath, ParentOfTheModulesDirectory) {
  const struct {
    WString module;
    WString library;
  } cases[] = {
      {Join({"C:", "A", "B", "Quorvantix.dll"}, false),
       Join({"C:", "A", "ZelSurface.dll"}, false)},
      {Join({"A", "B", "C", "Quorvantix.dll"}, true),
       Join({"A", "B", "ZelSurface.dll"}, true)},
      {Join({"A", "Quorvantix.dll"}, true), Join({"ZelSurface.dll"}, true)},
      // In the root there is no parent: the module's own directory.
      {Join({"C:", "Quorvantix.dll"}, false),
       Join({"C:", "ZelSurface.dll"}, false)},
      {Join({"Quorvantix.dll"}, true), Join({"ZelSurface.dll"}, true)},
  };
  for (const auto& c : cases) {
    WString library;
    ASSERT_TRUE(SurfaceLibraryPathFor(c.module, &library))
        << Platform::Utf16ToUtf8(c.module);
    EXPECT_EQ(library, c.library) << Platform::Utf16ToUtf8(c.module);
  }
  WString library;
  // A bare file name has no separator, so no directory can be derived from it and the call must
  // report failure.
  EXPECT_FALSE(SurfaceLibraryPathFor(W("Quorvantix.dll"), &library));
}

}  // namespace
}  // namespace qvx::test
