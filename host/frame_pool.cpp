/*
 * Hands the indices of a batch to threads that sleep between batches. Start publishes the job and
 * its counters under the mutex and wakes the workers, each of which claims the next index, runs it
 * unlocked and counts it finished; Wait sleeps until that count reaches the batch size.
 */
#include "host/frame_pool.h"

namespace qvx::host {

FramePool::FramePool(int threads) : threads_(threads < 1 ? 1 : threads) {
  // With one thread the caller's own does the work.
  if (threads_ > 1)
    for (int i = 0; i < threads_; ++i)
      workers_.emplace_back(&FramePool::Work, this, i);
}

FramePool::~FramePool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void FramePool::Start(int count, Job job) {
  if (workers_.empty()) {
    for (int i = 0; i < count; ++i) job(0, i);
    return;
  }
  std::lock_guard lock(mutex_);
  job_ = std::move(job);
  count_ = count;
  next_ = 0;
  finished_ = 0;
  ++generation_;
  wake_.notify_all();
}

void FramePool::Wait() {
  if (workers_.empty()) return;
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return finished_ == count_; });
}

void FramePool::Work(int worker) {
  unsigned seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(
        lock, [&] { return stop_ || (generation_ != seen && next_ < count_); });
    if (stop_) return;
    while (next_ < count_) {
      const int index = next_++;
      // The job is read here without the lock, so Start must not replace it before Wait has
      // returned.
      const Job* job = &job_;
      lock.unlock();
      (*job)(worker, index);
      lock.lock();
      if (++finished_ == count_) done_.notify_all();
    }
    seen = generation_;
  }
}

}  // namespace qvx::host
