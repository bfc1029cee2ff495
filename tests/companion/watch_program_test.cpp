// zul watch as a sysop runs it: the built zul watching a temporary folder with the built
// ZUL70 beside it, real files changed by the test, real time with a short settle time, the
// log read as it is written. Every wait is bounded.

#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
#include "tmux_window.h"

namespace zul {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using program_runner::CrLfLines;
using program_runner::Launch;
using program_runner::Outcome;
using program_runner::ReadFile;
using program_runner::TempFolder;
using program_runner::WaitUntil;
using program_runner::WriteFile;

constexpr std::chrono::milliseconds kSettle = 300ms;
constexpr const char* kSettleText = "0.3";
// Far longer than anything the watch should take: only a watch that never does it waits this.
constexpr std::chrono::milliseconds kPatience = 15s;

// A board of two areas; `prefix` is the path prefix line.
std::string Configuration(const std::string& prefix, int areas = 2) {
  std::vector<std::string> lines = {std::to_string(areas)};
  for (int i = 1; i <= areas; ++i) lines.push_back("Area " + std::to_string(i));
  for (const char* line : {"The Test BBS", "Files", "@X1B", "@X0E", "@X1F", "@X0A", "@X0C"}) {
    lines.emplace_back(line);
  }
  lines.insert(lines.begin() + areas + 1, prefix);
  return CrLfLines(lines);
}

std::string Entry(int n) {
  return "FILE" + std::to_string(n) + ".ZIP     " + std::to_string(1000 + n) +
         " 01-02-27 A file\r\n";
}

std::string Listing(int entries) {
  std::string text;
  for (int n = 1; n <= entries; ++n) text += Entry(n);
  return text;
}

void Append(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The board laid out in `folder`: ZUL.CFG there, the listings in `prefix` below it.
void LayBoard(const std::string& folder, const std::string& prefix = "") {
  if (!prefix.empty()) fs::create_directories(folder + "/" + prefix);
  WriteFile(folder + "/ZUL.CFG", Configuration(prefix));
  WriteFile(folder + "/" + prefix + "DIR1", Listing(3));
  WriteFile(folder + "/" + prefix + "DIR2", Listing(2));
}

// What ZUL70 itself writes for the folder's files as they are now, run in a copy of them.
std::string HeaderAsZul70WritesIt(const std::string& folder, const std::string& header) {
  const TempFolder copy;
  fs::copy(folder, copy.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  Launch launch;
  launch.argv = {ZUL70_PATH};
  launch.folder = copy.path();
  const Outcome outcome = program_runner::RunToEnd(launch);
  EXPECT_TRUE(outcome.exited) << outcome;
  return ReadFile(copy / header);
}

bool StraceWorks() {
  Launch trial;
  trial.argv = {"strace", "-f", "-o", "/dev/null", "true"};
  trial.search_path = true;
  const Outcome probe = program_runner::RunToEnd(trial);
  return probe.exited && probe.status == 0;
}

// strace holding every write to the file at the path by `delay` microseconds, before zul.
std::vector<std::string> HeldAtWritesTo(const std::string& name, const std::string& delay) {
  return {"strace", "-f", "-o", "/dev/null",   "-E", "ASAN_OPTIONS=detect_leaks=0",
          "-P",     name, "-e", "trace=write", "-e", "inject=write:delay_enter=" + delay};
}

// A zul watch running on a folder, its log and standard error kept in files of their own.
class Watch {
 public:
  explicit Watch(const std::string& folder, std::vector<std::string> wrapper = {},
                 std::vector<std::string> options = {})
      : folder_(folder) {
    Launch launch;
    launch.argv = std::move(wrapper);
    launch.search_path = !launch.argv.empty();
    for (const std::string& argument :
         {std::string(ZUL_PATH), std::string("watch"), std::string("-C"), folder,
          std::string("--settle"), std::string(kSettleText)}) {
      launch.argv.push_back(argument);
    }
    launch.argv.insert(launch.argv.end(), options.begin(), options.end());
    launch.output = logs_ / "log";
    launch.errors = logs_ / "err";
    traced_ = launch.search_path;
    child_ = std::make_unique<program_runner::Child>(launch);
  }

  // A watch left running by a failed test ends with it, strace's too, which SIGKILL would
  // leave running on its own.
  ~Watch() {
    if (child_->Running()) kill(WatchPid(), SIGKILL);
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  [[nodiscard]] std::string Log() const { return ReadFile(logs_ / "log"); }
  [[nodiscard]] std::string Errors() const { return ReadFile(logs_ / "err"); }
  [[nodiscard]] std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(Log());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The log's line for each run: every one tells what the run wrote.
  [[nodiscard]] std::vector<std::string> Runs() const {
    std::vector<std::string> runs;
    for (const std::string& line : Lines()) {
      if (line.find(": wrote ") != std::string::npos) runs.push_back(line);
    }
    return runs;
  }
  bool WaitForRuns(std::size_t count, std::chrono::milliseconds within = kPatience) const {
    return WaitUntil([&] { return Runs().size() >= count; }, within);
  }
  // Waits until no run has come for three settle times: the runs that changes made so far
  // call for are over. The number of runs then.
  std::size_t WaitUntilQuiet() const {
    std::size_t runs = Runs().size();
    for (int k = 0; k < 50; ++k) {
      std::this_thread::sleep_for(3 * kSettle);
      if (Runs().size() == runs) break;
      runs = Runs().size();
    }
    return runs;
  }
  bool WaitForLine(const std::string& part, std::chrono::milliseconds within = kPatience) const {
    return WaitUntil([&] { return Log().find(part) != std::string::npos; }, within);
  }
  // The watch's own process: strace's child when it runs under strace.
  [[nodiscard]] pid_t WatchPid() const {
    if (!traced_) return child_->pid();
    pid_t zul = -1;
    WaitUntil([&] {
      const std::string pid = std::to_string(child_->pid());
      std::istringstream children(ReadFile("/proc/" + pid + "/task/" + pid + "/children"));
      return static_cast<bool>(children >> zul);
    });
    return zul;
  }
  void Signal(int signal) const { kill(WatchPid(), signal); }
  Outcome Stop(int signal = SIGTERM) {
    Signal(signal);
    return child_->Wait(kPatience);
  }
  [[nodiscard]] bool Running() const { return child_->Running(); }
  // The processor time the watch has taken so far, in clock ticks.
  [[nodiscard]] long ProcessorTicks() const {
    std::istringstream stat(ReadFile("/proc/" + std::to_string(WatchPid()) + "/stat"));
    std::string field;
    long ticks = 0;
    // Past the name in parentheses, fields 14 and 15 are the user and system time.
    for (int k = 1; k <= 15 && stat >> field; ++k) {
      if (k >= 14) ticks += std::atol(field.c_str());
    }
    return ticks;
  }
  Outcome Wait() { return child_->Wait(kPatience); }
  [[nodiscard]] const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  TempFolder logs_;
  bool traced_ = false;
  std::unique_ptr<program_runner::Child> child_;
};

std::string Dump(const Watch& watch) {
  return "the log:\n" + watch.Log() + "standard error:\n" + watch.Errors();
}

class WatchProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!program_runner::kEmulator.empty()) {
      GTEST_SKIP() << "zul watch starts ZUL70 itself, which an emulated build cannot";
    }
  }
  TempFolder board_;
};

// The start, and an upload to one listing: one run after each, the header as ZUL70 writes
// it for the longer listing, and no run for what the runs themselves wrote, or for a header
// or COUNT written by another program, over three settle times.
TEST_F(WatchProgram, AnUploadGivesOneRunAndTheRunsOwnWritesNone) {
  LayBoard(board_.path());
  Watch watch(board_.path());
  ASSERT_TRUE(watch.WaitForRuns(1)) << Dump(watch);
  EXPECT_EQ(ReadFile(board_ / "DIR1.HED"), HeaderAsZul70WritesIt(board_.path(), "DIR1.HED"));
  std::this_thread::sleep_for(3 * kSettle);
  EXPECT_EQ(watch.Runs().size(), 1u) << Dump(watch);

  Append(board_ / "DIR1", Entry(4));
  ASSERT_TRUE(watch.WaitForRuns(2, kSettle + 1s)) << Dump(watch);
  EXPECT_NE(watch.Runs()[1].find("DIR1 changed: wrote DIR1.HED, DIR2.HED: status 0"),
            std::string::npos)
      << Dump(watch);
  EXPECT_EQ(ReadFile(board_ / "DIR1.HED"), HeaderAsZul70WritesIt(board_.path(), "DIR1.HED"));

  std::this_thread::sleep_for(3 * kSettle);
  for (const char* other : {"DIR1.HED", "COUNT", "dir2.hed", "NOTES.TXT", "DIR12"}) {
    Append(board_ / other, "x");
  }
  std::this_thread::sleep_for(3 * kSettle);
  EXPECT_EQ(watch.Runs().size(), 2u) << Dump(watch);

  const Outcome outcome = watch.Stop();
  EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome << "\n" << Dump(watch);
  const std::vector<std::string> lines = watch.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find("watching " + board_.path()), std::string::npos) << Dump(watch);
  EXPECT_NE(lines.back().find("stopped watching " + board_.path() + " (SIGTERM)"),
            std::string::npos)
      << Dump(watch);
  // Every line dated, as standard output is no journal here.
  for (const std::string& line : lines) {
    if (line.starts_with("  ")) continue;
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )"))) << line;
  }
  EXPECT_EQ(watch.Errors(), "");
}

