// zul check held against the real ZUL70 on the same folders: for every case of the program
// tests that the inputs, the names and the permissions decide, and for set-ups of its own,
// check runs first and must leave the folder byte for byte as it was; then ZUL70 runs there,
// and what check said it would do must be what it did: its exit status and condition, the
// file it stopped at, each header and COUNT made, left or changed, and every header drawn
// as the run then wrote it. Cases whose outcome no dry run can foresee, or that need a
// build of the program other than ZUL70, are named as left out.
//
// The folders are arranged with FIFOs, symbolic links and other users, which are POSIX's.

#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "companion/terminal_rendering.h"
#include "conventions/run_time_condition.h"
#include "platform/host_names.h"
#include "program_cases.h"
#include "program_runner.h"
#include "tmux_window.h"

namespace zul {
namespace {

using program_cases::ConfigurationCases;
using program_cases::DeepPrefix;
using program_cases::FailureCases;
using program_cases::GoldenPath;
using program_cases::ListingCases;
using program_cases::ManyBlocksListing;
using program_cases::NoticeCases;
using program_cases::PutDeepSetUp;
using program_cases::PutManyBlocksConfig;
using program_cases::RunCase;
using program_cases::Sandbox;
using program_cases::Worked;
using program_cases::WorkedInput;
using program_runner::Launch;
using program_runner::MakeReadOnly;
using program_runner::Outcome;
using program_runner::ReadFile;
using program_runner::Snapshot;
using program_runner::TempFolder;

const std::vector<std::string> kAsAnotherUser = {"/usr/bin/setpriv", "--reuid=65534",
                                                 "--regid=65534", "--clear-groups"};

bool CanRunAsAnotherUser() { return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0; }

struct ZulRun {
  Outcome outcome;
  std::string out;
  std::string err;
};

// zul check in the folder, its standard output and error kept apart from it, with the
// colour variables unset whatever the tests' environment holds.
ZulRun Check(const std::string& folder, std::vector<std::string> options, bool another_user) {
  const TempFolder scratch;
  Launch launch;
  if (another_user) launch.argv = kAsAnotherUser;
  launch.argv.insert(launch.argv.end(),
                     {"/usr/bin/env", "-u", "NO_COLOR", "-u", "COLORTERM", ZUL_PATH, "check"});
  launch.argv.insert(launch.argv.end(), options.begin(), options.end());
  launch.folder = folder;
  launch.output = scratch / "out";
  launch.errors = scratch / "err";
  ZulRun run;
  run.outcome = program_runner::RunToEnd(launch);
  run.out = ReadFile(launch.output);
  run.err = ReadFile(launch.errors);
  return run;
}

// What check said of a file the run writes: where it is, and what the run would do to it
// ("" where it said nothing, for a name that leads to no file or a directory not reached).
struct SaidFile {
  std::string host;
  std::string outcome;
};

struct SaidDirectory {
  int number = 0;
  bool reached = false;
  std::optional<std::pair<std::string, std::string>> counts;
  SaidFile header;
};

struct CheckSaid {
  std::vector<SaidDirectory> directories;
  SaidFile count;
  int condition = 0;
  std::string condition_text;
  std::string at;
};

CheckSaid ReadCheck(const std::string& report) {
  static const std::regex kDirectory(R"re(Directory (\d+)(, not reached)?)re");
  static const std::regex kCounts(R"re(  counts   Files (.*), K-Bytes (.*))re");
  static const std::regex kWritten(
      R"((?:  header   |COUNT )(?:[^ ]* )?\(([^()]*)\)(?:: (made new|unchanged|unchanged apart from its date|changed|not written|written to a device))?)");
  static const std::regex kStop(R"re(  stops    (\d+) "([^"]*)"(?: at (.*))?)re");
  CheckSaid said;
  std::istringstream lines(report);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, match, kDirectory)) {
      said.directories.push_back({std::stoi(match[1]), !match[2].matched, std::nullopt, {}});
    } else if (std::regex_match(line, match, kCounts) && !said.directories.empty()) {
      said.directories.back().counts = {match[1], match[2]};
    } else if (std::regex_match(line, match, kWritten)) {
      SaidFile file{match[1], match[2]};
      if (line.starts_with("COUNT")) {
        said.count = file;
      } else if (!said.directories.empty()) {
        said.directories.back().header = file;
      }
    } else if (std::regex_match(line, match, kStop)) {
      said.condition = std::stoi(match[1]);
      said.condition_text = match[2];
      said.at = match[3];
    }
  }
  return said;
}

// The drawing that `check --show` gives after its report.
std::string ShownHeader(const std::string& out) {
  static const std::regex kMarker(
      R"(\nThe header of directory \d+, [^\n]*, as the run would write it:\n)");
  std::smatch match;
  if (!std::regex_search(out, match, kMarker)) return "(no drawing)";
  return out.substr(static_cast<std::size_t>(match.position(0) + match.length(0)));
}

// A regular file's bytes, through any links; nothing for anything else.
std::optional<std::string> Contents(const std::string& path) {
  std::error_code ignored;
  if (path.empty() || !std::filesystem::is_regular_file(path, ignored)) return std::nullopt;
  return ReadFile(path);
}

// Where the date of the run stands in a header: row 5 from column 95, after five rows of 82,
// 102, 94, 106 and 94 bytes and their line ends.
constexpr std::size_t kDateOffset = 84 + 104 + 96 + 108 + 96 + 94;
constexpr std::size_t kDateLength = 10;

bool DifferOnlyInDate(const std::string& before, const std::string& after) {
  if (before.size() != after.size() || before == after) return false;
  for (std::size_t k = 0; k < before.size(); ++k) {
    if (before[k] != after[k] && (k < kDateOffset || k >= kDateOffset + kDateLength)) {
      return false;
    }
  }
  return true;
}

void ExpectOutcome(const SaidFile& said, const std::optional<std::string>& before,
                   const std::optional<std::string>& after, const std::string& what) {
  SCOPED_TRACE(what + " " + said.host + ", which check says is " +
               (said.outcome.empty() ? "not written" : said.outcome));
  if (said.outcome == "made new") {
    EXPECT_FALSE(before.has_value());
    EXPECT_TRUE(after.has_value());
  } else if (said.outcome == "unchanged") {
    EXPECT_TRUE(before && after && *before == *after);
  } else if (said.outcome == "unchanged apart from its date") {
    EXPECT_TRUE(before && after && DifferOnlyInDate(*before, *after));
  } else if (said.outcome == "changed") {
    ASSERT_TRUE(before && after);
    EXPECT_NE(*before, *after);
    EXPECT_FALSE(DifferOnlyInDate(*before, *after));
  } else {
    EXPECT_EQ(before, after);
  }
}

// The file a path leads to, whatever its name: its device and inode, or where every link
// of the path leads for a file that is not there.
std::string FileKey(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) {
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  }
  return std::filesystem::weakly_canonical(path).string();
}

