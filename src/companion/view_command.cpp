#include "companion/view_command.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "companion/colour_codes.h"
#include "companion/html_rendering.h"
#include "companion/standard_error.h"
#include "platform/host_names.h"
#include "platform/standard_stream.h"

namespace zul {
namespace {

// How much of a file is read at a time, and so about how much memory a file of any size
// takes.
constexpr std::size_t kChunkSize = 64 * 1024;

// What the system said went wrong, or what the program saw when it said nothing.
std::string Reason(int error, std::string_view seen) {
  return error != 0 ? std::string(std::strerror(error)) : std::string(seen);
}

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Where the drawn bytes go. The first failed write stops the drawing: the rest could only
// be lost too. A reader that went away (a pager quit early) is no news to the user.
class Output {
 public:
  explicit Output(std::FILE* file) : file_(file) {}

  void Send(std::string& bytes) {
    if (!failed_ && !bytes.empty() && !WriteStandardStream(file_, bytes)) {
      Fail(errno);
    }
    bytes.clear();
  }

  // Every byte handed on; false, with the problem reported, if some were not.
  bool Finish() {
    if (!failed_ && std::fflush(file_) != 0) Fail(errno);
    if (failed_ && error_ != EPIPE)
      ReportProblem("standard output: " + Reason(error_, "write error"));
    return !failed_;
  }

  [[nodiscard]] bool failed() const { return failed_; }

 private:
  void Fail(int error) {
    failed_ = true;
    error_ = error;
  }

  std::FILE* file_;
  bool failed_ = false;
  int error_ = 0;
};

// The file named on the command line, open for reading, or the reason it cannot be.
class InputFile {
 public:
  explicit InputFile(const std::string& name) {
    if (name == "-") {
      file_ = stdin;
      return;
    }
    // Where no shell expands patterns, one that fit no file is a file that is not there
    // (no Windows name holds a "*" or "?").
    if (kProgramExpandsWildcards && name.find_first_of("*?") != std::string::npos) {
      problem_ = std::strerror(ENOENT);
      return;
    }
    std::error_code ignored;
    if (std::filesystem::is_directory(HostPath(name), ignored)) {
      problem_ = std::strerror(EISDIR);
      return;
    }
    errno = 0;
    file_ = OpenHostFileForReading(name);
    if (file_ == nullptr) problem_ = Reason(errno, "cannot be opened");
  }
  ~InputFile() {
    if (file_ != nullptr && file_ != stdin) (void)std::fclose(file_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  [[nodiscard]] std::FILE* file() const { return file_; }
  [[nodiscard]] const std::string& problem() const { return problem_; }

 private:
  std::FILE* file_ = nullptr;
  std::string problem_;
};

std::string DisplayName(const std::string& name) { return name == "-" ? "standard input" : name; }

std::string PageTitle(const std::vector<std::string>& files) {
  std::string title;
  for (const auto& name : files) {
    if (!title.empty()) title += ", ";
    title += DisplayName(name);
  }
  return title;
}

}  // namespace

ColourEnvironment ReadColourEnvironment(bool output_is_terminal) {
  return {output_is_terminal, Variable("NO_COLOR"), Variable("COLORTERM"), Variable("TERM")};
}

ColourMode ChooseColourMode(ColourChoice choice, const ColourEnvironment& environment) {
  // A terminal that says it is dumb (or names none, with an empty TERM) takes plain text.
  const bool plain_terminal =
      environment.term && (environment.term->empty() || *environment.term == "dumb");
  const bool colour = choice == ColourChoice::kAlways ||
                      (choice == ColourChoice::kAuto && environment.output_is_terminal &&
                       !plain_terminal && (!environment.no_color || environment.no_color->empty()));
  if (!colour) return ColourMode::kNone;
  const bool true_colour = environment.colorterm && (*environment.colorterm == "truecolor" ||
                                                     *environment.colorterm == "24bit");
  return true_colour ? ColourMode::kTrueColour : ColourMode::kSixteen;
}

int RunView(const ViewRequest& request, ColourMode mode, std::FILE* output) {
  std::string drawn;
  Output out(output);
  TerminalRenderer terminal(mode, request.blink, drawn);
  HtmlRenderer html(request.blink, drawn);
  HeaderSink& sink = request.html ? static_cast<HeaderSink&>(html) : terminal;
  std::vector<char> chunk(kChunkSize);
  bool all_read = true;

  if (request.html) html.StartPage(ShownName(PageTitle(request.files)));
  for (const auto& name : request.files) {
    if (out.failed()) break;
    const InputFile input(name);
    if (input.file() == nullptr) {
      ReportProblem(DisplayName(name) + ": " + input.problem());
      all_read = false;
      continue;
    }
    if (request.html) {
      html.StartFile(ShownName(DisplayName(name)));
    } else {
      terminal.StartFile();
    }
    ColourCodeScanner scanner(sink);
    while (!out.failed()) {
      errno = 0;
      const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), input.file());
      const int read_error = errno;
      scanner.Feed({chunk.data(), count});
      out.Send(drawn);
      if (count == chunk.size()) continue;
      if (std::ferror(input.file())) {
        ReportProblem(DisplayName(name) + ": " + Reason(read_error, "read error"));
        all_read = false;
      }
      break;
    }
    // What was read is drawn to its end, a broken one too, with its colours reset.
    scanner.Finish();
    if (request.html) {
      html.EndFile();
    } else {
      terminal.EndFile();
    }
    out.Send(drawn);
  }
  if (request.html) html.EndPage();
  out.Send(drawn);
  const bool all_written = out.Finish();
  return all_read && all_written ? 0 : 1;
}

}  // namespace zul
