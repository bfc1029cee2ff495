#include "platform/windows/console_control.h"

#include "platform/windows/kept_output.h"

namespace zul::console_control {

Restore restore;

namespace {

// While a file is being made or is open for writing it may be cut and not yet written: a
// Ctrl-C, a Ctrl-Break or a close of the console then waits for its close, and the program
// thread ends the program there as the system would have. The handler runs on a thread of its
// own: it marks the event before it looks at the holders, and a hold counts itself before it
// looks at the mark, so that one of the two always sees the other.
std::atomic<int> control_holders{0};
std::atomic<bool> control_held{false};  // an event waits (CTRL_C_EVENT is 0)

void GiveConsoleBack() {
  kept_output::WriteOutAtControl();  // every line the run has shown, as it would have seen them
  if (restore.input_mode_saved) {
    SetConsoleMode(restore.input, restore.input_mode);
  }
  if (const std::size_t length = restore.length; length > 0) {
    DWORD written = 0;
    WriteConsoleW(restore.output, restore.bytes, static_cast<DWORD>(length), &written, nullptr);
  }
  if (restore.output_mode_saved) {
    SetConsoleMode(restore.output, restore.output_mode);
  }
  if (const UINT code_page = restore.code_page; code_page != 0) {
    SetConsoleOutputCP(code_page);
  }
}

[[noreturn]] void EndAsTheSystemWould() {
  GiveConsoleBack();
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

void Hold() {
  // The program is being ended and nothing is open: no file is begun that the end would leave
  // made or cut, whether the handler saw this hold (and waits for it) or not.
  if (control_holders.fetch_add(1) == 0 && control_held.load()) EndAsTheSystemWould();
}

void Release() {
  if (control_holders.fetch_sub(1) != 1 || !control_held.load()) return;
  EndAsTheSystemWould();
}

BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    control_held.store(true);
    if (control_holders.load() > 0) {
      // The program thread ends the program once the file is closed.
      Sleep(INFINITE);
    }
    GiveConsoleBack();
  }
  return FALSE;  // the system's own handling ends the program
}

}  // namespace zul::console_control
