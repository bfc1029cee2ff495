// ZUL70 with a text space of 4 KiB in place of its own, so that a long configuration runs it
// out of room: built for the tests alone.

#include <cstddef>

#include "generator/program.h"
#include "generator/program_variant.h"
#include "platform/system_platform.h"

int main() {
  constexpr std::size_t kSmallTextSpace = 4096;
  zul::SystemPlatform platform;
  return zul::RunProgram(platform, zul::kZul70, kSmallTextSpace);
}
