/*
 * Turns the arguments after the program's name into one request value, or throws UsageError with a
 * message that names the offending text where there is one. ParseCommandLine settles the program's
 * own options, finds the command in a table and hands the remaining arguments to the parser in
 * that row; HelpText reads its texts from the same table. A parser starts from a request holding
 * the defaults and overwrites fields as it walks the arguments from left to right, so a repeated
 * option takes its last value. A help option ends the walk at once, while a wrong argument before
 * it is still refused. No state is kept between calls.
 */
#include "companion/command_line.h"

#include <algorithm>
#include <array>
#include <optional>

namespace zul {
namespace {

using Arguments = std::span<const std::string_view>;

// HelpText falls back on this text for an empty name and for a name that no row of the table has.
constexpr std::string_view kProgramHelp =
    "Usage: zul COMMAND [OPTION]... [ARGUMENT]...\n"
    "A companion to ZUL70 and ZUL70X, the header makers.\n"
    "\n"
    "Commands:\n"
    "  view       draw header files in their colours, on the terminal or as a web page\n"
    "  check      make a dry run of ZUL70 in a folder: what it would do, writing nothing\n"
    "  colours    draw the 256 colour codes in their colours, to pick them by eye\n"
    "             (also: colors)\n"
    "  watch      run ZUL70 in a folder whenever ZUL.CFG or a listing changes\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help, or with a command that command's help, and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when all went well; 1 when a file could not be read or written, or\n"
    "when the run that check tries would stop at a failure; 2 when the command line asks\n"
    "for something zul does not do; 3 when check --strict gives a warning. zul watch\n"
    "runs until it is stopped and has statuses of its own (zul watch --help).\n";

// The option list here is written by hand: an option added to ParseView shows up in the help only
// when it is added here too.
constexpr std::string_view kViewHelp =
    "Usage: zul view [OPTION]... FILE...\n"
    "Draw each FILE, a header in code page 437 with colour codes such as @X1F, as a\n"
    "display of the codes shows it: every byte as its character, the codes as colours\n"
    "taking no room. FILE - is standard input.\n"
    "\n"
    "Options:\n"
    "  --color[=WHEN]  colour the output: auto (the default: on a terminal only, and not\n"
    "                  when NO_COLOR is set or TERM is dumb), always or never; --color\n"
    "                  alone is always; --colour is the same\n"
    "  --html          write one standalone web page instead, a section for each FILE\n"
    "  --blink         show a background of 8 to F as a display set for blinking does:\n"
    "                  the low background and blinking text, not the bright background\n"
    "  -h, --help      show this help and exit\n"
    "\n"
    "Colours are 24-bit when COLORTERM is truecolor or 24bit, the 16 ANSI colours\n"
    "otherwise. A file that cannot be read is named on standard error and the others are\n"
    "still drawn; the exit status is then 1.\n";

constexpr std::string_view kCheckHelp =
    "Usage: zul check [OPTION]...\n"
    "Make a dry run of ZUL70 in the current folder: the run reads ZUL.CFG and the\n"
    "listings from the disk, and everything it would write is kept in memory, so that\n"
    "nothing on disk changes. For each directory it tells the listing's file, the entries\n"
    "counted and the thousands of bytes, and whether the header would be made new, stay\n"
    "as it is apart from its date, or change; and where the run would stop, with the\n"
    "condition and the file. It also names what a run does not complain about: LF line\n"
    "ends, a UTF-8 byte-order mark, a size that runs past its columns, text in ZUL.CFG\n"
    "that looks like UTF-8, missing lines in ZUL.CFG, an empty title or colour line, a\n"
    "path prefix without its trailing separator.\n"
    "\n"
    "The check only reads, and reads nothing the run does not reach. It opens no file\n"
    "for writing: what only such an opening meets (a lock, a full disk, a folder with\n"
    "no room for a new file) is not foreseen; a folder whose rights refuse a new file\n"
    "is. A listing that is a FIFO or a device is not read, nor a FIFO written: the\n"
    "check foresees nothing past it.\n"
    "\n"
    "Options:\n"
    "  -C DIR          check the run in DIR instead of the current folder\n"
    "  --show N        also draw the header the run would write for directory N, as\n"
    "                  zul view draws it\n"
    "  --strict        end with status 3 when the report gives a warning, so that a\n"
    "                  set-up that would give wrong numbers stops a script\n"
    "  --color[=WHEN]  colour the output: auto (the default: on a terminal only, and not\n"
    "                  when NO_COLOR is set or TERM is dumb), always or never; --color\n"
    "                  alone is always; --colour is the same\n"
    "  -h, --help      show this help and exit\n"
    "\n"
    "Exit status: 0 when the run would end normally, 1 when it would stop at a failure\n"
    "or its end cannot be foreseen, 2 when the command line is wrong or the check cannot\n"
    "run (no such DIR), 3 with --strict when the run would end normally but the report\n"
    "gives a warning. Where several apply, 2 comes before 1, and 1 before 3.\n";

// Two rows of the table share this text, so it is shown under either spelling of the command.
constexpr std::string_view kColoursHelp =
    "Usage: zul colours [OPTION]...\n"
    "Draw the 256 colour codes of a header as a grid, each code @Xbf in its own colours:\n"
    "a row for each background digit b, a column for each foreground digit f, both 0 to\n"
    "F. Drawn as zul view draws a header. zul colors is the same command.\n"
    "\n"
    "Options:\n"
    "  --color[=WHEN]  colour the output: auto (the default: on a terminal only, and not\n"
    "                  when NO_COLOR is set or TERM is dumb), always or never; --color\n"
    "                  alone is always\n"
    "  --html          write one standalone web page instead\n"
    "  --blink         show a background of 8 to F as a display set for blinking does:\n"
    "                  the low background and blinking text, not the bright background\n"
    "  -h, --help      show this help and exit\n";

// The limits 0.1 and 3600, the three decimals and the default of 3 seconds are repeated from
// ParseSettle and WatchRequest::settle; a change to one of them has to be made in both places.
constexpr std::string_view kWatchHelp =
    "Usage: zul watch [OPTION]...\n"
    "Keep the headers current: run ZUL70 in the current folder at the start, then again\n"
    "whenever ZUL.CFG or one of the listings it names changes (written, made, moved in or\n"
    "out, removed, its folder replaced), in this folder or in the folder of its path\n"
    "prefix. A run waits until the folders have been quiet for the settle time, so that a\n"
    "burst of uploads gives one run; changes that never pause get one at the latest ten\n"
    "settle times after the first. The run's own headers and COUNT start no run. A run\n"
    "that finds another run working in the folder (the nightly one) is made again once\n"
    "that one is done. Each run is ZUL70's own, started from beside zul, its input\n"
    "empty. On a file system whose changes this machine may not all be told (a network\n"
    "one), the folders are looked at every settle time instead.\n"
    "\n"
    "The log, on standard output: a line when watching starts and when it stops, and one\n"
    "for each run: the date and time (left out when the output is the journal), the\n"
    "folder, the change that started the run, the headers it wrote and its exit status,\n"
    "then its notices. SIGTERM or SIGINT ends the watch; a run in progress is passed the\n"
    "signal, finishes the file it is writing, and is waited for.\n"
    "\n"
    "Options:\n"
    "  -C DIR            watch DIR instead of the current folder\n"
    "  --zul70x          run ZUL70X instead of ZUL70\n"
    "  --settle SECONDS  the quiet time before a run, from 0.1 to 3600 (default 3);\n"
    "                    up to three decimals\n"
    "  -h, --help        show this help and exit\n"
    "\n"
    "Exit status: 0 when stopped by a signal; 1 when the log could not be written; 2 when\n"
    "the command line is wrong; 3 when the folder is not there or cannot be read; 4 when\n"
    "it has no ZUL.CFG at the start; 5 when ZUL70 (or ZUL70X) is not beside zul. A run\n"
    "that fails is logged with its status, and the watch goes on.\n";

// Whole words only: "--help=x" or "-hV" is no help request and ends up with the unknown options.
bool IsHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

// "--name=value" as the value, when the argument is that option with a value.
std::optional<std::string_view> ValueOf(std::string_view argument, std::string_view name) {
  // The length is tested before the index, because an argument that is just the name has no
  // character at name.size(). The '=' is required right after the name, so "--shown" is not taken
  // for "--show" with a value.
  if (!argument.starts_with(name) || argument.size() <= name.size() ||
      argument[name.size()] != '=') {
    return std::nullopt;
  }
  // "--show=" gives an empty value, not nothing: the option counts as recognised and the parser of
  // its value refuses the empty text with its own message. The view points into the argument and
  // copies nothing.
  return argument.substr(name.size() + 1);
}

// The command and the option serve only to word the error, in the spelling the user typed. The
// three words are matched in lower case only, and an empty one is refused.
ColourChoice ParseColourChoice(std::string_view command, std::string_view option,
                               std::string_view when) {
  if (when == "auto") return ColourChoice::kAuto;
  if (when == "always") return ColourChoice::kAlways;
  if (when == "never") return ColourChoice::kNever;
  throw UsageError(std::string(command) + ": " + std::string(option) +
                   " takes auto, always or never, not '" + std::string(when) + "'");
}

// --color[=WHEN], or its British spelling --colour[=WHEN], as the choice it makes; nothing
// when the argument is neither.
std::optional<ColourChoice> ColourOption(std::string_view command, std::string_view argument) {
  // Neither spelling is a prefix of the other, so the order in which they are tried does not
  // matter.
  for (const std::string_view option :
       {std::string_view("--color"), std::string_view("--colour")}) {
    // The bare option never takes the next argument as its value: "zul view --color never" chooses
    // always and draws a file called "never". Only the form with '=' carries a choice.
    if (argument == option) return ColourChoice::kAlways;
    if (const auto when = ValueOf(argument, option)) {
      return ParseColourChoice(command, option, *when);
    }
  }
  // Nothing means "not this option", so the caller goes on to its next test; a colour option with
  // a wrong value has already thrown.
  return std::nullopt;
}

// Files are kept in the order given, repeats included, and may stand before, between or after the
// options. Whether they exist is not looked at here.
CommandLine ParseView(Arguments arguments) {
  ViewRequest request;
  bool options_ended = false;
  for (const std::string_view argument : arguments) {
    // A lone "-" has to be caught in this first test, since it also starts with "-" and would
    // otherwise be refused as an option. Once "--" has been seen everything is a file, even
    // "--help" or a second "--". An empty argument does not start with "-" and so counts as a file
    // name too.
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      request.files.emplace_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (IsHelp(argument)) {
      // Returning from inside the loop lets "zul view --help" work without a file, as the test for
      // an empty list comes after it.
      return HelpRequest{"view"};
    } else if (argument == "--html") {
      request.html = true;
    } else if (argument == "--blink") {
      request.blink = true;
    } else if (const auto colour = ColourOption("view", argument)) {
      request.colour = *colour;
    } else {
      throw UsageError("view: unknown option '" + std::string(argument) +
                       "' (see 'zul view --help')");
    }
  }
  // Reached with no arguments, but also with options alone or with nothing after "--".
  if (request.files.empty()) {
    throw UsageError("view: no file given; name one, or - for standard input");
  }
  return request;
}

// Serves both spellings of the command, so its messages and its help request say "colours"
// whichever was typed. It has no "--" to end the options: that is refused as an unknown one.
CommandLine ParseColours(Arguments arguments) {
  ColoursRequest request;
  for (const std::string_view argument : arguments) {
    if (IsHelp(argument)) {
      return HelpRequest{"colours"};
    } else if (argument == "--html") {
      request.html = true;
    } else if (argument == "--blink") {
      request.blink = true;
    } else if (const auto colour = ColourOption("colours", argument)) {
      request.colour = *colour;
    } else if (argument.starts_with("-")) {
      throw UsageError("colours: unknown option '" + std::string(argument) +
                       "' (see 'zul colours --help')");
    } else {
      // Whatever does not start with "-" comes here, an empty argument among them.
      throw UsageError("colours: takes no file; '" + std::string(argument) +
                       "' is not an option (see 'zul colours --help')");
    }
  }
  return request;
}

// A directory number as --show takes it: 1 to the most directories a run can have.
int ParseDirectoryNumber(std::string_view text) {
  int number = 0;
  // The empty text needs its own test, because all_of is true for an empty range. Five characters
  // at most keep the sum below at 99999 or less, well inside an int. Leading zeros count towards
  // the five: "00007" gives 7, "000007" is refused. Signs and spaces are not digits, so "+5" is
  // refused as well.
  const bool digits =
      !text.empty() && text.size() <= 5 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    for (const char c : text) number = number * 10 + (c - '0');
  }
  // Five digits can still say too much: "32767" passes, "32768" and "0" do not.
  if (!digits || number < 1 || number > 32767) {
    throw UsageError("check: --show takes a directory number from 1 to 32767, not '" +
                     std::string(text) + "'");
  }
  return number;
}

// Walks by index, not by element, because an option may take the argument after it as its value.
CommandLine ParseCheck(Arguments arguments) {
  CheckRequest request;
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    const std::string_view argument = arguments[k];
    // The value of an option written as two arguments.
    const auto next = [&](std::string_view option) {
      // Tested before k moves, so an option that needs a value and stands last gives an error and
      // not a read past the end.
      if (k + 1 == arguments.size()) {
        throw UsageError("check: " + std::string(option) +
                         " needs a value (see 'zul check --help')");
      }
      // k is the loop's own counter, captured by reference: moving it here keeps the loop from
      // reading the value again as an argument. The value is taken whatever it looks like, so "-C
      // --strict" names a folder called "--strict".
      return arguments[++k];
    };
    if (IsHelp(argument)) {
      return HelpRequest{"check"};
    } else if (argument == "-C") {
      // The exact "-C" comes before the prefix test below, which would match it too and take an
      // empty folder from it.
      request.folder = std::string(next("-C"));
    } else if (argument.starts_with("-C")) {
      // The rest of the argument is the folder as it stands: "-Cheaders" gives "headers", and
      // "-C=headers" gives "=headers", as this option knows no '=' form.
      request.folder = std::string(argument.substr(2));
    } else if (argument == "--strict") {
      request.strict = true;
    } else if (argument == "--show") {
      request.show = ParseDirectoryNumber(next("--show"));
    } else if (const auto number = ValueOf(argument, "--show")) {
      request.show = ParseDirectoryNumber(*number);
    } else if (const auto colour = ColourOption("check", argument)) {
      request.colour = *colour;
    } else if (argument.starts_with("-")) {
      throw UsageError("check: unknown option '" + std::string(argument) +
                       "' (see 'zul check --help')");
    } else {
      throw UsageError("check: takes no file: the run reads ZUL.CFG in the folder; '" +
                       std::string(argument) + "' is not an option (see 'zul check --help')");
    }
  }
  // An absent folder means the current one, an empty one is an error; the optional keeps the two
  // apart. As the test follows the loop, only the last -C counts.
  if (request.folder && request.folder->empty()) {
    throw UsageError("check: -C needs a folder (see 'zul check --help')");
  }
  return request;
}

