/*
 * Gathers named changes with the times of the first and the last of them, and works out from those
 * two times when a run is due; Take hands the names to that run, and Again puts them back when it
 * could not be made.
 */
#include "companion/change_settling.h"

#include <algorithm>
#include <utility>

namespace zul {
namespace {

// How long changes that never pause may hold a run back, in settle times.
constexpr int kLongestHoldBack = 10;

}  // namespace

void ChangeSettling::Note(Time now, std::string_view change) {
  if (changes_.empty()) first_ = now;
  last_ = now;
  if (std::find(changes_.begin(), changes_.end(), change) == changes_.end()) {
    changes_.emplace_back(change);
  }
}

void ChangeSettling::Again(Time now, std::vector<std::string> changes) {
  // The returned changes go in front; those noted meanwhile are set aside and noted again after
  // them, so a name in both lists is kept once.
  std::vector<std::string> since = std::move(changes_);
  changes_ = std::move(changes);
  first_ = now;
  last_ = now;
  for (const std::string& change : since) Note(now, change);
}

ChangeSettling::Time ChangeSettling::Due() const {
  // With a settle time of 2000 ms, a first change at 0 and the last at 19500, the run is due at
  // 20000, not at 21500.
  return std::min(last_ + settle_, first_ + kLongestHoldBack * settle_);
}

std::vector<std::string> ChangeSettling::Take() { return std::exchange(changes_, {}); }

std::string ChangesText(const std::vector<std::string>& changes) {
  if (changes.empty()) return "no change";
  std::string text = changes.front();
  if (changes.size() > 1) text += " (and " + std::to_string(changes.size() - 1) + " more)";
  return text;
}

}  // namespace zul
