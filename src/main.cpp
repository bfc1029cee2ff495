#include "conventions/run_lifecycle.h"
#include "generator/program_variant.h"
#include "generator/run_driver.h"
#include "platform/posix_platform.h"

#ifndef ZUL_TEXT_SPACE
// Room for every text of a run: far more than any configuration or listing line needs.
#define ZUL_TEXT_SPACE (8u * 1024u * 1024u)
#endif

int main() {
  constexpr const zul::ProgramVariant& kVariant = ZUL_END_LAST_ROW ? zul::kZul70X : zul::kZul70;
  zul::PosixPlatform platform;
  zul::Runtime run(platform, kVariant.module_name, ZUL_TEXT_SPACE);
  try {
    zul::StartRun(run);
    zul::RunGenerator(run, kVariant);
  } catch (const zul::RunTimeCondition& condition) {
    zul::ReportCondition(run, condition);  // the only writer of the report line
  }
  return zul::EndRun(run);  // closes every file with its waiting bytes
}