// A settle time in seconds, with up to three decimals: exact, in milliseconds.
std::chrono::milliseconds ParseSettle(std::string_view text) {
  // The lambda always throws. Its return type is there so that "return refuse();" fits a function
  // that must give milliseconds.
  const auto refuse = [&]() -> std::chrono::milliseconds {
    throw UsageError("watch: --settle takes seconds from 0.1 to 3600, not '" + std::string(text) +
                     "'");
  };
  // With no point in the text, find gives npos and the whole text becomes the whole part. With
  // several, the split is at the first: "1.2.3" leaves "2.3" as the fraction, which the digit test
  // refuses.
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // ".5" is accepted as half a second, while "5.", "." and the empty text are refused. The
  // emptiness tests are needed because digits() is true for an empty part. The length limits keep
  // the arithmetic below exact and small: at most 9999999 milliseconds.
  if ((whole.empty() && fraction.empty()) || whole.size() > 4 || fraction.size() > 3 ||
      !digits(whole) || !digits(fraction) ||
      (point != std::string_view::npos && fraction.empty())) {
    return refuse();
  }
  long long ms = 0;
  // Whole numbers throughout, so no rounding: "2.25" gives 2 * 1000, then 2 * 100 and 5 * 10,
  // which makes 2250.
  for (const char c : whole) ms = ms * 10 + (c - '0');
  ms *= 1000;
  // The weight of the first decimal in milliseconds; it falls to 10 and 1 for the next two, and
  // three decimals is the most that gets here.
  long long scale = 100;
  for (const char c : fraction) {
    ms += (c - '0') * scale;
    scale /= 10;
  }
  // Both ends are allowed: "0.1" is 100 and passes, "0.099" is 99 and does not; "3600" passes,
  // "3600.001" does not.
  if (ms < 100 || ms > 3600 * 1000) return refuse();
  return std::chrono::milliseconds(ms);
}

