// Frames of a stream through three stages at once: reading on the calling
// thread, the work on the other threads, writing in the input's order by
// whichever worker finishes the next frame due. No thread waits for a frame
// that another one has, so neither reading nor writing stalls behind the
// slowest frame in work while there is room.
//
// Frames in flight live in slots whose state the caller keeps (an array of
// slots() entries): read fills a slot, work transforms it, write empties
// it, and read fills it again only after that. The slot count bounds the
// memory in flight.
#pragma once

#include <functional>

namespace qvx::host {

class FramePipeline {
 public:
  struct Stages {
    // Fills the slot with the next frame; false when the input has ended.
    std::function<bool(int slot)> read;
    // worker: the number of the thread, 0 to workers() - 1, so each thread
    // can use objects of its own.
    std::function<void(int worker, int slot)> work;
    // Takes the slots in the order read filled them.
    std::function<void(int slot)> write;
  };

  // workers below 2 mean one: the calling thread then runs the three
  // stages in turn. More work on threads of their own while the calling
  // thread reads.
  explicit FramePipeline(int workers);

  int workers() const { return workers_; }
  // One for a lone worker, else two per worker: room for the others to go
  // on while one frame is slow.
  int slots() const { return slots_; }

  // Runs until read reports the end and everything read is written, or
  // until a stage throws: then no stage starts again, the ones under way
  // finish, and the first exception is rethrown here.
  void Run(const Stages& stages) const;

 private:
  bool alone_;
  int workers_;
  int slots_;
};

}  // namespace qvx::host
