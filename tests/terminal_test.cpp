// The program on a real terminal: a detached tmux session of 80 by 25 runs it in a prepared
// folder, and the test reads the screen and the cursor as a user would see them and types
// keys. The exit status comes from a shell line around the program.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program_runner.h"

namespace zul {
namespace {

using namespace std::chrono_literals;
using program_runner::CrLfLines;
using program_runner::Launch;
using program_runner::MaskAddresses;
using program_runner::ReadFile;
using program_runner::TempFolder;
using program_runner::WaitUntil;
using program_runner::WriteFile;

constexpr int kRows = 25;
constexpr std::string_view kPrompt = "Hit any key to return to system";
constexpr std::string_view kMissingReport =
    "File not found in module ZUL70    at address ####:####";
// What the run says on standard error once it has ended: the file it stopped at, and why.
constexpr std::string_view kMissingNotice = "ZUL70: ZUL.CFG: No such file or directory";

// A text as one word of a shell line.
std::string Quoted(std::string_view text) {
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

bool TmuxInstalled() {
  Launch launch;
  launch.argv = {"tmux", "-V"};
  launch.search_path = true;
  const auto outcome = program_runner::RunToEnd(launch);
  return outcome.exited && outcome.status == 0;
}

// One tmux server of its own (its socket in a temporary folder of its own, removed with it),
// with one window of 80 by 25 and no status line, running a shell line; the server is
// killed with the object.
class TmuxWindow {
 public:
  TmuxWindow(const std::string& folder, const std::string& shell_line)
      : socket_(scratch_ / "tmux.socket") {
    WriteFile(scratch_ / "tmux.conf", "set -g status off\nset -g default-shell /bin/sh\n");
    Tmux({"-f", scratch_ / "tmux.conf", "new-session", "-d", "-x", "80", "-y",
          std::to_string(kRows), "-c", folder, shell_line});
  }
  ~TmuxWindow() { Tmux({"kill-server"}); }
  TmuxWindow(const TmuxWindow&) = delete;
  TmuxWindow& operator=(const TmuxWindow&) = delete;

  // The 25 rows as shown, trailing blanks dropped.
  std::vector<std::string> Screen() {
    std::vector<std::string> rows;
    std::string text = Tmux({"capture-pane", "-p"});
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
      rows.push_back(MaskAddresses(text.substr(from, at - from)));
      from = at + 1;
    }
    rows.resize(kRows);
    return rows;
  }

  // Column and row, both from 0.
  std::pair<int, int> Cursor() {
    const std::string text = Tmux({"display", "-p", "#{cursor_x},#{cursor_y}"});
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return {-1, -1};
    return {std::stoi(text.substr(0, comma)), std::stoi(text.substr(comma + 1))};
  }

  void SendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }

  // Gives tmux the time to take in the program's output, which it does on its own time: waits
  // for the screen to show the rows, or a while. The check that follows shows what differs.
  void WaitToShow(const std::vector<std::string>& rows) {
    (void)WaitUntil([&] { return Screen() == rows; }, 5s);
  }

 private:
  std::string Tmux(std::vector<std::string> args) {
    Launch launch;
    launch.argv = {"env", "-u", "TMUX", "tmux", "-S", socket_};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.search_path = true;
    launch.output = scratch_ / "tmux.out";
    (void)program_runner::RunToEnd(launch);
    return ReadFile(scratch_ / "tmux.out");
  }

  TempFolder scratch_;
  std::string socket_;
};

class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    std::filesystem::create_directory(work_);
  }

  void PutWorkedInput() const {
    for (const char* name : {"ZUL.CFG", "DIR1", "DIR2", "DIR3"}) {
      WriteFile(work_ + "/" + name,
                ReadFile(std::string(ZUL_GOLDEN_DIR) + "/input/" + std::string(name)));
    }
  }

  // The program, then its exit status into a file, then a shell that waits quietly so that
  // the screen stays as the program left it.
  [[nodiscard]] std::string ProgramLine(std::string_view redirections = "",
                                        std::string_view afterwards = "") const {
    std::string line = Quoted(ZUL70_PATH);
    line += redirections;
    line += "; echo $? > " + Quoted(status_) + "; ";
    line += afterwards;
    return line + "exec sleep 600";
  }

  // A shell line that waits until the test lets it go on.
  [[nodiscard]] std::string WaitForGo() const {
    return "while [ ! -e " + Quoted(go_) + " ]; do sleep 0.05; done; ";
  }
  void Go() const { WriteFile(go_, ""); }

  // The exit status, once the shell has written it.
  std::optional<int> Status() const {
    const std::string text = ReadFile(status_);
    if (text.empty() || text.back() != '\n') return std::nullopt;
    return std::stoi(text);
  }
  std::optional<int> WaitForStatus() const {
    (void)WaitUntil([&] { return Status().has_value(); });
    return Status();
  }

  static std::vector<std::string> Rows(std::vector<std::string> top) {
    top.resize(kRows);
    return top;
  }

  TempFolder root_;
  std::string work_ = root_ / "work";
  std::string status_ = root_ / "status";
  std::string go_ = root_ / "go";
};

