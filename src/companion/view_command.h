#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "companion/command_line.h"
#include "companion/terminal_rendering.h"

namespace zul {

// What decides whether and how `view` colours: where standard output goes, and the
// variables a user sets for every program (NO_COLOR to have none, COLORTERM saying that
// the terminal takes 24-bit colours, TERM naming the terminal: "dumb" takes no colours).
struct ColourEnvironment {
  bool output_is_terminal = false;
  std::optional<std::string> no_color;
  std::optional<std::string> colorterm;
  std::optional<std::string> term = std::nullopt;
};

// The variables as this process has them.
[[nodiscard]] ColourEnvironment ReadColourEnvironment(bool output_is_terminal);

[[nodiscard]] ColourMode ChooseColourMode(ColourChoice choice,
                                          const ColourEnvironment& environment);

// Draws every file of the request on `output`, one after another, each read as a stream:
// the memory used does not grow with a file's size. A file that cannot be opened or read
// is named on standard error with the reason, and the others are still drawn. Returns the
// exit status: 0, or 1 when a file or the output failed.
[[nodiscard]] int RunView(const ViewRequest& request, ColourMode mode, std::FILE* output);

}  // namespace zul
