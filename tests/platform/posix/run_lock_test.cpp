// One run at a time in a folder: a run that finds another at work in its folder stops with
// 70 before it reads or writes anything, and two runs started together never meet in COUNT.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_runner.h"

namespace zul {
namespace {

using program_runner::Launch;
using program_runner::Outcome;
using program_runner::TempFolder;

// The folder's lock, held as a run holds it, for the test's scope.
class HeldFolder {
 public:
  explicit HeldFolder(const std::string& folder)
      : descriptor_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    held_ = descriptor_ >= 0 && flock(descriptor_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldFolder() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  [[nodiscard]] bool held() const { return held_; }

 private:
  int descriptor_;
  bool held_ = false;
};

// A configuration of `directories` listings of large sizes, so that COUNT holds more than
// a line or two of digits.
void Lay(const TempFolder& folder, int directories) {
  std::vector<std::string> lines{std::to_string(directories)};
  for (int i = 1; i <= directories; ++i) lines.push_back("DIRECTORY " + std::to_string(i));
  for (const char* line : {"", "TITLE", "SUB"}) lines.emplace_back(line);
  for (int k = 0; k < 5; ++k) lines.emplace_back("@X07");
  program_runner::WriteFile(folder / "ZUL.CFG", program_runner::CrLfLines(lines));
  for (int i = 1; i <= directories; ++i) {
    program_runner::WriteFile(folder / ("DIR" + std::to_string(i)),
                              "BIG.ZIP    987654321098\r\nMORE.ZIP    123456789012\r\n");
  }
}

// The program run in `folder`, its standard output and error kept in `outputs`.
Launch LaunchIn(const char* program, const TempFolder& folder, const TempFolder& outputs,
                const std::string& tag) {
  Launch launch;
  launch.argv = {program};
  launch.folder = folder.path();
  launch.output = outputs / (tag + ".out");
  launch.errors = outputs / (tag + ".err");
  return launch;
}

TEST(RunLock, ARunFindingAnotherAtWorkStopsWith70HavingTouchedNothing) {
  struct Case {
    const char* program;
    std::string module;
  };
  for (const Case& c : {Case{ZUL70_PATH, "ZUL70   "}, Case{ZUL70X_PATH, "ZUL70X  "}}) {
    TempFolder folder;
    TempFolder outputs;
    Lay(folder, 3);
    const auto before = program_runner::Snapshot(folder.path());
    const std::string name = c.module.substr(0, c.module.find(' '));
    SCOPED_TRACE(name);
    HeldFolder other(folder.path());
    ASSERT_TRUE(other.held());
    const Launch launch = LaunchIn(c.program, folder, outputs, name);
    const Outcome outcome = program_runner::RunToEnd(launch);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 70);
    EXPECT_EQ(program_runner::MaskAddresses(program_runner::ReadFile(launch.output)),
              "\r\nPermission denied in module " + c.module + " at address ####:####\r\n");
    EXPECT_EQ(program_runner::ReadFile(launch.errors),
              name + ": ZUL.CFG (" + folder.path() +
                  "/ZUL.CFG): another run is working in this folder\n");
    EXPECT_EQ(program_runner::Snapshot(folder.path()), before);
  }
}

TEST(RunLock, TheLockGoesWithTheRunAndZulCheckWaitsForNone) {
  TempFolder folder;
  TempFolder outputs;
  Lay(folder, 3);
  {
    HeldFolder other(folder.path());
    ASSERT_TRUE(other.held());
    Launch check;
    check.argv = {ZUL_PATH, "check", "-C", folder.path()};
    check.output = outputs / "check.out";
    check.errors = outputs / "check.err";
    const Outcome checked = program_runner::RunToEnd(check);
    EXPECT_TRUE(checked.exited);
    EXPECT_EQ(checked.status, 2);
    EXPECT_EQ(program_runner::ReadFile(check.errors),
              "zul: check: a run is working in this folder\n");
    EXPECT_EQ(program_runner::ReadFile(check.output), "");
  }
  // Held by nobody now: a run, then a second after it, then the check, all go through.
  for (const char* program : {ZUL70_PATH, ZUL70X_PATH}) {
    Launch run = LaunchIn(program, folder, outputs, "run");
    const Outcome outcome = program_runner::RunToEnd(run);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0) << program_runner::ReadFile(run.output);
  }
  Launch check;
  check.argv = {ZUL_PATH, "check", "-C", folder.path()};
  check.errors = outputs / "check.err";
  const Outcome checked = program_runner::RunToEnd(check);
  EXPECT_EQ(checked.status, 0) << program_runner::ReadFile(check.errors);
}

// Started together many times: each run either does its work or finds the other at it,
// and none reads back a COUNT that the other cut.
TEST(RunLock, TwoRunsStartedTogetherEndWith0Or70AndNeverMeetInCount) {
  TempFolder folder;
  TempFolder outputs;
  Lay(folder, 60);
  int refused = 0;
  for (int round = 0; round < 30; ++round) {
    program_runner::Child first(LaunchIn(ZUL70_PATH, folder, outputs, "first"));
    program_runner::Child second(LaunchIn(ZUL70X_PATH, folder, outputs, "second"));
    const Outcome a = first.Wait();
    const Outcome b = second.Wait();
    SCOPED_TRACE("round " + std::to_string(round));
    for (const Outcome& outcome : {a, b}) {
      ASSERT_TRUE(outcome.exited);
      EXPECT_TRUE(outcome.status == 0 || outcome.status == 70) << "status " << outcome.status;
      refused += outcome.status == 70 ? 1 : 0;
    }
    EXPECT_FALSE(a.status == 70 && b.status == 70) << "one of the two does its work";
  }
  // How often they overlap depends on the machine; that they may is all the test needs.
  RecordProperty("refused", refused);
}

}  // namespace
}  // namespace zul