// Takes its values the way ParseCheck does, but knows no colour option, so --color is refused here
// as unknown.
CommandLine ParseWatch(Arguments arguments) {
  WatchRequest request;
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    const std::string_view argument = arguments[k];
    const auto next = [&](std::string_view option) {
      if (k + 1 == arguments.size()) {
        throw UsageError("watch: " + std::string(option) +
                         " needs a value (see 'zul watch --help')");
      }
      // Moves the loop's counter past the value, so that "--settle 5" does not leave "5" behind to
      // be refused as a file.
      return arguments[++k];
    };
    if (IsHelp(argument)) {
      return HelpRequest{"watch"};
    } else if (argument == "-C") {
      request.folder = std::string(next("-C"));
    } else if (argument.starts_with("-C")) {
      request.folder = std::string(argument.substr(2));
    } else if (argument == "--zul70x") {
      request.zul70x = true;
    } else if (argument == "--settle") {
      request.settle = ParseSettle(next("--settle"));
    } else if (const auto seconds = ValueOf(argument, "--settle")) {
      request.settle = ParseSettle(*seconds);
    } else if (argument.starts_with("-")) {
      throw UsageError("watch: unknown option '" + std::string(argument) +
                       "' (see 'zul watch --help')");
    } else {
      throw UsageError("watch: takes no file: the run reads ZUL.CFG in the folder; '" +
                       std::string(argument) + "' is not an option (see 'zul watch --help')");
    }
  }
  // Catches an empty value given as a separate argument; a -C with nothing after it has already
  // thrown in next().
  if (request.folder && request.folder->empty()) {
    throw UsageError("watch: -C needs a folder (see 'zul watch --help')");
  }
  return request;
}