TEST_F(TerminalRun, NormalRunClearsTheScreenAndEndsWithoutWaiting) {
  PutWorkedInput();
  TmuxWindow window(work_, "echo a line from before; " + ProgramLine());
  EXPECT_EQ(WaitForStatus(), 0);
  const auto expected = Rows({"Creating & Updating  DIR1.HED", "Creating & Updating  DIR2.HED",
                              "Creating & Updating  DIR3.HED"});
  window.WaitToShow(expected);
  EXPECT_EQ(window.Screen(), expected);
  EXPECT_EQ(window.Cursor(), std::make_pair(0, 3));
}

TEST_F(TerminalRun, MissingConfigurationReportsAndWaitsForOneKey) {
  TmuxWindow window(work_, ProgramLine());
  const auto prompted = Rows({"", std::string(kMissingReport), "", std::string(kPrompt)});
  window.WaitToShow(prompted);
  ASSERT_EQ(window.Screen(), prompted);
  EXPECT_EQ(window.Cursor(), std::make_pair(static_cast<int>(kPrompt.size()), 3));

  std::this_thread::sleep_for(1s);
  EXPECT_EQ(Status(), std::nullopt) << "ended without a key";

  window.SendKeys({"x"});
  EXPECT_EQ(WaitForStatus(), 53);
  // The key is read without echo; the notice comes after the prompt, on standard error.
  const auto ended = Rows(
      {"", std::string(kMissingReport), "", std::string(kPrompt), std::string(kMissingNotice)});
  window.WaitToShow(ended);
  EXPECT_EQ(window.Screen(), ended);
  EXPECT_EQ(window.Cursor(), std::make_pair(0, 5));
}

// Keys typed before the program runs are still waiting when it prompts: they must be dropped,
// not taken as the answer.
TEST_F(TerminalRun, KeysTypedBeforeThePromptDoNotAnswerIt) {
  TmuxWindow window(work_, WaitForGo() + ProgramLine());
  window.SendKeys({"x", "Enter"});
  ASSERT_TRUE(WaitUntil([&] { return window.Screen()[0] == "x"; }, 5s))
      << "the terminal did not take the keys";
  Go();
  const auto prompted = Rows({"", std::string(kMissingReport), "", std::string(kPrompt)});
  window.WaitToShow(prompted);
  ASSERT_EQ(window.Screen(), prompted);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(Status(), std::nullopt) << "a key typed early answered the prompt";

  window.SendKeys({"y"});
  EXPECT_EQ(WaitForStatus(), 53);
}

TEST_F(TerminalRun, RedirectedOutputGetsTheReportAndNoPrompt) {
  const std::string output = root_ / "out";
  TmuxWindow window(work_, ProgramLine(" > " + Quoted(output)));
  EXPECT_EQ(WaitForStatus(), 53) << "it waited for a key";
  EXPECT_EQ(MaskAddresses(ReadFile(output)), "\r\n" + std::string(kMissingReport) + "\r\n");
  const auto noticed = Rows({std::string(kMissingNotice)});
  window.WaitToShow(noticed);
  EXPECT_EQ(window.Screen(), noticed);
}

TEST_F(TerminalRun, RedirectedInputShowsTheReportWithoutWaiting) {
  TmuxWindow window(work_, ProgramLine(" < /dev/null"));
  EXPECT_EQ(WaitForStatus(), 53) << "it waited for a key";
  const auto reported = Rows({"", std::string(kMissingReport), std::string(kMissingNotice)});
  window.WaitToShow(reported);
  EXPECT_EQ(window.Screen(), reported);
}

// Thirty progress lines scroll rows 1 to 24 only, so the bottom row stays blank; afterwards
// the whole screen scrolls again, as the shell's next output shows.
TEST_F(TerminalRun, ManyDirectoriesScrollAboveABlankBottomRowAndGiveTheScreenBack) {
  std::vector<std::string> config = {"30"};
  for (int i = 1; i <= 30; ++i) config.push_back("Directory " + std::to_string(i));
  for (const char* line : {"", "Title", "Subtitle", "@X19", "@X0E", "@X1F", "@X0A", "@X0C"}) {
    config.emplace_back(line);
  }
  WriteFile(work_ + "/ZUL.CFG", CrLfLines(config));
  for (int i = 1; i <= 30; ++i) WriteFile(work_ + "/DIR" + std::to_string(i), "");

  TmuxWindow window(work_, ProgramLine("", WaitForGo() + "seq 1 30; "));
  EXPECT_EQ(WaitForStatus(), 0);
  std::vector<std::string> progress;
  for (int i = 8; i <= 30; ++i)
    progress.push_back("Creating & Updating  DIR" + std::to_string(i) + ".HED");
  const auto scrolled = Rows(progress);  // rows 24 and 25 blank, the cursor on row 24
  window.WaitToShow(scrolled);
  EXPECT_EQ(window.Screen(), scrolled);
  EXPECT_EQ(window.Cursor(), std::make_pair(0, 23));

  Go();
  std::vector<std::string> numbers;
  for (int k = 7; k <= 30; ++k) numbers.push_back(std::to_string(k));
  const auto whole_screen = Rows(numbers);  // "30" on row 24: the last row scrolled too
  window.WaitToShow(whole_screen);
  EXPECT_EQ(window.Screen(), whole_screen);
}

}  // namespace
}  // namespace zul
