// zul watch where the system's watch cannot be trusted (a network file system) or cannot be
// had at all: the real system, real files and the built ZUL70, but every watch reported as
// untrusted or refused, so that the folders are looked at every settle time instead.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "companion/watch_command.h"
#include "platform/system_platform.h"
#include "platform/system_watch_system.h"
#include "program_runner.h"

namespace zul {
namespace {

using namespace std::chrono_literals;
using program_runner::CrLfLines;
using program_runner::ReadFile;
using program_runner::TempFolder;
using program_runner::WaitUntil;
using program_runner::WriteFile;

constexpr std::chrono::milliseconds kSettle = 300ms;

// The system's services, but no folder's watch is to be trusted (or, `refused`, none can be
// had), the header program is the built one, and the test can stop the watch.
class LookingSystem final : public WatchSystem {
 public:
  explicit LookingSystem(bool refused) : refused_(refused) {}
  std::atomic<bool> stop{false};

  Time Now() override { return real_.Now(); }
  LocalTime LocalNow() override { return real_.LocalNow(); }
  bool OutputIsJournal() override { return false; }
  Watch WatchFolder(const std::string& folder) override {
    if (refused_) return {-1, false, "No space left on device"};
    Watch watch = real_.WatchFolder(folder);
    watch.trusted = false;
    return watch;
  }
  void Unwatch(int watch) override { real_.Unwatch(watch); }
  std::optional<std::vector<Entry>> ReadFolder(const std::string& folder) override {
    return real_.ReadFolder(folder);
  }
  std::optional<std::string> LinkTarget(const std::string& path) override {
    return real_.LinkTarget(path);
  }
  bool FolderExists(const std::string& path) override { return real_.FolderExists(path); }
  std::optional<std::string> ProgramBeside(const std::vector<std::string>&) override {
    return std::string(ZUL70_PATH);
  }
  Start StartProgram(const std::string& path) override {
    Start start = real_.StartProgram(path);
    if (start.started && during_first_run) {
      during_first_run();
      during_first_run = nullptr;
    }
    return start;
  }
  // Called once, as the first run starts: a change made while a run is in progress.
  std::function<void()> during_first_run;
  void PassStop(int signal) override { real_.PassStop(signal); }
  Wakeup Wait(std::optional<Time> until, bool take_events) override {
    // Short waits, so that the test's stop is seen soon.
    const Time soon = real_.Now() + 50ms;
    Wakeup wakeup = real_.Wait(until && *until < soon ? *until : soon, take_events);
    if (stop) wakeup.stop = SIGTERM;
    return wakeup;
  }

 private:
  SystemWatchSystem real_;
  bool refused_;
};

std::size_t Runs(const std::string& log) {
  std::istringstream lines(ReadFile(log));
  std::size_t runs = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": wrote ") != std::string::npos) ++runs;
  }
  return runs;
}

// The folder looked at every settle time: a listing appended to gives a run, a header
// written by another program none, and the log's first lines say how the folder is watched.
TEST(WatchLooking, AFolderWithoutATrustedWatchIsLookedAtEverySettleTime) {
  if (!program_runner::kEmulator.empty()) GTEST_SKIP() << "the run would need the emulator";
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "no watch to be had" : "a watch not to be trusted");
    const TempFolder board;
    WriteFile(board / "ZUL.CFG", CrLfLines({"1", "Uploads", "", "The BBS", "Files", "@X1B", "@X0E",
                                            "@X1F", "@X0A", "@X0C"}));
    WriteFile(board / "DIR1", "A.ZIP  100 01-02-27 A file\r\n");
    const std::string log = board / "watch.log";
    std::FILE* output = std::fopen(log.c_str(), "w");
    ASSERT_NE(output, nullptr);
    LookingSystem system(refused);
    SystemPlatform platform;
    WatchRequest request;
    request.folder = board.path();
    request.settle = kSettle;

    bool second_run = false;
    bool no_third = false;
    std::thread sysop([&] {
      if (!WaitUntil([&] { return Runs(log) >= 1; }, 15s)) {
        system.stop = true;
        return;
      }
      std::ofstream(board / "DIR1", std::ios::app | std::ios::binary)
          << "B.ZIP  2000 01-02-27 Another file\r\n";
      second_run = WaitUntil([&] { return Runs(log) >= 2; }, 15s);
      std::this_thread::sleep_for(3 * kSettle);
      std::ofstream(board / "DIR1.HED", std::ios::app | std::ios::binary) << "x";
      std::this_thread::sleep_for(4 * kSettle);
      no_third = Runs(log) == 2;
      system.stop = true;
    });
    const int status = RunWatch(request, platform, system, {"ZUL70"}, output);
    sysop.join();
    std::fclose(output);
    const std::string text = ReadFile(log);
    EXPECT_EQ(status, 0) << text;
    EXPECT_TRUE(second_run) << text;
    EXPECT_TRUE(no_third) << text;
    const std::string said = refused ? "it cannot be watched: No space left on device"
                                     : "its file system may change without this machine telling";
    EXPECT_NE(text.find(": looked at every 0.3 s, as " + said), std::string::npos) << text;
    EXPECT_NE(text.find("DIR1 changed: wrote DIR1.HED: status 0"), std::string::npos) << text;
  }
}

// A listing uploaded to while a run is in progress is a change: the look after the run
// compares with what was seen before it, not with what the folder holds by then.
TEST(WatchLooking, AChangeDuringARunGivesOneMoreRun) {
  if (!program_runner::kEmulator.empty()) GTEST_SKIP() << "the run would need the emulator";
  const TempFolder board;
  WriteFile(board / "ZUL.CFG", CrLfLines({"1", "Uploads", "", "The BBS", "Files", "@X1B", "@X0E",
                                          "@X1F", "@X0A", "@X0C"}));
  WriteFile(board / "DIR1", "A.ZIP  100 01-02-27 A file\r\n");
  const std::string log = board / "watch.log";
  std::FILE* output = std::fopen(log.c_str(), "w");
  ASSERT_NE(output, nullptr);
  LookingSystem system(true);
  system.during_first_run = [&] {
    std::ofstream(board / "DIR1", std::ios::app | std::ios::binary)
        << "B.ZIP  2000 01-02-27 Another file\r\n";
  };
  SystemPlatform platform;
  WatchRequest request;
  request.folder = board.path();
  request.settle = kSettle;
  bool second_run = false;
  std::thread sysop([&] {
    second_run = WaitUntil([&] { return Runs(log) >= 2; }, 15s);
    system.stop = true;
  });
  const int status = RunWatch(request, platform, system, {"ZUL70"}, output);
  sysop.join();
  std::fclose(output);
  const std::string text = ReadFile(log);
  EXPECT_EQ(status, 0) << text;
  EXPECT_TRUE(second_run) << text;
  EXPECT_NE(text.find("DIR1 changed: wrote DIR1.HED: status 0"), std::string::npos) << text;
}

}  // namespace
}  // namespace zul
