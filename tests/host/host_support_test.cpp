// The tool's small helpers: argument parsing, atomic outputs, packed DIBs
// and the frame pipeline.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "host/commands.h"
#include "host/files.h"
#include "host/frame_pipeline.h"
#include "host/host_error.h"
#include "host/module_host.h"
#include "host/name_match.h"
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
              {"4:4", 4, 4},
              // A count alone is the first frames: 0:N.
              {"5", 0, 5},
              {"0", 0, 0}};
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    const FrameRange r = ParseFrameRange(c.text);
    EXPECT_EQ(r.start, c.start);
    EXPECT_EQ(r.end, c.end);
  }
  for (const char* bad :
       {"", "5:2", "-1:3", "a:b", "1:2:3", "1 :2", "-3", "x", "5 "}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseFrameRange(bad), UsageError);
  }
}

TEST(Arguments, DefaultStreamThreads) {
  // Effect types by offset: 0 Wall Mirror, 1 and 2 the rotations, 3 Table
  // Mirror, 4 to 6 the flips, 7 Lake, 8 Multiply, 9 Repeating Cubes.
  struct Case {
    int effect, width, height, cores, threads;
  } cases[] = {
      {4, 1920, 1080, 15, 3},
      {0, 1920, 1080, 15, 3},
      {3, 352, 288, 15, 3},
      {6, 3840, 2160, 15, 3},
      {9, 1920, 1080, 15, 8},
      {1, 176, 144, 15, 8},
      {7, 1920, 1080, 15, 8},
      {-1, 640, 480, 15, 8},
      // One core goes to the reader.
      {4, 1920, 1080, 3, 2},
      {8, 1920, 1080, 6, 5},
      {8, 1920, 1080, 2, 1},
      {8, 1920, 1080, 1, 1},
      {8, 1920, 1080, 0, 1},
      // 8192x8192: 96 MB a frame, six of which a worker may hold.
      {8, 8192, 8192, 15, 3},
      {4, 8192, 8192, 15, 3},
      {9, 7680, 4320, 15, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.effect) + " " + std::to_string(c.width) +
                 "x" + std::to_string(c.height) + " on " +
                 std::to_string(c.cores));
    EXPECT_EQ(DefaultStreamThreads(c.effect, c.width, c.height, c.cores),
              c.threads);
  }
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

// The policy is the tool's own, set once; each test sets its own and puts
// the default back.
class OverwritePolicy {
 public:
  explicit OverwritePolicy(Overwrite policy) { SetOverwrite(policy); }
  ~OverwritePolicy() { SetOverwrite(Overwrite::kAsk); }
};

TEST(AtomicOutput, NothingAppearsUntilCommitAndNothingRemainsWithout) {
  const OverwritePolicy policy(Overwrite::kAlways);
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

// With -n an output that exists stays, whether it was there from the start
// or appeared while the new one was written; nothing else is left behind.
TEST(AtomicOutput, NeverReplacesWithoutLeave) {
  const OverwritePolicy policy(Overwrite::kNever);
  test::ScratchDir dir;
  const fs::path target = dir.path() / "out.png";
  { std::ofstream(target) << "old"; }
  EXPECT_THROW(AtomicOutputFile file(target), HostError);
  EXPECT_THROW(ClaimOutput(target), HostError);
  fs::remove(target);
  {
    AtomicOutputFile file(target);
    file.stream() << "new";
    { std::ofstream(target) << "theirs"; }
    EXPECT_THROW(file.Commit(), HostError);
  }
  EXPECT_EQ(Contents(target), "theirs");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()),
                          fs::directory_iterator()),
            1);
  // A new name is no question.
  EXPECT_NO_THROW(ClaimOutput(dir.path() / "other.png"));
}

