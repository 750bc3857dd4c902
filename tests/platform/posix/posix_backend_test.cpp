// What only the POSIX backend promises: the layout of its stand-ins, the
// inert module after a failed attach, and PE files taken only as data.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Platform::WChar;

TEST(PosixGlobalMemoryTest, HandleIsTheBlockAfterASizeHeader) {
  Platform::GlobalHandle h = Platform::GlobalAlloc(Platform::kGmemMoveable, 40);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Platform::GlobalLock(h), h);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 16, 0u);
  size_t stored = 0;
  std::memcpy(&stored, static_cast<unsigned char*>(h) - 16, sizeof stored);
  EXPECT_EQ(stored, 40u);
  EXPECT_FALSE(Platform::GlobalUnlock(h));  // no longer locked, as Windows
  EXPECT_EQ(Platform::GlobalFree(h), nullptr);
}

TEST(PosixCriticalSectionTest, RecordFitsAStandardMutex) {
  // Holding it on one thread makes try-lock fail on the record's mutex;
  // leaving it makes it succeed.
  Platform::CriticalSection section;
  Platform::VomInitCriticalSection(&section);
  Platform::VomEnterCriticalSection(&section);
  auto* mutex = std::launder(reinterpret_cast<std::mutex*>(section.storage));
  bool acquired = true;
  std::thread([&] { acquired = mutex->try_lock(); }).join();
  EXPECT_FALSE(acquired);
  Platform::VomLeaveCriticalSection(&section);
  std::thread([&] {
    acquired = mutex->try_lock();
    if (acquired) mutex->unlock();
  }).join();
  EXPECT_TRUE(acquired);
  Platform::VomDeleteCriticalSection(&section);
}

template <typename Fn>
Fn Proc(Platform::ModuleHandle module, const char* name) {
  void* address = Platform::GetProcAddress(module, name);
  Fn fn = nullptr;
  if (address != nullptr) std::memcpy(&fn, &address, sizeof fn);
  return fn;
}

TEST(PosixEntryPointTest, FailedAttachDetachesAtOnceAndLeavesTheModuleInert) {
  const fs::path probe = qvx::test::TestBinDir() / "platform_probe_fail.dll";
  Platform::ModuleHandle library =
      Platform::LoadLibraryW(qvx::test::ToWString(probe).c_str());
  ASSERT_NE(library, nullptr);
  auto isInert = Proc<int (*)()>(library, "ProbeIsInert");
  auto shareLog = Proc<void (*)(char*, int)>(library, "ProbeShareLog");
  ASSERT_NE(isInert, nullptr);
  ASSERT_NE(shareLog, nullptr);
  EXPECT_EQ(isInert(), 1);
  static char log[16] = {};
  shareLog(log, sizeof log);
  EXPECT_STREQ(log, "AD");
  // Unloading an inert module runs no second detach.
  EXPECT_TRUE(Platform::FreeLibrary(library));
  EXPECT_STREQ(log, "AD");
  // The loader's own copy is unaffected.
  EXPECT_FALSE(Platform::ModuleIsInert());
}

void WriteFile(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(PosixLoadLibraryTest, RefusesFilesThatAreNeitherPeNorLibrary) {
  qvx::test::ScratchDir scratch;
  const fs::path text = scratch.path() / "text.dll";
  WriteFile(text, {'h', 'e', 'l', 'l', 'o'});
  const fs::path fakePe = scratch.path() / "fake.ae";
  std::vector<char> fake(512, 0);
  fake[0] = 'M';
  fake[1] = 'Z';
  WriteFile(fakePe, fake);
  const fs::path empty = scratch.path() / "empty.ae";
  WriteFile(empty, {});

  // A truncated resource module is refused, not half read.
  std::ifstream in(qvx::test::FixtureDir() / "platform" / "strings.ae",
                   std::ios::binary);
  std::vector<char> module((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(module.size(), 1000u);
  module.resize(1000);
  const fs::path truncated = scratch.path() / "truncated.ae";
  WriteFile(truncated, module);

  for (const fs::path& path : {text, fakePe, empty, truncated}) {
    EXPECT_EQ(Platform::LoadLibraryW(qvx::test::ToWString(path).c_str()),
              nullptr)
        << path;
  }
}

TEST(PosixLoadLibraryTest, ResourceModuleIsReadAsData) {
  const fs::path path = qvx::test::FixtureDir() / "platform" / "strings.ae";
  Platform::ModuleHandle module =
      Platform::LoadLibraryW(qvx::test::ToWString(path).c_str());
  ASSERT_NE(module, nullptr);
  // The linker leaves a code section in the file; nothing of it is
  // reachable.
  EXPECT_EQ(Platform::GetProcAddress(module, "DllMain"), nullptr);
  EXPECT_EQ(Platform::GetProcAddress(module, "_DllMainCRTStartup"), nullptr);
  // Each load is its own handle, each freed once.
  Platform::ModuleHandle second =
      Platform::LoadLibraryW(qvx::test::ToWString(path).c_str());
  ASSERT_NE(second, nullptr);
  WChar a[8] = {}, b[8] = {};
  EXPECT_EQ(Platform::LoadStringW(module, 1, a, 8), 3);
  EXPECT_TRUE(Platform::FreeLibrary(module));
  EXPECT_EQ(Platform::LoadStringW(second, 1, b, 8), 3);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  EXPECT_TRUE(Platform::FreeLibrary(second));
}

}  // namespace