// Every file of the folder whose bytes or kind differ between the two snapshots, by the
// file it is, so that two names of one file are one.
std::set<std::string> Differing(const std::string& folder,
                                const std::map<std::string, std::string>& before,
                                const std::map<std::string, std::string>& after) {
  std::set<std::string> differing;
  std::set<std::string> names;
  for (const auto& [name, bytes] : before) names.insert(name);
  for (const auto& [name, bytes] : after) names.insert(name);
  for (const auto& name : names) {
    const auto was = before.find(name);
    const auto is = after.find(name);
    if (was == before.end() || is == after.end() || was->second != is->second) {
      differing.insert(FileKey(folder + "/" + name));
    }
  }
  return differing;
}

struct CheckCase {
  std::string name;
  std::function<void(const Sandbox&)> arrange;
  bool another_user = false;  // check and the run both as a user without root's rights
  mode_t work_mode = 0777;    // the working folder's rights for another user
};

void ExpectCheckForesees(const CheckCase& c) {
  SCOPED_TRACE(c.name);
  Sandbox box;
  c.arrange(box);
  if (c.another_user) {
    ASSERT_EQ(chmod(box.work().c_str(), c.work_mode), 0);
  }
  const auto before = Snapshot(box.work());

  const ZulRun check = Check(box.work(), {"--color=never"}, c.another_user);
  ASSERT_TRUE(check.outcome.exited) << check.outcome;
  EXPECT_EQ(check.err, "");
  EXPECT_TRUE(Snapshot(box.work()) == before) << "check changed the folder";
  const CheckSaid said = ReadCheck(check.out);
  SCOPED_TRACE("check said:\n" + check.out);
  // A listing or header that is not a disk file: the check foresees nothing past it, which
  // the run then cannot belie. It must be right about the file.
  static const std::regex kUnknown(
      R"(\n  unknown  [^\n]* \(([^()\n]*)\) is (a device|a FIFO)[^\n]*)");
  if (std::smatch unknown; std::regex_search(check.out, unknown, kUnknown)) {
    struct stat status {};
    ASSERT_EQ(stat(unknown[1].str().c_str(), &status), 0) << unknown[1];
    EXPECT_FALSE(S_ISREG(status.st_mode)) << unknown[1] << " is a disk file";
    EXPECT_EQ(check.outcome.status, 1);
    std::cout << "[  NOTE    ] not foreseen: \"" << c.name << "\": " << unknown[1]
              << " is not a disk file\n";
    return;
  }

  // What check would draw for each header it says the run writes, and the files it names
  // as they are before the run.
  std::map<int, std::string> drawings;
  std::vector<std::pair<SaidFile, std::string>> named = {{said.count, "COUNT"}};
  for (const SaidDirectory& directory : said.directories) {
    named.emplace_back(directory.header, "header " + std::to_string(directory.number));
    const std::string& outcome = directory.header.outcome;
    if (outcome.empty() || outcome == "not written" || outcome == "written to a device") continue;
    const ZulRun show = Check(
        box.work(), {"--color=never", "--show", std::to_string(directory.number)}, c.another_user);
    drawings[directory.number] = ShownHeader(show.out);
  }
  std::map<std::string, std::optional<std::string>> named_before;
  for (const auto& [file, what] : named) named_before[file.host] = Contents(file.host);

  Launch launch = box.LaunchOf(ZUL70_PATH);
  if (c.another_user)
    launch.argv.insert(launch.argv.begin(), kAsAnotherUser.begin(), kAsAnotherUser.end());
  const Outcome run = program_runner::RunToEnd(launch);
  ASSERT_TRUE(run.exited) << run;
  const auto after = Snapshot(box.work());

  EXPECT_EQ(check.outcome.status, run.status == 0 ? 0 : 1);
  EXPECT_EQ(said.condition, run.status);
  if (run.status != 0) {
    EXPECT_EQ(said.condition_text, ConditionText(run.status));
  }
  // The file the run stopped at, as its own notice names it.
  std::string notice;
  std::istringstream errors(box.Errors());
  for (std::string line; std::getline(errors, line);) {
    if (line.find(": LF line ends; ") == std::string::npos &&
        line.find(": starts with a UTF-8 byte-order mark, ") == std::string::npos &&
        line.find(" runs past columns 15 to 21") == std::string::npos &&
        line.find(" looks like UTF-8, ") == std::string::npos) {
      notice = line;
    }
  }
  if (!notice.empty()) {
    EXPECT_EQ("ZUL70: " + said.at, notice);
  } else {
    EXPECT_TRUE(said.at.empty() || said.at.starts_with("line 1 of ZUL.CFG")) << said.at;
  }

  std::set<std::string> claimed;
  for (const auto& [file, what] : named) {
    const auto now = Contents(file.host);
    ExpectOutcome(file, named_before[file.host], now, what);
    if (file.outcome == "made new" || file.outcome == "changed" ||
        file.outcome == "unchanged apart from its date") {
      claimed.insert(FileKey(file.host));
    }
  }
  EXPECT_EQ(Differing(box.work(), before, after), claimed)
      << "the files the run changed are not the ones check named";

  for (const auto& [number, drawing] : drawings) {
    const auto header =
        Contents(said.directories[static_cast<std::size_t>(number - 1)].header.host);
    ASSERT_TRUE(header.has_value()) << "header " << number;
    EXPECT_EQ(drawing, RenderForTerminal(*header, ColourMode::kNone, false))
        << "header " << number << " as check draws it";
  }
  // The figures of the last directory counted are what COUNT holds after the run.
  const auto count = Contents(said.count.host);
  for (auto it = said.directories.rbegin(); it != said.directories.rend(); ++it) {
    if (!it->counts) continue;
    ASSERT_TRUE(count.has_value());
    const auto lines = program_runner::CrLfRows(*count);
    ASSERT_GE(lines.size(), 2u);
    const auto trimmed = [](const std::string& text) {
      return text.substr(std::min(text.find_first_not_of(' '), text.size()));
    };
    EXPECT_EQ(it->counts->first, trimmed(lines[0]));
    EXPECT_EQ(it->counts->second, trimmed(lines[1]));
    break;
  }
}

