// The program on a real terminal: a detached tmux session of 80 by 25 (or fewer rows) runs it
// in a prepared folder, and the test reads the screen and the cursor as a user would see
// them, the bytes the program wrote, and types keys. The exit status comes from a shell line
// around the program. The terminal's name is tmux's own default unless a test sets TERM.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program_runner.h"
#include "tmux_window.h"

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
using tmux_window::Quoted;
using tmux_window::TmuxInstalled;

constexpr int kRows = 25;
constexpr std::string_view kPrompt = "Hit any key to return to system";
constexpr std::string_view kMissingReport =
    "File not found in module ZUL70    at address ####:####";
// What the run says on standard error once it has ended: the file it stopped at, and why.
constexpr std::string_view kMissingNotice = "ZUL70: ZUL.CFG: No such file or directory";

// Bytes written to the terminal as the window receives them: the terminal's line discipline
// sends every LF on as CR LF.
std::string AsTheTerminalSendsIt(std::string_view written) {
  std::string sent;
  for (const char c : written) {
    if (c == '\n') sent += '\r';
    sent += c;
  }
  return sent;
}

// One tmux server of its own (its socket in a temporary folder of its own, removed with it),
// with one window of 80 columns and no status line, running a shell line; the server is
// killed with the object.
class TmuxWindow {
 public:
  TmuxWindow(const std::string& folder, const std::string& shell_line, int rows = kRows)
      : socket_(scratch_ / "tmux.socket"), rows_(rows) {
    WriteFile(scratch_ / "tmux.conf", "set -g status off\nset -g default-shell /bin/sh\n");
    Tmux({"-f", scratch_ / "tmux.conf", "new-session", "-d", "-x", "80", "-y", std::to_string(rows),
          "-c", folder, shell_line});
  }
  ~TmuxWindow() { Tmux({"kill-server"}); }
  TmuxWindow(const TmuxWindow&) = delete;
  TmuxWindow& operator=(const TmuxWindow&) = delete;

  // The rows as shown, trailing blanks dropped.
  std::vector<std::string> Screen() {
    std::vector<std::string> rows;
    std::string text = Tmux({"capture-pane", "-p"});
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
      rows.push_back(MaskAddresses(text.substr(from, at - from)));
      from = at + 1;
    }
    rows.resize(static_cast<std::size_t>(rows_));
    return rows;
  }

  // The screen with the rendition of its cells as escape sequences: none where every cell
  // is in the terminal's default rendition.
  std::string StyledScreen() { return Tmux({"capture-pane", "-p", "-e"}); }

  // From now on, every byte the window's programs write goes to the file as well.
  void CopyOutputTo(const std::string& file) { Tmux({"pipe-pane", "-o", "cat > " + Quoted(file)}); }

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
  int rows_;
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
    std::string line = tmux_window::ProgramWords(ZUL70_PATH);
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

  // What the program writes to a standard output redirected to a file, run in the work folder.
  [[nodiscard]] std::string RedirectedOutput(int expected_status) const {
    Launch launch;
    launch.argv = {ZUL70_PATH};
    launch.folder = work_;
    launch.output = root_ / "redirected";
    EXPECT_EQ(program_runner::RunToEnd(launch).status, expected_status);
    return ReadFile(launch.output);
  }

  // Before another window in the same test: no status, no go.
  void StartAgain() const {
    std::filesystem::remove(status_);
    std::filesystem::remove(go_);
  }

  // Thirty directories run with `launcher` before the program (a TERM setting), shown over
  // 24 text rows, then the shell's next lines over the whole screen.
  void ExpectScrollingAboveABlankBottomRow(const std::string& launcher) {
    std::vector<std::string> config = {"30"};
    for (int i = 1; i <= 30; ++i) config.push_back("Directory " + std::to_string(i));
    for (const char* line : {"", "Title", "Subtitle", "@X19", "@X0E", "@X1F", "@X0A", "@X0C"}) {
      config.emplace_back(line);
    }
    WriteFile(work_ + "/ZUL.CFG", CrLfLines(config));
    for (int i = 1; i <= 30; ++i) WriteFile(work_ + "/DIR" + std::to_string(i), "");

    TmuxWindow window(work_, launcher + ProgramLine("", WaitForGo() + "seq 1 30; "));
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
  // The notice that names the file, on standard error, comes before the prompt, so that the
  // sysop learns what failed before pressing the key.
  const auto prompted = Rows(
      {"", std::string(kMissingReport), std::string(kMissingNotice), "", std::string(kPrompt)});
  window.WaitToShow(prompted);
  ASSERT_EQ(window.Screen(), prompted);
  EXPECT_EQ(window.Cursor(), std::make_pair(static_cast<int>(kPrompt.size()), 4));

  std::this_thread::sleep_for(1s);
  EXPECT_EQ(Status(), std::nullopt) << "ended without a key";

  window.SendKeys({"x"});
  EXPECT_EQ(WaitForStatus(), 53);
  // The key is read without echo; nothing follows it but the line end.
  window.WaitToShow(prompted);
  EXPECT_EQ(window.Screen(), prompted);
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
  const auto prompted = Rows(
      {"", std::string(kMissingReport), std::string(kMissingNotice), "", std::string(kPrompt)});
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
  ExpectScrollingAboveABlankBottomRow("");
}