// A hundred appends, as fast as they come: the burst gives one run after it, at most one
// more for appends that came during the first.
TEST_F(WatchProgram, ABurstOfAppendsGivesOneOrTwoRuns) {
  LayBoard(board_.path());
  Watch watch(board_.path());
  ASSERT_TRUE(watch.WaitForRuns(1)) << Dump(watch);
  for (int n = 4; n < 104; ++n) Append(board_ / "DIR1", Entry(n));
  ASSERT_TRUE(watch.WaitForRuns(2)) << Dump(watch);
  std::this_thread::sleep_for(4 * kSettle);
  const std::size_t runs = watch.Runs().size();
  EXPECT_TRUE(runs == 2 || runs == 3) << Dump(watch);
  EXPECT_EQ(ReadFile(board_ / "DIR1.HED"), HeaderAsZul70WritesIt(board_.path(), "DIR1.HED"));
}

// A program that keeps the listing open and writes to it without a pause still gets its
// header before it is done: at the latest ten settle times after its first write.
TEST_F(WatchProgram, ChangesThatNeverPauseStillGetARun) {
  LayBoard(board_.path());
  Watch watch(board_.path());
  ASSERT_TRUE(watch.WaitForRuns(1)) << Dump(watch);
  std::ofstream writer(board_ / "DIR1", std::ios::binary | std::ios::app);
  std::size_t runs_while_writing = 0;
  const auto until = std::chrono::steady_clock::now() + 20 * kSettle;
  for (int n = 4; std::chrono::steady_clock::now() < until; ++n) {
    writer << Entry(n) << std::flush;
    std::this_thread::sleep_for(kSettle / 3);
    runs_while_writing = watch.Runs().size() - 1;
  }
  EXPECT_GE(runs_while_writing, 1u) << Dump(watch);
}

