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

// A file open for writing may be cut and not yet written: from Hold until its Release, a
// Ctrl-C, a Ctrl-Break or a close of the console waits for the file's close.
void Hold();
void Release();

// What the system calls for a console control event, on a thread of its own.
BOOL WINAPI OnControl(DWORD event);

}  // namespace zul::console_control