// Whichever entry describes the terminal, or none (the VT sequences), the screen is the same.
TEST_F(TerminalRun, EveryDescribedTerminalGetsTheSameScreen) {
  for (const char* name : {"xterm", "screen", "tmux-256color", "no-such-terminal"}) {
    SCOPED_TRACE(name);
    ExpectScrollingAboveABlankBottomRow(std::string("TERM=") + name + " ");
    StartAgain();
  }
}

// On a terminal of 2 rows the text area is row 1 alone, and on one of 1 row it is that
// row: each line end blanks it, and the bottom row of the 2 never takes text.
TEST_F(TerminalRun, ATextAreaOfOneRowHoldsTheLastLineAndNothingEndsOnTheBottomRow) {
  for (const int rows : {2, 1}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    const std::vector<std::string> blank(static_cast<std::size_t>(rows));
    {
      PutWorkedInput();
      TmuxWindow window(work_, "echo a line from before; " + ProgramLine(), rows);
      EXPECT_EQ(WaitForStatus(), 0);
      window.WaitToShow(blank);
      EXPECT_EQ(window.Screen(), blank) << "each progress line scrolled out of the text row";
      EXPECT_EQ(window.Cursor(), std::make_pair(0, 0));
    }
    StartAgain();
    std::filesystem::remove(work_ + "/ZUL.CFG");
    {
      TmuxWindow window(work_, ProgramLine(), rows);
      std::vector<std::string> prompted = blank;
      prompted[0] = kPrompt;
      window.WaitToShow(prompted);
      ASSERT_EQ(window.Screen(), prompted);
      EXPECT_EQ(window.Cursor(), std::make_pair(static_cast<int>(kPrompt.size()), 0));
      std::this_thread::sleep_for(1s);  // keys typed before the prompt's pause ends are dropped
      window.SendKeys({"x"});
      EXPECT_EQ(WaitForStatus(), 53);
      // The notice on standard error came before the prompt, whose line end blanked the one
      // text row; the line end after the key blanks it again.
      window.WaitToShow(blank);
      EXPECT_EQ(window.Screen(), blank);
      EXPECT_EQ(window.Cursor(), std::make_pair(0, 0));
    }
    StartAgain();
  }
}