// ZUL.CFG given a third area: its names are read again, and a run writes the new header;
// its listing, new, is watched from then on.
TEST_F(WatchProgram, AConfigurationWithAnotherDirectoryGivesItsHeader) {
  LayBoard(board_.path());
  Watch watch(board_.path());
  ASSERT_TRUE(watch.WaitForRuns(1)) << Dump(watch);
  WriteFile(board_ / "DIR3", Listing(5));
  WriteFile(board_ / "ZUL.CFG", Configuration("", 3));
  ASSERT_TRUE(watch.WaitForRuns(2)) << Dump(watch);
  EXPECT_NE(watch.Runs()[1].find("wrote DIR1.HED, DIR2.HED, DIR3.HED: status 0"), std::string::npos)
      << Dump(watch);
  EXPECT_EQ(ReadFile(board_ / "DIR3.HED"), HeaderAsZul70WritesIt(board_.path(), "DIR3.HED"));
  std::this_thread::sleep_for(3 * kSettle);
  Append(board_ / "DIR3", Entry(6));
  ASSERT_TRUE(watch.WaitForRuns(3)) << Dump(watch);
  EXPECT_NE(watch.Runs()[2].find("DIR3 changed"), std::string::npos) << Dump(watch);
}

// The listings in a prefix folder, named there in another case: a change there is seen.
// The folder moved away is said in the log and looked for; made again, it is watched again
// and its headers made in it.
TEST_F(WatchProgram, APrefixFolderIsWatchedAndWatchedAgainWhenMadeAgain) {
  LayBoard(board_.path(), "LISTS/");
  fs::rename(board_ / "LISTS/DIR2", board_ / "LISTS/dir2");
  Watch watch(board_.path());
  ASSERT_TRUE(watch.WaitForRuns(1)) << Dump(watch);
  EXPECT_NE(watch.Log().find("ZUL.CFG and 2 listings in 2 folders"), std::string::npos)
      << Dump(watch);
  Append(board_ / "LISTS/dir2", Entry(3));
  ASSERT_TRUE(watch.WaitForRuns(2)) << Dump(watch);
  EXPECT_NE(watch.Runs()[1].find("dir2 changed"), std::string::npos) << Dump(watch);

  fs::rename(board_ / "LISTS", board_ / "OLD");
  ASSERT_TRUE(watch.WaitForLine("the folder was moved or removed")) << Dump(watch);
  std::this_thread::sleep_for(2 * kSettle);
  fs::create_directory(board_ / "LISTS");
  WriteFile(board_ / "LISTS/DIR1", Listing(7));
  WriteFile(board_ / "LISTS/DIR2", Listing(8));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(board_ / "LISTS/DIR2.HED"); }, kPatience))
      << Dump(watch);
  ASSERT_TRUE(watch.WaitForLine("is there again")) << Dump(watch);
  ASSERT_TRUE(WaitUntil(
      [&] {
        return ReadFile(board_ / "LISTS/DIR2.HED") ==
               HeaderAsZul70WritesIt(board_.path(), "LISTS/DIR2.HED");
      },
      kPatience))
      << Dump(watch);
  // Watched again: a change in the new folder gives a run.
  const std::size_t runs = watch.WaitUntilQuiet();
  Append(board_ / "LISTS/DIR1", Entry(8));
  ASSERT_TRUE(watch.WaitForRuns(runs + 1)) << Dump(watch);
  EXPECT_NE(watch.Runs().back().find("DIR1 changed"), std::string::npos) << Dump(watch);
}

