#include "generator/program.h"

#include <memory>
#include <new>

#include "conventions/run_lifecycle.h"
#include "generator/run_driver.h"

namespace zul {

int RunProgram(Platform& platform, const ProgramVariant& variant, RunObserver& observer,
               std::size_t text_space) {
  std::unique_ptr<Runtime> made;
  try {
    made = std::make_unique<Runtime>(platform, variant.module_name, text_space);
  } catch (const std::bad_alloc&) {
    return EndRunWithoutMemory(platform, variant.module_name);  // nothing was opened yet
  }
  Runtime& run = *made;
  try {
    StartRun(run);
    RunGenerator(run, variant, observer);
  } catch (const RunTimeCondition& condition) {
    observer.Stopped(condition);
    ReportCondition(run, condition);  // the only writer of the report line
  } catch (const std::bad_alloc&) {
    // The system had no memory to give, wherever it was asked: a condition like any other.
    ReportCondition(run, ConditionAt(Condition::kOutOfMemory));
  }
  return EndRun(run);  // closes every file with its waiting bytes
}

int RunProgram(Platform& platform, const ProgramVariant& variant, std::size_t text_space) {
  SilentObserver silent;
  return RunProgram(platform, variant, silent, text_space);
}

}  // namespace zul
