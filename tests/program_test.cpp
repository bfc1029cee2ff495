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
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "program_runner.h"

namespace zul {
namespace {

using program_runner::Child;
using program_runner::CrLfLines;
using program_runner::CrLfRows;
using program_runner::FirstDifference;
using program_runner::Launch;
using program_runner::Limits;
using program_runner::MakeReadOnly;
using program_runner::MaskAddresses;
using program_runner::Outcome;
using program_runner::ReadFile;
using program_runner::Snapshot;
using program_runner::TempFolder;
using program_runner::WaitUntil;
using program_runner::WithToday;
using program_runner::WriteFile;
using testing::Entry;

// The programs are built with the same flags as this test, sanitizers included.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

constexpr std::string_view kZul70Module = "ZUL70   ";
constexpr std::string_view kZul70XModule = "ZUL70X  ";

// The COUNT file after directories 1 and 2 of the worked run (the worked COUNT file holds
// directory 3's).
constexpr std::string_view kCountAfterDirectory1 = "     7\r\n    346\r\n";
constexpr std::string_view kCountAfterDirectory2 = "    10\r\n    218\r\n";

std::string GoldenPath(std::string_view part) {
  return std::string(ZUL_GOLDEN_DIR) + "/" + std::string(part);
}

std::string WorkedInput(std::string_view name) {
  return ReadFile(GoldenPath("input/" + std::string(name)));
}

// A file the worked run writes, dated today.
std::string Worked(std::string_view name, std::string_view program = "ZUL70") {
  return WithToday(
      ReadFile(GoldenPath("expected-" + std::string(program) + "/" + std::string(name))));
}

// The worked configuration as lines, to be changed by a case.
std::vector<std::string> WorkedConfigLines() {
  std::vector<std::string> lines = CrLfRows(WorkedInput("ZUL.CFG"));
  lines.pop_back();  // what follows the last line end
  return lines;
}

std::string Report(std::string_view text, std::string_view module = kZul70Module) {
  return "\r\n" + std::string(text) + " in module " + std::string(module) +
         " at address ####:####\r\n";
}

std::string Progress(std::string_view header_name) {
  return "Creating & Updating  " + std::string(header_name) + "\r\n";
}

std::string WorkedProgress() {
  return Progress("DIR1.HED") + Progress("DIR2.HED") + Progress("DIR3.HED");
}

// A working folder, with standard output kept beside it so that it is not one of the files
// the run leaves.
class Sandbox {
 public:
  Sandbox() : work_(root_ / "work"), output_(root_ / "stdout"), errors_(root_ / "stderr") {
    std::filesystem::create_directory(work_);
  }

  [[nodiscard]] const std::string& work() const { return work_; }
  [[nodiscard]] std::string operator/(std::string_view name) const {
    return work_ + "/" + std::string(name);
  }
  void Put(std::string_view name, std::string_view bytes) const { WriteFile(*this / name, bytes); }
  void PutConfig(const std::vector<std::string>& lines) const { Put("ZUL.CFG", CrLfLines(lines)); }
  void PutWorkedInput() const {
    for (const char* name : {"ZUL.CFG", "DIR1", "DIR2", "DIR3"}) Put(name, WorkedInput(name));
  }
  void Remove(std::string_view name) const { std::filesystem::remove(*this / name); }