// The worked input with these entries replaced by symbolic links, the folders made first.
std::function<void(const Sandbox&)> WorkedWithLinks(
    std::vector<std::pair<std::string, std::string>> links, std::vector<std::string> folders) {
  return [links, folders](const Sandbox& box) {
    box.PutWorkedInput();
    for (const auto& folder : folders) std::filesystem::create_directory(box / folder);
    for (const auto& [name, target] : links) {
      box.Remove(name);
      std::filesystem::create_symlink(target, box / name);
    }
  };
}

std::function<void(const Sandbox&)> WorkedAnd(std::function<void(const Sandbox&)> more) {
  return [more](const Sandbox& box) {
    box.PutWorkedInput();
    more(box);
  };
}

// Every case of the program tests' tables that ZUL70 runs as it is; the others are named.
std::vector<CheckCase> ProgramTestCases() {
  std::vector<CheckCase> cases;
  for (const auto& table : {ConfigurationCases(), NoticeCases(), FailureCases(), ListingCases()}) {
    for (const RunCase& c : table) {
      std::string_view left_out;
      if (c.program != ZUL70_PATH) left_out = "a build other than ZUL70";
      if (c.limits.file_size) left_out = "a full disk, which no dry run can foresee";
      if (c.limits.open_files) left_out = "no file handle left, which no dry run can foresee";
      if (!left_out.empty()) {
        std::cout << "[  NOTE    ] left out: \"" << c.name << "\": " << left_out << "\n";
        continue;
      }
      cases.push_back({c.name, c.arrange});
    }
  }
  return cases;
}

TEST(CheckProgram, ForeseesWhatZul70DoesInEveryProgramTestCase) {
  for (const CheckCase& c : ProgramTestCases()) ExpectCheckForesees(c);
}

