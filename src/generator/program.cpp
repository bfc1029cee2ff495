#include "generator/program.h"

#include "conventions/run_lifecycle.h"
#include "generator/run_driver.h"

namespace zul {

int RunProgram(Platform& platform, const ProgramVariant& variant, RunObserver& observer,
               std::size_t text_space) {
  Runtime run(platform, variant.module_name, text_space);
  try {
    StartRun(run);
    RunGenerator(run, variant, observer);
  } catch (const RunTimeCondition& condition) {
    observer.Stopped(condition);
    ReportCondition(run, condition);  // the only writer of the report line
  }
  return EndRun(run);  // closes every file with its waiting bytes
}

int RunProgram(Platform& platform, const ProgramVariant& variant, std::size_t text_space) {
  SilentObserver silent;
  return RunProgram(platform, variant, silent, text_space);
}

}  // namespace zul
