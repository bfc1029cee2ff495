// Out of memory ends ZUL70 and ZUL70X with 7, "Out of memory", and zul with its own 7,
// whatever the limit on the address space at which the program starts: whether the memory
// is refused to an allocation or to a system call (a listing's view, a folder's reading),
// and never by a signal. The built programs run under every limit from one at which the
// loader itself cannot start them (its 127, counted apart) to one that is enough, in steps
// of 64 KiB and then of 4 KiB around each change of outcome.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "program_runner.h"

namespace zul {
namespace {

namespace fs = std::filesystem;
using program_runner::Launch;
using program_runner::Outcome;
using program_runner::TempFolder;

constexpr rlim_t kKiB = 1024;
// Far too small: the loader cannot map the C++ library in it.
constexpr rlim_t kFarTooSmall = 1024 * kKiB;
// Beyond any sound run of these workloads: a sweep that has not ended well by then fails.
constexpr rlim_t kCeiling = 64 * 1024 * kKiB;

// The loader's own failure to start the program, as against the program's statuses.
constexpr int kLoaderFailed = 127;

std::string Named(const Outcome& outcome) {
  if (outcome.timed_out) return "hung";
  if (!outcome.exited) return "signal " + std::to_string(outcome.signal);
  if (outcome.status == kLoaderFailed) return "loader's 127";
  return "status " + std::to_string(outcome.status);
}

// One sweep: the program's launch, what to put back in its folder before each run, and what
// to check of the folder after it.
struct Sweep {
  Launch launch;
  std::function<void()> reset;
  std::function<void(const std::string& outcome)> check_files;
  std::set<int> statuses;  // those the program may end with, the loader's 127 apart
};

// Every outcome over the limits, counted: 64 KiB steps from far too small until the run has
// ended normally at four steps running, then 4 KiB steps within 64 KiB of each change.
std::map<std::string, int> SweepLimits(Sweep& sweep) {
  std::map<rlim_t, std::string> outcomes;
  const auto run = [&](rlim_t limit) {
    if (outcomes.contains(limit)) return;
    sweep.reset();
    Launch launch = sweep.launch;
    launch.limits.address_space = limit;
    const Outcome outcome = program_runner::RunToEnd(launch);
    const std::string named = Named(outcome);
    outcomes[limit] = named;
    SCOPED_TRACE(std::to_string(limit / kKiB) + " KiB: " + named);
    if (outcome.exited && outcome.status != kLoaderFailed) {
      EXPECT_TRUE(sweep.statuses.contains(outcome.status));
    }
    sweep.check_files(named);
  };
  int normal_ends = 0;
  rlim_t limit = kFarTooSmall;
  for (; normal_ends < 4 && limit <= kCeiling; limit += 64 * kKiB) {
    run(limit);
    normal_ends = outcomes[limit] == "status 0" ? normal_ends + 1 : 0;
  }
  EXPECT_EQ(normal_ends, 4) << "no normal end below " << kCeiling / kKiB << " KiB";
  std::vector<rlim_t> changes;
  for (auto it = std::next(outcomes.begin()); it != outcomes.end(); ++it) {
    if (it->second != std::prev(it)->second) changes.push_back(std::prev(it)->first);
  }
  for (const rlim_t change : changes) {
    for (rlim_t fine = change - 64 * kKiB; fine <= change + 128 * kKiB; fine += 4 * kKiB) {
      run(fine);
    }
  }
  // Below the highest limit at which the loader still could not map the libraries, the
  // program never started: where even the loader's own pages cannot be had, the system ends
  // it with a signal before the loader can say so. Just above that limit, the loader can map
  // the libraries but not the small pages it maps for itself after them, which it does not
  // check: a SIGSEGV there, below the lowest limit at which the program ended by itself, is
  // the loader's too.
  rlim_t loader_failed_below = 0;
  rlim_t started_from = 0;
  for (const auto& [at, named] : outcomes) {
    if (named == "loader's 127") loader_failed_below = at;
    if (started_from == 0 && named.starts_with("status ")) started_from = at;
  }
  std::map<std::string, int> counts;
  for (const auto& [at, named] : outcomes) {
    const bool before_start =
        named.starts_with("signal ") &&
        (at < loader_failed_below || (at < started_from && named == "signal 11"));
    ++counts[before_start ? "loader's " + named : named];
    EXPECT_TRUE(before_start || (!named.starts_with("signal ") && named != "hung"))
        << at / kKiB << " KiB: " << named << ", not a status";
  }
  EXPECT_GT(counts["loader's 127"], 0) << "the sweep did not start far enough down";
  return counts;
}

void Show(const std::string& what, const std::map<std::string, int>& counts) {
  std::cout << what << ":";
  for (const auto& [named, count] : counts) std::cout << " " << named << " x" << count;
  std::cout << "\n";
}

std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = program_runner::ReadFile(entry.path().string());
  }
  return files;
}

// A folder of `directories` listings, each `listing`, and the configuration that names them;
// with `lower_case`, the listings' names are in lower case on disk, so that the run reads the
// folder to find each.
void LayDirectories(const TempFolder& folder, int directories, const std::string& listing,
                    bool lower_case = false) {
  std::vector<std::string> lines{std::to_string(directories)};
  for (int i = 1; i <= directories; ++i) lines.push_back("AREA " + std::to_string(i));
  for (const char* line : {"", "NIGHTLY FILES", "ALL AREAS"}) lines.emplace_back(line);
  for (int k = 0; k < 5; ++k) lines.emplace_back("@X07");
  program_runner::WriteFile(folder / "ZUL.CFG", program_runner::CrLfLines(lines));
  for (int i = 1; i <= directories; ++i) {
    program_runner::WriteFile(folder / ((lower_case ? "dir" : "DIR") + std::to_string(i)), listing);
  }
}

