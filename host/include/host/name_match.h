// Suggestions for a mistyped name: an effect's display name, a command.
#pragma once

#include <string>
#include <vector>

namespace qvx::host {

// The names closest to `typed`, best first and at most three, ignoring the
// case of A to Z: those within a few edits (a swap of two neighbours counts
// as one), and those in which every word of `typed` starts a word ("flip",
// "horiz flip", "mirror"). Empty when nothing is close.
std::vector<std::string> ClosestNames(const std::string& typed,
                                      const std::vector<std::string>& names);

// "A", "A" or "B", "A", "B" or "C": for "did you mean ...?".
std::string QuotedChoice(const std::vector<std::string>& names);

}  // namespace qvx::host
