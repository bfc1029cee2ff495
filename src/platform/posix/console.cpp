// The POSIX platform's console: standard input and output, the terminal on standard output,
// the key prompt, and what gives the terminal back should a signal end the program.

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/posix/held_signals.h"
#include "platform/posix/kept_output.h"
#include "platform/posix/platform.h"

namespace zul {

bool PosixPlatform::StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool PosixPlatform::StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void PosixPlatform::WriteStandardOutput(std::string_view bytes) {
  kept_output::WriteAfterKept(bytes);
}

void PosixPlatform::KeepStandardOutput(std::string_view bytes) { kept_output::Keep(bytes); }

void PosixPlatform::WriteOutKept() { kept_output::WriteOut(); }

const KeptRoom* PosixPlatform::StandardOutputRoom() { return &kept_output::Room(); }

void PosixPlatform::WriteStandardError(std::string_view bytes) {
  // Standard error may go where standard output goes: what is kept comes first, as it was
  // made first.
  kept_output::WriteOut();
  WriteWhole(STDERR_FILENO, bytes);
}

void PosixPlatform::WriteWhole(int descriptor, std::string_view bytes) {
  // The console and the notices are for the person watching: a closed or full stream loses
  // only what they would have seen, never a file.
  while (!bytes.empty()) {
    const ssize_t n = write(descriptor, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

TerminalSize PosixPlatform::TerminalDimensions() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return {};
  }
  return {size.ws_col, size.ws_row};
}

const TerminalControls* PosixPlatform::TerminalScreen() {
  if (!terminal_) terminal_ = DescribeTerminal(std::getenv("TERM"), STDOUT_FILENO);
  switch (terminal_->kind) {
    case TerminalKind::kScreen:
      return terminal_->controls.get();
    case TerminalKind::kPlainText:
      return nullptr;
    case TerminalKind::kUndescribed:
      break;
  }
  // A terminal of a name no description knows is taken for what nearly every one is.
  return &vt_controls_;
}

void PosixPlatform::PauseBriefly() {
  kept_output::WriteOut();  // nothing waits with lines unseen
  timespec pause{0, 200 * 1000 * 1000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void PosixPlatform::WaitForKey() {
  kept_output::WriteOut();
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  held_signals::SetRestoreModes(&saved);
  // TCSAFLUSH drops every key typed before the prompt.
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) {
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
  }
  (void)tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  held_signals::SetRestoreModes(nullptr);
}

void PosixPlatform::SetSignalRestore(std::string_view bytes) {
  held_signals::SetRestoreBytes(bytes);
}

}  // namespace zul
