// The built programs run as a user runs them: each in a fresh folder of its own, standard
// input from the null device, standard output to a file, and every file left behind
// compared with what the run may write. Faults are real ones: read-only files, folders where
// files belong, FIFOs, symbolic links, resource limits. On Windows the same runs are made
// wherever the system has what they need; FIFOs, symbolic links and resource limits are
// POSIX's alone, and so are the cases that use them.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "program_cases.h"
#include "program_runner.h"

namespace zul {
namespace {

using program_cases::ConfigurationCases;
using program_cases::DeepPrefix;
using program_cases::Exactly;
using program_cases::FailureCases;
using program_cases::HeaderShowing;
using program_cases::kCountAfterDirectory2;
using program_cases::ListingCases;
using program_cases::ManyBlocks;
using program_cases::ManyBlocksListing;
using program_cases::NoticeCases;
using program_cases::Progress;
using program_cases::PutDeepSetUp;
using program_cases::PutManyBlocksConfig;
using program_cases::Report;
using program_cases::RunCase;
using program_cases::Sandbox;
using program_cases::Worked;
using program_cases::WorkedInput;
using program_cases::WorkedOutputs;
using program_cases::Written;
using program_runner::Child;
using program_runner::FirstDifference;
using program_runner::kSanitizerBuild;
using program_runner::Launch;
using program_runner::MaskAddresses;
using program_runner::Outcome;
using program_runner::ReadFile;
using program_runner::Snapshot;
using program_runner::WaitUntil;
using testing::Entry;

void ExpectSame(std::string_view expected, std::string_view actual, std::string_view what) {
  const std::string difference = FirstDifference(expected, actual);
  EXPECT_TRUE(difference.empty()) << what << ": " << difference;
}

// Every file after the run is as it was before, except the written ones, which exist and
// pass their checks; nothing else appears.
void ExpectFolder(const std::map<std::string, std::string>& before,
                  const std::map<std::string, std::string>& after,
                  const std::vector<Written>& written) {
  std::map<std::string, const Written*> by_name;
  for (const auto& w : written) by_name[w.name] = &w;
  for (const auto& [name, bytes] : after) {
    if (!before.contains(name) && !by_name.contains(name)) {
      ADD_FAILURE() << "the run left " << name << " (" << bytes.size() << " bytes)";
    }
  }
  for (const auto& [name, bytes] : before) {
    if (by_name.contains(name)) continue;
    const auto it = after.find(name);
    if (it == after.end()) {
      ADD_FAILURE() << name << " is gone";
    } else {
      ExpectSame(bytes, it->second, name + " changed");
    }
  }
  for (const auto& w : written) {
    const auto it = after.find(w.name);
    if (it == after.end()) {
      ADD_FAILURE() << w.name << " was not written";
    } else {
      const std::string wrong = w.check(it->second);
      EXPECT_TRUE(wrong.empty()) << "in " << w.name << ": " << wrong;
    }
  }
}

// The text with every "<work>" in it replaced by the folder's path.
std::string ReplacedWork(std::string text, std::string_view work) {
  constexpr std::string_view kWork = "<work>";
  for (auto at = text.find(kWork); at != std::string::npos; at = text.find(kWork, at)) {
    text.replace(at, kWork.size(), work);
    at += work.size();
  }
  return text;
}

// Notices as they can be compared on every system. Windows words its reasons its own way
// (and wine in another again) and writes its paths with "\\": there the reason a line ends
// with, where it is the system's, is left out, and every "/" is a "\\".
std::string SystemNeutral(std::string notices) {
#ifdef _WIN32
  std::string neutral;
  std::size_t from = 0;
  for (std::size_t end = notices.find('\n'); end != std::string::npos;
       end = notices.find('\n', from)) {
    std::string line = notices.substr(from, end - from);
    from = end + 1;
    const bool own_words = line.find("LF line ends") != std::string::npos ||
                           line.find("byte-order mark") != std::string::npos ||
                           line.find("runs past columns") != std::string::npos ||
                           line.find("looks like UTF-8") != std::string::npos ||
                           line.find("refused as") != std::string::npos;
    if (const auto reason = line.rfind(": "); !own_words && reason != std::string::npos) {
      line.replace(reason + 2, std::string::npos, "<the system's words>");
    }
    std::replace(line.begin(), line.end(), '/', '\\');
    neutral += line + "\n";
  }
  return neutral + notices.substr(from);
#else
  return notices;
#endif
}

void ExpectRuns(const std::vector<RunCase>& cases) {
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    c.arrange(box);
    const auto before = Snapshot(box.work());
    const Outcome outcome = box.Run(c.program, c.limits);
    ASSERT_TRUE(outcome.exited) << outcome;
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(MaskAddresses(box.Output()), c.output);
    if (c.errors) {
      EXPECT_EQ(SystemNeutral(box.Errors()), SystemNeutral(ReplacedWork(*c.errors, box.work())));
    }
    ExpectFolder(before, Snapshot(box.work()), c.written);
  }
}

// --- The worked run ---

// Every output byte of the worked run from both programs, and the same again over the files
// of an earlier run made longer: an existing header or COUNT file is replaced, never
// appended to.
TEST(ProgramWorkedRun, BothProgramsWriteEveryByteOfTheWorkedRun) {
  struct Program {
    const char* path;
    const char* name;
  };
  for (const Program program : {Program{ZUL70_PATH, "ZUL70"}, Program{ZUL70X_PATH, "ZUL70X"}}) {
    SCOPED_TRACE(program.name);
    Sandbox box;
    box.PutWorkedInput();
    for (const bool over_old_files : {false, true}) {
      SCOPED_TRACE(over_old_files ? "over longer old files" : "in a fresh folder");
      if (over_old_files) {
        box.Put("DIR1.HED", std::string(2000, 'x'));
        box.Put("COUNT", std::string(100, 'y'));
      }
      const Outcome outcome = box.Run(program.path);
      ASSERT_TRUE(outcome.exited) << outcome;
      EXPECT_EQ(outcome.status, 0);
      ExpectSame(Worked("stdout", program.name), box.Output(), "stdout");
      const auto files = Snapshot(box.work());
      EXPECT_EQ(files.size(), 8u);
      for (const char* name : {"ZUL.CFG", "DIR1", "DIR2", "DIR3"}) {
        EXPECT_EQ(files.at(name), WorkedInput(name)) << name << " changed";
      }
      for (const char* name : {"DIR1.HED", "DIR2.HED", "DIR3.HED", "COUNT"}) {
        ASSERT_TRUE(files.contains(name)) << name;
        ExpectSame(Worked(name, program.name), files.at(name), name);
      }
    }
  }
}

// --- The configuration ---

TEST(ProgramConfiguration, FirstLineAndLengthDecideWhatIsWritten) {
  ExpectRuns(ConfigurationCases());
}

// --- Notices ---

// What a run tells on standard error once it has ended: the files it read with LF line ends
// or a byte-order mark, in the order it closed them,
// and the file it stopped at with the system's reason. Standard output and the files stay
// exactly as without the notices.
TEST(ProgramNotices, TellLfLineEndsAndTheFileARunStoppedAt) { ExpectRuns(NoticeCases()); }

// --- Failures ---

TEST(ProgramFailures, EachConditionLeavesTheFilesAsPromised) { ExpectRuns(FailureCases()); }

#ifndef _WIN32  // made with a FIFO and a resource limit, which are POSIX's
// A size limit that comes down once directory 1's header is whole: directory 2's header then
// holds exactly the bytes the system took, its first 512-byte block, or that and the part
// of the next block below the limit.
// Whether the process has the file open, as its descriptors in /proc say.
bool HoldsOpen(pid_t pid, const std::string& path) {
  const std::filesystem::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path(), unreadable) == path) return true;
  }
  return false;
}

