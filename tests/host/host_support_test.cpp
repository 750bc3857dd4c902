// The tool's small helpers: argument parsing, atomic outputs, packed DIBs
// and the frame pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "host/commands.h"
#include "host/files.h"
#include "host/frame_pool.h"
#include "host/host_error.h"
#include "host/module_host.h"
#include "tests/support/test_support.h"

namespace qvx::host {
namespace {

TEST(Arguments, Sizes) {
  EXPECT_EQ(ParseSize("352x288").width, 352);
  EXPECT_EQ(ParseSize("1X2").height, 2);
  for (const char* bad : {"", "x", "10", "10x", "x10", "0x10", "10x-1",
                          "10x10x", "16385x1", "ax b", "10 x10"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseSize(bad), UsageError);
  }
}

TEST(Arguments, FrameRanges) {
  struct Case {
    const char* text;
    int64_t start;
    std::optional<int64_t> end;
  } good[] = {{"2:5", 2, 5},
              {":5", 0, 5},
              {"3:", 3, std::nullopt},
              {":", 0, std::nullopt},
              {"4:4", 4, 4}};
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    const FrameRange r = ParseFrameRange(c.text);
    EXPECT_EQ(r.start, c.start);
    EXPECT_EQ(r.end, c.end);
  }
  for (const char* bad : {"", "5", "5:2", "-1:3", "a:b", "1:2:3", "1 :2"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseFrameRange(bad), UsageError);
  }
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

TEST(AtomicOutput, NothingAppearsUntilCommitAndNothingRemainsWithout) {
  test::ScratchDir dir;
  const fs::path target = dir.path() / "out.y4m";
  { std::ofstream(target) << "old"; }
  {
    AtomicOutputFile file(target);
    file.stream() << "new content";
    file.stream().flush();
    EXPECT_EQ(Contents(target), "old");
  }  // abandoned
  EXPECT_EQ(Contents(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()),
                          fs::directory_iterator()),
            1);
  {
    AtomicOutputFile file(target);
    file.stream() << "new content";
    file.Commit();
  }
  EXPECT_EQ(Contents(target), "new content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()),
                          fs::directory_iterator()),
            1);
}

TEST(AtomicOutput, UnwritablePlacesFailClearly) {
  test::ScratchDir dir;
  EXPECT_THROW(AtomicOutputFile(dir.path() / "missing" / "out.png"), HostError);
  EXPECT_THROW(AtomicOutputFile file(dir.path()), HostError);
  EXPECT_THROW(ReadWholeFile(dir.path() / "absent.png"), HostError);
}

std::vector<uint8_t> BitmapResource(int32_t w, int32_t h, uint16_t bits,
                                    size_t rowBytes) {
  std::vector<uint8_t> r(40 + rowBytes);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&r[at], &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&r[at], &v, 2); };
  put32(0, 40);
  put32(4, uint32_t(w));
  put32(8, uint32_t(h));
  put16(12, 1);
  put16(14, bits);
  put32(20, 0);  // biSizeImage may be 0 for uncompressed bitmaps
  for (size_t i = 0; i < rowBytes; ++i) r[40 + i] = uint8_t(i + 1);
  return r;
}

TEST(PackedDib, HeaderRowsAndSpareBytes) {
  // 2x2 at 24 bits: rows of 6 bytes padded to 8.
  const std::vector<uint8_t> resource = BitmapResource(2, 2, 24, 16);
  Platform::GlobalHandle memory = PackedDibFromResource(resource);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(Platform::GlobalSize(memory), 40u + 16u + 8u);
  const auto* block = static_cast<const uint8_t*>(Platform::GlobalLock(memory));
  uint32_t sizeImage = 0;
  std::memcpy(&sizeImage, block + 20, 4);
  EXPECT_EQ(sizeImage, 16u);
  EXPECT_EQ(std::memcmp(block, resource.data(), 20), 0);
  EXPECT_EQ(std::memcmp(block + 40, resource.data() + 40, 16), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[56 + i], 0);
  Platform::GlobalUnlock(memory);
  Platform::GlobalFree(memory);
}

TEST(PackedDib, RefusesWhatCannotBeABitmap) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"rows cut short", BitmapResource(2, 2, 24, 15)},
      {"8-bit", BitmapResource(2, 2, 8, 16)},
      {"zero width", BitmapResource(0, 2, 24, 16)},
      {"zero height", BitmapResource(2, 0, 24, 16)},
      {"header only", std::vector<uint8_t>(20, 0)},
      {"huge", BitmapResource(60000, 60000, 32, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(PackedDibFromResource(c.bytes), HostError);
  }
  // Top-down rows (negative height) are fine.
  Platform::GlobalHandle memory =
      PackedDibFromResource(BitmapResource(2, -2, 32, 16));
  EXPECT_EQ(Platform::GlobalSize(memory), 40u + 16u + 8u);
  Platform::GlobalFree(memory);
}

TEST(FramePoolTest, EveryIndexOnceOnEveryRunWithValidWorkers) {
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    FramePool pool(threads);
    for (int run = 0; run < 20; ++run) {
      const int count = run % 9;
      std::vector<std::atomic<int>> hits(size_t(count) + 1);
      std::atomic<bool> badWorker{false};
      pool.Run(count, [&](int worker, int index) {
        if (worker < 0 || worker >= pool.threads()) badWorker = true;
        ++hits[size_t(index)];
      });
      for (int i = 0; i < count; ++i) EXPECT_EQ(hits[size_t(i)], 1);
      EXPECT_FALSE(badWorker);
    }
  }
}

TEST(FramePoolTest, ThreadsRunConcurrently) {
  // Four jobs that each wait for all four to have started only finish when
  // four threads run them at once.
  FramePool pool(4);
  std::atomic<int> started{0};
  std::atomic<bool> together{true};
  pool.Run(4, [&](int, int) {
    ++started;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (started < 4) {
      if (std::chrono::steady_clock::now() > deadline) {
        together = false;
        return;
      }
      std::this_thread::yield();
    }
  });
  EXPECT_TRUE(together);
}

}  // namespace
}  // namespace qvx::host
