#pragma once

// The program tests' set-ups, shared by every test that runs the built programs on them:
// the sandbox a run is made in, the worked run's files, and the tables of cases, each a
// folder arranged as a user might leave it with what ZUL70 makes of it. The check of a dry
// run holds its own findings against the same cases.

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "program_runner.h"

namespace zul::program_cases {

using program_runner::CrLfLines;
using program_runner::CrLfRows;
using program_runner::FirstDifference;
using program_runner::Launch;
using program_runner::Limits;
using program_runner::MakeReadOnly;
using program_runner::Outcome;
using program_runner::ReadFile;
using program_runner::TempFolder;
using program_runner::WithToday;
using program_runner::WriteFile;
using testing::Entry;

inline constexpr std::string_view kZul70Module = "ZUL70   ";
inline constexpr std::string_view kZul70XModule = "ZUL70X  ";

// The COUNT file after directories 1 and 2 of the worked run (the worked COUNT file holds
// directory 3's).
inline constexpr std::string_view kCountAfterDirectory1 = "     7\r\n    346\r\n";
inline constexpr std::string_view kCountAfterDirectory2 = "    10\r\n    218\r\n";

inline std::string GoldenPath(std::string_view part) {
  return std::string(ZUL_GOLDEN_DIR) + "/" + std::string(part);
}

inline std::string WorkedInput(std::string_view name) {
  return ReadFile(GoldenPath("input/" + std::string(name)));
}

// A file the worked run writes, dated today.
inline std::string Worked(std::string_view name, std::string_view program = "ZUL70") {
  return WithToday(
      ReadFile(GoldenPath("expected-" + std::string(program) + "/" + std::string(name))));
}

// The worked configuration as lines, to be changed by a case.
inline std::vector<std::string> WorkedConfigLines() {
  std::vector<std::string> lines = CrLfRows(WorkedInput("ZUL.CFG"));
  lines.pop_back();  // what follows the last line end
  return lines;
}

inline std::string Report(std::string_view text, std::string_view module = kZul70Module) {
  return "\r\n" + std::string(text) + " in module " + std::string(module) +
         " at address ####:####\r\n";
}

inline std::string Progress(std::string_view header_name) {
  return "Creating & Updating  " + std::string(header_name) + "\r\n";
}

inline std::string WorkedProgress() {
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

inline Written Exactly(std::string name, std::string bytes) {
  return {std::move(name), [bytes = std::move(bytes)](const std::string& actual) {
            return FirstDifference(bytes, actual);
          }};
}

// A file the run must make or replace, whatever its bytes.
inline Written Made(std::string name) {
  return {std::move(name), [](const std::string&) { return std::string(); }};
}

// A ZUL70 header whose fixed parts the worked run checks: here only its size and the two
// values of row 5. The count's first character is hidden by the value colour unless it is
// not a blank, in which case the count shows whole one column on.
inline Written HeaderShowing(std::string name, std::string count_text, std::string kilobyte_text) {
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

inline std::vector<Written> WorkedOutputs(std::string_view program = "ZUL70") {
  std::vector<Written> written;
  for (const char* name : {"DIR1.HED", "DIR2.HED", "DIR3.HED", "COUNT"}) {
    written.push_back(Exactly(name, Worked(name, program)));
  }
  return written;
}

// The worked input with another path prefix in the configuration.
inline std::function<void(const Sandbox&)> WorkedWithPrefix(std::string prefix) {
  return [prefix](const Sandbox& box) {
    box.PutWorkedInput();
    auto lines = WorkedConfigLines();
    lines[4] = prefix;
    box.PutConfig(lines);
  };
}

// The cases of ProgramConfiguration.FirstLineAndLengthDecideWhatIsWritten.
inline std::vector<RunCase> ConfigurationCases() {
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
  EXPECT_EQ(fourth_header[kNumberColumn], '1');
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
  return cases;
}

// The bytes an editor's "UTF-8 with BOM" puts at the start of a file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A listing of `entries` entries of 1,000 bytes after a byte-order mark: the mark moves the
// first line's size three columns on, so that the run reads it as 1.
inline std::string MarkedListing(int entries) {
  std::string listing(kByteOrderMark);
  for (int k = 0; k < entries; ++k)
    listing += Entry("F" + std::to_string(k) + ".ZIP", "1000") + "\r\n";
  return listing;
}

// The cases of ProgramNotices.TellLfLineEndsAndTheFileARunStoppedAt.
inline std::vector<RunCase> NoticeCases() {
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
      {.name = "ZUL.CFG saved with a byte-order mark: no directories, as before",
       .arrange =
           [](const Sandbox& box) {
             box.PutWorkedInput();
             box.Put("ZUL.CFG", std::string(kByteOrderMark) + WorkedInput("ZUL.CFG"));
           },
       .output = "",
       .errors = "ZUL70: ZUL.CFG (<work>/ZUL.CFG): starts with a UTF-8 byte-order mark, so its "
                 "line 1 gives 0 directories; remove the mark with sed -i '1s/^\\xEF\\xBB\\xBF//' "
                 "ZUL.CFG\n"},
      {.name = "a listing saved with a byte-order mark: its first line an entry of size 1",
       .arrange =
           [](const Sandbox& box) {
             box.PutWorkedInput();
             box.Put("DIR1", MarkedListing(3));
           },
       .output = WorkedProgress(),
       .written = {HeaderShowing("DIR1.HED", "     3", "      2"),
                   Exactly("DIR2.HED", Worked("DIR2.HED")), Exactly("DIR3.HED", Worked("DIR3.HED")),
                   Exactly("COUNT", Worked("COUNT"))},
       .errors = "ZUL70: DIR1 (<work>/DIR1): starts with a UTF-8 byte-order mark, so its first "
                 "line counts as a file entry whatever it starts with, and its size is read "
                 "from what shows as columns 12 to 18; remove the mark with "
                 "sed -i '1s/^\\xEF\\xBB\\xBF//' DIR1\n"
                 "ZUL70: DIR1 (<work>/DIR1): line 1's size \"1000\" runs past columns 15 to 21, "
                 "so 1 is counted; only columns 15 to 21 are read, so a size must fit in them\n"},
      {.name = "a listing of more than 512 KiB with a byte-order mark, seen where it lies",
       .arrange =
           [](const Sandbox& box) {
             box.PutWorkedInput();
             box.Put("DIR1", MarkedListing(15000));
           },
       .output = WorkedProgress(),
       .written = {HeaderShowing("DIR1.HED", "15,000", " 14,999"),
                   Exactly("DIR2.HED", Worked("DIR2.HED")), Exactly("DIR3.HED", Worked("DIR3.HED")),
                   Exactly("COUNT", Worked("COUNT"))},
       .errors = "ZUL70: DIR1 (<work>/DIR1): starts with a UTF-8 byte-order mark, so its first "
                 "line counts as a file entry whatever it starts with, and its size is read "
                 "from what shows as columns 12 to 18; remove the mark with "
                 "sed -i '1s/^\\xEF\\xBB\\xBF//' DIR1\n"
                 "ZUL70: DIR1 (<work>/DIR1): line 1's size \"1000\" runs past columns 15 to 21, "
                 "so 1 is counted; only columns 15 to 21 are read, so a size must fit in them\n"},
      {.name = "a mark and LF line ends, then a missing listing: in the order of closing",
       .arrange =
           [&](const Sandbox& box) {
             box.PutWorkedInput();
             box.Put("DIR1", std::string(kByteOrderMark) + lf_lines(WorkedInput("DIR1")));
             box.Remove("DIR3");
           },
       .status = 53,
       .output = Progress("DIR1.HED") + Progress("DIR2.HED") + Report("File not found"),
       .written = {Made("DIR1.HED"), Exactly("DIR2.HED", Worked("DIR2.HED")),
                   Exactly("COUNT", std::string(kCountAfterDirectory2))},
       .errors = "ZUL70: DIR1 (<work>/DIR1): LF line ends; only CR ends a line here, so it was "
                 "read as 1 line\n"
                 "ZUL70: DIR1 (<work>/DIR1): starts with a UTF-8 byte-order mark, so its first "
                 "line counts as a file entry whatever it starts with, and its size is read "
                 "from what shows as columns 12 to 18; remove the mark with "
                 "sed -i '1s/^\\xEF\\xBB\\xBF//' DIR1\n"
                 "ZUL70: DIR1 (<work>/DIR1): line 1's size \"12345\" runs past columns 15 to 21, "
                 "so 0 is counted; only columns 15 to 21 are read, so a size must fit in them\n"
                 "ZUL70: DIR3: No such file or directory\n"},
      {.name = "sizes past their columns: one notice for the listing, naming the first",
       .arrange =
           [](const Sandbox& box) {
             box.PutWorkedInput();
             box.Put("DIR1",
                     "% new this week\r\n"
                     "BIGSET.ZIP  123456789 12-01-26 from column 13\r\n" +
                         Entry("SMALL.ZIP", "1000") +
                         "\r\n"
                         "WIDE.ZIP         123456 on into column 22\r\n");
           },
       .output = WorkedProgress(),
       .written = {HeaderShowing("DIR1.HED", "     3", "  3,459"),
                   Exactly("DIR2.HED", Worked("DIR2.HED")), Exactly("DIR3.HED", Worked("DIR3.HED")),
                   Exactly("COUNT", Worked("COUNT"))},
       .errors = "ZUL70: DIR1 (<work>/DIR1): 2 lines have a size that runs past columns 15 to "
                 "21; the first, line 2's \"123456789\", is counted as 3,456,789; only columns "
                 "15 to 21 are read, so a size must fit in them\n"},
      {.name = "a description saved as UTF-8, a size past its columns, then a missing listing",
       .arrange =
           [](const Sandbox& box) {
             box.PutWorkedInput();
             std::string config = WorkedInput("ZUL.CFG");
             config.replace(config.find("New uploads"), 11, "Caf\xC3\xA9 uploads");
             box.Put("ZUL.CFG", config);
             box.Put("DIR2", "BIGSET.ZIP  123456789 12-01-26 from column 13\r\n");
             box.Remove("DIR3");
           },
       .status = 53,
       .output = Progress("DIR1.HED") + Progress("DIR2.HED") + Report("File not found"),
       .written = {Made("DIR1.HED"), HeaderShowing("DIR2.HED", "     1", "  3,457"),
                   Exactly("COUNT", "     1\r\n  3,457\r\n")},
       .errors = "ZUL70: ZUL.CFG (<work>/ZUL.CFG): line 2, directory 1's description, looks like "
                 "UTF-8, but a header's text is code page 437, where its letters beyond ASCII "
                 "show as other characters; save ZUL.CFG as code page 437, or convert it with "
                 "iconv -f UTF-8 -t CP437 ZUL.CFG > ZUL.437 && mv ZUL.437 ZUL.CFG\n"
                 "ZUL70: DIR2 (<work>/DIR2): line 1's size \"123456789\" runs past columns 15 "
                 "to 21, so 3,456,789 is counted; only columns 15 to 21 are read, so a size "
                 "must fit in them\n"
                 "ZUL70: DIR3: No such file or directory\n"},
      // A condition that a value in a file causes names the file, and the line or the size.
      {.name = "a number of directories too large",
       .arrange = [](const Sandbox& box) { box.PutConfig({"40000"}); },
       .status = 6,
       .output = Report("Overflow"),
       .errors = "ZUL70: ZUL.CFG (<work>/ZUL.CFG): Overflow in line 1, \"40000\", the number "
                 "of directories\n"},
      {.name = "a negative number of directories",
       .arrange = [](const Sandbox& box) { box.PutConfig({"-3"}); },
       .status = 9,
       .output = Report("Subscript out of range"),
       .errors = "ZUL70: ZUL.CFG (<work>/ZUL.CFG): Subscript out of range in line 1, \"-3\", "
                 "the number of directories\n"},
      {.name = "a line of ZUL.CFG longer than a text may be",
       .arrange =
           [](const Sandbox& box) {
             auto lines = WorkedConfigLines();
             lines[2] = std::string(40000, 'X');
             box.PutConfig(lines);
           },
       .status = 5,
       .output = Report("Illegal function call"),
       .errors = "ZUL70: ZUL.CFG (<work>/ZUL.CFG): a line of 32,767 bytes or more, in line 3\n"},
      {.name = "a size that is no number, in the second listing",
       .arrange =
           [](const Sandbox& box) {
             box.PutWorkedInput();
             box.Put("DIR2", "UPLOAD01.ZIP    1.5% 03-01-94 Fresh upload\r\n");
           },
       .status = 13,
       .output = Progress("DIR1.HED") + Report("Type mismatch"),
       .written = {Exactly("DIR1.HED", Worked("DIR1.HED")),
                   Exactly("COUNT", std::string(kCountAfterDirectory1))},
       .errors = "ZUL70: DIR2 (<work>/DIR2): Type mismatch in the size \"1.5%\"\n"},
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
  return cases;
}

// The cases of ProgramFailures.EachConditionLeavesTheFilesAsPromised.
inline std::vector<RunCase> FailureCases() {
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
                   Limits{10, std::nullopt, std::nullopt}});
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
                     Limits{std::nullopt, 3, std::nullopt}});
  }
