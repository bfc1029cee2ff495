#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>

namespace zul::console_control {

// What a Ctrl-C or Ctrl-Break must still put right before the default handling ends the
// program: the console's modes, its output code page and its scroll region. Kept where the
// handler, which runs on a thread of its own, can reach it.
struct Restore {
  HANDLE output = nullptr;
  std::atomic<bool> output_mode_saved{false};
  DWORD output_mode = 0;
  std::atomic<UINT> code_page{0};  // 0: left as it was
  HANDLE input = nullptr;
  std::atomic<bool> input_mode_saved{false};
  DWORD input_mode = 0;
  wchar_t bytes[64] = {};
  std::atomic<std::size_t> length{0};
};
extern Restore restore;

// A file about to be made or opened for writing, or open, may be made or cut and not yet
// written: from Hold until its Release, a Ctrl-C, a Ctrl-Break or a close of the console
// waits for the file's close. Holds nest, so that the opening and the open file each hold and
// release their own. Log-off and shut-down reach a console program's handler only when it
// runs as a service; otherwise the system ends the program without telling it, which no
// handler can hold off.
void Hold();
void Release();

// What the system calls for a console control event, on a thread of its own.
BOOL WINAPI OnControl(DWORD event);

}  // namespace zul::console_control