TEST(ProgramFailures, DiskFullKeepsWhatTheHeaderGot) {
  for (const rlim_t limit : {rlim_t{512}, rlim_t{600}}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    Sandbox box;
    box.PutWorkedInput();
    box.Remove("DIR2");
    // Directory 2's listing is a FIFO that the test holds open, so the program waits in its
    // scan, directory 1 done, until the test has set the limit and fed the listing.
    ASSERT_EQ(mkfifo((box / "DIR2").c_str(), 0644), 0);
    const int feed = open((box / "DIR2").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(feed, 0);
    const auto before = Snapshot(box.work());
    Child child(box.LaunchOf(ZUL70_PATH));
    const bool first_done = WaitUntil([&] {
      struct stat status {};
      return !child.Running() ||
             (stat((box / "DIR1.HED").c_str(), &status) == 0 && status.st_size == 702);
    });
    ASSERT_TRUE(first_done && child.Running()) << "directory 1 was not reached";
    const rlimit size_limit{limit, limit};
    ASSERT_EQ(prlimit(child.pid(), RLIMIT_FSIZE, &size_limit, nullptr), 0);
    const std::string listing = WorkedInput("DIR2");
    ASSERT_EQ(write(feed, listing.data(), listing.size()), static_cast<ssize_t>(listing.size()));
    // The listing stays in the FIFO only while someone holds it open: the test lets go once
    // the program has it open too, or a program slow to get there would find it empty.
    const std::string fifo = std::filesystem::canonical(box / "DIR2").string();
    const bool opened = WaitUntil([&] { return !child.Running() || HoldsOpen(child.pid(), fifo); });
    close(feed);
    ASSERT_TRUE(opened) << "the program did not open directory 2's listing";
    const Outcome outcome = child.Wait();
    ASSERT_TRUE(outcome.exited) << outcome;
    EXPECT_EQ(outcome.status, 61);
    EXPECT_EQ(MaskAddresses(box.Output()),
              Progress("DIR1.HED") + Progress("DIR2.HED") + Report("Disk full"));
    ExpectFolder(
        before, Snapshot(box.work()),
        {Exactly("DIR1.HED", Worked("DIR1.HED")),
         Exactly("COUNT", std::string(kCountAfterDirectory2)),
         Exactly("DIR2.HED", Worked("DIR2.HED").substr(0, static_cast<std::size_t>(limit)))});
  }
}
#endif

// --- Listings ---

TEST(ProgramListings, UnusualListingsReadAsEntriesOrAsNothing) { ExpectRuns(ListingCases()); }

// --- The console ---

// "Creating & Updating  " and a name of 59 characters make one line of 80; a longer name
// starts a line of its own, in redirected output too.
TEST(ProgramConsole, AHeaderNameThatDoesNotFitStartsTheNextLine) {
  for (const std::string last : {"F2345\\", "F23456\\"}) {
    const std::string prefix = DeepPrefix(last);
    const std::string name = prefix + "DIR1.HED";
    SCOPED_TRACE(name);
    Sandbox box;
    const std::string folder = PutDeepSetUp(box, prefix);
    const Outcome outcome = box.Run(ZUL70_PATH);
    ASSERT_TRUE(outcome.exited) << outcome;
    EXPECT_EQ(outcome.status, 0);
    const std::string line = "Creating & Updating  " + std::string(name.size() > 59 ? "\r\n" : "");
    EXPECT_EQ(box.Output(), line + name + "\r\n");
    EXPECT_EQ(HeaderShowing(folder + "DIR1.HED", "     0", "      0")
                  .check(ReadFile(box / (folder + "DIR1.HED"))),
              "");
  }
}

// Without a standard output the progress lines are lost, and only they: the files opened
// in the meantime must not receive them.
TEST(ProgramConsole, NoStandardOutputLosesOnlyTheProgressLines) {
  Sandbox box;
  box.PutWorkedInput();
  const auto before = Snapshot(box.work());
  Launch launch = box.LaunchOf(ZUL70_PATH);
  launch.output_closed = true;
  const Outcome outcome = program_runner::RunToEnd(launch);
  ASSERT_TRUE(outcome.exited) << outcome;
  EXPECT_EQ(outcome.status, 0);
  ExpectFolder(before, Snapshot(box.work()), WorkedOutputs());
}

// 250,000 entries over some 60 read blocks of 128 KiB, and at every block boundary a line
// end split between its CR and its LF.
TEST(ProgramListings, LineEndsSplitAtEveryReadBlockCountExactly) {
  ManyBlocks made = ManyBlocksListing();
  std::string& listing = made.listing;
  ASSERT_EQ(made.splits, listing.size() / ManyBlocks::kBlock)
      << "a boundary without a split line end";
  ASSERT_EQ(made.bytes, 125125000);  // 250 times 1 + 2 + ... + 1000: 125,125 thousands

  Sandbox box;
  PutManyBlocksConfig(box);
  box.Put("DIR1", listing);
  listing.clear();
  listing.shrink_to_fit();
  const auto before = Snapshot(box.work());
  const Outcome outcome = box.Run(ZUL70_PATH);
  ASSERT_TRUE(outcome.exited) << outcome;
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(box.Output(), Progress("DIR1.HED"));
  ExpectFolder(before, Snapshot(box.work()),
               {HeaderShowing("DIR1.HED", "%250,000", "125,125"),
                Exactly("COUNT", "%250,000\r\n125,125\r\n")});
}

#ifndef _WIN32  // a sparse file, and the child's peak memory read through ptrace, are POSIX's
// A listing of `mib` MiB and one entry more: every byte is read, the count and the total
// stay exact, and the program's memory does not grow with the file. To be quick to make,
// each MiB of it holds 64 KiB of entry lines and then a hole, which reads as NUL bytes: they
// are dropped, so each hole joins the entry line after it, as a run of 960 KiB that no line
// may keep. Slow* suites: ctest gives them the label "slow", so that a quick run can leave
// them out.
void CountHugeListing(off_t mib, std::string_view entries, std::string_view thousands) {
  if (kSanitizerBuild) {
    GTEST_SKIP() << "sanitizer build: a read of gibibytes takes minutes, and its shadow "
                    "memory is beyond the bound";
  }
  Sandbox box;
  struct statvfs disk {};
  ASSERT_EQ(statvfs(box.work().c_str(), &disk), 0);
  const std::uint64_t free_bytes = std::uint64_t{disk.f_bavail} * disk.f_frsize;
  constexpr off_t kMiB = off_t{1} << 20;
  const off_t size = mib * kMiB;
  if (free_bytes < static_cast<std::uint64_t>(size) * 3) {
    GTEST_SKIP() << "less than three times the listing's size free";
  }

  std::string line = Entry("UPLOAD01.ZIP", "1234");
  line.resize(62, '.');
  line += "\r\n";
  ASSERT_EQ(line.size(), 64u);
  std::string lines;
  for (int k = 0; k < 1024; ++k) lines += line;  // 64 KiB
  const int file = open((box / "DIR1").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(ftruncate(file, size), 0);
  for (off_t at = 0; at < size; at += kMiB) {
    ASSERT_EQ(pwrite(file, lines.data(), lines.size(), at), static_cast<ssize_t>(lines.size()));
  }
  // One entry more, past the last mark.
  ASSERT_EQ(pwrite(file, line.data(), line.size(), size), static_cast<ssize_t>(line.size()));
  close(file);
  box.PutConfig({"1", "Huge", "", "Title", "Subtitle", "@X19", "@X0E", "@X1F", "@X0A", "@X0C"});

  Launch launch = box.LaunchOf(ZUL70_PATH);
  launch.trace_peak = true;
  // Only a hang guard: an unoptimised build on two cores reads 2 GiB in about half a minute,
  // and an emulated one 4 GiB in about a minute and a half, so ten minutes leave room for a
  // slow machine that runs other tests beside it.
  const Outcome outcome = Child(launch).Wait(std::chrono::minutes(10));
  const std::string count = ReadFile(box / "COUNT");
  const std::string header = ReadFile(box / "DIR1.HED");
  box.Remove("DIR1");
  ASSERT_TRUE(outcome.exited) << outcome;
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(count, std::string(entries) + "\r\n" + std::string(thousands) + "\r\n");
  EXPECT_EQ(HeaderShowing("DIR1.HED", std::string(entries), std::string(thousands)).check(header),
            "");
  // The program's own high-water mark where the system lets the test read it; else the
  // child's, which also counts the test's own memory before the exec and so bounds it.
  const long peak_kib = outcome.own_peak_kib > 0 ? outcome.own_peak_kib : outcome.peak_kib;
  std::cout << "[  NOTE    ] peak resident memory " << peak_kib << " KiB (the child's "
            << outcome.peak_kib << " KiB)\n";
  // Under an emulator the figure is the emulator's, its translated code and its own heap
  // included: only a native run shows the program's.
  if (program_runner::kEmulator.empty()) {
    EXPECT_LT(peak_kib, 16 * 1024) << "peak resident memory in KiB";
  }
}

TEST(SlowProgramListings, TwoGibibyteListingCountsExactlyInLittleMemory) {
  // 2048 * 1024 + 1 entries of 1,234 bytes: 2,587,886,802 bytes, 2,587,887 thousands.
  CountHugeListing(2048, "%2,097,153", "%2,587,887");
}

// Past 4 GiB, where a 32-bit offset or a 32-bit size of a mapped window would wrap: the
// 32-bit builds read it whole too.
TEST(SlowProgramListings, ListingPastFourGibibytesIsReadWhole) {
  // 4096 * 1024 + 1 entries of 1,234 bytes: 5,175,772,370 bytes, 5,175,772 thousands.
  CountHugeListing(4096, "%4,194,305", "%5,175,772");
}
#endif

}  // namespace
}  // namespace zul
