#include "companion/command_line.h"

#include <algorithm>
#include <array>
#include <optional>

namespace zul {
namespace {

using Arguments = std::span<const std::string_view>;

constexpr std::string_view kProgramHelp =
    "Usage: zul COMMAND [OPTION]... [ARGUMENT]...\n"
    "A companion to ZUL70 and ZUL70X, the header makers.\n"
    "\n"
    "Commands:\n"
    "  view       draw header files in their colours, on the terminal or as a web page\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help, or with a command that command's help, and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when all went well, 1 when a file could not be read or written,\n"
    "2 when the command line asks for something zul does not do.\n";

constexpr std::string_view kViewHelp =
    "Usage: zul view [OPTION]... FILE...\n"
    "Draw each FILE, a header in code page 437 with colour codes such as @X1F, as a\n"
    "display of the codes shows it: every byte as its character, the codes as colours\n"
    "taking no room. FILE - is standard input.\n"
    "\n"
    "Options:\n"
    "  --color[=WHEN]  colour the output: auto (the default: on a terminal only, and not\n"
    "                  when NO_COLOR is set), always or never; --color alone is always\n"
    "  --html          write one standalone web page instead, a section for each FILE\n"
    "  --blink         show a background of 8 to F as a display set for blinking does:\n"
    "                  the low background and blinking text, not the bright background\n"
    "  -h, --help      show this help and exit\n"
    "\n"
    "Colours are 24-bit when COLORTERM is truecolor or 24bit, the 16 ANSI colours\n"
    "otherwise. A file that cannot be read is named on standard error and the others are\n"
    "still drawn; the exit status is then 1.\n";

bool IsHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

// "--name=value" as the value, when the argument is that option with a value.
std::optional<std::string_view> ValueOf(std::string_view argument, std::string_view name) {
  if (!argument.starts_with(name) || argument.size() <= name.size() ||
      argument[name.size()] != '=') {
    return std::nullopt;
  }
  return argument.substr(name.size() + 1);
}

ColourChoice ParseColourChoice(std::string_view when) {
  if (when == "auto") return ColourChoice::kAuto;
  if (when == "always") return ColourChoice::kAlways;
  if (when == "never") return ColourChoice::kNever;
  throw UsageError("view: --color takes auto, always or never, not '" + std::string(when) + "'");
}

CommandLine ParseView(Arguments arguments) {
  ViewRequest request;
  bool options_ended = false;
  for (const std::string_view argument : arguments) {
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      request.files.emplace_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (IsHelp(argument)) {
      return HelpRequest{"view"};
    } else if (argument == "--html") {
      request.html = true;
    } else if (argument == "--blink") {
      request.blink = true;
    } else if (argument == "--color") {
      request.colour = ColourChoice::kAlways;
    } else if (const auto when = ValueOf(argument, "--color")) {
      request.colour = ParseColourChoice(*when);
    } else {
      throw UsageError("view: unknown option '" + std::string(argument) +
                       "' (see 'zul view --help')");
    }
  }
  if (request.files.empty()) {
    throw UsageError("view: no file given; name one, or - for standard input");
  }
  return request;
}

struct Command {
  std::string_view name;
  CommandLine (*parse)(Arguments arguments);
  std::string_view help;
};

constexpr std::array kCommands = {
    Command{"view", ParseView, kViewHelp},
};

const Command* FindCommand(std::string_view name) {
  const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                  [&](const Command& command) { return command.name == name; });
  return found == kCommands.end() ? nullptr : &*found;
}

}  // namespace

CommandLine ParseCommandLine(Arguments arguments) {
  if (arguments.empty()) throw UsageError("no command given (see 'zul --help')");
  const std::string_view first = arguments.front();
  if (IsHelp(first)) return HelpRequest{};
  if (first == "--version" || first == "-V") return VersionRequest{};
  if (first.starts_with("-")) {
    throw UsageError("unknown option '" + std::string(first) + "' (see 'zul --help')");
  }
  const Command* command = FindCommand(first);
  if (command == nullptr) {
    throw UsageError("unknown command '" + std::string(first) + "' (see 'zul --help')");
  }
  return command->parse(arguments.subspan(1));
}

std::string HelpText(std::string_view command) {
  if (const Command* found = FindCommand(command)) return std::string(found->help);
  return std::string(kProgramHelp);
}

}  // namespace zul
