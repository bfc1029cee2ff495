#pragma once

// Running the built zul as a user would, with its standard error kept for the test and the
// colour variables as the test sets them, whatever the environment the tests run in.

#include <cstdlib>
#include <string>
#include <vector>

#include "program_runner.h"

namespace zul::zul_runner {

struct ZulRun {
  program_runner::Outcome outcome;
  std::string out;
  std::string err;
};

struct ZulLaunch {
  std::vector<std::string> arguments;    // after the program's name
  std::vector<std::string> environment;  // NAME=value; NO_COLOR and COLORTERM start unset
  std::string input = program_runner::Launch().input;  // the system's empty device
  std::string output;                // standard output to this file instead of one of the run's own
  std::vector<std::string> wrapper;  // runs zul through this command, such as setpriv (POSIX)
};

inline ZulRun RunZul(const ZulLaunch& launch) {
  const program_runner::TempFolder scratch;
  program_runner::Launch run;
  const std::string err = scratch / "err";
#ifdef _WIN32
  // The child gets its standard error and its environment straight from the runner.
  run.argv = {ZUL_PATH};
  run.errors = err;
  std::vector<std::string> environment;
  for (char** variable = _environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    if (!entry.starts_with("NO_COLOR=") && !entry.starts_with("COLORTERM=")) {
      environment.emplace_back(entry);
    }
  }
  environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
  run.environment = std::move(environment);
#else
  run.argv = {"/bin/sh", "-c", "err=$1; shift; exec \"$@\" 2>\"$err\"", "sh", err};
  run.argv.insert(run.argv.end(), launch.wrapper.begin(), launch.wrapper.end());
  run.argv.insert(run.argv.end(), {"/usr/bin/env", "-u", "NO_COLOR", "-u", "COLORTERM"});
  run.argv.insert(run.argv.end(), launch.environment.begin(), launch.environment.end());
  run.argv.emplace_back(ZUL_PATH);
#endif
  run.argv.insert(run.argv.end(), launch.arguments.begin(), launch.arguments.end());
  run.input = launch.input;
  run.output = launch.output.empty() ? scratch / "out" : launch.output;
  ZulRun result;
  result.outcome = program_runner::RunToEnd(run);
  if (launch.output.empty()) result.out = program_runner::ReadFile(run.output);
  result.err = program_runner::ReadFile(err);
  return result;
}

inline ZulRun RunZul(std::vector<std::string> arguments,
                     std::vector<std::string> environment = {}) {
  ZulLaunch launch;
  launch.arguments = std::move(arguments);
  launch.environment = std::move(environment);
  return RunZul(launch);
}

}  // namespace zul::zul_runner
