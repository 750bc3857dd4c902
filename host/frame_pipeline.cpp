#include "host/frame_pipeline.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qvx::host {

namespace {

// Frames are numbered in read order; frame k lives in slot k % slots.
class Flow {
 public:
  Flow(const FramePipeline::Stages& stages, int workers, int slots)
      : stages_(stages),
        slots_(slots),
        done_(size_t(slots), 0),
        sleepers_(size_t(workers)) {
    idle_.reserve(size_t(workers));
  }

  void Read() {
    for (int64_t k = 0;; ++k) {
      {
        std::unique_lock lock(mutex_);
        slotFree_.wait(lock, [&] { return stop_ || k - written_ < slots_; });
        if (stop_) return;
      }
      bool more = false;
      if (!Try([&] { more = stages_.read(SlotOf(k)); })) return;
      std::lock_guard lock(mutex_);
      if (!more) {
        ended_ = true;
        WakeAll();
        return;
      }
      read_ = k + 1;
      // The worker idle the shortest time takes it: its cache is the
      // warmest, and workers beyond what the frames need stay asleep.
      if (!idle_.empty()) {
        sleepers_[size_t(idle_.back())].woken = true;
        sleepers_[size_t(idle_.back())].wake.notify_one();
        idle_.pop_back();
      }
    }
  }

  void Work(int worker) {
    Sleeper& self = sleepers_[size_t(worker)];
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!stop_ && next_ == read_ && !ended_) {
        self.woken = false;
        idle_.push_back(worker);
        self.wake.wait(lock, [&] { return self.woken || stop_ || ended_; });
        continue;
      }
      if (stop_ || next_ == read_) return;
      const int64_t k = next_++;
      lock.unlock();
      if (!Try([&] { stages_.work(worker, SlotOf(k)); })) return;
      lock.lock();
      done_[size_t(SlotOf(k))] = 1;
      if (!writing_ && k == written_ && !WriteInOrder(lock)) return;
    }
  }

  void Fail(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = error;
    stop_ = true;
    WakeAll();
  }

  std::exception_ptr error() const { return error_; }

 private:
  struct Sleeper {
    std::condition_variable wake;
    bool woken = false;
  };

  int SlotOf(int64_t k) const { return int(k % slots_); }

  // Called with the lock held by the worker that finished the next frame
  // to write: writes it and every following one already worked, so that no
  // thread waits for a frame that another one has. False when one threw.
  bool WriteInOrder(std::unique_lock<std::mutex>& lock) {
    writing_ = true;
    while (!stop_ && written_ < read_ && done_[size_t(SlotOf(written_))]) {
      const int slot = SlotOf(written_);
      lock.unlock();
      if (!Try([&] { stages_.write(slot); })) return false;
      lock.lock();
      done_[size_t(slot)] = 0;
      ++written_;
      slotFree_.notify_one();
    }
    writing_ = false;
    return true;
  }

  // With the lock held: the end or a failure, which every thread must see.
  void WakeAll() {
    slotFree_.notify_all();
    for (Sleeper& s : sleepers_) s.wake.notify_all();
  }

  // Runs a stage outside the lock; false when it threw.
  template <typename Stage>
  bool Try(Stage stage) {
    try {
      stage();
      return true;
    } catch (...) {
      Fail(std::current_exception());
      return false;
    }
  }

  const FramePipeline::Stages& stages_;
  const int slots_;
  std::mutex mutex_;
  std::condition_variable slotFree_;
  // Frames read, handed to a worker and written; done_ marks the slots of
  // worked frames not yet written.
  int64_t read_ = 0, next_ = 0, written_ = 0;
  std::vector<char> done_;
  std::vector<Sleeper> sleepers_;
  std::vector<int> idle_;  // waiting workers, the latest last
  bool writing_ = false, ended_ = false, stop_ = false;
  std::exception_ptr error_;
};

}  // namespace

FramePipeline::FramePipeline(int workers)
    : alone_(workers <= 1),
      workers_(alone_ ? 1 : workers),
      slots_(alone_ ? 1 : 2 * workers_) {}

void FramePipeline::Run(const Stages& stages) const {
  if (alone_) {
    while (stages.read(0)) {
      stages.work(0, 0);
      stages.write(0);
    }
    return;
  }
  Flow flow(stages, workers_, slots_);
  {
    std::vector<std::thread> threads;
    // The threads end before the flow goes, also when one cannot start.
    struct Join {
      std::vector<std::thread>& threads;
      ~Join() {
        for (std::thread& t : threads) t.join();
      }
    } join{threads};
    try {
      for (int w = 0; w < workers_; ++w)
        threads.emplace_back([&flow, w] { flow.Work(w); });
    } catch (...) {
      flow.Fail(std::current_exception());
    }
    flow.Read();
  }
  if (flow.error()) std::rethrow_exception(flow.error());
}

}  // namespace qvx::host