// The board's folder itself moved away and made again under its name: the watch follows the
// name, not the folder it started in.
TEST_F(WatchProgram, TheFolderMovedAndMadeAgainIsWatchedByItsName) {
  const std::string folder = board_ / "bbs";
  fs::create_directory(folder);
  LayBoard(folder);
  Watch watch(folder);
  ASSERT_TRUE(watch.WaitForRuns(1)) << Dump(watch);
  fs::rename(folder, board_ / "bbs.old");
  ASSERT_TRUE(watch.WaitForLine("the folder is not there")) << Dump(watch);
  // Looking for it every settle time takes next to no processor time: a watch that spun
  // would take the whole second.
  const long before = watch.ProcessorTicks();
  std::this_thread::sleep_for(1s);
  EXPECT_LT(watch.ProcessorTicks() - before, sysconf(_SC_CLK_TCK) / 4) << Dump(watch);
  fs::create_directory(folder);
  LayBoard(folder);
  ASSERT_TRUE(watch.WaitForLine("the folder is there again")) << Dump(watch);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(folder + "/DIR1.HED"); }, kPatience))
      << Dump(watch);
  const std::size_t runs = watch.WaitUntilQuiet();
  Append(folder + "/DIR2", Entry(3));
  ASSERT_TRUE(watch.WaitForRuns(runs + 1)) << Dump(watch);
  EXPECT_NE(watch.Runs().back().find("DIR2 changed"), std::string::npos) << Dump(watch);
  EXPECT_EQ(ReadFile(folder + "/DIR2.HED"), HeaderAsZul70WritesIt(folder, "DIR2.HED"));
}

