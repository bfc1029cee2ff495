#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "companion/standard_error.h"
#include "companion/zul_program.h"
#include "conventions/memory_reserve.h"
#include "platform/host_names.h"
#include "platform/system_platform.h"

#ifndef ZUL_VERSION
#define ZUL_VERSION "1.0.0"
#endif

#ifdef _WIN32
// The arguments as the system holds them, wide, whatever the code pages: each becomes code
// page 437, in which zul names files as ZUL70 does. One with a character that code page 437
// lacks names no file zul could open, and its "?" would be taken for a pattern: it is
// refused before anything is done.
namespace {
int RunZulOnWideArguments(int argc, wchar_t** argv) {
  zul::SystemPlatform platform;
  // zul writes its UTF-8 drawings and messages through the C library's streams.
  platform.UseUtf8StandardStreams();
  std::vector<std::string> converted;
  for (int k = 1; k < argc; ++k) {
    bool lossless = true;
    converted.push_back(zul::CodePage437FromWide(argv[k], lossless));
    if (!lossless) {
      zul::ReportProblem(converted.back() +
                         ": a character of this argument (shown as ?) has no place in code page "
                         "437, in which zul names files");
      return 2;
    }
  }
  const std::vector<std::string_view> arguments(converted.begin(), converted.end());
  return zul::RunZul(arguments, platform, ZUL_VERSION);
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (!zul::memory_reserve::Take()) return zul::ReportOutOfMemory();
  try {
    return RunZulOnWideArguments(argc, argv);
  } catch (const std::bad_alloc&) {
    return zul::ReportOutOfMemory();
  }
}
#else
int main(int argc, char** argv) {
  // Without room to stand in for the runtime's own, running out of memory could end zul by
  // abort: say so at once instead.
  if (!zul::memory_reserve::Take()) return zul::ReportOutOfMemory();
  try {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    zul::SystemPlatform platform;
    return zul::RunZul(arguments, platform, ZUL_VERSION);
  } catch (const std::bad_alloc&) {
    return zul::ReportOutOfMemory();
  }
}
#endif
