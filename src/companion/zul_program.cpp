#include "companion/zul_program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "companion/check_command.h"
#include "companion/colours_command.h"
#include "companion/command_line.h"
#include "companion/file_patterns.h"
#include "companion/standard_error.h"
#include "companion/terminal_rendering.h"
#include "companion/view_command.h"
#include "companion/watch_command.h"
#include "platform/host_names.h"
#include "platform/standard_stream.h"
#include "platform/system_watch_system.h"

namespace zul {
namespace {

// A text for standard output, such as the help: status 1 if it could not all be written.
int Print(std::string_view text) {
  const bool written = WriteStandardStream(stdout, text) && std::fflush(stdout) == 0;
  if (written) return 0;
  ReportProblem(std::string("standard output: ") + std::strerror(errno));
  return 1;
}

// The handlers of std::visit, one for each kind of request.
template <typename... Handlers>
struct Cases : Handlers... {
  using Handlers::operator()...;
};
// Spelled out for the compilers that do not deduce an aggregate's arguments yet.
template <typename... Handlers>
Cases(Handlers...) -> Cases<Handlers...>;

// The header programs' files as the build names them, and beside zul once installed.
#ifndef ZUL70_FILE_NAME
#define ZUL70_FILE_NAME "ZUL70"
#define ZUL70X_FILE_NAME "ZUL70X"
#endif
constexpr std::string_view kZul70FileName = ZUL70_FILE_NAME;
constexpr std::string_view kZul70XFileName = ZUL70X_FILE_NAME;

// The header program under the file name of the build, which the installation keeps; or,
// should a package have only the lower-case name a user types (zul70), under that.
std::vector<std::string> HeaderProgramNames(std::string_view built) {
  std::string lower(built);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == built) return {std::string(built)};
  return {std::string(built), lower};
}

}  // namespace

int RunZul(std::span<const std::string_view> arguments, Platform& platform,
           std::string_view version) {
  CommandLine command;
  try {
    command = ParseCommandLine(arguments);
  } catch (const UsageError& error) {
    ReportProblem(error.what());
    return 2;
  }
  // One case for each request: a command added to the command line without one here does
  // not build.
  return std::visit(
      Cases{
          [](const HelpRequest& help) { return Print(HelpText(help.command)); },
          [&](const VersionRequest&) { return Print("zul " + std::string(version) + "\n"); },
          [&](ViewRequest& view) {
            if constexpr (kProgramExpandsWildcards) view.files = ExpandFilePatterns(view.files);
            const bool terminal = platform.StandardOutputIsTerminal();
            const ColourMode mode =
                view.html ? ColourMode::kNone
                          : ChooseColourMode(view.colour, ReadColourEnvironment(terminal));
            // Should an interrupt end the drawing in the middle of a row, the terminal
            // still gets its own colours back.
            if (terminal && mode != ColourMode::kNone) {
              platform.SetSignalRestore(kResetRendition);
            }
            return RunView(view, mode, stdout);
          },
          [&](const CheckRequest& check) {
            const bool terminal = platform.StandardOutputIsTerminal();
            const ColourEnvironment environment = ReadColourEnvironment(terminal);
            if (terminal && ChooseColourMode(check.colour, environment) != ColourMode::kNone) {
              platform.SetSignalRestore(kResetRendition);
            }
            return RunCheck(check, platform, environment, stdout);
          },
          [&](const ColoursRequest& colours) {
            const bool terminal = platform.StandardOutputIsTerminal();
            const ColourMode mode =
                colours.html ? ColourMode::kNone
                             : ChooseColourMode(colours.colour, ReadColourEnvironment(terminal));
            if (terminal && mode != ColourMode::kNone) {
              platform.SetSignalRestore(kResetRendition);
            }
            return RunColours(colours, mode, stdout);
          },
          [&](const WatchRequest& watch) {
            SystemWatchSystem system;
            return RunWatch(watch, platform, system,
                            watch.zul70x ? HeaderProgramNames(kZul70XFileName)
                                         : HeaderProgramNames(kZul70FileName),
                            stdout);
          },
      },
      command);
}

}  // namespace zul
