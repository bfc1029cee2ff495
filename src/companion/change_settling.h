#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zul {

// When the changes seen so far call for a run: once nothing has changed for the settle
// time, so that a burst of uploads gives one run after it; and at the latest ten settle
// times after the first change, so that a program that keeps writing still gets its
// headers. What started it is kept for the log: the changes in the order they came, each
// once.
class ChangeSettling {
 public:
  using Time = std::chrono::milliseconds;

  explicit ChangeSettling(Time settle) : settle_(settle) {}

  // A change, named as the log tells it ("DIR1 changed").
  void Note(Time now, std::string_view change);
  // The run these changes called for could not be made now: they call for one again after
  // the settle time, as if they had just come.
  void Again(Time now, std::vector<std::string> changes);
  [[nodiscard]] bool Pending() const { return !changes_.empty(); }
  // When the run is due; only while Pending.
  [[nodiscard]] Time Due() const;
  // The changes for the run that starts now, and none pending after it.
  [[nodiscard]] std::vector<std::string> Take();

 private:
  Time settle_;
  Time first_{};
  Time last_{};
  std::vector<std::string> changes_;
};

// The changes that started a run as the log names them: the first, and how many more.
[[nodiscard]] std::string ChangesText(const std::vector<std::string>& changes);

}  // namespace zul