TEST(CheckProgram, ForeseesWhatZul70DoesOverEarlierRunsLinksAndDeepNames) {
  const auto put_headers = [](std::function<std::string(const std::string&)> bytes_of) {
    return WorkedAnd([bytes_of](const Sandbox& box) {
      for (const char* name : {"DIR1.HED", "DIR2.HED", "DIR3.HED", "COUNT"}) {
        box.Put(name, bytes_of(name));
      }
    });
  };
  const std::vector<CheckCase> cases = {
      {"the worked run in a fresh folder", WorkedAnd([](const Sandbox&) {})},
      {"over longer files of an earlier run", WorkedAnd([](const Sandbox& box) {
         box.Put("DIR1.HED", std::string(2000, 'x'));
         box.Put("COUNT", std::string(100, 'y'));
       })},
      {"over the files of the same run today",
       put_headers([](const std::string& name) { return Worked(name); })},
      {"over the files of the same run on another day", put_headers([](const std::string& name) {
         return ReadFile(GoldenPath("expected-ZUL70/" + name));
       })},
      {"a header name that fills the progress line",
       [](const Sandbox& box) { PutDeepSetUp(box, DeepPrefix("F2345\\")); }},
      {"a header name past the progress line",
       [](const Sandbox& box) { PutDeepSetUp(box, DeepPrefix("F23456\\")); }},
      {"a listing over many read blocks",
       [](const Sandbox& box) {
         PutManyBlocksConfig(box);
         box.Put("DIR1", ManyBlocksListing().listing);
       }},
      {"a header that is a link to the null device",
       WorkedWithLinks({{"DIR2.HED", "/dev/null"}}, {})},
      // The link cases of the program tests.
      {"ZUL.CFG leads to a missing file", WorkedWithLinks({{"ZUL.CFG", "SETUP.CFG"}}, {})},
      {"the listing of directory 2 leads to a missing file in another folder",
       WorkedWithLinks({{"DIR2", "lists/DIR2"}}, {"lists"})},
      {"the listing of directory 2 leads into a missing folder",
       WorkedWithLinks({{"DIR2", "lists/DIR2"}}, {})},
      {"the header of directory 2 leads to a missing file in another folder",
       WorkedWithLinks({{"DIR2.HED", "headers/DIR2.HED"}}, {"headers"})},
      {"COUNT leads to a missing file beside it", WorkedWithLinks({{"COUNT", "SCRATCH"}}, {})},
      {"the header of directory 2 leads into a missing folder",
       WorkedWithLinks({{"DIR2.HED", "headers/DIR2.HED"}}, {})},
      {"COUNT leads into a missing folder", WorkedWithLinks({{"COUNT", "scratch/COUNT"}}, {})},
      {"the header of directory 2 is a loop of links",
       WorkedWithLinks({{"DIR2.HED", "LOOP"}, {"LOOP", "DIR2.HED"}}, {})},
  };
  for (const CheckCase& c : cases) ExpectCheckForesees(c);
  std::cout << "[  NOTE    ] left out: \"the header of directory 2 leads into a locked folder\": "
               "a create the folder's permissions refuse, which no dry run can foresee\n";
}

// Check and the run both as a user who may not read or write what root may.
TEST(CheckProgram, ForeseesWhatZul70DoesForAnotherUser) {
  if (!CanRunAsAnotherUser()) GTEST_SKIP() << "needs root and setpriv to run as another user";
  const std::vector<CheckCase> cases = {
      {"the worked run", WorkedAnd([](const Sandbox&) {}), true},
      {"an unreadable ZUL.CFG",
       WorkedAnd([](const Sandbox& box) { ASSERT_EQ(chmod((box / "ZUL.CFG").c_str(), 0), 0); }),
       true},
      {"an unreadable listing of directory 2",
       WorkedAnd([](const Sandbox& box) { ASSERT_EQ(chmod((box / "DIR2").c_str(), 0), 0); }), true},
      {"a read-only header of directory 2", WorkedAnd([](const Sandbox& box) {
         box.Put("DIR2.HED", "an older header\r\n");
         MakeReadOnly(box / "DIR2.HED");
       }),
       true},
      {"a header of directory 3 that only root may write", WorkedAnd([](const Sandbox& box) {
         box.Put("DIR3.HED", "an older header\r\n");
         ASSERT_EQ(chmod((box / "DIR3.HED").c_str(), 0644), 0);
       }),
       true},
      {"a prefix folder the user may not search",
       [](const Sandbox& box) {
         auto lines = program_cases::WorkedConfigLines();
         lines[4] = "sub\\";
         box.PutConfig(lines);
         std::filesystem::create_directory(box / "sub");
         for (const char* name : {"DIR1", "DIR2", "DIR3"}) {
           box.Put("sub/" + std::string(name), WorkedInput(name));
         }
         ASSERT_EQ(chmod((box / "sub").c_str(), 0700), 0);
       },
       true},
      // Folders that refuse new files: COUNT, and the headers that are not there yet.
      {"a working folder the user may not write", WorkedAnd([](const Sandbox&) {}), true, 0555},
      // Other spellings cannot be looked for where the folder's names may not be read.
      {"a lower-case zul.cfg in a folder the user may not read", WorkedAnd([](const Sandbox& box) {
         std::filesystem::rename(box / "ZUL.CFG", box / "zul.cfg");
       }),
       true, 0333},
      {"a prefix folder the user may not write",
       [](const Sandbox& box) {
         auto lines = program_cases::WorkedConfigLines();
         lines[4] = "sub\\";
         box.PutConfig(lines);
         std::filesystem::create_directory(box / "sub");
         for (const char* name : {"DIR1", "DIR2", "DIR3"}) {
           box.Put("sub/" + std::string(name), WorkedInput(name));
         }
         ASSERT_EQ(chmod((box / "sub").c_str(), 0555), 0);
       },
       true},
  };
  for (const CheckCase& c : cases) ExpectCheckForesees(c);
}

// Two names of one file: what the run writes under one, it reads back under the other.
TEST(CheckProgram, ForeseesWhatZul70DoesWhenAHeaderOrCountIsAListing) {
  const auto hard_link = [](std::string name, std::string to) {
    return WorkedAnd([name, to](const Sandbox& box) {
      box.Remove(name);
      std::filesystem::create_hard_link(box / to, box / name);
    });
  };
  const std::vector<CheckCase> cases = {
      {"the header of directory 1 is directory 2's listing, hard-linked",
       hard_link("DIR1.HED", "DIR2")},
      {"the header of directory 1 is a symbolic link to directory 3's listing",
       WorkedWithLinks({{"DIR1.HED", "DIR3"}}, {})},
      {"COUNT is directory 2's listing, hard-linked", hard_link("COUNT", "DIR2")},
      // The bytes compared block by block, to the last one.
      {"a header that differs from today's only in its last byte",
       WorkedAnd([](const Sandbox& box) {
         std::string header = Worked("DIR1.HED");
         ASSERT_EQ(header.size(), 702u);
         header.back() = static_cast<char>(header.back() ^ 1);
         box.Put("DIR1.HED", header);
       })},
  };
  for (const CheckCase& c : cases) ExpectCheckForesees(c);
}

