/*
 * Finds the names a mistyped one may have meant. A name qualifies by being few edits away or by
 * containing words that the typed words begin, both compared in lower case. The nearest three come
 * back in their own spelling, and QuotedChoice joins such a list into a phrase.
 */
#include "host/name_match.h"

#include <algorithm>
#include <sstream>

namespace qvx::host {

namespace {

// Only the bytes A to Z change, so UTF-8 sequences pass through whole and the locale has no say.
std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return lower;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Edits (insert, delete, replace, swap of neighbours) from a to b. The
// names are short, so the whole table is cheap.
size_t EditDistance(const std::string& a, const std::string& b) {
  const size_t n = a.size(), m = b.size();
  // d[i][j] is the distance from the first i bytes of a to the first j bytes of b; the edges are
  // pure deletes and pure inserts.
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap of neighbours counts once: "lkae" is 1 away from "lake", where two replacements
      // would make it 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

// The order of words is free: "mir wa" fits "wall mirror". No words at all fit nothing, as blank
// input would otherwise match every name.
bool EveryWordStartsOne(const std::vector<std::string>& typed,
                        const std::vector<std::string>& name) {
  if (typed.empty()) return false;
  for (const std::string& t : typed) {
    const bool found = std::any_of(
        name.begin(), name.end(),
        [&](const std::string& w) { return w.compare(0, t.size(), t) == 0; });
    if (!found) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ClosestNames(const std::string& typed,
                                      const std::vector<std::string>& names) {
  // Bounded, so that a pasted paragraph costs nothing.
  if (typed.size() > 200) return {};
  const std::string lower = Lower(typed);
  const std::vector<std::string> typedWords = Words(lower);
  // A third of the letters may be wrong, two from five letters on, one
  // below ("lkae"); in one or two letters any edit makes another name.
  const size_t allowed = lower.size() <= 2 ? 0
                         : lower.size() < 5
                             ? 1
                             : std::max<size_t>(2, lower.size() / 3);
  struct Candidate {
    size_t distance;
    size_t order;
  };
  std::vector<Candidate> found;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string name = Lower(names[i]);
    const size_t distance = EditDistance(lower, name);
    // A match by words enters at any distance: "flip" is 11 inserts from "flip horizontal" and
    // still qualifies, but sorts behind closer names.
    if (distance <= allowed || EveryWordStartsOne(typedWords, Words(name)))
      found.push_back({distance, i});
  }
  // Stable, so names at the same distance keep the order of the list given.
  std::stable_sort(found.begin(), found.end(),
                   [](const Candidate& a, const Candidate& b) {
                     return a.distance < b.distance;
                   });
  std::vector<std::string> closest;
  for (size_t i = 0; i < found.size() && i < 3; ++i)
    closest.push_back(names[found[i].order]);
  return closest;
}

std::string QuotedChoice(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // Two names give "A" or "B", three give "A", "B" or "C"; a single name gets no separator.
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += "\"" + names[i] + "\"";
  }
  return text;
}

}  // namespace qvx::host
