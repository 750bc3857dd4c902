// Global memory, BSTR, the critical section and CPUID.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

using Platform::WChar;

// Checks global memory, counted strings, the critical section and CPUID by using them as a program
// would and comparing what comes back. Each test sets up what it needs and hands it back, so the
// tests share no state and may run in any order. ASSERT stands before a pointer is used, because
// it leaves the test on failure, while EXPECT lets the test go on to its clean-up.
TEST(GlobalMemoryTest, MoveableZeroInitBlockHoldsItsSizeAndBytes) {
  // Leave a dirty block behind first, so that zero-initialisation is seen
  // to happen rather than inherited from fresh pages.
  Platform::GlobalHandle dirty =
      Platform::GlobalAlloc(Platform::kGmemMoveable, 100);
  ASSERT_NE(dirty, nullptr);
  void* d = Platform::GlobalLock(dirty);
  ASSERT_NE(d, nullptr);
  std::memset(d, 0xAB, 100);
  Platform::GlobalUnlock(dirty);
  EXPECT_EQ(Platform::GlobalFree(dirty), nullptr);

  Platform::GlobalHandle h = Platform::GlobalAlloc(
      Platform::kGmemMoveable | Platform::kGmemZeroInit, 100);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Platform::GlobalSize(h), 100u);
  auto* bytes = static_cast<unsigned char*>(Platform::GlobalLock(h));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<unsigned char>(i);
  // As Windows: false once the lock count is back at zero.
  EXPECT_FALSE(Platform::GlobalUnlock(h));

  auto* again = static_cast<unsigned char*>(Platform::GlobalLock(h));
  ASSERT_NE(again, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(again[i], i);
  Platform::GlobalUnlock(h);
  EXPECT_EQ(Platform::GlobalFree(h), nullptr);
}

TEST(GlobalMemoryTest, SizesAndNullHandle) {
  // 15, 16 and 17 lie around a multiple of 16, so a size reported after rounding up would show: 17
  // must come back as 17, not 32.
  for (size_t size : {1u, 15u, 16u, 17u, 4096u, 100000u}) {
    Platform::GlobalHandle h = Platform::GlobalAlloc(0, size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Platform::GlobalSize(h), size);
    void* p = Platform::GlobalLock(h);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, size);  // the whole size is usable
    Platform::GlobalUnlock(h);
    EXPECT_EQ(Platform::GlobalFree(h), nullptr);
  }
  EXPECT_EQ(Platform::GlobalSize(nullptr), 0u);
  EXPECT_EQ(Platform::GlobalLock(nullptr), nullptr);
}

TEST(BstrTest, ByteCountPrecedesTheTerminatedText) {
  const WChar text[] = VTEXT("h\u00E9llo");
  Platform::BSTR b = Platform::SysAllocString(text);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Platform::SysStringLen(b), 5u);
  uint32_t count = 0;
  // The byte count lies in the four bytes just before the text: five units of two bytes give 10,
  // without the terminator. memcpy reads it with no alignment or aliasing assumption.
  std::memcpy(&count, reinterpret_cast<const unsigned char*>(b) - 4, 4);
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(std::memcmp(b, text, sizeof text), 0);  // terminator included
  Platform::SysFreeString(b);
}

TEST(BstrTest, LengthGivenExplicitly) {
  // There is no terminator here and text[3] is 'c', so the zero expected at b[3] can only come
  // from the allocation.
  const WChar text[] = {'a', 0, 'b', 'c', 'd'};
  Platform::BSTR b = Platform::SysAllocStringLen(text, 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Platform::SysStringLen(b), 3u);  // an inner zero is text
  EXPECT_EQ(b[0], 'a');
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[2], 'b');
  EXPECT_EQ(b[3], 0);
  Platform::SysFreeString(b);

  Platform::BSTR room = Platform::SysAllocStringLen(nullptr, 4);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(Platform::SysStringLen(room), 4u);
  EXPECT_EQ(room[4], 0);
  Platform::SysFreeString(room);

  // An empty string is a real block with a terminator, unlike the null below, though both have
  // length 0.
  Platform::BSTR empty = Platform::SysAllocString(VTEXT(""));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(Platform::SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], 0);
  Platform::SysFreeString(empty);

  EXPECT_EQ(Platform::SysStringLen(nullptr), 0u);
  Platform::SysFreeString(nullptr);
}

TEST(CriticalSectionTest, ExcludesOtherThreads) {
  Platform::CriticalSection section;
  Platform::VomInitCriticalSection(&section);
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  long counter = 0;  // deliberately not atomic: the lock must guard it
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        Platform::CriticalSectionLock lock(&section);
        // fetch_add gives the count before the addition, so anything but 0 means that another
        // thread is inside the section too.
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        ++counter;
        inside.fetch_sub(1);
      }
    });
  }
  // Joining first means that no thread can still hold the section when it is deleted, and it makes
  // the plain read of counter below well defined.
  for (auto& thread : threads) thread.join();
  Platform::VomDeleteCriticalSection(&section);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

TEST(CpuidTest, Leaf1ReportsSse2OnX86_64) {
  const Platform::CpuidRegisters leaf0 = Platform::Cpuid(0);
  EXPECT_GE(leaf0.eax, 1u);  // highest standard leaf
  // The vendor name is twelve printable characters in EBX, EDX, ECX.
  char vendor[12];
  std::memcpy(vendor, &leaf0.ebx, 4);
  std::memcpy(vendor + 4, &leaf0.edx, 4);
  std::memcpy(vendor + 8, &leaf0.ecx, 4);
  // Where char is signed, a byte of 0x80 or more is negative and fails the lower bound; elsewhere
  // it fails the upper one.
  for (char c : vendor) EXPECT_TRUE(c >= 0x20 && c < 0x7F);

  const uint32_t edx = Platform::Cpuid(1).edx;
  EXPECT_EQ((edx >> 26) & 1, 1u);  // SSE2: part of x86-64 itself
  EXPECT_EQ((edx >> 25) & 1, 1u);  // SSE
}

}  // namespace