// A listing that is a symbolic link to a file elsewhere: a write to the file it leads to is
// a change of the listing.
TEST_F(WatchProgram, AListingThatIsALinkIsWatchedAtItsTarget) {
  LayBoard(board_.path());
  fs::create_directory(board_ / "elsewhere");
  fs::rename(board_ / "DIR2", board_ / "elsewhere/uploads.txt");
  fs::create_symlink(board_ / "elsewhere/uploads.txt", board_ / "DIR2");
  Watch watch(board_.path());
  ASSERT_TRUE(watch.WaitForRuns(1)) << Dump(watch);
  Append(board_ / "elsewhere/uploads.txt", Entry(3));
  ASSERT_TRUE(watch.WaitForRuns(2)) << Dump(watch);
  EXPECT_NE(watch.Runs()[1].find("uploads.txt changed"), std::string::npos) << Dump(watch);
  EXPECT_EQ(ReadFile(board_ / "DIR2.HED"), HeaderAsZul70WritesIt(board_.path(), "DIR2.HED"));
}

// A run that fails is logged with its status, its condition and its notices, and the watch
// goes on: the listing put back gives a run that ends well.
TEST_F(WatchProgram, AFailedRunIsLoggedAndTheWatchGoesOn) {
  LayBoard(board_.path());
  Watch watch(board_.path());
  ASSERT_TRUE(watch.WaitForRuns(1)) << Dump(watch);
  fs::rename(board_ / "DIR2", board_ / "DIR2.OLD");
  ASSERT_TRUE(watch.WaitForRuns(2)) << Dump(watch);
  const std::vector<std::string> lines = watch.Lines();
  const auto failed = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("DIR2 changed: wrote DIR1.HED: status 53 (File not found)") !=
           std::string::npos;
  });
  ASSERT_NE(failed, lines.end()) << Dump(watch);
  ASSERT_NE(failed + 1, lines.end()) << Dump(watch);
  EXPECT_EQ(failed[1], "  ZUL70: DIR2: No such file or directory") << Dump(watch);
  fs::rename(board_ / "DIR2.OLD", board_ / "DIR2");
  ASSERT_TRUE(watch.WaitForRuns(3)) << Dump(watch);
  EXPECT_NE(watch.Runs()[2].find("status 0"), std::string::npos) << Dump(watch);
  EXPECT_TRUE(watch.Running());
}

