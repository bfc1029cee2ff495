#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zul {

// What a run of the header program told, read from its two outputs.
struct RunOutput {
  std::vector<std::string> headers;  // the header files its progress lines name, in order
  std::string condition;             // the condition its report names ("File not found")
  std::vector<std::string> notices;  // its lines on standard error, each without its end
};

[[nodiscard]] RunOutput ReadRunOutput(std::string_view output, std::string_view errors);

// How a run ended.
struct RunEnd {
  int status = 0;
  int signal = 0;  // the signal that ended it instead, 0 for none
};

// The log's line for a run, without its date: the folder, what started it, the headers it
// wrote and how it ended, e.g.
//   /srv/bbs: DIR1 changed (and 2 more): wrote DIR1.HED, DIR2.HED: status 53 (File not found)
[[nodiscard]] std::string RunLine(std::string_view folder, std::string_view started_by,
                                  const RunOutput& output, RunEnd end);

// Whether a run that ended with 70 met another run's lock rather than a read-only disk, by
// its notice.
[[nodiscard]] bool MetAnotherRun(const RunOutput& output);

// A signal's name as a sysop knows it ("SIGTERM").
[[nodiscard]] std::string SignalName(int signal);

}  // namespace zul