TEST(NameMatch, ClosestNames) {
  const std::vector<std::string> names = {
      "Wall Mirror",     "Rotate Left",    "Rotate Right", "Table Mirror",
      "Flip Horizontal", "Flip Vertical",  "Flip Both",    "Lake",
      "Multiply",        "Repeating Cubes"};
  struct Case {
    const char* typed;
    std::vector<std::string> closest;
  } cases[] = {
      {"Flip Horizontl", {"Flip Horizontal"}},
      {"flip horizonatl", {"Flip Horizontal"}},  // a swap is one edit
      {"LKAE", {"Lake"}},
      {"wal miror", {"Wall Mirror"}},
      {"mirror", {"Wall Mirror", "Table Mirror"}},
      {"horiz flip", {"Flip Horizontal"}},
      {"flip", {"Flip Both", "Flip Vertical", "Flip Horizontal"}},
      {"rotate", {"Rotate Left", "Rotate Right"}},
      {"cubes", {"Repeating Cubes"}},
      {"Blur", {}},
      {"Lak", {"Lake"}},
      {"La", {"Lake"}},  // the start of a word
      {"Lx", {}},        // too short to guess an edit from
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ClosestNames(c.typed, names), c.closest);
  }
  EXPECT_EQ(QuotedChoice({"A"}), "\"A\"");
  EXPECT_EQ(QuotedChoice({"A", "B", "C"}), "\"A\", \"B\" or \"C\"");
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

// Frames numbered by the reader, with what the stages saw of them.
struct Recorder {
  explicit Recorder(const FramePipeline& pipeline)
      : slots(size_t(pipeline.slots())), workers(pipeline.workers()) {}

  std::vector<int64_t> slots;  // the frame each slot holds
  int workers;
  std::mutex mutex;
  int64_t read = 0, written = 0, maxInFlight = 0;
  std::vector<int64_t> order;  // frames in the order written
  std::vector<int> workedBy;   // per frame; -1 before work
  bool badWorker = false;

  FramePipeline::Stages Stages(int64_t frames) {
    FramePipeline::Stages s;
    s.read = [this, frames](int slot) {
      std::lock_guard lock(mutex);
      if (read == frames) return false;
      slots[size_t(slot)] = read;
      workedBy.push_back(-1);
      maxInFlight = std::max(maxInFlight, ++read - written);
      return true;
    };
    s.work = [this](int worker, int slot) {
      std::lock_guard lock(mutex);
      if (worker < 0 || worker >= workers) badWorker = true;
      workedBy[size_t(slots[size_t(slot)])] = worker;
    };
    s.write = [this](int slot) {
      std::lock_guard lock(mutex);
      order.push_back(slots[size_t(slot)]);
      ++written;
    };
    return s;
  }
};

TEST(FramePipelineTest, EveryFrameOnceInOrderWithinTheSlots) {
  for (int threads : {1, 2, 3, 8}) {
    const FramePipeline pipeline(threads);
    EXPECT_EQ(pipeline.workers(), threads);
    EXPECT_EQ(pipeline.slots(), threads == 1 ? 1 : 2 * threads);
    for (int64_t frames : {0, 1, 5, 200}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " +
                   std::to_string(frames) + " frames");
      Recorder r(pipeline);
      FramePipeline::Stages stages = r.Stages(frames);
      // Uneven work, so that frames finish out of order.
      stages.work = [&r, inner = stages.work](int worker, int slot) {
        int64_t frame = 0;
        {
          std::lock_guard lock(r.mutex);
          frame = r.slots[size_t(slot)];
        }
        std::this_thread::sleep_for(std::chrono::microseconds(frame % 7 * 50));
        inner(worker, slot);
      };
      pipeline.Run(stages);
      ASSERT_EQ(r.order.size(), size_t(frames));
      for (int64_t i = 0; i < frames; ++i) {
        EXPECT_EQ(r.order[size_t(i)], i);
        EXPECT_NE(r.workedBy[size_t(i)], -1) << i;
      }
      EXPECT_FALSE(r.badWorker);
      EXPECT_LE(r.maxInFlight, pipeline.slots());
    }
  }
  EXPECT_EQ(FramePipeline(0).workers(), 1);
}