// Another run holds the folder (a sysop's ZUL70, held by strace at its first header): the
// watch's run meets its lock, waits, and runs once it is free; no 70 is logged.
TEST_F(WatchProgram, ARunHoldingTheFolderIsWaitedFor) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  LayBoard(board_.path());
  Launch other;
  other.argv = HeldAtWritesTo(board_ / "DIR1.HED", "2000000");
  other.argv.emplace_back(ZUL70_PATH);
  other.search_path = true;
  other.folder = board_.path();
  program_runner::Child sysop(other);
  // Once the lock is taken, a shared one is refused.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const int folder = open(board_.path().c_str(), O_RDONLY | O_DIRECTORY);
        const bool held = flock(folder, LOCK_SH | LOCK_NB) != 0;
        close(folder);
        return held;
      },
      kPatience));
  Watch watch(board_.path());
  ASSERT_TRUE(watch.WaitForLine("another run is working in this folder")) << Dump(watch);
  ASSERT_TRUE(watch.WaitForRuns(1)) << Dump(watch);
  const Outcome held = sysop.Wait();
  EXPECT_TRUE(held.exited && held.status == 0) << held;
  EXPECT_NE(watch.Runs()[0].find("start: wrote DIR1.HED, DIR2.HED: status 0"), std::string::npos)
      << Dump(watch);
  EXPECT_EQ(watch.Log().find(" 70"), std::string::npos) << Dump(watch);
  EXPECT_EQ(watch.Log().find("ZUL70:"), std::string::npos) << Dump(watch);
  EXPECT_EQ(watch.Stop().status, 0);
}

// SIGTERM while the run writes its first header, held there by strace: the run is passed
// the signal, finishes that header, and is waited for; the watch ends with 0, every header
// whole.
TEST_F(WatchProgram, SigtermDuringARunLetsItFinishItsFile) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  LayBoard(board_.path());
  WriteFile(board_ / "DIR2.HED", "the header of last night");
  Watch watch(board_.path(), HeldAtWritesTo(board_ / "DIR1.HED", "1500000"));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(board_ / "DIR1.HED"); }, kPatience)) << Dump(watch);
  std::this_thread::sleep_for(300ms);
  const Outcome outcome = watch.Stop();
  EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome << "\n" << Dump(watch);
  EXPECT_EQ(ReadFile(board_ / "DIR1.HED"), HeaderAsZul70WritesIt(board_.path(), "DIR1.HED"));
  EXPECT_EQ(ReadFile(board_ / "DIR2.HED"), "the header of last night");
  const std::vector<std::string> runs = watch.Runs();
  ASSERT_EQ(runs.size(), 1u) << Dump(watch);
  EXPECT_NE(runs[0].find("start: wrote DIR1.HED: ended by SIGTERM"), std::string::npos)
      << Dump(watch);
  EXPECT_NE(watch.Lines().back().find("stopped watching"), std::string::npos) << Dump(watch);
}

// More files made during a held run than the system's queue of changes holds: the lost
// changes give exactly one run.
TEST_F(WatchProgram, AnOverflowGivesExactlyOneRun) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  std::istringstream limit(ReadFile("/proc/sys/fs/inotify/max_queued_events"));
  int queued = 0;
  if (!(limit >> queued) || queued <= 0 || queued > 100000) {
    GTEST_SKIP() << "the system's queue holds too many changes to fill here";
  }
  LayBoard(board_.path());
  fs::create_directory(board_ / "uploads");
  // Each run held at its first write long enough for the queue to fill before the run ends,
  // on a busy machine too: the watch reads its queue only once the run is over.
  std::vector<std::string> held = HeldAtWritesTo(board_ / "DIR1.HED", "3000000");
  held.back() += ":when=1";
  Watch watch(board_.path(), held);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(board_ / "DIR1.HED"); }, kPatience)) << Dump(watch);
  for (int n = 0; n <= queued; ++n) {
    const int file = open((board_ / ("F" + std::to_string(n))).c_str(), O_CREAT | O_WRONLY, 0644);
    close(file);
  }
  ASSERT_TRUE(watch.WaitForRuns(2)) << Dump(watch);
  std::this_thread::sleep_for(3 * kSettle + 2500ms);
  const std::vector<std::string> runs = watch.Runs();
  ASSERT_EQ(runs.size(), 2u) << Dump(watch);
  EXPECT_NE(runs[1].find("changes lost in an overflow: wrote DIR1.HED, DIR2.HED: status 0"),
            std::string::npos)
      << Dump(watch);
}

