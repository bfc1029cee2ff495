#pragma once

#include "conventions/run_time_condition.h"
#include "conventions/runtime.h"

namespace zul {

// Fixes whether standard input and output are the terminal and prepares the console.
void StartRun(Runtime& run);

// Writes the one report line of a condition to standard output.
void ReportCondition(Runtime& run, const RunTimeCondition& condition);

// The one way every run ends: closes every open file with its waiting bytes (reporting
// what a close meets), shows the key prompt after a failure when a person is at the
// terminal, gives the terminal back. Returns the exit status: 0 after a normal end, the
// first condition's number after a failure.
[[nodiscard]] int EndRun(Runtime& run);
// The end of a run that found no memory for its own state: the report line of 7, "Out of
// memory", made without any, and its number as the exit status.
[[nodiscard]] int EndRunWithoutMemory(StandardStreams& streams, std::string_view module_name);
// The same before there is a platform, or where making it found no memory: the line goes
// straight to standard output.
[[nodiscard]] int EndRunWithoutMemory(std::string_view module_name);

}  // namespace zul