// A FIFO the test holds open for reading and writing: a reader of it waits for bytes for as
// long as the test keeps it, and what the test put in it stays until someone reads it.
class HeldFifo {
 public:
  explicit HeldFifo(const std::string& path) {
    if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
    fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot hold the FIFO");
  }
  HeldFifo(const HeldFifo&) = delete;
  HeldFifo& operator=(const HeldFifo&) = delete;
  ~HeldFifo() { close(fd_); }
  void Put(std::string_view bytes) const {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What is in it now, taken out.
  [[nodiscard]] std::string Take() const {
    std::string bytes;
    char chunk[256];
    for (ssize_t n; (n = read(fd_, chunk, sizeof chunk)) > 0;) {
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
  }

 private:
  int fd_ = -1;
};

// The run stops at directory 2's missing listing: the listing of directory 3, a FIFO that
// another program holds open or a link to /dev/zero, must not be read, or the check would
// wait for ever while the run itself ends at once.
TEST(CheckProgram, NeverReadsAListingTheRunDoesNotReach) {
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO with a writer" : "a link to /dev/zero");
    Sandbox box;
    box.PutWorkedInput();
    box.Remove("DIR2");
    box.Remove("DIR3");
    std::optional<HeldFifo> held;
    if (fifo) {
      held.emplace(box / "DIR3");
    } else {
      std::filesystem::create_symlink("/dev/zero", box / "DIR3");
    }
    const ZulRun check = Check(box.work(), {"--color=never"}, false);
    ASSERT_TRUE(check.outcome.exited) << check.outcome;
    EXPECT_EQ(check.outcome.status, 1);
    EXPECT_EQ(check.err, "");
    const CheckSaid said = ReadCheck(check.out);
    EXPECT_EQ(said.condition, 53) << check.out;
    EXPECT_EQ(said.at, "DIR2: No such file or directory");
    ASSERT_EQ(said.directories.size(), 3u);
    EXPECT_FALSE(said.directories[2].reached);
  }
}

// A listing the run reaches that is a FIFO: the run reads it until the writer ends it, which
// the check cannot know; it reads none of it and foresees nothing past it.
TEST(CheckProgram, ForeseesNothingPastAListingThatIsNotADiskFile) {
  Sandbox box;
  box.PutWorkedInput();
  box.Remove("DIR1");
  const HeldFifo held(box / "DIR1");
  held.Put("UNREAD.ZIP    1000\r\n");
  const ZulRun check = Check(box.work(), {"--color=never"}, false);
  ASSERT_TRUE(check.outcome.exited) << check.outcome;
  EXPECT_EQ(check.outcome.status, 1);
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(held.Take(), "UNREAD.ZIP    1000\r\n") << "the check read the FIFO";
  EXPECT_NE(check.out.find("\n  unknown  DIR1 (" + box.work() +
                           "/DIR1) is a FIFO or other file that is not a disk file: the run "
                           "reads it until it ends, whenever that is; the check reads no such "
                           "file and foresees nothing after it\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("\nDirectory 2, not foreseen\n"), std::string::npos) << check.out;
  EXPECT_EQ(ReadCheck(check.out).condition, 0) << "no condition is foreseen";
}

// An old header of 3 GiB (sparse, so made in no time) is held against the new one without
// being read into memory.
TEST(CheckProgram, ComparesAHugeOldHeaderInLittleMemory) {
  Sandbox box;
  box.PutWorkedInput();
  box.Put("DIR1.HED", Worked("DIR1.HED"));
  std::filesystem::resize_file(box / "DIR1.HED", 3ull << 30);
  Launch launch;
  launch.argv = {ZUL_PATH, "check", "--color=never"};
  launch.folder = box.work();
  const TempFolder scratch;
  launch.output = scratch / "out";
  // A sanitizer's leak check refuses to run under the tracing; its memory has its own
  // shadow besides. There the comparison alone is checked.
  launch.trace_peak = !program_runner::kSanitizerBuild;
  const Outcome outcome = program_runner::Child(launch).Wait(std::chrono::minutes(2));
  ASSERT_TRUE(outcome.exited) << outcome;
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(ReadFile(launch.output).find("DIR1.HED (" + box.work() + "/DIR1.HED): changed\n"),
            std::string::npos)
      << ReadFile(launch.output);
  if (program_runner::kSanitizerBuild) return;
  const long peak_kib = outcome.own_peak_kib > 0 ? outcome.own_peak_kib : outcome.peak_kib;
  std::cout << "[  NOTE    ] peak resident memory " << peak_kib << " KiB\n";
  EXPECT_LT(peak_kib, 64 * 1024) << "peak resident memory in KiB";
}

// Over headers, a COUNT and a FIFO of an earlier night, some read-only, the check opens no
// file for writing, creates none and cuts none: a watcher sees no CLOSE_WRITE, a FIFO's
// reader no end of file.
TEST(CheckProgram, OpensNothingForWriting) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  Sandbox box;
  box.PutWorkedInput();
  for (const char* name : {"DIR1.HED", "DIR2.HED", "COUNT"}) box.Put(name, Worked(name));
  MakeReadOnly(box / "DIR2.HED");
  ASSERT_EQ(mkfifo((box / "DIR3.HED").c_str(), 0644), 0);
  const TempFolder scratch;
  const std::string log = scratch / "strace.log";
  Launch launch;
  launch.argv = {"/usr/bin/strace",
                 "-f",
                 "-qq",
                 "-o",
                 log,
                 "-e",
                 "trace=open,openat,openat2,creat,truncate,ftruncate",
                 ZUL_PATH,
                 "check"};
  launch.folder = box.work();
  const Outcome outcome = program_runner::RunToEnd(launch);
  ASSERT_TRUE(outcome.exited) << outcome;
  const std::string calls = ReadFile(log);
  if (calls.empty()) GTEST_SKIP() << "strace could not trace zul here";
  EXPECT_NE(calls.find("ZUL.CFG"), std::string::npos) << calls;
  std::istringstream lines(calls);
  for (std::string line; std::getline(lines, line);) {
    const bool writes =
        line.find("O_WRONLY") != std::string::npos || line.find("O_RDWR") != std::string::npos ||
        line.find("O_CREAT") != std::string::npos || line.find("O_TRUNC") != std::string::npos ||
        line.find("creat(") != std::string::npos || line.find("truncate(") != std::string::npos;
    EXPECT_FALSE(writes) << line;
  }
}

// The text with every "<work>" in it replaced by the folder's path.
std::string AtWork(std::string text, const std::string& work) {
  for (auto at = text.find("<work>"); at != std::string::npos; at = text.find("<work>", at)) {
    text.replace(at, 6, work);
    at += work.size();
  }
  return text;
}

TEST(CheckProgram, ReportsTheBundledExample) {
  Sandbox box;
  for (const char* name : {"ZUL.CFG", "DIR1", "DIR2", "DIR3"}) {
    box.Put(name, ReadFile(std::string(ZUL_EXAMPLES_DIR) + "/" + name));
  }
  const ZulRun check = Check(box.work(), {}, false);
  EXPECT_EQ(check.outcome.status, 0) << check.outcome;
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.out, AtWork(R"(Dry run of ZUL70 in <work>
ZUL.CFG (<work>/ZUL.CFG): 12 lines, 3 directories

Directory 1
  listing  DIR1 (<work>/DIR1)
  counts   Files 12, K-Bytes 13,100
  header   DIR1.HED (<work>/DIR1.HED): made new

Directory 2
  listing  DIR2 (<work>/DIR2)
  counts   Files 40, K-Bytes 50,605
  header   DIR2.HED (<work>/DIR2.HED): made new

Directory 3
  listing  DIR3 (<work>/DIR3)
  counts   Files 25, K-Bytes 33,019
  header   DIR3.HED (<work>/DIR3.HED): made new

COUNT (<work>/COUNT): made new
The run would end normally, writing 3 headers: 3 made new.
Not foreseen, as the check opens nothing for writing: a lock another program holds, a folder with no room for a new file, a full disk.
)",
                              box.work()));
}

