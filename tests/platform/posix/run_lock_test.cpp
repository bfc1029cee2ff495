// One run at a time in a folder: a run that finds another at work in a folder it writes in
// (its working folder, or the one its headers go to) stops with 70 before it writes anything,
// and two runs started together never meet in COUNT or in a header, whatever their rights.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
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

// The configuration of `directories` directories in `folder`, whose listings and headers lie
// where `prefix` leads.
void LayConfiguration(const std::string& folder, int directories, const std::string& prefix,
                      const std::string& title) {
  std::vector<std::string> lines{std::to_string(directories)};
  for (int i = 1; i <= directories; ++i) lines.push_back("DIRECTORY " + std::to_string(i));
  for (const std::string& line : {prefix, title, std::string("SUB")}) lines.push_back(line);
  for (int k = 0; k < 5; ++k) lines.emplace_back("@X07");
  program_runner::WriteFile(folder + "/ZUL.CFG", program_runner::CrLfLines(lines));
}

// Listings of large sizes, so that COUNT holds more than a line or two of digits; each size
// within its columns, so that the runs give no notice of their own.
void LayListings(const std::string& folder, int directories) {
  for (int i = 1; i <= directories; ++i) {
    program_runner::WriteFile(folder + "/DIR" + std::to_string(i),
                              "BIG.ZIP       9876543\r\nMORE.ZIP      1234567\r\n");
  }
}

void Lay(const TempFolder& folder, int directories) {
  LayConfiguration(folder.path(), directories, "", "TITLE");
  LayListings(folder.path(), directories);
}

bool CanTrace() {
  Launch trial;
  trial.argv = {"strace", "-f", "-o", "/dev/null", "true"};
  trial.search_path = true;
  const Outcome probe = program_runner::RunToEnd(trial);
  return probe.exited && probe.status == 0;
}

const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};

bool CanRunAsNobody() { return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0; }

// The program as `argv` runs it, held for a second by the system just after it opened its
// second listing.
std::vector<std::string> HeldAtTheSecondListing(const std::vector<std::string>& argv) {
  std::vector<std::string> held = {
      "strace", "-f",   "-o", "/dev/null",    "-E", "ASAN_OPTIONS=detect_leaks=0",
      "-P",     "DIR2", "-e", "trace=openat", "-e", "inject=openat:delay_exit=1000000"};
  held.insert(held.end(), argv.begin(), argv.end());
  return held;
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

// A run whose headers go to a folder another run holds stops there, before its first listing,
// having written nothing in either folder; zul check says the same of it.
TEST(RunLock, ARunWhoseHeaderFolderIsHeldStopsWith70HavingWrittenNothing) {
  TempFolder base;
  const std::string work = base / "work";
  const std::string lists = base / "lists";
  std::filesystem::create_directory(work);
  std::filesystem::create_directory(lists);
  LayConfiguration(work, 3, "../lists/", "TITLE");
  LayListings(lists, 3);
  program_runner::WriteFile(lists + "/DIR1.HED", "an old header");
  const auto work_before = program_runner::Snapshot(work);
  const auto lists_before = program_runner::Snapshot(lists);
  TempFolder outputs;
  HeldFolder other(lists);
  ASSERT_TRUE(other.held());
  Launch launch;
  launch.argv = {ZUL70_PATH};
  launch.folder = work;
  launch.output = outputs / "out";
  launch.errors = outputs / "err";
  const Outcome outcome = program_runner::RunToEnd(launch);
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 70);
  EXPECT_EQ(program_runner::MaskAddresses(program_runner::ReadFile(launch.output)),
            "\r\nPermission denied in module ZUL70    at address ####:####\r\n");
  EXPECT_EQ(program_runner::ReadFile(launch.errors),
            "ZUL70: ../lists/DIR1.HED (" + lists +
                "/DIR1.HED): another run is writing headers in this folder\n");
  EXPECT_EQ(program_runner::Snapshot(work), work_before);
  EXPECT_EQ(program_runner::Snapshot(lists), lists_before);

  Launch check;
  check.argv = {ZUL_PATH, "check", "-C", work};
  check.output = outputs / "check.out";
  check.errors = outputs / "check.err";
  const Outcome checked = program_runner::RunToEnd(check);
  EXPECT_TRUE(checked.exited);
  EXPECT_EQ(checked.status, 2);
  EXPECT_EQ(program_runner::ReadFile(check.errors),
            "zul: check: a run is working in " + lists + ", where the headers go\n");
}