TEST(FramePipelineTest, WorkersRunConcurrently) {
  // Four frames that each wait for all four to have started only finish
  // when four threads work on them at once.
  const FramePipeline pipeline(4);
  Recorder r(pipeline);
  FramePipeline::Stages stages = r.Stages(4);
  std::atomic<int> started{0};
  std::atomic<bool> together{true};
  stages.work = [&](int, int) {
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
  };
  pipeline.Run(stages);
  EXPECT_TRUE(together);
  EXPECT_EQ(r.written, 4);
}

TEST(FramePipelineTest, OtherFramesGoOnWhileTheFirstIsSlow) {
  // The first frame's work lasts until every other slot's frame has been
  // read and worked: no stage waits for the slow frame while there is room,
  // not even a frame beyond one per worker.
  const FramePipeline pipeline(3);
  Recorder r(pipeline);
  FramePipeline::Stages stages = r.Stages(40);
  std::atomic<int> others{0};
  std::atomic<bool> overtaken{false};
  stages.work = [&, inner = stages.work](int worker, int slot) {
    int64_t frame = 0;
    {
      std::lock_guard lock(r.mutex);
      frame = r.slots[size_t(slot)];
    }
    if (frame == 0) {
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (others < pipeline.slots() - 1 &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      std::lock_guard lock(r.mutex);
      overtaken = others == pipeline.slots() - 1 && r.written == 0;
    }
    inner(worker, slot);
    if (frame != 0) ++others;
  };
  pipeline.Run(stages);
  EXPECT_TRUE(overtaken);
  EXPECT_EQ(r.written, 40);
}

TEST(FramePipelineTest, FramesOneAtATimeKeepToFewWorkers) {
  // Each frame is read only once the one before is written: one worker is
  // enough, and the one idle the shortest time takes the next frame, so the
  // others are hardly ever woken; handing frames round them all would use
  // every one. (How few depends on the scheduler: a worker still on its way
  // back to idle when the next frame comes leaves it to another.)
  const FramePipeline pipeline(8);
  Recorder r(pipeline);
  FramePipeline::Stages stages = r.Stages(60);
  stages.read = [&, inner = stages.read](int slot) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      {
        std::lock_guard lock(r.mutex);
        if (r.written == r.read) break;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return inner(slot);
  };
  pipeline.Run(stages);
  ASSERT_EQ(r.written, 60);
  const std::set<int> used(r.workedBy.begin(), r.workedBy.end());
  EXPECT_LT(used.size(), 8u);
}

TEST(FramePipelineTest, AStageThatThrowsStopsTheRunAndIsRethrown) {
  enum Stage { kRead, kWork, kWrite };
  for (int threads : {1, 4}) {
    for (Stage where : {kRead, kWork, kWrite}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, stage " +
                   std::to_string(int(where)));
      const FramePipeline pipeline(threads);
      Recorder r(pipeline);
      FramePipeline::Stages stages = r.Stages(1000);
      constexpr int64_t kBad = 9;
      auto frameIn = [&r](int slot) {
        std::lock_guard lock(r.mutex);
        return r.slots[size_t(slot)];
      };
      if (where == kRead)
        stages.read = [&, inner = stages.read](int slot) {
          {
            std::lock_guard lock(r.mutex);
            if (r.read == kBad) throw std::runtime_error("bad frame");
          }
          return inner(slot);
        };
      if (where == kWork)
        stages.work = [&, inner = stages.work](int worker, int slot) {
          if (frameIn(slot) == kBad) throw std::runtime_error("bad frame");
          inner(worker, slot);
        };
      if (where == kWrite)
        stages.write = [&, inner = stages.write](int slot) {
          if (frameIn(slot) == kBad) throw std::runtime_error("bad frame");
          inner(slot);
        };
      try {
        pipeline.Run(stages);
        FAIL() << "nothing rethrown";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "bad frame");
      }
      // What was written is the frames before the bad one, in order, and
      // reading stopped within the slots.
      EXPECT_LE(r.written, kBad);
      for (size_t i = 0; i < r.order.size(); ++i)
        EXPECT_EQ(r.order[i], int64_t(i));
      EXPECT_LE(r.read, kBad + 1 + pipeline.slots());
    }
  }
}

}  // namespace
}  // namespace qvx::host
