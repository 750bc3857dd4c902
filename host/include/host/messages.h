// What the tool says besides its errors, and how much of it. -q silences
// everything but errors (and what a command exists to print, such as the
// list); --no-progress only the progress line. Set once, before any thread.
#pragma once

#include <string>

namespace qvx::host {

struct Verbosity {
  bool quiet = false;
  bool progress = true;
};
void SetVerbosity(const Verbosity& verbosity);
bool Quiet();
// The progress line is wanted (it still needs a terminal to appear).
bool ProgressWanted();

// The path of a file written, on standard output.
void SayWritten(const std::string& path);
// A line on standard output that informs but is not the command's product.
void SayInfo(const std::string& line);
// "quorvantix: warning: ..." and "quorvantix: note: ..." on standard error.
void SayWarning(const std::string& text);
void SayNote(const std::string& text);

}  // namespace qvx::host