// Two configurations that write one folder, run together many times: each run does its work
// or stops with 70, and every header is one run's, whole. Where each writes in the other's
// working folder, both may stop.
TEST(RunLock, TwoWorkingFoldersThatWriteOneFolderNeverMixAHeader) {
  struct Layout {
    const char* what;
    const char* first_prefix;
    const char* second_prefix;
    const char* headers;  // the folder the headers of both runs go to, or "" for each its own
  };
  constexpr int kDirectories = 40;
  for (const Layout& layout :
       {Layout{"one header folder for both", "../lists/", "../lists/", "lists"},
        Layout{"each writing in the other's folder", "../second/", "../first/", ""}}) {
    SCOPED_TRACE(layout.what);
    TempFolder base;
    TempFolder outputs;
    for (const char* folder : {"first", "second", "lists"}) {
      std::filesystem::create_directory(base / folder);
    }
    LayConfiguration(base / "first", kDirectories, layout.first_prefix, "TITLE ONE");
    LayConfiguration(base / "second", kDirectories, layout.second_prefix, "TITLE TWO");
    for (const char* folder : {"first", "second", "lists"})
      LayListings(base / folder, kDirectories);
    int stopped = 0;
    for (int round = 0; round < 25; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      Launch one = LaunchIn(ZUL70_PATH, base, outputs, "one");
      one.folder = base / "first";
      Launch two = LaunchIn(ZUL70X_PATH, base, outputs, "two");
      two.folder = base / "second";
      program_runner::Child first(one);
      program_runner::Child second(two);
      const Outcome a = first.Wait();
      const Outcome b = second.Wait();
      for (const Outcome& outcome : {a, b}) {
        ASSERT_TRUE(outcome.exited);
        EXPECT_TRUE(outcome.status == 0 || outcome.status == 70) << "status " << outcome.status;
        stopped += outcome.status == 70 ? 1 : 0;
      }
      if (*layout.headers != '\0') {
        EXPECT_FALSE(a.status == 70 && b.status == 70) << "only the header folder is shared";
      }
      for (const char* folder : {"first", "second", "lists"}) {
        for (const auto& [name, bytes] : program_runner::Snapshot(base / folder)) {
          if (!name.ends_with(".HED")) continue;
          // ZUL70 writes 702 bytes with the first title, ZUL70X 704 with the second.
          const bool first_whole =
              bytes.size() == 702 && bytes.find("TITLE ONE") != std::string::npos;
          const bool second_whole = bytes.size() == 704 &&
                                    bytes.find("TITLE TWO") != std::string::npos &&
                                    bytes.ends_with("\r\n");
          EXPECT_TRUE(first_whole || second_whole)
              << folder << "/" << name << ": " << bytes.size() << " bytes, mixed";
        }
      }
    }
    RecordProperty(std::string("stopped, ") + layout.what, stopped);
  }
}

// Two runs by a user who may write and search the working folder but not read it: neither
// can open the folder to lock it, and both lock ZUL.CFG, so the second, started while the
// first is held at its work, stops with 70. A header folder that the user may not read gets
// no lock, and the run says that it went on without one.
TEST(RunLock, RunsThatMayNotReadTheirFolderStillKeepEachOtherOut) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "needs root and setpriv to run as another user";
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  TempFolder base;
  TempFolder outputs;
  const std::string work = base / "work";
  const std::string lists = base / "lists";
  std::filesystem::create_directory(work);
  std::filesystem::create_directory(lists);
  LayConfiguration(work, 5, "", "TITLE");
  LayListings(work, 5);
  for (const std::string& folder : {work, lists}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0300), 0);
  }
  ASSERT_EQ(chmod(outputs.path().c_str(), 0777), 0);

  std::vector<std::string> as_nobody = kAsNobody;
  as_nobody.emplace_back(ZUL70_PATH);
  Launch held;
  held.argv = HeldAtTheSecondListing(as_nobody);
  held.search_path = true;
  held.folder = work;
  held.output = outputs / "held.out";
  held.errors = outputs / "held.err";
  Launch second;
  second.argv = as_nobody;
  second.folder = work;
  second.output = outputs / "second.out";
  second.errors = outputs / "second.err";
  program_runner::Child first(held);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const Outcome b = program_runner::RunToEnd(second);
  const Outcome a = first.Wait();
  ASSERT_TRUE(a.exited && b.exited);
  EXPECT_EQ(a.status, 0) << program_runner::ReadFile(held.output);
  EXPECT_EQ(b.status, 70) << program_runner::ReadFile(second.output);
  EXPECT_EQ(program_runner::ReadFile(second.errors),
            "ZUL70: ZUL.CFG (" + work + "/ZUL.CFG): another run is working in this folder\n");
  // strace has its own words there; the program has none.
  EXPECT_EQ(program_runner::ReadFile(held.errors).find("ZUL70"), std::string::npos);

  // The same user, its headers in a folder it may not read: no lock, and a notice.
  ASSERT_EQ(chmod(work.c_str(), 0700), 0);
  LayConfiguration(work, 5, "../lists/", "TITLE");
  ASSERT_EQ(chown((work + "/ZUL.CFG").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(lists.c_str(), 0700), 0);
  LayListings(lists, 5);
  for (int i = 1; i <= 5; ++i) {
    ASSERT_EQ(chown((lists + "/DIR" + std::to_string(i)).c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(lists.c_str(), 0300), 0);
  const Outcome alone = program_runner::RunToEnd(second);
  ASSERT_TRUE(alone.exited);
  EXPECT_EQ(alone.status, 0) << program_runner::ReadFile(second.output);
  EXPECT_EQ(program_runner::ReadFile(second.errors),
            "ZUL70: ../lists/DIR1.HED (" + lists +
                "/DIR1.HED): no lock could be had on this folder, so the run went on without one: "
                "another run writing here at the same time would not have been kept out\n");
  ASSERT_EQ(chmod(lists.c_str(), 0700), 0);
  ASSERT_EQ(chmod(work.c_str(), 0700), 0);
}

}  // namespace
}  // namespace zul
