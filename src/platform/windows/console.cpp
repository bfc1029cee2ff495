// The Windows platform's console: standard input and output, the console's size, the key
// prompt, and what gives the console back should a Ctrl-C end the program.

#include <windows.h>
// The C library's own: the mode of its standard streams.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <iterator>

#include "platform/windows/code_page.h"
#include "platform/windows/console_api_screen.h"
#include "platform/windows/console_control.h"
#include "platform/windows/kept_output.h"
#include "platform/windows/platform.h"

namespace zul {
namespace {

bool IsModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

}  // namespace

WindowsPlatform::WindowsPlatform(ConsoleDrive drive) {
  input_ = GetStdHandle(STD_INPUT_HANDLE);
  output_ = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  input_console_ =
      input_ != nullptr && input_ != INVALID_HANDLE_VALUE && GetConsoleMode(input_, &mode) != 0;
  output_console_ =
      output_ != nullptr && output_ != INVALID_HANDLE_VALUE && GetConsoleMode(output_, &mode) != 0;
  if (output_console_) {
    saved_output_mode_ = mode;
    console_control::restore.output = output_;
    console_control::restore.output_mode = mode;
    console_control::restore.output_mode_saved = true;
    virtual_terminal_ = drive == ConsoleDrive::kVirtualTerminal &&
                        SetConsoleMode(output_, mode | ENABLE_PROCESSED_OUTPUT |
                                                    ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    if (!virtual_terminal_) screen_ = std::make_unique<ConsoleApiScreen>(output_);
  }
  console_control::restore.input = input_;
  kept_output::SetOutput(output_);
  SetConsoleCtrlHandler(console_control::OnControl, TRUE);
}

int __stdcall WindowsPlatform::OnConsoleControl(unsigned long event) {
  return console_control::OnControl(event);
}

WindowsPlatform::~WindowsPlatform() {
  kept_output::WriteOut();  // what the console kept reaches standard output however the run ends
  for (const OpenHandle& open : handles_) {
    if (open.system != nullptr) CloseHandle(open.system);
  }
  if (output_console_) {
    SetConsoleMode(output_, saved_output_mode_);
    console_control::restore.output_mode_saved = false;
  }
  if (saved_code_page_ != 0) {
    SetConsoleOutputCP(saved_code_page_);
    console_control::restore.code_page = 0;
  }
  SetConsoleCtrlHandler(console_control::OnControl, FALSE);
}

void WindowsPlatform::UseUtf8StandardStreams() {
  (void)_setmode(_fileno(stdin), _O_BINARY);
  (void)_setmode(_fileno(stdout), _O_BINARY);
  (void)_setmode(_fileno(stderr), _O_BINARY);
  if (!output_console_ || saved_code_page_ != 0) return;
  const UINT code_page = GetConsoleOutputCP();
  if (code_page == CP_UTF8 || code_page == 0 || SetConsoleOutputCP(CP_UTF8) == 0) return;
  saved_code_page_ = code_page;
  console_control::restore.code_page = code_page;
}

bool WindowsPlatform::StandardInputIsTerminal() { return input_console_; }

bool WindowsPlatform::StandardOutputIsTerminal() { return output_console_; }

void WindowsPlatform::WriteStandardOutput(std::string_view bytes) {
  if (bytes.empty()) return;
  if (screen_) {
    screen_->Write(bytes);
    return;
  }
  if (output_console_) {
    const std::wstring wide = WideFromCodePage437(bytes);
    std::wstring_view rest(wide);
    while (!rest.empty()) {
      DWORD written = 0;
      const auto n = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 16384));
      if (WriteConsoleW(output_, rest.data(), n, &written, nullptr) == 0 || written == 0) return;
      rest.remove_prefix(written);
    }
    return;
  }
  kept_output::WriteAfterKept(bytes);
}

void WindowsPlatform::KeepStandardOutput(std::string_view bytes) {
  if (output_console_) {
    WriteStandardOutput(bytes);  // a console shows each line as it ends
    return;
  }
  kept_output::Keep(bytes);
}

void WindowsPlatform::WriteOutKept() { kept_output::WriteOut(); }

const KeptRoom* WindowsPlatform::StandardOutputRoom() {
  return output_console_ ? nullptr : &kept_output::Room();
}

void WindowsPlatform::WriteStandardError(std::string_view bytes) {
  // Standard error may go where standard output goes: what is kept comes first, as it was
  // made first.
  kept_output::WriteOut();
  HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  if (errors == nullptr || errors == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto n = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (WriteFile(errors, bytes.data(), n, &written, nullptr) == 0 || written == 0) return;
    bytes.remove_prefix(written);
  }
}

TerminalSize WindowsPlatform::TerminalDimensions() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!output_console_ || GetConsoleScreenBufferInfo(output_, &info) == 0) return {};
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns <= 0 || rows <= 0) return {};
  return {columns, rows};
}

void WindowsPlatform::PauseBriefly() {
  kept_output::WriteOut();  // nothing waits with lines unseen
  Sleep(200);
}

void WindowsPlatform::WaitForKey() {
  kept_output::WriteOut();
  DWORD saved = 0;
  if (!input_console_ || GetConsoleMode(input_, &saved) == 0) return;
  console_control::restore.input_mode = saved;
  console_control::restore.input_mode_saved = true;
  // No line editing, no echo, and Ctrl-C read as a key like any other.
  SetConsoleMode(input_, 0);
  FlushConsoleInputBuffer(input_);  // the keys typed before the prompt do not answer it
  while (true) {
    INPUT_RECORD record{};
    DWORD n = 0;
    if (ReadConsoleInputW(input_, &record, 1, &n) == 0 || n == 0) break;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0 &&
        !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode)) {
      break;
    }
  }
  SetConsoleMode(input_, saved);
  console_control::restore.input_mode_saved = false;
}

void WindowsPlatform::SetSignalRestore(std::string_view bytes) {
  console_control::restore.length = 0;
  // A console drawn on through the API has no scroll region of its own to put back.
  if (screen_ || !output_console_) return;
  const std::wstring wide = WideFromCodePage437(bytes);
  const std::size_t n = std::min(wide.size(), std::size(console_control::restore.bytes));
  std::copy_n(wide.begin(), n, console_control::restore.bytes);
  console_control::restore.length = n;
}

}  // namespace zul
