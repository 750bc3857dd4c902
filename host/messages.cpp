/*
 * Filters the tool's messages through one process-wide Verbosity: information goes to standard
 * output, warnings and notes to standard error, and quiet drops them all.
 */
#include "host/messages.h"

#include <iostream>

namespace qvx::host {

namespace {

Verbosity g_verbosity;

}  // namespace

void SetVerbosity(const Verbosity& verbosity) { g_verbosity = verbosity; }

bool Quiet() { return g_verbosity.quiet; }

// Quiet wins: -q hides progress even without --no-progress.
bool ProgressWanted() { return !g_verbosity.quiet && g_verbosity.progress; }

void SayWritten(const std::string& path) { SayInfo(path); }

void SayInfo(const std::string& line) {
  if (!g_verbosity.quiet) std::cout << line << '\n';
}

void SayWarning(const std::string& text) {
  if (!g_verbosity.quiet) std::cerr << "quorvantix: warning: " << text << '\n';
}

void SayNote(const std::string& text) {
  if (!g_verbosity.quiet) std::cerr << "quorvantix: note: " << text << '\n';
}

}  // namespace qvx::host
