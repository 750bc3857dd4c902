// One self-overwriting status line on standard error while a video is
// processed: frames done, frames per second and, when the length is known,
// the time left. Silent unless standard error is a terminal, and with -q or
// --no-progress.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace qvx::host {

class Progress {
 public:
  // total: the number of frames when known.
  explicit Progress(std::optional<int64_t> total);
  ~Progress();
  // force: show the count even if the last line is recent.
  void Update(int64_t framesDone, bool force = false);
  // Shows the final count and ends the line, so later messages start on
  // their own.
  void Finish();

 private:
  bool enabled_;
  bool shown_ = false;
  int64_t done_ = 0;
  std::optional<int64_t> total_;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace qvx::host