// A configuration with a line short, an empty title and a colour code in lower case, a
// listing saved with LF line ends, a listing missing and, past it, a read-only header.
void PutBrokenSetUp(const Sandbox& box) {
  box.PutConfig({"3", "New uploads", "Utilities and archivers", "Games and demos", "lists/", "",
                 "File areas", "@X1B", "@X0E", "@X1F", "@x0a"});
  std::filesystem::create_directory(box / "lists");
  std::string lf_listing = ReadFile(std::string(ZUL_EXAMPLES_DIR) + "/DIR1");
  for (auto at = lf_listing.find("\r\n"); at != std::string::npos;
       at = lf_listing.find("\r\n", at)) {
    lf_listing.erase(at, 1);
  }
  box.Put("lists/DIR1", lf_listing);
  box.Put("lists/DIR3", ReadFile(std::string(ZUL_EXAMPLES_DIR) + "/DIR3"));
  box.Put("lists/DIR3.HED", "an older header\r\n");
  MakeReadOnly(box / "lists/DIR3.HED");
}

TEST(CheckProgram, ReportsWhatIsWrongWithABrokenSetUp) {
  Sandbox box;
  PutBrokenSetUp(box);
  const ZulRun check = Check(box.work(), {}, false);
  EXPECT_EQ(check.outcome.status, 1) << check.outcome;
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.out, AtWork(R"(Dry run of ZUL70 in <work>
ZUL.CFG (<work>/ZUL.CFG): 11 lines, 3 directories
  warning  ZUL.CFG has 11 lines, and 3 directories take 12 (N + 9): the label colour is missing, so empty
  warning  line 6, the title, is empty
  warning  line 11, the value colour, "@x0a", is not a colour code (@X and two upper-case hexadecimal digits): a display shows it as text

Directory 1
  listing  lists/DIR1 (<work>/lists/DIR1)
  warning  LF line ends: only CR ends a line here, so it was read as 1 line; convert it with unix2dos, or sed -i 's/$/\r/'
  counts   Files 1, K-Bytes 1,359
  header   lists/DIR1.HED (<work>/lists/DIR1.HED): made new

Directory 2
  listing  lists/DIR2: no such file in any case of its letters (it would be <work>/lists/DIR2)
  header   lists/DIR2.HED (<work>/lists/DIR2.HED): not written
  stops    53 "File not found" at lists/DIR2: No such file or directory

Directory 3, not reached
  listing  lists/DIR3 (<work>/lists/DIR3)
  header   lists/DIR3.HED (<work>/lists/DIR3.HED)
  warning  the run would stop here too, with 75 "Path/File access error" (Permission denied)

COUNT (<work>/COUNT): made new
The run would stop in directory 2 with 53 "File not found", having written 1 of 3 headers.
Not foreseen, as the check opens nothing for writing: a lock another program holds, a folder with no room for a new file, a full disk.
)",
                              box.work()));
}

