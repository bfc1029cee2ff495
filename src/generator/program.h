#pragma once

#include <cstddef>

#include "generator/program_variant.h"
#include "generator/run_observer.h"
#include "platform/platform.h"

namespace zul {

// Room for every text of a run: far more than any configuration or listing line needs.
inline constexpr std::size_t kProgramTextSpace = 8u * 1024u * 1024u;

// One whole run of a program on a file system, watched on standard streams, from its start
// to its end: the generator, the one report of a failure, the closing of every file.
// Returns the exit status. The observer hears of each step as it is done, and of the
// condition that stopped the run.
[[nodiscard]] int RunProgram(FileSystem& system, StandardStreams& streams,
                             const ProgramVariant& variant, RunObserver& observer,
                             std::size_t text_space = kProgramTextSpace);
// The same, heard by no one.
[[nodiscard]] int RunProgram(FileSystem& system, StandardStreams& streams,
                             const ProgramVariant& variant,
                             std::size_t text_space = kProgramTextSpace);
// A run on one machine's two seams.
[[nodiscard]] inline int RunProgram(Platform& platform, const ProgramVariant& variant,
                                    RunObserver& observer,
                                    std::size_t text_space = kProgramTextSpace) {
  return RunProgram(platform, platform, variant, observer, text_space);
}
[[nodiscard]] inline int RunProgram(Platform& platform, const ProgramVariant& variant,
                                    std::size_t text_space = kProgramTextSpace) {
  return RunProgram(platform, platform, variant, text_space);
}

}  // namespace zul
