#include <new>

#include "conventions/memory_reserve.h"
#include "conventions/run_lifecycle.h"
#include "generator/program.h"
#include "platform/system_platform.h"

int main() {
  constexpr const zul::ProgramVariant& kVariant = ZUL_END_LAST_ROW ? zul::kZul70X : zul::kZul70;
  // Without room to stand in for the runtime's own, running out of memory could end the
  // program by abort: say so at once instead, before anything is opened.
  if (!zul::memory_reserve::Take()) return zul::EndRunWithoutMemory(kVariant.module_name);
  try {
    zul::SystemPlatform platform;
    return zul::RunProgram(platform, kVariant);
  } catch (const std::bad_alloc&) {
    return zul::EndRunWithoutMemory(kVariant.module_name);  // the platform could not be made
  }
}