// Where the journal takes the log, it dates each line itself: the watch leaves the date out.
TEST_F(WatchProgram, TheJournalGetsLinesWithoutTheirDate) {
  LayBoard(board_.path());
  const TempFolder logs;
  const std::string log = logs / "log";
  WriteFile(log, "");
  struct stat file {};
  ASSERT_EQ(stat(log.c_str(), &file), 0);
  const std::string stream = std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino);
  Launch launch;
  launch.argv = {"/bin/sh",     "-c",           "exec \"$@\" >>\"$0\"",
                 log,           "/usr/bin/env", "JOURNAL_STREAM=" + stream,
                 ZUL_PATH,      "watch",        "-C",
                 board_.path(), "--settle",     kSettleText};
  program_runner::Child watch(launch);
  ASSERT_TRUE(
      WaitUntil([&] { return ReadFile(log).find(": wrote ") != std::string::npos; }, kPatience));
  kill(watch.pid(), SIGTERM);
  const Outcome outcome = watch.Wait();
  EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
  std::istringstream lines(ReadFile(log));
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 3u) << ReadFile(log);
  EXPECT_TRUE(got[0].starts_with("watching " + board_.path())) << got[0];
  EXPECT_EQ(got[1], board_.path() + ": start: wrote DIR1.HED, DIR2.HED: status 0");
  EXPECT_EQ(got[2], "stopped watching " + board_.path() + " (SIGTERM)");
}

// Idle, the watch ends at once on SIGINT (Ctrl-C) as on SIGTERM, with 0; ZUL70X's runs end
// their headers' last rows.
TEST_F(WatchProgram, StopsAtOnceWhenIdleAndRunsZul70xWhenAsked) {
  LayBoard(board_.path());
  Watch watch(board_.path(), {}, {"--zul70x"});
  ASSERT_TRUE(watch.WaitForRuns(1)) << Dump(watch);
  EXPECT_NE(watch.Lines().front().find("running " + fs::path(ZUL70X_PATH).string()),
            std::string::npos)
      << Dump(watch);
  EXPECT_TRUE(ReadFile(board_ / "DIR1.HED").ends_with("\r\n"));
  const Outcome outcome = watch.Stop(SIGINT);
  EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
  EXPECT_NE(watch.Lines().back().find("(SIGINT)"), std::string::npos) << Dump(watch);
}

