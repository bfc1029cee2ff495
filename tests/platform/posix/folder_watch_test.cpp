// The folder index is told of every change another program makes while a run goes on: a run
// held just after it made DIR2.HED, while another program writes a listing or a header
// beside it, finds what was written, on tmpfs and on disk alike, with the watch and without.

#include "platform/posix/folder_watch.h"

#include <gtest/gtest.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "forwarding_platform.h"
#include "generator/program.h"
#include "generator/program_variant.h"
#include "platform/posix/folder_names.h"
#include "platform/posix/platform.h"
#include "program_runner.h"

namespace zul {
namespace {

namespace fs = std::filesystem;

constexpr long kTmpfsMagic = 0x01021994;

// A fresh folder below `base`, removed with what it holds.
class FolderIn {
 public:
  explicit FolderIn(const std::string& base) {
    std::string pattern = base + "/zul-watch-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = fs::canonical(pattern).string();
  }
  ~FolderIn() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  FolderIn(const FolderIn&) = delete;
  FolderIn& operator=(const FolderIn&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string operator/(std::string_view name) const {
    return path_ + "/" + std::string(name);
  }

 private:
  std::string path_;
};

// Where the runs are tried: the disk the temporary folder is on, and tmpfs where the machine
// has one at /dev/shm.
std::vector<std::string> Places() {
  std::vector<std::string> places{fs::temp_directory_path().string()};
  struct statfs system {};
  if (statfs("/dev/shm", &system) == 0 && static_cast<long>(system.f_type) == kTmpfsMagic &&
      access("/dev/shm", W_OK) == 0) {
    places.emplace_back("/dev/shm");
  }
  return places;
}

void Put(const std::string& path, std::string_view bytes) {
  program_runner::WriteFile(path, bytes);
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FolderWatch, TellsAnotherProgramsChangeButNotTheRunsOwnCreate) {
  for (const std::string& place : Places()) {
    SCOPED_TRACE(place);
    FolderIn folder(place);
    ASSERT_FALSE(folder.path().empty());
    FolderWatch watch;
    const int watched = watch.Start(folder.path().c_str());
    ASSERT_GE(watched, 0) << "a local file system gives a watch";
    EXPECT_TRUE(watch.Unchanged(watched));
    Put(folder / "MINE", "");
    watch.Made(watched, "MINE");
    EXPECT_TRUE(watch.Unchanged(watched)) << "the run's own create";
    Put(folder / "THEIRS", "");
    EXPECT_FALSE(watch.Unchanged(watched)) << "another program's create";
    // Started again, as when the folder is read again, it is unchanged until the next change.
    EXPECT_EQ(watch.Start(folder.path().c_str()), watched);
    EXPECT_TRUE(watch.Unchanged(watched));
    fs::remove(folder / "MINE");
    EXPECT_FALSE(watch.Unchanged(watched)) << "a removal";
    watch.Start(folder.path().c_str());
    fs::rename(folder / "THEIRS", folder / "OTHER");
    EXPECT_FALSE(watch.Unchanged(watched)) << "a rename";
    watch.Start(folder.path().c_str());
    Put(folder / "OTHER", "changed");  // contents are no name change
    EXPECT_TRUE(watch.Unchanged(watched));
    watch.Stop(watched);
    watch.Stop(watched);
  }
}

// The run's own create is known by its name alone, the event's name ending at its first NUL:
// names of every length around the eight bytes compared at a time, the name made differing
// from the one noted in any one byte, longer or shorter, or noted with NULs that the system's
// create stops at.
TEST(FolderWatch, TheRunsOwnCreateIsTheNameNotedExactly) {
  FolderIn folder(fs::temp_directory_path().string());
  ASSERT_FALSE(folder.path().empty());
  FolderWatch watch;
  int case_number = 0;
  const auto own = [&](const std::string& made, std::string_view noted) {
    const int watched = watch.Start(folder.path().c_str());
    EXPECT_GE(watched, 0);
    Put(folder / made, "");
    watch.Made(watched, noted);
    const bool unchanged = watch.Unchanged(watched);
    fs::remove(folder / made);
    watch.Stop(watched);
    ++case_number;
    return unchanged;
  };
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (std::size_t size = 1; size <= 25; ++size) {
    const std::string name = letters.substr(0, size);
    SCOPED_TRACE(name);
    EXPECT_TRUE(own(name, name));
    for (std::size_t at = 0; at < size; ++at) {
      std::string other = name;
      other[at] = 'a';
      EXPECT_FALSE(own(other, name)) << "made " << other;
    }
    EXPECT_FALSE(own(name + "Z", name)) << "made longer";
    if (size > 1) {
      EXPECT_FALSE(own(name.substr(0, size - 1), name)) << "made shorter";
    }
    // Noted with NULs after it, where the system made the name up to the first of them: the
    // event's name is the same bytes, padded with NULs, and yet not the name noted.
    for (const std::size_t nuls : {std::size_t{1}, std::size_t{3}, 8 - size % 8}) {
      EXPECT_FALSE(own(name, name + std::string(nuls, '\0'))) << nuls << " NULs";
    }
  }
  EXPECT_GT(case_number, 25 * 4);
}

TEST(FolderWatch, NoWatchOffALocalFileSystemOrWhenTurnedOff) {
  FolderWatch watch;
  EXPECT_EQ(watch.Start("/proc/self"), -1) << "a file system not known to be local";
  EXPECT_FALSE(watch.Unchanged(-1));
  FolderWatch off(false);
  EXPECT_EQ(off.Start(fs::temp_directory_path().c_str()), -1);
}

// A folder of more entries than one reading of the system hands over is read whole, the
// first look and the watched one alike: every name is found in another case and keyed, and
// of two spellings the first in byte order is given, or the other one than the run's own.
TEST(FolderNames, AFolderOfManyEntriesIsReadWhole) {
  for (const std::string& place : Places()) {
    SCOPED_TRACE(place);
    FolderIn folder(place);
    ASSERT_FALSE(folder.path().empty());
    std::vector<std::string> made;
    for (int k = 0; k < 3000; ++k) {
      made.push_back("entry-" + std::to_string(k) + "-with-a-name-long-enough.x");
      Put(folder / made.back(), "");
    }
    for (int k = 0; k < 3000; k += 7) fs::remove(folder / made[static_cast<std::size_t>(k)]);
    Put(folder / "Twin", "");
    Put(folder / "TWIN", "");
    const fs::path before = fs::current_path();
    fs::current_path(folder.path());
    OpenedFolders folders;
    folders.SetWorking(folder.path());
    FolderNames names(folders);
    const auto upper = [](std::string name) {
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return name;
    };
    for (int look = 0; look < 2; ++look) {
      SCOPED_TRACE(look == 0 ? "first look" : "watched");
      EXPECT_EQ(names.FindIgnoringCase(folder.path(), upper(made.back())), made.back());
      EXPECT_EQ(names.FindIgnoringCase(folder.path(), "twin"), "TWIN");
    }
    for (int k = 0; k < 3000; ++k) {
      const std::string& name = made[static_cast<std::size_t>(k)];
      EXPECT_EQ(names.KnownMissing(folder.path(), upper(name)), k % 7 == 0) << name;
    }
    EXPECT_TRUE(names.KnownMissing(folder.path(), "NEVER-MADE"));
    EXPECT_EQ(names.OtherSpelling(folder.path(), "TWIN", "TWIN"), "Twin");
    EXPECT_EQ(names.OtherSpelling(folder.path(), made[1], made[1]), std::nullopt);
    EXPECT_EQ(names.OtherSpelling(folder.path(), upper(made[1]), upper(made[1])), made[1]);
    fs::current_path(before);
  }
}

// "." leads to the working folder, which only a change of it replaces: the index answers for
// names through "." without looking at it again, until the working folder changes; then the
// folder is looked at by its path, which may lead to another folder by now.
TEST(FolderNames, AnIndexAnswersForTheWorkingFolderOnlyWhileItIsTheOneIndexed) {
  for (const std::string& place : Places()) {
    SCOPED_TRACE(place);
    FolderIn first(place);
    FolderIn second(place);
    ASSERT_FALSE(first.path().empty());
    ASSERT_FALSE(second.path().empty());
    Put(second / "x.hed", "");
    const fs::path before = fs::current_path();
    fs::current_path(first.path());
    OpenedFolders folders;
    folders.SetWorking(first.path());
    FolderNames names(folders);
    // The first look reads the folder without a watch, so the index cannot answer yet; the
    // second reads it again, watched.
    EXPECT_FALSE(names.FindIgnoringCase(first.path(), "X.HED").has_value());
    EXPECT_FALSE(names.KnownMissing(first.path(), "X.HED"));
    EXPECT_FALSE(names.FindIgnoringCase(first.path(), "X.HED").has_value());
    EXPECT_TRUE(names.KnownMissing(first.path(), "X.HED"));
    EXPECT_FALSE(names.Changed(first.path()));
    EXPECT_FALSE(names.Changed(first.path())) << "asked again";
    // The working folder changes, and the first folder's path comes to lead to the second.
    fs::current_path(second.path());
    folders.SetWorking(second.path());
    names.WorkingFolderChanged();
    const std::string away = first.path() + "-away";
    fs::rename(first.path(), away);
    fs::rename(second.path(), first.path());
    EXPECT_TRUE(names.Changed(first.path())) << "its path leads to another folder";
    fs::rename(first.path(), second.path());
    fs::rename(away, first.path());
    fs::current_path(before);
  }
}

// A name asked for again is answered without working its key out again: the answers, asked
// in turn of names held and not, in other cases, after the run's own creates and after the
// folder was read again, are always what the folder holds.
TEST(FolderNames, ANameAskedAgainIsAnsweredAsTheFolderHoldsIt) {
  for (const std::string& place : Places()) {
    SCOPED_TRACE(place);
    FolderIn folder(place);
    ASSERT_FALSE(folder.path().empty());
    Put(folder / "COUNT", "");
    Put(folder / "DIR1", "");
    OpenedFolders folders;
    FolderNames names(folders);
    EXPECT_FALSE(names.FindIgnoringCase(folder.path(), "DIR1.HED").has_value());
    EXPECT_FALSE(names.FindIgnoringCase(folder.path(), "DIR1.HED").has_value());
    std::vector<std::string> held{"COUNT", "DIR1"};
    const auto ask = [&](std::string_view name) {
      const bool there = std::any_of(held.begin(), held.end(), [&](const std::string& entry) {
        return entry.size() == name.size() &&
               std::equal(entry.begin(), entry.end(), name.begin(), [](char a, char b) {
                 return std::toupper(static_cast<unsigned char>(a)) ==
                        std::toupper(static_cast<unsigned char>(b));
               });
      });
      EXPECT_EQ(names.KnownMissing(folder.path(), name), !there) << name;
    };
    for (const std::string_view name :
         {"COUNT", "COUNT", "count", "COUNT", "DIR1.HED", "DIR1.HED", "COUN", "COUNTS", "COUNT",
          "DIR1", "dir1", "DIR1", "COUNT"}) {
      ask(name);
    }
    // The run makes DIR1.HED: the index holds it from then on.
    Put(folder / "DIR1.HED", "");
    names.Added(folder.path(), "DIR1.HED");
    held.push_back("DIR1.HED");
    EXPECT_FALSE(names.Changed(folder.path()));
    for (const std::string_view name : {"DIR1.HED", "DIR1.HED", "COUNT", "dir1.hed", "DIR2.HED"}) {
      ask(name);
    }
    // Another program makes NEW: the folder is read again, and the new index answers.
    Put(folder / "NEW", "");
    EXPECT_TRUE(names.Changed(folder.path()));
    EXPECT_EQ(names.FindIgnoringCase(folder.path(), "new"), std::optional<std::string>("NEW"));
    held.push_back("NEW");
    for (const std::string_view name : {"NEW", "NEW", "COUNT", "COUNT", "DIR1.HED", "OLD"}) {
      ask(name);
    }
  }
}

// The real platform, with the console kept, that calls `pause` once, just after the run has
// made or opened for writing the file whose full name ends with `at`: the run is held there
// while another program changes the folder.
class PausingPlatform final : public ForwardingPlatform {
 public:
  PausingPlatform(Platform& below, std::string at, std::function<void()> pause)
      : ForwardingPlatform(below), at_(std::move(at)), pause_(std::move(pause)) {}
  OpenResult OpenForWriting(std::string_view full_name) override {
    OpenResult made = ForwardingFileSystem::OpenForWriting(full_name);
    if (full_name.ends_with(at_) && pause_) std::exchange(pause_, nullptr)();
    return made;
  }
  bool StandardInputIsTerminal() override { return false; }
  bool StandardOutputIsTerminal() override { return false; }
  void WriteStandardOutput(std::string_view bytes) override { output_ += bytes; }
  void WriteStandardError(std::string_view bytes) override { output_ += bytes; }
  [[nodiscard]] const std::string& output() const { return output_; }

