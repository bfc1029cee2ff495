#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zul {

// A command line that asks for nothing the program can do: reported as one line, with the
// status that says so (2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `zul --help`, or `zul COMMAND --help`: the help of the program, or of one command.
struct HelpRequest {
  std::string command;  // empty for the program's own
};

struct VersionRequest {};

// When `view` colours what it draws on the terminal.
enum class ColourChoice {
  kAuto,    // on a terminal only, and not when NO_COLOR is set
  kAlways,  // always, wherever standard output goes
  kNever,   // never: the codes are removed, the characters still drawn
};

// `zul view [--color=WHEN] [--html] [--blink] FILE...`; "-" is standard input.
struct ViewRequest {
  ColourChoice colour = ColourChoice::kAuto;
  bool html = false;
  bool blink = false;
  std::vector<std::string> files;
};

// `zul check [-C DIR] [--show N] [--strict] [--color=WHEN]`: a dry run of ZUL70 in the
// current folder, or in DIR.
struct CheckRequest {
  std::optional<std::string> folder;
  std::optional<int> show;  // the directory whose header to draw, from 1
  bool strict = false;      // a warning alone gives a status of its own
  ColourChoice colour = ColourChoice::kAuto;
};

// `zul colours [--color=WHEN] [--html] [--blink]` (or `zul colors`): the 256 colour codes
// drawn in their colours, as `view` draws a header.
struct ColoursRequest {
  ColourChoice colour = ColourChoice::kAuto;
  bool html = false;
  bool blink = false;
};

// `zul watch [-C DIR] [--zul70x] [--settle SECONDS]`: the header program run in the folder
// whenever ZUL.CFG or a listing changes.
struct WatchRequest {
  std::optional<std::string> folder;
  bool zul70x = false;
  std::chrono::milliseconds settle{3000};
};

// Each command is one alternative: a new one adds its request here, its parser and its help
// in command_line.cpp, and its run in zul_program.cpp.
using CommandLine = std::variant<HelpRequest, VersionRequest, ViewRequest, CheckRequest,
                                 ColoursRequest, WatchRequest>;

// The arguments after the program's name. Throws UsageError.
[[nodiscard]] CommandLine ParseCommandLine(std::span<const std::string_view> arguments);

// The help of the program (an empty name) or of one of its commands.
[[nodiscard]] std::string HelpText(std::string_view command);

}  // namespace zul
