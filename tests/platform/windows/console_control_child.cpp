// A run's part for the console control test: a progress line kept for a standard output that
// is a file, a header open for writing, a Ctrl-C from the system's thread meanwhile, then the
// rest of the header and its close. The program must end at the close, with the header whole
// and the kept line written out once, and never reach what comes after.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "platform/windows/platform.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  zul::WindowsPlatform platform;
  platform.KeepStandardOutput("Creating & Updating  DIR1.HED\r\n");
  const zul::OpenResult made = platform.OpenForWriting(argv[1]);
  if (made.error != zul::OsError::kNone) return 3;
  const auto write = [&](std::string_view bytes) {
    (void)platform.Write(made.handle,
                         std::as_bytes(std::span<const char>(bytes.data(), bytes.size())));
  };
  write("first half, ");
  static std::atomic<bool> returned{false};
  std::thread control([] {
    zul::WindowsPlatform::OnConsoleControl(CTRL_C_EVENT);
    returned = true;
  });
  control.detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (returned) std::fputs("the handler did not wait\n", stdout);
  write("second half");
  (void)platform.Close(made.handle);
  std::fputs("went on after the close\n", stdout);
  return 0;
}
