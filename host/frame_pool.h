// Runs one job per index of a batch on a fixed set of threads and waits for
// all of them; the tool applies an effect to several frames at once this way.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qvx::host {

class FramePool {
 public:
  // job(worker, index): worker is the number of the thread running it, so
  // each thread can use objects of its own.
  using Job = std::function<void(int worker, int index)>;

  explicit FramePool(int threads);
  ~FramePool();
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  int threads() const { return threads_; }
  // Runs job for indices 0..count-1 and returns when all are done. Jobs must
  // not throw (catch inside and record).
  void Run(int count, const Job& job) {
    Start(count, job);
    Wait();
  }
  // The same in two halves, so the caller can work meanwhile. With one
  // thread Start does all the work itself. One batch at a time.
  void Start(int count, Job job);
  void Wait();

 private:
  void Work(int worker);

  int threads_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  Job job_;
  int count_ = 0, next_ = 0, finished_ = 0;
  unsigned generation_ = 0;
  bool stop_ = false;
};

}  // namespace qvx::host
