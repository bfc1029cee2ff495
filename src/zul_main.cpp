#include <string_view>
#include <vector>

#include "companion/zul_program.h"
#include "platform/system_platform.h"

#ifndef ZUL_VERSION
#define ZUL_VERSION "1.0.0"
#endif

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  zul::SystemPlatform platform;
#ifdef _WIN32
  // zul writes its UTF-8 drawings and messages through the C library's streams.
  platform.UseUtf8StandardStreams();
#endif
  return zul::RunZul(arguments, platform, ZUL_VERSION);
}
