#include "generator/program.h"

#include <memory>
#include <new>

#include "conventions/run_lifecycle.h"
#include "generator/run_driver.h"

namespace zul {
namespace {

// Tells the observer of the stop the run has just reported. An observer without memory to
// hear it misses it; the run's report and its end stand.
void TellStopped(RunObserver& observer, const RunTimeCondition& condition,
                 const StoppedFile* file) {
  try {
    observer.Stopped(condition, file);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

int RunProgram(FileSystem& system, StandardStreams& streams, const ProgramVariant& variant,
               RunObserver& observer, std::size_t text_space) {
  std::unique_ptr<Runtime> made;
  try {
    made = std::make_unique<Runtime>(system, streams, variant.module_name, text_space);
  } catch (const std::bad_alloc&) {
    const int status = EndRunWithoutMemory(streams, variant.module_name);  // nothing was opened
    TellStopped(observer, ConditionAt(Condition::kOutOfMemory), nullptr);
    return status;
  }
  Runtime& run = *made;
  try {
    StartRun(run);
    RunGenerator(run, variant, observer);
  } catch (const RunTimeCondition& condition) {
    ReportCondition(run, condition);  // the only writer of the report line
    TellStopped(observer, condition, run.stopped_file ? &*run.stopped_file : nullptr);
  } catch (const std::bad_alloc&) {
    // The system had no memory to give, wherever it was asked: a condition like any other,
    // which is made without any.
    const RunTimeCondition condition = ConditionAt(Condition::kOutOfMemory);
    ReportCondition(run, condition);
    TellStopped(observer, condition, nullptr);
  }
  return EndRun(run);  // closes every file with its waiting bytes
}

int RunProgram(FileSystem& system, StandardStreams& streams, const ProgramVariant& variant,
               std::size_t text_space) {
  SilentObserver silent;
  return RunProgram(system, streams, variant, silent, text_space);
}

}  // namespace zul