// Ctrl-C at the terminal the watch runs on: the watch alone gets it (its runs are in a
// process group of their own), logs its end and ends with 0.
TEST_F(WatchProgram, CtrlCOnItsTerminalEndsItWithZero) {
  if (!tmux_window::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  LayBoard(board_.path());
  const TempFolder logs;
  // The shell leaves Ctrl-C to the watch, so that it lives to write the status.
  tmux_window::TmuxWindow terminal("trap '' INT; " + tmux_window::Quoted(ZUL_PATH) + " watch -C " +
                                   tmux_window::Quoted(board_.path()) + " --settle " + kSettleText +
                                   " >" + tmux_window::Quoted(logs / "log") + " 2>" +
                                   tmux_window::Quoted(logs / "err") + "; echo $? >" +
                                   tmux_window::Quoted(logs / "status") + "; sleep 60");
  ASSERT_TRUE(WaitUntil(
      [&] { return ReadFile(logs / "log").find(": wrote ") != std::string::npos; }, kPatience))
      << ReadFile(logs / "log") << ReadFile(logs / "err");
  terminal.SendKeys({"C-c"});
  ASSERT_TRUE(WaitUntil([&] { return !ReadFile(logs / "status").empty(); }, kPatience))
      << ReadFile(logs / "log");
  EXPECT_EQ(ReadFile(logs / "status"), "0\n");
  EXPECT_NE(ReadFile(logs / "log").find("stopped watching " + board_.path() + " (SIGINT)"),
            std::string::npos)
      << ReadFile(logs / "log");
  EXPECT_EQ(ReadFile(logs / "err"), "");
}

// The watch's own failures at the start: nothing run, a line on standard error, the status
// that names the failure.
TEST_F(WatchProgram, RefusesToStartWithItsOwnStatuses) {
  LayBoard(board_.path());
  const TempFolder empty;
  // zul alone, with no header program beside it.
  const TempFolder alone;
  fs::copy_file(ZUL_PATH, alone / "zul");
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"a bad option", {ZUL_PATH, "watch", "--settle", "0"}, 2, "--settle takes seconds"},
      {"no such folder", {ZUL_PATH, "watch", "-C", board_ / "none"}, 3, "none"},
      {"no ZUL.CFG", {ZUL_PATH, "watch", "-C", empty.path()}, 4, "no ZUL.CFG"},
      {"no ZUL70 beside zul", {alone / "zul", "watch", "-C", board_.path()}, 5, "no ZUL70 beside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder logs;
    Launch launch;
    launch.argv = c.argv;
    launch.output = logs / "log";
    launch.errors = logs / "err";
    const Outcome outcome = program_runner::RunToEnd(launch);
    EXPECT_TRUE(outcome.exited && outcome.status == c.status) << outcome;
    EXPECT_EQ(ReadFile(logs / "log"), "");
    EXPECT_NE(ReadFile(logs / "err").find(c.says), std::string::npos) << ReadFile(logs / "err");
  }
  EXPECT_FALSE(fs::exists(empty / "COUNT"));
  EXPECT_FALSE(fs::exists(board_ / "COUNT"));

  // A log that cannot be written from its first line: the watch says so and ends with 1,
  // having run nothing.
  const TempFolder logs;
  Launch full;
  full.argv = {ZUL_PATH, "watch", "-C", board_.path()};
  full.output = "/dev/full";
  full.errors = logs / "err";
  const Outcome outcome = program_runner::RunToEnd(full);
  EXPECT_TRUE(outcome.exited && outcome.status == 1) << outcome;
  EXPECT_NE(ReadFile(logs / "err").find("watch: standard output: No space left on device"),
            std::string::npos)
      << ReadFile(logs / "err");
  EXPECT_FALSE(fs::exists(board_ / "COUNT"));
}

// Idle where its watch is trusted, the watch takes no processor time and little memory: over a
// minute after its first run, not one clock tick.
TEST(SlowWatchIdle, TakesNoProcessorTimeOverAMinute) {
  if (!program_runner::kEmulator.empty()) GTEST_SKIP() << "an emulated build";
  const TempFolder board;
  LayBoard(board.path());
  Watch watch(board.path());
  ASSERT_TRUE(watch.WaitForRuns(1)) << Dump(watch);
  std::this_thread::sleep_for(1s);
  const long before = watch.ProcessorTicks();
  std::this_thread::sleep_for(60s);
  const long ticks = watch.ProcessorTicks() - before;
  const std::string status = ReadFile("/proc/" + std::to_string(watch.WatchPid()) + "/status");
  std::smatch resident;
  ASSERT_TRUE(std::regex_search(status, resident, std::regex(R"(VmRSS:\s+(\d+) kB)")));
  const long kib = std::atol(resident[1].str().c_str());
  std::cout << "idle for 60 s: " << ticks << " clock ticks of " << sysconf(_SC_CLK_TCK)
            << " a second, " << kib << " KiB resident\n";
  EXPECT_LE(ticks, 1);
  if (!program_runner::kSanitizerBuild) {
    EXPECT_LT(kib, 8 * 1024);
  }
  EXPECT_EQ(watch.Runs().size(), 1u) << Dump(watch);
  EXPECT_EQ(watch.Stop().status, 0);
}

}  // namespace
}  // namespace zul

#endif  // _WIN32