// An editor's byte-order mark, named where it hides the number of directories and where it
// makes a listing's first line an entry.
TEST(CheckProgram, NamesAByteOrderMark) {
  Sandbox box;
  box.PutWorkedInput();
  box.Put("ZUL.CFG", std::string(program_cases::kByteOrderMark) + WorkedInput("ZUL.CFG"));
  const ZulRun config = Check(box.work(), {}, false);
  EXPECT_EQ(config.outcome.status, 0) << config.outcome;
  EXPECT_NE(config.out.find("\n  warning  line 1, \"3\" after a UTF-8 byte-order mark, gives 0 "
                            "directories: the run would write no header; remove the mark with "
                            "sed -i '1s/^\\xEF\\xBB\\xBF//' ZUL.CFG\n"),
            std::string::npos)
      << config.out;

  box.PutWorkedInput();
  box.Put("DIR2", program_cases::MarkedListing(3));
  const ZulRun listing = Check(box.work(), {}, false);
  EXPECT_EQ(listing.outcome.status, 0) << listing.outcome;
  EXPECT_NE(listing.out.find(AtWork("  listing  DIR2 (<work>/DIR2)\n"
                                    "  warning  starts with a UTF-8 byte-order mark: its first "
                                    "line counts as a file entry whatever it starts with, and "
                                    "its size is read from what shows as columns 12 to 18; "
                                    "remove the mark with sed -i '1s/^\\xEF\\xBB\\xBF//' "
                                    "DIR2\n"
                                    "  warning  line 1's size \"1000\" runs past columns 15 "
                                    "to 21, so 1 is counted; only columns 15 to 21 are read, so "
                                    "a size must fit in them\n"
                                    "  counts   Files 3, K-Bytes 2\n",
                                    box.work())),
            std::string::npos)
      << listing.out;
}

// What gives wrong numbers or texts without a word from the run's output: a size wider than
// its columns and a description saved as UTF-8, each named where it lies, and a prefix
// without its separator, with the separator of the system the check runs on.
TEST(CheckProgram, WarnsOfSizesPastTheirColumnsUtf8TextAndAPrefixWithoutItsSeparator) {
  Sandbox box;
  box.PutWorkedInput();
  std::string config = WorkedInput("ZUL.CFG");
  config.replace(config.find("New uploads"), 11, "Caf\xC3\xA9 uploads");
  box.Put("ZUL.CFG", config);
  box.Put("DIR2", "BIGSET.ZIP  123456789 12-01-26 from column 13\r\n");
  const ZulRun check = Check(box.work(), {"--color=never"}, false);
  EXPECT_EQ(check.outcome.status, 0) << check.outcome;
  EXPECT_NE(check.out.find("\n  warning  line 2, directory 1's description, looks like UTF-8, "
                           "but a header's text is code page 437, where its letters beyond ASCII "
                           "show as other characters; save ZUL.CFG as code page 437, or convert "
                           "it with iconv -f UTF-8 -t CP437 ZUL.CFG > ZUL.437 && mv ZUL.437 "
                           "ZUL.CFG\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find(AtWork("  listing  DIR2 (<work>/DIR2)\n"
                                  "  warning  line 1's size \"123456789\" runs past columns 15 "
                                  "to 21, so 3,456,789 is counted; only columns 15 to 21 are "
                                  "read, so a size must fit in them\n",
                                  box.work())),
            std::string::npos)
      << check.out;

  Sandbox prefixed;
  prefixed.PutConfig(
      {"1", "New uploads", "lists", "Title", "Sub", "@X1B", "@X0E", "@X1F", "@X0A", "@X0C"});
  std::filesystem::create_directory(prefixed / "lists");
  const ZulRun prefix = Check(prefixed.work(), {"--color=never"}, false);
  EXPECT_NE(prefix.out.find("line 3, the path prefix \"lists\", ends without a separator: the "
                            "listings are listsDIR1 and so on, not files in a folder lists, "
                            "though there is one: \"lists" +
                            std::string(1, kHostSeparator) + "\" reads from it\n"),
            std::string::npos)
      << prefix.out;
}