// What a run leaves is what an unlimited run leaves, as far as it got: every header there is
// whole, COUNT holds the two lines of some directory, and nothing else is made.
Sweep ProgramSweep(const char* program, const TempFolder& folder) {
  const std::map<std::string, std::string> inputs = Files(folder.path());
  Launch launch;
  launch.argv = {program};
  launch.folder = folder.path();
  launch.errors = "/dev/null";
  const Outcome whole_run = program_runner::RunToEnd(launch);
  EXPECT_EQ(Named(whole_run), "status 0") << "the workload does not run without a limit";
  const std::map<std::string, std::string> whole = Files(folder.path());
  const auto reset = [&folder, inputs] {
    for (const auto& [name, bytes] : Files(folder.path())) {
      if (!inputs.contains(name)) fs::remove(folder / name);
    }
  };
  const auto check_files = [&folder, whole](const std::string& outcome) {
    int torn = 0;
    for (const auto& [name, bytes] : Files(folder.path())) {
      const auto expected = whole.find(name);
      if (expected == whole.end()) {
        ++torn;
      } else if (name == "COUNT") {
        const auto first = bytes.find("\r\n");
        if (first == std::string::npos || bytes.find("\r\n", first + 2) != bytes.size() - 2) {
          ++torn;
        }
      } else if (bytes != expected->second) {
        ++torn;
      }
    }
    EXPECT_EQ(torn, 0) << "files not as a whole run leaves them, after " << outcome;
  };
  return {launch, reset, check_files, {0, 7}};
}

bool Skipped() { return program_runner::kSanitizerBuild || !program_runner::kEmulator.empty(); }

TEST(SlowOutOfMemory, TheProgramsEndWithSevenAtEveryLimit) {
  if (Skipped()) GTEST_SKIP() << "a sanitizer or an emulator has memory needs of its own";
  struct Workload {
    const char* name;
    const char* program;
    std::function<void(const TempFolder&)> lay;
  };
  const std::string small_listing = "FILE.ZIP    123456 01-01-90 A file\r\nMORE.ZIP      7890\r\n";
  std::string big_listing;  // 3.9 MB: read through a view of it
  for (int k = 0; k < 60000; ++k) {
    big_listing += "FILE" + std::to_string(10000 + k % 10000) +
                   ".ZIP    123456 01-01-90 A file of the nightly upload areas.\r\n";
  }
  const Workload workloads[] = {
      {"first night of 2,000 directories", ZUL70_PATH,
       [&](const TempFolder& f) { LayDirectories(f, 2000, small_listing); }},
      {"first night of 2,000 directories in lower case", ZUL70X_PATH,
       [&](const TempFolder& f) { LayDirectories(f, 2000, small_listing, true); }},
      {"a listing of 3.9 MB", ZUL70_PATH,
       [&](const TempFolder& f) { LayDirectories(f, 1, big_listing); }},
      {"the worked example", ZUL70_PATH,
       [](const TempFolder& f) { fs::copy(std::string(ZUL_GOLDEN_DIR) + "/input", f.path()); }},
      {"the worked example", ZUL70X_PATH,
       [](const TempFolder& f) { fs::copy(std::string(ZUL_GOLDEN_DIR) + "/input", f.path()); }},
  };
  for (const Workload& workload : workloads) {
    SCOPED_TRACE(std::string(workload.program) + " on " + workload.name);
    TempFolder folder;
    workload.lay(folder);
    Sweep sweep = ProgramSweep(workload.program, folder);
    Show(fs::path(workload.program).filename().string() + ", " + workload.name, SweepLimits(sweep));
  }
}

// The check does what the run would, in memory: lacking memory for it, zul says so with its
// own 7, and never foresees a stop the run would not meet.
TEST(SlowOutOfMemory, TheCheckEndsWithSevenAtEveryLimit) {
  if (Skipped()) GTEST_SKIP() << "a sanitizer or an emulator has memory needs of its own";
  const std::string small_listing = "FILE.ZIP    123456 01-01-90 A file\r\nMORE.ZIP      7890\r\n";
  std::string big_listing;
  for (int k = 0; k < 60000; ++k) {
    big_listing += "FILE" + std::to_string(10000 + k % 10000) +
                   ".ZIP    123456 01-01-90 A file of the nightly upload areas.\r\n";
  }
  const std::pair<const char*, std::function<void(const TempFolder&)>> workloads[] = {
      {"first night of 2,000 directories",
       [&](const TempFolder& f) { LayDirectories(f, 2000, small_listing); }},
      {"a listing of 3.9 MB", [&](const TempFolder& f) { LayDirectories(f, 1, big_listing); }},
      {"the worked example",
       [](const TempFolder& f) { fs::copy(std::string(ZUL_GOLDEN_DIR) + "/input", f.path()); }},
  };
  for (const auto& [name, lay] : workloads) {
    SCOPED_TRACE(std::string("zul check on ") + name);
    TempFolder folder;
    lay(folder);
    const std::map<std::string, std::string> inputs = Files(folder.path());
    Sweep sweep;
    sweep.launch.argv = {ZUL_PATH, "check"};
    sweep.launch.folder = folder.path();
    sweep.launch.errors = "/dev/null";
    sweep.reset = [] {};
    sweep.check_files = [&](const std::string& outcome) {
      EXPECT_TRUE(Files(folder.path()) == inputs) << "the check changed the folder, " << outcome;
    };
    sweep.statuses = {0, 7};
    Show(std::string("zul check, ") + name, SweepLimits(sweep));
  }
}

}  // namespace
}  // namespace zul