struct Command {
  std::string_view name;
  // Gets the arguments after the command's name, possibly none. Its error messages begin with the
  // command, because the caller adds nothing to them.
  CommandLine (*parse)(Arguments arguments);
  std::string_view help;
};

// One row for each name that can be typed; a second spelling is a second row with the same parser
// and help. The table has to stand below the parsers and texts it refers to.
constexpr std::array kCommands = {
    Command{"view", ParseView, kViewHelp},          Command{"check", ParseCheck, kCheckHelp},
    Command{"colours", ParseColours, kColoursHelp}, Command{"colors", ParseColours, kColoursHelp},
    Command{"watch", ParseWatch, kWatchHelp},
};

// Matches the full name in its exact case, with no abbreviations. The pointer leads into the
// constant table, so it stays valid for the whole run; null means there is no such command.
const Command* FindCommand(std::string_view name) {
  const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                  [&](const Command& command) { return command.name == name; });
  return found == kCommands.end() ? nullptr : &*found;
}

}  // namespace

CommandLine ParseCommandLine(Arguments arguments) {
  if (arguments.empty()) throw UsageError("no command given (see 'zul --help')");
  const std::string_view first = arguments.front();
  // The default request has an empty command, which HelpText answers with the program's help.
  // Arguments after it are ignored: "zul --help view" shows the program's help, not that of view.
  // This test and the next must precede the general one for "-", which would refuse them.
  if (IsHelp(first)) return HelpRequest{};
  if (first == "--version" || first == "-V") return VersionRequest{};
  if (first.starts_with("-")) {
    throw UsageError("unknown option '" + std::string(first) + "' (see 'zul --help')");
  }
  const Command* command = FindCommand(first);
  if (command == nullptr) {
    throw UsageError("unknown command '" + std::string(first) + "' (see 'zul --help')");
  }
  // Safe to cut, as the list is known not to be empty. A command typed alone hands its parser an
  // empty span: view then asks for a file, the others return their defaults.
  return command->parse(arguments.subspan(1));
}

// Never fails: a name not in the table gives the program's help.
std::string HelpText(std::string_view command) {
  if (const Command* found = FindCommand(command)) return std::string(found->help);
  return std::string(kProgramHelp);
}

}  // namespace zul