// -C names the folder; without it the current one is checked, and the two say the same.
TEST(CheckProgram, ChecksTheFolderThatDashCNames) {
  Sandbox box;
  box.PutWorkedInput();
  const TempFolder elsewhere;
  const ZulRun here = Check(box.work(), {}, false);
  const ZulRun named = Check(elsewhere.path(), {"-C", box.work()}, false);
  EXPECT_EQ(named.outcome.status, 0) << named.outcome;
  EXPECT_EQ(named.out, here.out);
  EXPECT_EQ(named.err, "");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

TEST(CheckProgram, ExitsTwoWhenTheCheckCannotRunOrTheHeaderAskedForIsNone) {
  Sandbox box;
  box.PutWorkedInput();
  box.Put("A-FILE", "");
  const struct {
    std::vector<std::string> options;
    int status;
    bool report;  // the report is written before the problem is named
    std::string err;
  } cases[] = {
      {{"-C", "<work>/NOFOLDER"},
       2,
       false,
       "zul: check: -C <work>/NOFOLDER: No such file or directory\n"},
      {{"-C", "<work>/A-FILE"}, 2, false, "zul: check: -C <work>/A-FILE: Not a directory\n"},
      {{"--show", "4"},
       2,
       true,
       "zul: check: --show 4: there is no directory 4: ZUL.CFG gives 3\n"},
      {{"extra"},
       2,
       false,
       "zul: check: takes no file: the run reads ZUL.CFG in the folder; 'extra' is not an "
       "option (see 'zul check --help')\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options;
    for (const auto& option : c.options) options.push_back(AtWork(option, box.work()));
    const ZulRun check = Check(box.work(), options, false);
    EXPECT_EQ(check.outcome.status, c.status) << options[0];
    EXPECT_EQ(check.err, AtWork(c.err, box.work()));
    EXPECT_EQ(check.out.starts_with("Dry run of ZUL70"), c.report) << check.out;
  }

  // A header the run would not come to write: the run stops, so the status is 1.
  box.Remove("DIR2");
  const ZulRun stops = Check(box.work(), {"--show", "3"}, false);
  EXPECT_EQ(stops.outcome.status, 1);
  EXPECT_EQ(
      stops.err,
      "zul: check: --show 3: the run would write no header for directory 3: it stops before\n");
  const ZulRun first = Check(box.work(), {"--show", "1"}, false);
  EXPECT_EQ(first.outcome.status, 1);
  EXPECT_EQ(first.err, "");
  EXPECT_NE(first.out.find("The header of directory 1, DIR1.HED, as the run would write it:\n"),
            std::string::npos);
}

// --strict stops a script on a set-up that would give wrong numbers, and keeps the statuses
// that say more: a usage error or a check that cannot run (2) before a run that would stop
// (1) before a warning (3).
TEST(CheckProgram, StrictGivesAStatusOfItsOwnForAWarning) {
  Sandbox clean;
  clean.PutWorkedInput();
  Sandbox marked;
  marked.PutWorkedInput();
  marked.Put("DIR2", program_cases::MarkedListing(3));
  Sandbox broken;  // warnings, and a stop
  PutBrokenSetUp(broken);
  const struct {
    const Sandbox& box;
    std::vector<std::string> options;
    int status;
  } cases[] = {
      {clean, {"--strict"}, 0},
      {marked, {}, 0},
      {marked, {"--strict"}, 3},
      {marked, {"--strict", "--show", "1"}, 3},
      {marked, {"--strict", "--show", "4"}, 2},  // no directory 4
      {broken, {}, 1},
      {broken, {"--strict"}, 1},
  };
  for (const auto& c : cases) {
    const ZulRun check = Check(c.box.work(), c.options, false);
    EXPECT_EQ(check.outcome.status, c.status)
        << c.box.work() << " with " << ::testing::PrintToString(c.options) << "\n"
        << check.out;
    EXPECT_TRUE(check.out.starts_with("Dry run of ZUL70")) << check.out;
  }
}

// On a terminal the report and the header drawn with --show are coloured as view colours;
// NO_COLOR and a dumb terminal get the same text plain.
TEST(CheckProgram, ColoursATerminalAsViewDoes) {
  if (!tmux_window::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  Sandbox box;
  // One directory, so that the report and the header drawn fit on the screen.
  box.PutConfig({"1", "Uploads", "", "Title", "Subtitle", "@X1B", "@X0E", "@X1F", "@X0A", "@X0C"});
  box.Put("DIR1", WorkedInput("DIR1"));
  const auto screen = [&](const std::string& variables) {
    const std::string line = "cd " + tmux_window::Quoted(box.work()) +
                             " && env -u NO_COLOR -u COLORTERM " + variables + " " +
                             tmux_window::ProgramWords(ZUL_PATH) +
                             " check --show 1; echo after $?; exec sleep 600";
    tmux_window::TmuxWindow window(line);
    EXPECT_TRUE(program_runner::WaitUntil([&] {
      return window.Text().find("after") != std::string::npos;
    })) << window.Text();
    return std::make_pair(window.Text(), window.TextWithColours());
  };
  const auto [text, coloured] = screen("");
  EXPECT_NE(text.find("after 0"), std::string::npos) << text;
  // What the run would do in green, and the header's frame in light cyan on blue (@X1B).
  EXPECT_NE(coloured.find("\x1b[32mmade new"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[96m\x1b[44m"), std::string::npos) << coloured;
  for (const std::string variables : {"NO_COLOR=1", "TERM=dumb"}) {
    const auto [plain_text, plain] = screen(variables);
    EXPECT_EQ(plain_text, text) << variables;
    EXPECT_EQ(plain.find('\x1b'), std::string::npos) << variables << ":\n" << plain;
  }
}

}  // namespace
}  // namespace zul

#endif  // _WIN32
