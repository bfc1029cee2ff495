#include "generator/program.h"
#include "platform/system_platform.h"

#ifndef ZUL_TEXT_SPACE
#define ZUL_TEXT_SPACE zul::kProgramTextSpace
#endif

int main() {
  constexpr const zul::ProgramVariant& kVariant = ZUL_END_LAST_ROW ? zul::kZul70X : zul::kZul70;
  zul::SystemPlatform platform;
  zul::SilentObserver observer;
  return zul::RunProgram(platform, kVariant, observer, ZUL_TEXT_SPACE);
}
