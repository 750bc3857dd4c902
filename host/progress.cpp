/*
 * Redraws one line on stderr with the frames done, the speed and, when the total is known, the
 * time left, and prints nothing unless progress is wanted and stderr is a terminal.
 */
#include "host/progress.h"

#include <cstdio>

#include "host/messages.h"
#include "host/terminal.h"

namespace qvx::host {

Progress::Progress(std::optional<int64_t> total)
    : enabled_(ProgressWanted() && IsTerminal(stderr)),
      total_(total),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

Progress::~Progress() { Finish(); }

void Progress::Update(int64_t framesDone, bool force) {
  // Kept even when nothing is drawn, so that Finish can show the last count.
  done_ = framesDone;
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // A few updates a second are enough for a human and cost nothing.
  if (!force && shown_ && now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double fps = seconds > 0 ? double(framesDone) / seconds : 0.0;
  if (total_ && fps > 0) {
    // 25 of 100 frames in 5 s are 5 fps, so 75 / 5 = 15 s are left.
    const double left = double(*total_ - framesDone) / fps;
    std::fprintf(stderr, "\r%lld/%lld frames, %.1f fps, %.0f s left   ",
                 static_cast<long long>(framesDone),
                 static_cast<long long>(*total_), fps, left > 0 ? left : 0.0);
  } else {
    std::fprintf(stderr, "\r%lld frames, %.1f fps   ",
                 static_cast<long long>(framesDone), fps);
  }
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Finish() {
  if (shown_) {
    Update(done_, true);
    std::fputc('\n', stderr);
  }
  // Keeps the destructor from printing again after an explicit Finish.
  shown_ = false;
}

}  // namespace qvx::host