  [[nodiscard]] Launch LaunchOf(const std::string& program, Limits limits = {}) const {
    Launch launch;
    launch.argv = {program};
    launch.folder = work_;
    launch.output = output_;
    launch.errors = errors_;
#ifdef _WIN32
    (void)limits;
#else
    launch.limits = limits;
#endif
    return launch;
  }
  Outcome Run(const std::string& program, Limits limits = {}) const {
#ifdef _WIN32
    return program_runner::RunToEnd(LaunchOf(program, limits));
#else
    if (!limits.file_size) return program_runner::RunToEnd(LaunchOf(program, limits));
    // A size limit would cut a standard output file too, so the output goes through a FIFO
    // that the test holds open; what the program writes fits in the pipe's buffer.
    const std::string pipe = root_ / "stdout.fifo";
    if (mkfifo(pipe.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    const int held = open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    Launch launch = LaunchOf(program, limits);
    launch.output = pipe;
    const Outcome outcome = program_runner::RunToEnd(launch);
    std::string output;
    char chunk[4096];
    for (ssize_t n; (n = read(held, chunk, sizeof chunk)) > 0;) {
      output.append(chunk, static_cast<std::size_t>(n));
    }
    close(held);
    std::filesystem::remove(pipe);
    WriteFile(output_, output);
    return outcome;
#endif
  }
  [[nodiscard]] std::string Output() const { return ReadFile(output_); }
  [[nodiscard]] std::string Errors() const { return ReadFile(errors_); }

 private:
  TempFolder root_;
  std::string work_;
  std::string output_;
  std::string errors_;
};

// What a run may leave in one file: a check that gives why the bytes are wrong, or nothing.
struct Written {
  std::string name;
  std::function<std::string(const std::string&)> check;
};

Written Exactly(std::string name, std::string bytes) {
  return {std::move(name), [bytes = std::move(bytes)](const std::string& actual) {
            return FirstDifference(bytes, actual);
          }};
}

// A file the run must make or replace, whatever its bytes.
Written Made(std::string name) {
  return {std::move(name), [](const std::string&) { return std::string(); }};
}

// A ZUL70 header whose fixed parts the worked run checks: here only its size and the two
// values of row 5. The count's first character is hidden by the value colour unless it is
// not a blank, in which case the count shows whole one column on.
Written HeaderShowing(std::string name, std::string count_text, std::string kilobyte_text) {
  return {std::move(name), [count_text, kilobyte_text](const std::string& actual) -> std::string {
            const auto rows = CrLfRows(actual);
            if (actual.size() != 702 || rows.size() != 7 || rows[5].size() != 130) {
              return "not a header: " + std::to_string(actual.size()) + " bytes";
            }
            const std::string& row = rows[5];
            const bool wide = count_text.front() != ' ';
            const std::string count = wide ? count_text.substr(0, 6) : count_text.substr(1, 5);
            if (row.substr(36, count.size()) != count) {
              return "count shows \"" + row.substr(36, count.size()) + "\", not \"" + count + "\"";
            }
            if (row.substr(64, 7) != kilobyte_text.substr(0, 7)) {
              return "K-bytes show \"" + row.substr(64, 7) + "\"";
            }
            return {};
          }};
}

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

// One run from a prepared folder: its exit status, its standard output (report addresses
// masked), and every file it may write.
struct RunCase {
  std::string name;
  std::function<void(const Sandbox&)> arrange;
  int status = 0;
  std::string output;
  std::vector<Written> written = {};
  std::string program = ZUL70_PATH;
  Limits limits = {};
  // What standard error must hold, for the cases that say; the folder's path stands as
  // "<work>".
  std::optional<std::string> errors = std::nullopt;
};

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

std::vector<Written> WorkedOutputs(std::string_view program = "ZUL70") {
  std::vector<Written> written;
  for (const char* name : {"DIR1.HED", "DIR2.HED", "DIR3.HED", "COUNT"}) {
    written.push_back(Exactly(name, Worked(name, program)));
  }
  return written;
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
  const auto with_first_line = [](std::string first) {
    return [first](const Sandbox& box) {
      box.PutWorkedInput();
      auto lines = WorkedConfigLines();
      lines[0] = first;
      box.PutConfig(lines);
    };
  };
  // Directory 4 of the "3.5" case reads a copy of directory 1's listing under the same
  // description, so its header is directory 1's with another number.
  std::string fourth_header = Worked("DIR1.HED");
  constexpr std::size_t kNumberColumn = 84 + 104 + 96 + 36;  // row 3, column 37
  ASSERT_EQ(fourth_header[kNumberColumn], '1');
  fourth_header[kNumberColumn] = '4';

  std::vector<Written> uncoloured;
  for (const char* name : {"DIR1.HED", "DIR2.HED", "DIR3.HED"}) {
    std::string header = Worked(name);
    for (const std::string code : {"@X19", "@X0E", "@X1F", "@X0A", "@X0C"}) {
      for (auto at = header.find(code); at != std::string::npos; at = header.find(code)) {
        header.replace(at, code.size(), "    ");
      }
    }
    uncoloured.push_back(Exactly(name, header));
  }
  uncoloured.push_back(Exactly("COUNT", Worked("COUNT")));

  std::vector<Written> two_directories = {Exactly("DIR1.HED", Worked("DIR1.HED")),
                                          Exactly("DIR2.HED", Worked("DIR2.HED")),
                                          Exactly("COUNT", std::string(kCountAfterDirectory2))};
  std::vector<Written> four_directories = WorkedOutputs();
  four_directories.back() = Exactly("COUNT", std::string(kCountAfterDirectory1));
  four_directories.push_back(Exactly("DIR4.HED", fourth_header));

  const std::vector<RunCase> cases = {
      {"missing ZUL.CFG", [](const Sandbox&) {}, 53, Report("File not found"), {}},
      {"missing ZUL.CFG, ZUL70X",
       [](const Sandbox&) {},
       53,
       Report("File not found", kZul70XModule),
       {},
       ZUL70X_PATH},
      {"empty ZUL.CFG", [](const Sandbox& box) { box.Put("ZUL.CFG", ""); }, 0, "", {}},
      {"first line abc: no directories", with_first_line("abc"), 0, "", {}},
      {"empty first line: no directories", with_first_line(""), 0, "", {}},
      {"first line 40000", with_first_line("40000"), 6, Report("Overflow"), {}},
      {"first line -1", with_first_line("-1"), 9, Report("Subscript out of range"), {}},
      {"first line 2.5: two directories, halves to even",
       [](const Sandbox& box) {
         box.PutWorkedInput();
         auto lines = WorkedConfigLines();
         lines[0] = "2.5";
         lines.erase(lines.begin() + 3);  // directory 3's description
         box.PutConfig(lines);
       },
       0, Progress("DIR1.HED") + Progress("DIR2.HED"), two_directories},
      {"first line 3.5: four directories, halves to even",
       [](const Sandbox& box) {
         box.PutWorkedInput();
         box.Put("DIR4", WorkedInput("DIR1"));
         box.Put("DIR5", WorkedInput("DIR1"));
         auto lines = WorkedConfigLines();
         lines[0] = "3.5";
         const std::string first_description = lines[1];
         lines.insert(lines.begin() + 4, first_description);
         box.PutConfig(lines);
       },
       0, WorkedProgress() + Progress("DIR4.HED"), four_directories},
      {"no colour lines: the template blanks stay",
       [](const Sandbox& box) {
         box.PutWorkedInput();
         auto lines = WorkedConfigLines();
         lines.resize(7);
         box.PutConfig(lines);
       },
       0, WorkedProgress(), uncoloured},
      {"100,000 lines, nearly all unused",
       [](const Sandbox& box) {
         box.PutWorkedInput();
         auto lines = WorkedConfigLines();
         lines.resize(100000, "a line nobody reads");
         box.PutConfig(lines);
       },
       0, WorkedProgress(), WorkedOutputs()},
      {"small text space: the worked run fits, as texts are given back",
       [](const Sandbox& box) { box.PutWorkedInput(); }, 0, WorkedProgress(), WorkedOutputs(),
       ZUL70_SMALLSPACE_PATH},
      {"small text space: a long configuration does not fit",
       [](const Sandbox& box) {
         box.PutWorkedInput();
         auto lines = WorkedConfigLines();
         lines.resize(lines.size() + 60, std::string(100, 'u'));
         box.PutConfig(lines);
       },
       14,
       Report("Out of string space"),
       {},
       ZUL70_SMALLSPACE_PATH},
  };
  ExpectRuns(cases);
}

// The worked input with another path prefix in the configuration.
std::function<void(const Sandbox&)> WorkedWithPrefix(std::string prefix) {
  return [prefix](const Sandbox& box) {
    box.PutWorkedInput();
    auto lines = WorkedConfigLines();
    lines[4] = prefix;
    box.PutConfig(lines);
  };
}

// --- Notices ---

// What a run tells on standard error once it has ended: the files it read with LF line ends,
// and the file it stopped at with the system's reason. Standard output and the files stay
// exactly as without the notices.
TEST(ProgramNotices, TellLfLineEndsAndTheFileARunStoppedAt) {
  const auto lf_lines = [](std::string text) {
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
      text.erase(at, 1);
      ++at;
    }
    return text;
  };
  const std::vector<RunCase> cases = {
      {.name = "the worked run, whose DIR2 holds one stray LF, gives none",
       .arrange = [](const Sandbox& box) { box.PutWorkedInput(); },
       .output = WorkedProgress(),
       .written = WorkedOutputs(),
       .errors = ""},
      {.name = "a missing ZUL.CFG",
       .arrange = [](const Sandbox&) {},
       .status = 53,
       .output = Report("File not found"),
       .errors = "ZUL70: ZUL.CFG: No such file or directory\n"},
      {.name = "a missing listing, from ZUL70X",
       .arrange =
           [](const Sandbox& box) {
             box.PutWorkedInput();
             box.Remove("DIR3");
           },
       .status = 53,
       .output = Progress("DIR1.HED") + Progress("DIR2.HED") + Report("File not found", "ZUL70X  "),
       .written = {Exactly("DIR1.HED", Worked("DIR1.HED", "ZUL70X")),
                   Exactly("DIR2.HED", Worked("DIR2.HED", "ZUL70X")),
                   Exactly("COUNT", std::string(kCountAfterDirectory2))},
       .program = ZUL70X_PATH,
       .errors = "ZUL70X: DIR3: No such file or directory\n"},
      {.name = "ZUL.CFG saved with LF line ends",
       .arrange =
           [&](const Sandbox& box) {
             box.PutWorkedInput();
             box.Put("ZUL.CFG", lf_lines(WorkedInput("ZUL.CFG")));
           },
       .output = WorkedProgress(),
       .written = {Made("DIR1.HED"), Made("DIR2.HED"), Made("DIR3.HED"), Made("COUNT")},
       .errors = "ZUL70: ZUL.CFG (<work>/ZUL.CFG): LF line ends; only CR ends a line here, so "
                 "it was read as 1 line\n"},
      {.name = "a listing saved with LF line ends",
       .arrange =
           [&](const Sandbox& box) {
             box.PutWorkedInput();
             box.Put("DIR1", lf_lines(WorkedInput("DIR1")));
           },
       .output = WorkedProgress(),
       .written = {Made("DIR1.HED"), Exactly("DIR2.HED", Worked("DIR2.HED")),
                   Exactly("DIR3.HED", Worked("DIR3.HED")), Exactly("COUNT", Worked("COUNT"))},
       .errors = "ZUL70: DIR1 (<work>/DIR1): LF line ends; only CR ends a line here, so it was "
                 "read as 1 line\n"},
      {.name = "a prefix into a missing folder",
       .arrange = WorkedWithPrefix("NOFOLDER\\"),
       .status = 76,
       .output = Report("Path not found"),
       .errors = "ZUL70: NOFOLDER\\DIR1 (<work>): No such file or directory\n"},
      {.name = "a header name the name rules refuse",
       .arrange =
           [](const Sandbox& box) {
             WorkedWithPrefix("LISTS")(box);
             box.Put("LISTSDIR.1", WorkedInput("DIR1"));
           },
       .status = 64,
       .output = Report("Bad file name"),
       .written = {Exactly("COUNT", std::string(kCountAfterDirectory1))},
       .errors = "ZUL70: LISTSDIR1.HED: refused as a DOS file name (the name part of 9 "
                 "characters gets a dot, which makes two)\n"},
      {.name = "a header that is a folder",
       .arrange =
           [](const Sandbox& box) {
             box.PutWorkedInput();
             std::filesystem::create_directory(box / "DIR1.HED");
           },
       .status = 75,
       .output = Report("Path/File access error"),
       .written = {Exactly("COUNT", std::string(kCountAfterDirectory1))},
       .errors = "ZUL70: DIR1.HED (<work>/DIR1.HED): Is a directory\n"},
  };
  ExpectRuns(cases);
}

// --- Failures ---

TEST(ProgramFailures, EachConditionLeavesTheFilesAsPromised) {
  const std::vector<Written> first_header_then_second_count = {
      Exactly("DIR1.HED", Worked("DIR1.HED")),
      Exactly("COUNT", std::string(kCountAfterDirectory2))};
  std::string long_line = Entry("LONG.ZIP", "1234567");
  long_line.resize(32767, 'z');

  std::vector<RunCase> cases = {
      {"listing of directory 2 missing",
       [](const Sandbox& box) {
         box.PutWorkedInput();
         box.Remove("DIR2");
       },
       53,
       Progress("DIR1.HED") + Report("File not found"),
       {Exactly("DIR1.HED", Worked("DIR1.HED")),
        Exactly("COUNT", std::string(kCountAfterDirectory1))}},
      {"prefix into a missing folder",
       WorkedWithPrefix("NOFOLDER\\"),
       76,
       Report("Path not found"),
       {}},
      // "LISTSDIR1" has nine characters, so the name rules read it as LISTSDIR.1; with ".HED"
      // after it the header name holds a second dot and is refused once COUNT is written.
      {"prefix LISTS without a separator",
       [](const Sandbox& box) {
         WorkedWithPrefix("LISTS")(box);
         box.Put("LISTSDIR.1", WorkedInput("DIR1"));
       },
       64,
       Report("Bad file name"),
       {Exactly("COUNT", std::string(kCountAfterDirectory1))}},
      {"read-only header of directory 2",
       [](const Sandbox& box) {
         box.PutWorkedInput();
         box.Put("DIR2.HED", "an older header\r\n");
         MakeReadOnly(box / "DIR2.HED");
       },
       75, Progress("DIR1.HED") + Report("Path/File access error"), first_header_then_second_count},
      {"header of directory 2 is a folder",
       [](const Sandbox& box) {
         box.PutWorkedInput();
         std::filesystem::create_directory(box / "DIR2.HED");
       },
       75, Progress("DIR1.HED") + Report("Path/File access error"), first_header_then_second_count},
#ifndef _WIN32  // FIFOs and symbolic links are POSIX's
      {"header of directory 2 is a FIFO without a reader",
       [](const Sandbox& box) {
         box.PutWorkedInput();
         ASSERT_EQ(mkfifo((box / "DIR2.HED").c_str(), 0644), 0);
       },
       75, Progress("DIR1.HED") + Report("Path/File access error"), first_header_then_second_count},
#endif
      {"read-only COUNT: refused before the first header",
       [](const Sandbox& box) {
         box.PutWorkedInput();
         box.Put("COUNT", "old\r\n");
         MakeReadOnly(box / "COUNT");
       },
       75,
       Report("Path/File access error"),
       {}},
      {"listing is a folder",
       [](const Sandbox& box) {
         box.PutWorkedInput();
         box.Remove("DIR1");
         std::filesystem::create_directory(box / "DIR1");
       },
       75,
       Report("Path/File access error"),
       {}},
#ifndef _WIN32  // FIFOs and symbolic links are POSIX's
      {"listing is a symbolic link to itself",
       [](const Sandbox& box) {
         box.PutWorkedInput();
         box.Remove("DIR1");
         std::filesystem::create_symlink("DIR1", box / "DIR1");
       },
       76,
       Report("Path not found"),
       {}},
#endif
      {"listing line of 32,767 bytes in directory 2",
       [long_line](const Sandbox& box) {
         box.PutWorkedInput();
         box.Put("DIR2", long_line + "\r\n");
       },
       5,
       Progress("DIR1.HED") + Report("Illegal function call"),
       {Exactly("DIR1.HED", Worked("DIR1.HED")),
        Exactly("COUNT", std::string(kCountAfterDirectory1))}},
  };
#ifndef _WIN32  // a full disk and a lack of handles are made with POSIX's resource limits
  cases.push_back({"no room for COUNT: the bytes that fit stay",
                   [](const Sandbox& box) { box.PutWorkedInput(); },
                   61,
                   Report("Disk full"),
                   {Exactly("COUNT", std::string(kCountAfterDirectory1.substr(0, 10)))},
                   ZUL70_PATH,
                   Limits{10, std::nullopt}});
  // A shared-library loader opens files of its own before the program runs, so only a
  // static build can start with no handle left for ZUL.CFG.
  if (std::string_view(ZUL70_STATIC_PATH).empty()) {
    std::cout << "[  NOTE    ] no static build: the run without file handles is left out\n";
  } else {
    cases.push_back({"no file handle left for ZUL.CFG",
                     [](const Sandbox& box) { box.PutWorkedInput(); },
                     53,
                     Report("File not found"),
                     {},
                     ZUL70_STATIC_PATH,
                     Limits{std::nullopt, 3}});
  }
#endif
  ExpectRuns(cases);
}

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
    ExpectFolder(before, Snapshot(box.work()),
                 {Exactly("DIR1.HED", Worked("DIR1.HED")),
                  Exactly("COUNT", std::string(kCountAfterDirectory2)),
                  Exactly("DIR2.HED", Worked("DIR2.HED").substr(0, limit))});
  }
}
#endif

// --- Listings ---

TEST(ProgramListings, UnusualListingsReadAsEntriesOrAsNothing) {
  const auto worked_with_dir1 = [](std::function<void(const Sandbox&)> make) {
    return [make](const Sandbox& box) {
      box.PutWorkedInput();
      box.Remove("DIR1");
      make(box);
    };
  };
  std::vector<Written> empty_first = WorkedOutputs();
  empty_first[0] = HeaderShowing("DIR1.HED", "     0", "      0");
  std::string longest_line = Entry("LONG.ZIP", "1234567");
  longest_line.resize(32766, 'z');
  std::vector<Written> longest_first = WorkedOutputs();
  longest_first[0] = HeaderShowing("DIR1.HED", "     1", "  1,235");
  // Lines of NUL bytes only are empty lines, not entries: first, between two lines, and last
  // without a line end.
  std::string with_nuls = WorkedInput("DIR1");
  with_nuls.insert(with_nuls.find("\r\n") + 2, std::string("\0\0\r\n", 4));
  with_nuls = std::string("\0\0\0\r\n", 5) + with_nuls + std::string("\0\0", 2);

  const std::vector<RunCase> cases = {
#ifndef _WIN32  // FIFOs and symbolic links are POSIX's
      {"FIFO without a writer", worked_with_dir1([](const Sandbox& box) {
         ASSERT_EQ(mkfifo((box / "DIR1").c_str(), 0644), 0);
       }),
       0, WorkedProgress(), empty_first},
      {"symbolic link to /dev/null", worked_with_dir1([](const Sandbox& box) {
         std::filesystem::create_symlink("/dev/null", box / "DIR1");
       }),
       0, WorkedProgress(), empty_first},
#endif
      {"a line of 32,766 bytes", worked_with_dir1([longest_line](const Sandbox& box) {
         box.Put("DIR1", longest_line + "\r\n");
       }),
       0, WorkedProgress(), longest_first},
      {"lines of NUL bytes only",
       worked_with_dir1([with_nuls](const Sandbox& box) { box.Put("DIR1", with_nuls); }), 0,
       WorkedProgress(), WorkedOutputs()},
      // Every name is found on disk ignoring case; a header made anew gets the upper-case
      // name, an existing one in another case is replaced where it is.
      {"names on disk in other cases",
       [](const Sandbox& box) {
         box.Put("zul.cfg", WorkedInput("ZUL.CFG"));
         box.Put("dir1", WorkedInput("DIR1"));
         box.Put("Dir2", WorkedInput("DIR2"));
         box.Put("DIR3", WorkedInput("DIR3"));
         box.Put("dir1.hed", "an older header\r\n");
       },
       0,
       WorkedProgress(),
       {Exactly("dir1.hed", Worked("DIR1.HED")), Exactly("DIR2.HED", Worked("DIR2.HED")),
        Exactly("DIR3.HED", Worked("DIR3.HED")), Exactly("COUNT", Worked("COUNT"))}},
      // The prefix's folder is found in another case; the headers go into it.
      {"prefix folder in another case",
       [](const Sandbox& box) {
         auto lines = WorkedConfigLines();
         lines[4] = "sub\\";
         box.PutConfig(lines);
         std::filesystem::create_directory(box / "Sub");
         for (const char* name : {"DIR1", "DIR2", "DIR3"}) {
           box.Put("Sub/" + std::string(name), WorkedInput(name));
         }
       },
       0,
       Progress("sub\\DIR1.HED") + Progress("sub\\DIR2.HED") + Progress("sub\\DIR3.HED"),
       {Exactly("Sub/DIR1.HED", Worked("DIR1.HED")), Exactly("Sub/DIR2.HED", Worked("DIR2.HED")),
        Exactly("Sub/DIR3.HED", Worked("DIR3.HED")), Exactly("COUNT", Worked("COUNT"))}},
  };
  ExpectRuns(cases);
}

// --- The console ---

// "Creating & Updating  " and a name of 59 characters make one line of 80; a longer name
// starts a line of its own, in redirected output too.
TEST(ProgramConsole, AHeaderNameThatDoesNotFitStartsTheNextLine) {
  const std::string folders = "A2345678\\B2345678\\C2345678\\D2345678\\E2345678\\";
  for (const std::string last : {"F2345\\", "F23456\\"}) {
    const std::string prefix = folders + last;
    const std::string name = prefix + "DIR1.HED";
    SCOPED_TRACE(name);
    Sandbox box;
    std::string folder = prefix;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    std::filesystem::create_directories(box / folder);
    box.Put(folder + "DIR1", "");
    box.PutConfig({"1", "Deep", prefix, "Title", "Subtitle"});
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
  constexpr std::size_t kBlock = 128 * 1024;
  std::string listing;
  int entries = 0;
  std::int64_t bytes = 0;
  int splits = 0;
  while (entries < 250000) {
    const int size = 1 + entries % 1000;
    const std::string line =
        Entry("F" + std::to_string(1000000 + entries) + ".ZIP", std::to_string(size)) + "\r\n";
    const std::size_t boundary = (listing.size() / kBlock + 1) * kBlock;
    if (listing.size() + line.size() > boundary) {
      // A filler line whose CR is the last byte before the boundary: a comment line, or an
      // empty one where only its line end fits.
      const std::size_t room = boundary - listing.size();
      listing += room == 1 ? std::string() : "%" + std::string(room - 2, '-');
      listing += "\r\n";
      ++splits;
      continue;
    }
    listing += line;
    ++entries;
    bytes += size;
  }
  ASSERT_EQ(splits, listing.size() / kBlock) << "a boundary without a split line end";
  ASSERT_EQ(bytes, 125125000);  // 250 times 1 + 2 + ... + 1000: 125,125 thousands

  Sandbox box;
  box.PutConfig(
      {"1", "Many blocks", "", "Title", "Subtitle", "@X19", "@X0E", "@X1F", "@X0A", "@X0C"});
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
// A listing past 2 GiB: every byte is read, the count and the total stay exact, and the
// program's memory does not grow with the file. To be quick to make, each MiB of it holds
// 64 KiB of entry lines and then a hole, which reads as NUL bytes: they are dropped, so each
// hole joins the entry line after it, as a run of 960 KiB that no line may keep. A Slow*
// suite: ctest gives it the label "slow", so that a quick run can leave it out.
TEST(SlowProgramListings, TwoGibibyteListingCountsExactlyInLittleMemory) {
  if (kSanitizerBuild) {
    GTEST_SKIP() << "sanitizer build: a read of 2 GiB takes minutes, and its shadow memory "
                    "is beyond the bound";
  }
  Sandbox box;
  struct statvfs disk {};
  ASSERT_EQ(statvfs(box.work().c_str(), &disk), 0);
  const std::uint64_t free_bytes = std::uint64_t{disk.f_bavail} * disk.f_frsize;
  if (free_bytes < (std::uint64_t{6} << 30)) GTEST_SKIP() << "less than 6 GiB free";

  std::string line = Entry("UPLOAD01.ZIP", "1234");
  line.resize(62, '.');
  line += "\r\n";
  ASSERT_EQ(line.size(), 64u);
  std::string lines;
  for (int k = 0; k < 1024; ++k) lines += line;  // 64 KiB
  constexpr off_t kMiB = off_t{1} << 20;
  constexpr off_t kSize = off_t{2048} * kMiB;
  const int file = open((box / "DIR1").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(ftruncate(file, kSize), 0);
  for (off_t at = 0; at < kSize; at += kMiB) {
    ASSERT_EQ(pwrite(file, lines.data(), lines.size(), at), static_cast<ssize_t>(lines.size()));
  }
  // One entry more, past the 2 GiB mark.
  ASSERT_EQ(pwrite(file, line.data(), line.size(), kSize), static_cast<ssize_t>(line.size()));
  close(file);
  box.PutConfig({"1", "Huge", "", "Title", "Subtitle", "@X19", "@X0E", "@X1F", "@X0A", "@X0C"});

  Launch launch = box.LaunchOf(ZUL70_PATH);
  launch.trace_peak = true;
  // Only a hang guard: an unoptimised build on two cores reads the file in about half a
  // minute, so ten minutes leave room for a slow machine that runs other tests beside it.
  const Outcome outcome = Child(launch).Wait(std::chrono::minutes(10));
  const std::string count = ReadFile(box / "COUNT");
  const std::string header = ReadFile(box / "DIR1.HED");
  box.Remove("DIR1");
  ASSERT_TRUE(outcome.exited) << outcome;
  EXPECT_EQ(outcome.status, 0);
  // 2048 * 1024 + 1 entries of 1,234 bytes: 2,587,886,802 bytes, 2,587,887 thousands.
  EXPECT_EQ(count, "%2,097,153\r\n%2,587,887\r\n");
  EXPECT_EQ(HeaderShowing("DIR1.HED", "%2,097,153", "%2,587,887").check(header), "");
  // The program's own high-water mark where the system lets the test read it; else the
  // child's, which also counts the test's own memory before the exec and so bounds it.
  const long peak_kib = outcome.own_peak_kib > 0 ? outcome.own_peak_kib : outcome.peak_kib;
  std::cout << "[  NOTE    ] peak resident memory " << peak_kib << " KiB (the child's "
            << outcome.peak_kib << " KiB)\n";
  EXPECT_LT(peak_kib, 16 * 1024) << "peak resident memory in KiB";
}
#endif

}  // namespace
}  // namespace zul