 private:
  std::string at_;
  std::function<void()> pause_;
  std::string output_;
};

// Five directories; every listing there but the ones left out.
void Lay(const FolderIn& folder, const std::vector<int>& missing) {
  std::vector<std::string> lines{"5", "ONE", "TWO", "THREE", "FOUR", "FIVE", "", "T", "S"};
  for (int k = 0; k < 5; ++k) lines.emplace_back("@X07");
  Put(folder / "ZUL.CFG", program_runner::CrLfLines(lines));
  for (int i = 1; i <= 5; ++i) {
    if (std::find(missing.begin(), missing.end(), i) == missing.end()) {
      Put(folder / ("DIR" + std::to_string(i)), "FILE.ZIP    1000\r\n");
    }
  }
}

struct HeldCase {
  std::string_view what;
  std::vector<int> missing;  // listings not there at the start
  std::string_view written;  // what another program writes while the run is held
  std::string_view header;   // directory 4's header as it is found after the run
};
const HeldCase kHeldCases[] = {
    {"a listing written", {4}, "dir4", "DIR4.HED"},
    {"a header in capitals written", {}, "DIR4.HED", "DIR4.HED"},
    {"a header in lower case written", {}, "dir4.hed", "dir4.hed"},
};

// What the held run must leave: status 0, one header for directory 4, the one written.
void ExpectHeldRunFound(const FolderIn& folder, const HeldCase& c, int status,
                        const std::string& output) {
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> entries = Entries(folder.path());
  const auto headers_4 = std::count_if(entries.begin(), entries.end(), [](const std::string& name) {
    return name.size() == 8 && (name[3] == '4') &&
           (name.starts_with("DIR") || name.starts_with("dir"));
  });
  EXPECT_EQ(headers_4, 1) << "one header for directory 4, not a second beside it";
  EXPECT_EQ(program_runner::ReadFile(folder / std::string(c.header)).size(), 702u);
}

TEST(HeldRun, AnotherProgramsChangeIsSeenWithTheWatchAndWithout) {
  for (const std::string& place : Places()) {
    for (const bool watched : {true, false}) {
      // A large folder is searched name by name rather than read whole.
      for (const int others : {0, 1500}) {
        for (const HeldCase& c : kHeldCases) {
          SCOPED_TRACE(place + (watched ? ", watched, " : ", no watch, ") + std::to_string(others) +
                       " other entries: " + std::string(c.what));
          FolderIn folder(place);
          ASSERT_FALSE(folder.path().empty());
          Lay(folder, c.missing);
          for (int k = 0; k < others; ++k) Put(folder / ("OTHER" + std::to_string(k)), "");
          const fs::path before = fs::current_path();
          fs::current_path(folder.path());
          int status = -1;
          std::string output;
          {
            PosixPlatform posix(watched);
            PausingPlatform platform(posix, "DIR2.HED", [&] {
              Put(folder / std::string(c.written),
                  c.written.starts_with("dir4") && c.written.size() == 4 ? "G.ZIP   5\r\n" : "old");
            });
            status = RunProgram(platform, platform, kZul70);
            output = platform.output();
          }
          fs::current_path(before);
          ExpectHeldRunFound(folder, c, status, output);
        }
      }
    }
  }
}

// The built program held by the system itself: its opening of DIR2.HED is made to take a
// second, and another program writes half a second in.
TEST(HeldRun, TheBuiltProgramHeldAtItsOpeningSeesTheChange) {
  program_runner::Launch trial;
  trial.argv = {"strace", "-f", "-o", "/dev/null", "true"};
  trial.search_path = true;
  const program_runner::Outcome probe = program_runner::RunToEnd(trial);
  if (!probe.exited || probe.status != 0) GTEST_SKIP() << "strace cannot trace here";
  for (const std::string& place : Places()) {
    for (const HeldCase& c : kHeldCases) {
      SCOPED_TRACE(place + ": " + std::string(c.what));
      FolderIn folder(place);
      ASSERT_FALSE(folder.path().empty());
      Lay(folder, c.missing);
      program_runner::Launch launch;
      // A sanitizer build's leak check cannot run under a tracer: it is left out there.
      launch.argv = {"strace", "-f", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0"};
      for (const char* arg : {"-P", "DIR2.HED", "-e", "trace=openat", "-e",
                              "inject=openat:delay_exit=1000000", ZUL70_PATH}) {
        launch.argv.emplace_back(arg);
      }
      launch.folder = folder.path();
      launch.output = folder / "output";
      launch.search_path = true;
      program_runner::Child run(launch);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      Put(folder / std::string(c.written), c.written.size() == 4 ? "G.ZIP   5\r\n" : "old");
      const program_runner::Outcome outcome = run.Wait();
      const std::string output = program_runner::ReadFile(folder / "output");
      fs::remove(folder / "output");
      ASSERT_TRUE(outcome.exited);
      ExpectHeldRunFound(folder, c, outcome.status, output);
    }
  }
}

// The working folder moved away or removed while the run is held: every header the run
// shows is made whole, in the folder the run works in, and where a name no longer leads
// anywhere the run ends with the condition of a missing path, never as if the header had
// been made. With the watch, the index is told of both.
TEST(HeldRun, TheWorkingFolderMovedOrRemovedMidRun) {
  for (const std::string& place : Places()) {
    for (const bool watched : {true, false}) {
      for (const bool removed : {false, true}) {
        SCOPED_TRACE(place + (watched ? ", watched, " : ", no watch, ") +
                     (removed ? "removed" : "moved"));
        FolderIn folder(place);
        ASSERT_FALSE(folder.path().empty());
        Lay(folder, {});
        const std::string moved = folder.path() + "-moved";
        const fs::path before = fs::current_path();
        fs::current_path(folder.path());
        std::string output;
        {
          PosixPlatform posix(watched);
          PausingPlatform platform(posix, "DIR2.HED", [&] {
            if (removed) {
              fs::remove_all(folder.path());
            } else {
              fs::rename(folder.path(), moved);
            }
          });
          (void)RunProgram(platform, platform, kZul70);
          output = platform.output();
        }
        fs::current_path(before);
        const bool ended = output.find(" in module ") != std::string::npos;
        if (ended) {
          EXPECT_NE(output.find("Path not found"), std::string::npos) << output;
        }
        if (removed) {
          EXPECT_TRUE(ended) << output;
        }
        for (int i = 1; i <= 5; ++i) {
          const std::string header = "DIR" + std::to_string(i) + ".HED";
          if (output.find("Creating & Updating  " + header) == std::string::npos) {
            EXPECT_TRUE(ended) << header << " not shown, and no condition: " << output;
            EXPECT_FALSE(fs::exists(moved + "/" + header)) << header;
          } else if (!removed) {
            EXPECT_EQ(program_runner::ReadFile(moved + "/" + header).size(), 702u) << header;
          }
        }
        EXPECT_FALSE(fs::exists(folder.path())) << "nothing made where the folder was";
        std::error_code ignored;
        fs::remove_all(moved, ignored);
      }
    }
  }
}

// A watch costs the run's end several milliseconds, as the system takes it down: the built
// program makes one only where the index must answer more than once for a folder, that is
// where two headers or more are missing, never on a night where one is.
TEST(HeldRun, TheBuiltProgramWatchesAFolderOnlyFromItsSecondLookup) {
  program_runner::Launch trial;
  trial.argv = {"strace", "-f", "-o", "/dev/null", "true"};
  trial.search_path = true;
  const program_runner::Outcome probe = program_runner::RunToEnd(trial);
  if (!probe.exited || probe.status != 0) GTEST_SKIP() << "strace cannot trace here";
  struct Night {
    int missing;  // headers not there yet, the last ones
    bool watched;
  };
  for (const std::string& place : Places()) {
    for (const Night night : {Night{0, false}, Night{1, false}, Night{2, true}, Night{5, true}}) {
      SCOPED_TRACE(place + ": " + std::to_string(night.missing) + " headers missing");
      FolderIn folder(place);
      ASSERT_FALSE(folder.path().empty());
      Lay(folder, {});
      // The nights after the first find COUNT there, as the first left it.
      if (night.missing < 5) Put(folder / "COUNT", "     1\r\n      1\r\n");
      for (int i = 1; i <= 5 - night.missing; ++i) {
        Put(folder / ("DIR" + std::to_string(i) + ".HED"), "old");
      }
      const std::string trace = folder.path() + "-trace";
      program_runner::Launch launch;
      launch.argv = {"strace",  "-f",
                     "-o",      trace,
                     "-E",      "ASAN_OPTIONS=detect_leaks=0",
                     "-e",      "trace=inotify_init1,inotify_add_watch",
                     ZUL70_PATH};
      launch.folder = folder.path();
      launch.output = folder / "output";
      launch.search_path = true;
      const program_runner::Outcome outcome = program_runner::RunToEnd(launch);
      const std::string calls = program_runner::ReadFile(trace);
      fs::remove(trace);
      ASSERT_TRUE(outcome.exited);
      EXPECT_EQ(outcome.status, 0) << program_runner::ReadFile(folder / "output");
      EXPECT_EQ(calls.find("inotify_add_watch") != std::string::npos, night.watched) << calls;
      for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(program_runner::ReadFile(folder / ("DIR" + std::to_string(i) + ".HED")).size(),
                  702u)
            << "directory " << i;
      }
    }
  }
}

// The built program held in its exclusive create of DIR3.HED, on a first night, while another
// program makes dir3.hed: the folder had no header when the run looked, so only a look after
// the create can see the other spelling. One header for directory 3 is left, the one that was
// made by the other program, written whole by the run.
TEST(HeldRun, AHeaderMadeInAnotherCaseDuringTheCreateLeavesNoTwin) {
  program_runner::Launch trial;
  trial.argv = {"strace", "-f", "-o", "/dev/null", "true"};
  trial.search_path = true;
  const program_runner::Outcome probe = program_runner::RunToEnd(trial);
  if (!probe.exited || probe.status != 0) GTEST_SKIP() << "strace cannot trace here";
  for (const std::string& place : Places()) {
    SCOPED_TRACE(place);
    FolderIn folder(place);
    ASSERT_FALSE(folder.path().empty());
    Lay(folder, {});
    program_runner::Launch launch;
    launch.argv = {"strace", "-f", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0"};
    for (const char* arg : {"-P", "DIR3.HED", "-e", "trace=openat", "-e",
                            "inject=openat:delay_enter=1000000", ZUL70_PATH}) {
      launch.argv.emplace_back(arg);
    }
    launch.folder = folder.path();
    launch.output = folder / "output";
    launch.search_path = true;
    program_runner::Child run(launch);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Put(folder / "dir3.hed", "old");
    const program_runner::Outcome outcome = run.Wait();
    const std::string output = program_runner::ReadFile(folder / "output");
    fs::remove(folder / "output");
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0) << output;
    const std::vector<std::string> entries = Entries(folder.path());
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "DIR3.HED"), 0)
        << "no twin beside dir3.hed";
    EXPECT_EQ(program_runner::ReadFile(folder / "dir3.hed").size(), 702u);
    for (const char* other : {"DIR1.HED", "DIR2.HED", "DIR4.HED", "DIR5.HED"}) {
      EXPECT_EQ(program_runner::ReadFile(folder / other).size(), 702u) << other;
    }
  }
}

}  // namespace
}  // namespace zul
