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
  Flow(const FramePipeline::Stages& stages, int slots)
      : stages_(stages), slots_(slots), done_(size_t(slots), 0) {}

  void Read() {
    for (int64_t k = 0;; ++k) {
      {
        std::unique_lock lock(mutex_);
        slotFree_.wait(lock, [&] { return stop_ || k - written_ < slots_; });
        if (stop_) return;
      }
      bool more = false;
      try {
        more = stages_.read(SlotOf(k));
      } catch (...) {
        Fail(std::current_exception());
        return;
      }
      {
        std::lock_guard lock(mutex_);
        if (!more) {
          ended_ = true;
          frameRead_.notify_all();
          frameDone_.notify_all();
          return;
        }
        read_ = k + 1;
      }
      frameRead_.notify_one();
    }
  }

  void Work(int worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
      frameRead_.wait(lock, [&] { return stop_ || next_ < read_ || ended_; });
      if (stop_ || next_ == read_) return;
      const int64_t k = next_++;
      lock.unlock();
      try {
        stages_.work(worker, SlotOf(k));
      } catch (...) {
        Fail(std::current_exception());
        return;
      }
      lock.lock();
      done_[size_t(SlotOf(k))] = 1;
      if (k == written_) frameDone_.notify_one();
    }
  }

  void Write() {
    std::unique_lock lock(mutex_);
    for (;;) {
      frameDone_.wait(lock, [&] {
        return stop_ || (written_ < read_ && done_[size_t(SlotOf(written_))]) ||
               (ended_ && written_ == read_);
      });
      if (stop_ || written_ == read_) return;
      const int slot = SlotOf(written_);
      lock.unlock();
      try {
        stages_.write(slot);
      } catch (...) {
        Fail(std::current_exception());
        return;
      }
      lock.lock();
      done_[size_t(slot)] = 0;
      ++written_;
      slotFree_.notify_one();
    }
  }

  void Fail(std::exception_ptr error) {
    {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = error;
      stop_ = true;
    }
    slotFree_.notify_all();
    frameRead_.notify_all();
    frameDone_.notify_all();
  }

  std::exception_ptr error() const { return error_; }

 private:
  int SlotOf(int64_t k) const { return int(k % slots_); }

  const FramePipeline::Stages& stages_;
  const int slots_;
  std::mutex mutex_;
  std::condition_variable slotFree_, frameRead_, frameDone_;
  // Frames read, handed to a worker and written; done_ marks the slots of
  // worked frames not yet written.
  int64_t read_ = 0, next_ = 0, written_ = 0;
  std::vector<char> done_;
  bool ended_ = false, stop_ = false;
  std::exception_ptr error_;
};

}  // namespace

FramePipeline::FramePipeline(int workers)
    : workers_(workers < 1 ? 1 : workers),
      slots_(workers_ == 1 ? 1 : 2 * workers_) {}

void FramePipeline::Run(const Stages& stages) const {
  if (workers_ == 1) {
    while (stages.read(0)) {
      stages.work(0, 0);
      stages.write(0);
    }
    return;
  }
  Flow flow(stages, slots_);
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
      threads.emplace_back([&flow] { flow.Write(); });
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