#endif
  return cases;
}

// The cases of ProgramListings.UnusualListingsReadAsEntriesOrAsNothing.
inline std::vector<RunCase> ListingCases() {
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
  return cases;
}

// A path prefix of six folders whose header name, after "Creating & Updating  ", fills a
// console line of 80 columns exactly (`last` "F2345\\") or runs one past it ("F23456\\").
inline std::string DeepPrefix(std::string_view last) {
  return "A2345678\\B2345678\\C2345678\\D2345678\\E2345678\\" + std::string(last);
}

// The prefix's folders with an empty listing of directory 1 in them, and a configuration of
// that one directory. Returns the folder as the host names it.
inline std::string PutDeepSetUp(const Sandbox& box, const std::string& prefix) {
  std::string folder = prefix;
  std::replace(folder.begin(), folder.end(), '\\', '/');
  std::filesystem::create_directories(box / folder);
  box.Put(folder + "DIR1", "");
  box.PutConfig({"1", "Deep", prefix, "Title", "Subtitle"});
  return folder;
}

// A listing of 250,000 entries over some 60 read blocks of 128 KiB, with a line end split
// between its CR and its LF at every block boundary.
struct ManyBlocks {
  static constexpr std::size_t kBlock = 128 * 1024;
  std::string listing;
  int entries = 0;
  std::int64_t bytes = 0;
  std::size_t splits = 0;
};

inline ManyBlocks ManyBlocksListing() {
  ManyBlocks made;
  std::string& listing = made.listing;
  while (made.entries < 250000) {
    const int size = 1 + made.entries % 1000;
    const std::string line =
        Entry("F" + std::to_string(1000000 + made.entries) + ".ZIP", std::to_string(size)) + "\r\n";
    const std::size_t boundary = (listing.size() / ManyBlocks::kBlock + 1) * ManyBlocks::kBlock;
    if (listing.size() + line.size() > boundary) {
      // A filler line whose CR is the last byte before the boundary: a comment line, or an
      // empty one where only its line end fits.
      const std::size_t room = boundary - listing.size();
      listing += room == 1 ? std::string() : "%" + std::string(room - 2, '-');
      listing += "\r\n";
      ++made.splits;
      continue;
    }
    listing += line;
    ++made.entries;
    made.bytes += size;
  }
  return made;
}

// Its configuration: the one directory, coloured.
inline void PutManyBlocksConfig(const Sandbox& box) {
  box.PutConfig(
      {"1", "Many blocks", "", "Title", "Subtitle", "@X19", "@X0E", "@X1F", "@X0A", "@X0C"});
}

}  // namespace zul::program_cases
