// CurrentModule, GetModuleFileNameW and code libraries.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Platform::WChar;
using Platform::WString;
using qvx::test::FromWString;
using qvx::test::TestBinDir;
using qvx::test::ToWString;

// Checks how modules are named, loaded, searched for exports and unloaded, for the running
// executable and for a probe library. Names come back as UTF-16 units and are turned into paths
// before files are compared. The probe answers through exported functions, which may be called
// only until FreeLibrary; after that the test reads nothing but its own log buffer.
WString FileNameOf(Platform::ModuleHandle module) {
  WChar buffer[4096] = {};
  const uint32_t n = Platform::GetModuleFileNameW(module, buffer, 4096);
  return WString(buffer, n);
}

TEST(ModuleTest, CurrentModuleNamesTheTestExecutable) {
  const WString name = FileNameOf(Platform::CurrentModule());
  ASSERT_FALSE(name.empty());
  const fs::path path = FromWString(name);
  EXPECT_TRUE(path.is_absolute()) << path;
  EXPECT_EQ(path.stem(), "platform_test");
  EXPECT_TRUE(fs::exists(path)) << path;
}

TEST(ModuleTest, FileNameIsCutToTheBuffer) {
  const WString full = FileNameOf(Platform::CurrentModule());
  ASSERT_GT(full.size(), 8u);
  WChar small[6];
  // Fills each unit with 0x7F7F, so that the zero expected in small[5] must have been written by
  // the call.
  std::memset(small, 0x7F, sizeof small);
  // Six units of room hold five of the name and the terminator; the answer counts only the five.
  EXPECT_EQ(Platform::GetModuleFileNameW(Platform::CurrentModule(), small, 6),
            5u);
  EXPECT_EQ(WString(small, 5), full.substr(0, 5));
  EXPECT_EQ(small[5], 0);

  WChar untouched = 'x';
  EXPECT_EQ(
      Platform::GetModuleFileNameW(Platform::CurrentModule(), &untouched, 0),
      0u);
  EXPECT_EQ(untouched, 'x');
  // A null module names nothing here, whereas the Windows function takes null to mean the
  // executable.
  EXPECT_EQ(Platform::GetModuleFileNameW(nullptr, small, 6), 0u);
}

using OwnPathFn = uint32_t (*)(WChar*, uint32_t);
using IntFn = int (*)();

template <typename Fn>
Fn Proc(Platform::ModuleHandle module, const char* name) {
  void* address = Platform::GetProcAddress(module, name);
  Fn fn = nullptr;
  // Copies the pointer's bytes because standard C++ does not promise a cast from an object pointer
  // to a function pointer. A missing export stays null.
  if (address != nullptr) std::memcpy(&fn, &address, sizeof fn);
  return fn;
}

TEST(ModuleTest, CodeLibraryHasItsOwnCurrentModule) {
  const fs::path probe = TestBinDir() / "platform_probe_ok.dll";
  Platform::ModuleHandle library =
      Platform::LoadLibraryW(ToWString(probe).c_str());
  ASSERT_NE(library, nullptr) << probe;

  // Compares the files themselves, since the two paths may be spelled differently.
  EXPECT_TRUE(fs::equivalent(FromWString(FileNameOf(library)), probe));

  auto ownPath = Proc<OwnPathFn>(library, "ProbeOwnPath");
  auto instanceMatches = Proc<IntFn>(library, "ProbeInstanceIsCurrentModule");
  auto isInert = Proc<IntFn>(library, "ProbeIsInert");
  ASSERT_NE(ownPath, nullptr);
  ASSERT_NE(instanceMatches, nullptr);
  ASSERT_NE(isInert, nullptr);
  EXPECT_EQ(Platform::GetProcAddress(library, "NoSuchExport"), nullptr);

  // The library's copy of the platform layer names the library, not the
  // executable that loaded it.
  WChar buffer[4096] = {};
  const uint32_t n = ownPath(buffer, 4096);
  ASSERT_GT(n, 0u);
  EXPECT_TRUE(fs::equivalent(FromWString(WString(buffer, n)), probe));
  EXPECT_EQ(instanceMatches(), 1);
  auto findsOwnExport = Proc<IntFn>(library, "ProbeFindsOwnExport");
  ASSERT_NE(findsOwnExport, nullptr);
  EXPECT_EQ(findsOwnExport(), 1);
  EXPECT_EQ(isInert(), 0);
  EXPECT_FALSE(Platform::ModuleIsInert());

  // Attach ran once; unloading runs detach once.
  auto shareLog = Proc<void (*)(char*, int)>(library, "ProbeShareLog");
  ASSERT_NE(shareLog, nullptr);
  // The probe keeps this pointer and writes to it while it is being unloaded, so the buffer must
  // outlive the library.
  static char log[16] = {};
  shareLog(log, sizeof log);
  EXPECT_STREQ(log, "A");
  EXPECT_TRUE(Platform::FreeLibrary(library));
  EXPECT_STREQ(log, "AD");
}

TEST(ModuleTest, MissingLibraryFailsToLoad) {
  const fs::path missing = TestBinDir() / "no_such_library.dll";
  EXPECT_EQ(Platform::LoadLibraryW(ToWString(missing).c_str()), nullptr);
  EXPECT_EQ(Platform::LoadLibraryW(nullptr), nullptr);
  EXPECT_FALSE(Platform::FreeLibrary(nullptr));
}

}  // namespace
