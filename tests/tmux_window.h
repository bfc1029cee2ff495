#pragma once

// A real terminal for a test: a tmux server of its own (its socket in a temporary folder,
// removed with it) with one window of 80 by 25 and no status line, running one shell line.
// The screen is read back with its colours as tmux keeps them for each cell.

#include <string>
#include <vector>

#include "program_runner.h"

namespace zul::tmux_window {

// A text as one word of a shell line.
inline std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// A built program as the first words of a shell line: under the emulator in a cross build.
inline std::string ProgramWords(std::string_view program) {
  if (program_runner::kEmulator.empty()) return Quoted(program);
  return Quoted(program_runner::kEmulator) + " " + Quoted(program);
}

inline bool TmuxInstalled() {
  program_runner::Launch launch;
  launch.argv = {"tmux", "-V"};
  launch.search_path = true;
  const auto outcome = program_runner::RunToEnd(launch);
  return outcome.exited && outcome.status == 0;
}

class TmuxWindow {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  explicit TmuxWindow(const std::string& shell_line) : socket_(scratch_ / "tmux.socket") {
    program_runner::WriteFile(scratch_ / "tmux.conf",
                              "set -g status off\nset -g default-shell /bin/sh\n");
    Tmux({"-f", scratch_ / "tmux.conf", "new-session", "-d", "-x", std::to_string(kColumns), "-y",
          std::to_string(kRows), shell_line});
  }
  ~TmuxWindow() { Tmux({"kill-server"}); }
  TmuxWindow(const TmuxWindow&) = delete;
  TmuxWindow& operator=(const TmuxWindow&) = delete;

  // The screen's text, a row a line, without colours.
  std::string Text() { return Tmux({"capture-pane", "-p"}); }
  // The same with the select-graphic-rendition sequences that give each cell its colours.
  std::string TextWithColours() { return Tmux({"capture-pane", "-e", "-p"}); }
  // Keys typed at the terminal, as tmux names them ("C-c" for Ctrl-C).
  void SendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    (void)Tmux(args);
  }

 private:
  std::string Tmux(std::vector<std::string> args) {
    program_runner::Launch launch;
    launch.argv = {"env", "-u", "TMUX", "tmux", "-S", socket_};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.search_path = true;
    launch.output = scratch_ / "tmux.out";
    (void)program_runner::RunToEnd(launch);
    return program_runner::ReadFile(scratch_ / "tmux.out");
  }

  program_runner::TempFolder scratch_;
  std::string socket_;
};

}  // namespace zul::tmux_window
