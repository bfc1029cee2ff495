// A run finishes in the folder it started in: its working folder renamed while it is at work,
// alone or with a copy put at its old path, changes nothing it does. The built program is held
// by the system itself just after it opened the second listing, and the folder is moved then.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"

namespace zul {
namespace {

namespace fs = std::filesystem;
using program_runner::ReadFile;
using program_runner::TempFolder;
using program_runner::WriteFile;

bool CanTrace() {
  program_runner::Launch trial;
  trial.argv = {"strace", "-f", "-o", "/dev/null", "true"};
  trial.search_path = true;
  const program_runner::Outcome probe = program_runner::RunToEnd(trial);
  return probe.exited && probe.status == 0;
}

// Five directories whose listings each hold one file of `size` bytes, and the headers of an
// earlier night in lower case, as another system left them.
void Lay(const std::string& folder, const std::string& size) {
  std::vector<std::string> lines{"5", "ONE", "TWO", "THREE", "FOUR", "FIVE", "", "T", "S"};
  for (int k = 0; k < 5; ++k) lines.emplace_back("@X07");
  WriteFile(folder + "/ZUL.CFG", program_runner::CrLfLines(lines));
  for (int i = 1; i <= 5; ++i) {
    WriteFile(folder + "/DIR" + std::to_string(i), "FILE.ZIP    " + size + "\r\n");
    WriteFile(folder + "/dir" + std::to_string(i) + ".hed", "old");
  }
}

// The names in a folder, sorted.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(MovedWorkingFolder, TheRunFinishesInTheFolderItStartedIn) {
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  // What the run writes where nothing moves: the reference for every case.
  TempFolder reference_base;
  const std::string reference = reference_base / "work";
  fs::create_directory(reference);
  Lay(reference, "5000");
  program_runner::Launch plain;
  plain.argv = {ZUL70_PATH};
  plain.folder = reference;
  ASSERT_EQ(program_runner::RunToEnd(plain).status, 0);

  for (const bool copy_at_old_path : {false, true}) {
    SCOPED_TRACE(copy_at_old_path ? "a copy put at the old path" : "renamed alone");
    TempFolder base;
    const std::string work = base / "work";
    const std::string moved = base / "moved";
    fs::create_directory(work);
    Lay(work, "5000");
    // The copy differs: other sizes, no listing 4, headers of its own in capitals.
    TempFolder copy_base;
    const std::string copy = copy_base / "copy";
    fs::create_directory(copy);
    Lay(copy, "9999000");
    fs::remove(copy + "/DIR4");
    for (int i = 1; i <= 5; ++i)
      fs::rename(copy + "/dir" + std::to_string(i) + ".hed",
                 copy + "/DIR" + std::to_string(i) + ".HED");
    const auto copy_before = program_runner::Snapshot(copy);

    program_runner::Launch launch;
    launch.argv = {"strace", "-f", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0"};
    for (const char* arg : {"-P", "DIR2", "-e", "trace=openat", "-e",
                            "inject=openat:delay_exit=1000000", ZUL70_PATH}) {
      launch.argv.emplace_back(arg);
    }
    launch.folder = work;
    launch.output = base / "output";
    launch.search_path = true;
    program_runner::Child run(launch);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    fs::rename(work, moved);
    if (copy_at_old_path) fs::rename(copy, work);
    const program_runner::Outcome outcome = run.Wait();
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0) << ReadFile(base / "output");

    // Every header in the run's own folder, as the run would have written it unmoved, and
    // no twin beside the lower-case headers that were there.
    EXPECT_EQ(Entries(moved), Entries(reference));
    for (int i = 1; i <= 5; ++i) {
      const std::string header = "/dir" + std::to_string(i) + ".hed";
      EXPECT_EQ(ReadFile(moved + header), ReadFile(reference + header)) << header;
    }
    EXPECT_EQ(ReadFile(moved + "/COUNT"), ReadFile(reference + "/COUNT"));
    if (copy_at_old_path) {
      EXPECT_EQ(program_runner::Snapshot(work), copy_before) << "the copy is left alone";
    } else {
      EXPECT_FALSE(fs::exists(work)) << "nothing is made at the old path";
    }
  }
}

}  // namespace
}  // namespace zul