// Bold yellow on red, left set by an earlier program, colours neither the progress lines nor
// the cleared rows, and the shell's next output after the run is in the default rendition.
TEST_F(TerminalRun, ColoursLeftSetByAnEarlierProgramAreNotInherited) {
  PutWorkedInput();
  TmuxWindow window(work_, "printf '\\033[1;33;41m'; " + ProgramLine("", "echo after; "));
  EXPECT_EQ(WaitForStatus(), 0);
  const auto expected = Rows({"Creating & Updating  DIR1.HED", "Creating & Updating  DIR2.HED",
                              "Creating & Updating  DIR3.HED", "after"});
  window.WaitToShow(expected);
  EXPECT_EQ(window.Screen(), expected);
  const std::string styled = window.StyledScreen();
  EXPECT_EQ(styled.find('\x1b'), std::string::npos) << styled;
}

// With TERM unset, empty or "dumb" the terminal gets exactly what a redirected output gets:
// no clearing, plain text with CR LF line ends. Standard input and output are still the
// terminal, so the key prompt is shown and a key awaited as on any terminal.
TEST_F(TerminalRun, ATerminalWithoutCursorAddressingGetsPlainTextAndThePrompt) {
  const std::string redirected = RedirectedOutput(53);
  // The notice, on standard error, between the report and the prompt.
  const std::string expected_bytes = AsTheTerminalSendsIt(MaskAddresses(redirected)) +
                                     std::string(kMissingNotice) + "\r\n" +
                                     AsTheTerminalSendsIt("\r\n" + std::string(kPrompt) + "\r\n");
  const auto expected_screen = Rows({"a line from before", "", std::string(kMissingReport),
                                     std::string(kMissingNotice), "", std::string(kPrompt)});
  for (const char* unset : {"env -u TERM ", "TERM= ", "TERM=dumb "}) {
    SCOPED_TRACE(unset);
    const std::string bytes = root_ / "bytes";
    TmuxWindow window(work_, "echo a line from before; " + WaitForGo() + unset + ProgramLine());
    // The copy starts once the line is on the screen, so that it holds the run's bytes alone.
    ASSERT_TRUE(WaitUntil([&] { return window.Screen()[0] == "a line from before"; }, 5s));
    window.CopyOutputTo(bytes);
    Go();
    window.WaitToShow(expected_screen);
    ASSERT_EQ(window.Screen(), expected_screen) << "the screen was cleared, or text was lost";
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(Status(), std::nullopt) << "ended without a key";
    window.SendKeys({"x"});
    EXPECT_EQ(WaitForStatus(), 53);
    (void)WaitUntil([&] { return MaskAddresses(ReadFile(bytes)) == expected_bytes; }, 5s);
    EXPECT_EQ(MaskAddresses(ReadFile(bytes)), expected_bytes);
    EXPECT_EQ(window.Cursor(), std::make_pair(0, 6));
    StartAgain();
  }
}

// A normal run on a "dumb" terminal: the progress lines follow what was on the screen, byte
// for byte what a redirected output holds.
TEST_F(TerminalRun, ADumbTerminalKeepsTheScreenAndGetsTheRedirectedBytes) {
  PutWorkedInput();
  const std::string redirected = RedirectedOutput(0);
  const std::string bytes = root_ / "bytes";
  TmuxWindow window(work_,
                    "echo a line from before; " + WaitForGo() + "TERM=dumb " + ProgramLine());
  // The copy starts once the line is on the screen, so that it holds the run's bytes alone.
  ASSERT_TRUE(WaitUntil([&] { return window.Screen()[0] == "a line from before"; }, 5s));
  window.CopyOutputTo(bytes);
  Go();
  EXPECT_EQ(WaitForStatus(), 0);
  const auto expected = Rows({"a line from before", "Creating & Updating  DIR1.HED",
                              "Creating & Updating  DIR2.HED", "Creating & Updating  DIR3.HED"});
  window.WaitToShow(expected);
  EXPECT_EQ(window.Screen(), expected);
  const std::string expected_bytes = AsTheTerminalSendsIt(redirected);
  (void)WaitUntil([&] { return ReadFile(bytes) == expected_bytes; }, 5s);
  EXPECT_EQ(ReadFile(bytes), expected_bytes);
}

}  // namespace
}  // namespace zul
