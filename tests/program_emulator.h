#pragma once

// A cross build's programs run on the build machine under an emulator (qemu-user for the ARM
// builds). Where the system is not set up to start a foreign program by itself (no
// binfmt_misc, as on the build machines and in CI), every start of a built program names the
// emulator first: in an argument vector, and in the shell lines a terminal runs.

#include <string>
#include <string_view>
#include <vector>

#ifndef ZUL_TEST_EMULATOR
#define ZUL_TEST_EMULATOR ""
#endif

namespace zul::program_runner {

// The emulator's path from the build, or "" for a native build.
inline constexpr std::string_view kEmulator = ZUL_TEST_EMULATOR;

// Whether the path names one of the programs this build made.
inline bool IsBuiltProgram(std::string_view path) {
  for (const std::string_view built : {
#ifdef ZUL70_PATH
           std::string_view(ZUL70_PATH), std::string_view(ZUL70X_PATH),
           std::string_view(ZUL70_SMALLSPACE_PATH), std::string_view(ZUL70_STATIC_PATH),
#endif
#ifdef ZUL_PATH
           std::string_view(ZUL_PATH),
#endif
           std::string_view()}) {
    if (!built.empty() && path == built) return true;
  }
  return false;
}

// The argument vector with the emulator before every built program it starts, directly or
// through env, setpriv or a shell's "$@".
inline std::vector<std::string> Emulated(const std::vector<std::string>& argv) {
  if (kEmulator.empty()) return argv;
  std::vector<std::string> emulated;
  for (const std::string& arg : argv) {
    if (IsBuiltProgram(arg)) emulated.emplace_back(kEmulator);
    emulated.push_back(arg);
  }
  return emulated;
}

}  // namespace zul::program_runner
