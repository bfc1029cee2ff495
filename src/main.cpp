/*
 * Runs the program variant that ZUL_END_LAST_ROW selects at compile time, returning RunProgram's
 * result.
 */
#include "generator/program.h"
#include "platform/system_platform.h"

int main() {
  constexpr const zul::ProgramVariant& kVariant = ZUL_END_LAST_ROW ? zul::kZul70X : zul::kZul70;
  zul::SystemPlatform platform;
  return zul::RunProgram(platform, kVariant);
}
