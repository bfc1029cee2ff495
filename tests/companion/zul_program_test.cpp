// The built zul as a user runs it with standard output redirected: its help, its usage
// errors, what it draws, the files it cannot read, an output that fills up, and the memory
// a file of any size takes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include "companion/code_page_437.h"
#include "header_cells.h"
#include "program_runner.h"
#include "zul_runner.h"

namespace zul {
namespace {

using program_runner::kSanitizerBuild;
using program_runner::ReadFile;
using program_runner::TempFolder;
using program_runner::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;
using zul_runner::RunZul;
using zul_runner::ZulLaunch;
using zul_runner::ZulRun;

const std::string kGoldenHeader = std::string(ZUL_GOLDEN_DIR) + "/expected-ZUL70/DIR1.HED";

::testing::AssertionResult ExitedWith(const ZulRun& run, int status) {
  if (run.outcome.exited && run.outcome.status == status) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << run.outcome << ", standard error: " << run.err;
}

// The header's characters in UTF-8, a row a line: what a plain drawing must be.
std::string PlainDrawing(const std::string& header) {
  std::string text;
  for (const auto& row : header_cells::Cells(header)) {
    for (const auto& cell : row) text += Cp437Utf8(cell.byte);
    text += '\n';
  }
  return text;
}

TEST(ZulProgram, HelpAndVersionGoToStandardOutput) {
  const ZulRun help = RunZul({"--help"});
  EXPECT_TRUE(ExitedWith(help, 0));
  EXPECT_THAT(help.out, HasSubstr("Usage: zul COMMAND"));
  EXPECT_THAT(help.out, HasSubstr("  view "));
  EXPECT_EQ(help.err, "");

  const ZulRun view_help = RunZul({"view", "--help"});
  EXPECT_TRUE(ExitedWith(view_help, 0));
  EXPECT_THAT(view_help.out, HasSubstr("Usage: zul view [OPTION]... FILE..."));

  const ZulRun version = RunZul({"--version"});
  EXPECT_TRUE(ExitedWith(version, 0));
  EXPECT_TRUE(std::regex_match(version.out, std::regex("zul [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;
}

TEST(ZulProgram, UsageErrorsExitTwoWithOneLineOnStandardError) {
  const struct {
    std::vector<std::string> arguments;
    std::string_view err;
  } cases[] = {
      {{}, "zul: no command given (see 'zul --help')\n"},
      {{"frobnicate"}, "zul: unknown command 'frobnicate' (see 'zul --help')\n"},
      {{"view"}, "zul: view: no file given; name one, or - for standard input\n"},
      {{"view", "--color=rainbow", kGoldenHeader},
       "zul: view: --color takes auto, always or never, not 'rainbow'\n"},
      // An argument cannot break the line or send the terminal a command.
      {{"view", "--\x1b[2J\nx", kGoldenHeader},
       "zul: view: unknown option '--\\x1B[2J\\x0Ax' (see 'zul view --help')\n"},
  };
  for (const auto& c : cases) {
    const ZulRun run = RunZul(c.arguments);
    EXPECT_TRUE(ExitedWith(run, 2));
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "") << "nothing drawn after a usage error";
  }
}

TEST(ZulProgram, RedirectedOutputIsPlainUnlessColourIsAskedFor) {
  const std::string header = ReadFile(kGoldenHeader);
  const ZulRun plain = RunZul({"view", kGoldenHeader});
  EXPECT_TRUE(ExitedWith(plain, 0));
  EXPECT_EQ(plain.out, PlainDrawing(header));
  EXPECT_TRUE(plain.out.starts_with("┌───────────┬─"));
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);

  const ZulRun sixteen = RunZul({"view", "--color=always", kGoldenHeader}, {"NO_COLOR=1"});
  EXPECT_TRUE(ExitedWith(sixteen, 0));
  EXPECT_TRUE(sixteen.out.starts_with("\x1b[0;94;44m┌─")) << sixteen.out.substr(0, 40);

  const ZulRun true_colour = RunZul({"view", "--color", kGoldenHeader}, {"COLORTERM=truecolor"});
  EXPECT_TRUE(true_colour.out.starts_with("\x1b[0;38;2;85;85;255;48;2;0;0;170m┌─"));
  EXPECT_TRUE(true_colour.out.ends_with("┘\x1b[0m\n"));
}

TEST(ZulProgram, DashReadsStandardInput) {
  ZulLaunch launch;
  launch.arguments = {"view", "-"};
  launch.input = kGoldenHeader;
  const ZulRun run = RunZul(launch);
  EXPECT_TRUE(ExitedWith(run, 0));
  EXPECT_EQ(run.out, PlainDrawing(ReadFile(kGoldenHeader)));
}

// A name that cannot be drawn is one line on standard error; the others are still drawn.
TEST(ZulProgram, MissingAndFolderArgumentsAreNamedAndTheRestDrawn) {
  const TempFolder folder;
  WriteFile(folder / "A.HED", "@X1Fa\r\n");
  WriteFile(folder / "B.HED", "b");
  const ZulRun run =
      RunZul({"view", folder / "A.HED", folder / "NONE.HED", folder.path(), folder / "B.HED"});
  EXPECT_TRUE(ExitedWith(run, 1));
  EXPECT_EQ(run.out, "a\nb\n");
  EXPECT_EQ(run.err, "zul: " + folder / "NONE.HED" + ": No such file or directory\nzul: " +
                         folder.path() + ": Is a directory\n");

  const ZulRun page = RunZul({"view", "--html", folder / "NONE.HED", folder / "B.HED"});
  EXPECT_TRUE(ExitedWith(page, 1));
  EXPECT_THAT(page.out, HasSubstr("<h2>" + folder / "B.HED" + "</h2>"));
  EXPECT_THAT(page.out, Not(HasSubstr("<h2>" + folder / "NONE.HED")));
  EXPECT_TRUE(page.out.ends_with("</html>\n"));
}

#ifndef _WIN32  // Windows opens no folder as a file
// Standard input that cannot be read (a folder: it opens, and every read fails) is named
// like a file, and the files after it are still drawn.
TEST(ZulProgram, StandardInputThatCannotBeReadIsNamed) {
  const TempFolder folder;
  WriteFile(folder / "B.HED", "b");
  ZulLaunch launch;
  launch.arguments = {"view", "-", folder / "B.HED"};
  launch.input = folder.path();
  const ZulRun run = RunZul(launch);
  EXPECT_TRUE(ExitedWith(run, 1));
  EXPECT_EQ(run.out, "b\n");
  EXPECT_EQ(run.err, "zul: standard input: Is a directory\n");
}
#endif

// A reader that goes away early, as a pager does, ends the drawing without a message; the
// status still says not all was written.
TEST(ZulProgram, AReaderThatQuitsEndsTheDrawingQuietly) {
  const TempFolder folder;
  std::string big;
  while (big.size() < (1u << 20)) big += ReadFile(kGoldenHeader) + "\r\n";
  WriteFile(folder / "BIG.HED", big);
#ifdef _WIN32
  // The reader is the far end of a pipe of the test's own, which takes one byte and goes.
  const std::string pipe = "\\\\.\\pipe\\zul-reader-" + std::to_string(GetCurrentProcessId());
  HANDLE reader = CreateNamedPipeW(std::filesystem::path(pipe).c_str(), PIPE_ACCESS_INBOUND,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 4096, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  program_runner::Launch launch;
  launch.argv = {ZUL_PATH, "view", folder / "BIG.HED"};
  launch.output = pipe;
  launch.errors = folder / "err";
  program_runner::Child zul(launch);
  ConnectNamedPipe(reader, nullptr);  // connected already, as a rule
  char byte = 0;
  DWORD got = 0;
  EXPECT_NE(::ReadFile(reader, &byte, 1, &got, nullptr), 0);
  CloseHandle(reader);
  const auto outcome = zul.Wait();
  EXPECT_TRUE(outcome.exited && outcome.status == 1) << outcome;
#else
  program_runner::Launch launch;
  launch.argv = {"/bin/bash",
                 "-c",
                 "\"$0\" view \"$1\" 2>\"$2\" | head -c 1 >/dev/null; echo ${PIPESTATUS[0]}",
                 ZUL_PATH,
                 folder / "BIG.HED",
                 folder / "err"};
  launch.output = folder / "status";
  const auto outcome = program_runner::RunToEnd(launch);
  ASSERT_TRUE(outcome.exited && outcome.status == 0) << outcome;
  EXPECT_EQ(ReadFile(folder / "status"), "1\n");
#endif
  EXPECT_EQ(ReadFile(folder / "err"), "");
}

// A file zul may not read, for real. On POSIX systems it has no read permission, which
// root would pass over, so that as root zul runs as nobody; on Windows another handle holds
// it and shares it with no one.
TEST(ZulProgram, UnreadableFileIsNamedWithTheReason) {
  const TempFolder folder;
  WriteFile(folder / "SECRET.HED", "x");
  WriteFile(folder / "B.HED", "b");
  ZulLaunch launch;
  launch.arguments = {"view", folder / "SECRET.HED", folder / "B.HED"};
#ifdef _WIN32
  HANDLE held = CreateFileW(std::filesystem::path(folder / "SECRET.HED").c_str(),
                            GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const ZulRun run = RunZul(launch);
  CloseHandle(held);
#else
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    launch.wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
  std::filesystem::permissions(folder / "SECRET.HED", std::filesystem::perms::none);
  const ZulRun run = RunZul(launch);
#endif
  EXPECT_TRUE(ExitedWith(run, 1));
  EXPECT_EQ(run.out, "b\n");
  EXPECT_EQ(run.err, "zul: " + folder / "SECRET.HED" + ": Permission denied\n");
}

#ifndef _WIN32
// zul colours redirected: the grid as plain text, 16 rows of 79 columns, each cell its code;
// with colour asked for, each code comes after the sequence of its own colours.
TEST(ZulProgram, ColoursRedirectedIsThePlainGridUnlessColourIsAskedFor) {
  std::string grid;
  for (const auto& row : header_cells::ColourGridCells()) {
    for (const auto& cell : row) grid += static_cast<char>(cell.byte);
    grid += '\n';
  }
  for (const std::string_view name : {"colours", "colors"}) {
    const ZulRun plain = RunZul({std::string(name)});
    EXPECT_TRUE(ExitedWith(plain, 0));
    EXPECT_EQ(plain.out, grid);
  }
  const ZulRun sixteen = RunZul({"colours", "--color"});
  EXPECT_TRUE(ExitedWith(sixteen, 0));
  EXPECT_THAT(sixteen.out, HasSubstr("\x1b[0;33;44m@X16"));
  EXPECT_THAT(sixteen.out, HasSubstr("\x1b[0;97;107m@XFF"));
  const ZulRun blinking = RunZul({"colours", "--color", "--blink"});
  EXPECT_THAT(blinking.out, HasSubstr("\x1b[0;5;97;47m@XFF"));
  const ZulRun page = RunZul({"colours", "--html"});
  EXPECT_TRUE(ExitedWith(page, 0));
  EXPECT_TRUE(page.out.starts_with("<!DOCTYPE html>"));
  EXPECT_THAT(page.out, HasSubstr("@X1E"));
}

// The full output is /dev/full, and the memory is the child's own peak read through ptrace:
// both are POSIX's.
TEST(ZulProgram, AFullOutputIsReportedAndFails) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"view", kGoldenHeader},
        std::vector<std::string>{"view", "--html", kGoldenHeader},
        std::vector<std::string>{"colours"}, std::vector<std::string>{"colours", "--html"},
        std::vector<std::string>{"--help"}}) {
    ZulLaunch launch;
    launch.arguments = arguments;
    launch.output = "/dev/full";
    const ZulRun run = RunZul(launch);
    EXPECT_TRUE(ExitedWith(run, 1)) << arguments.back();
    EXPECT_EQ(run.err, "zul: standard output: No space left on device\n") << arguments.back();
  }
}

// A file is drawn as it is read, so its size does not show in the memory taken: a 1 GiB
// file, of one endless row, takes no more than a 1 MiB one of many.
TEST(SlowZulProgram, MemoryStaysTheSameForAnySizeOfFile) {
  // Under an emulator the peak is the emulator's, its translated code and its own heap
  // included: only a native run shows zul's.
  if (!program_runner::kEmulator.empty())
    GTEST_SKIP() << "an emulated build: the peak is the emulator's";
  if (kSanitizerBuild) {
    GTEST_SKIP() << "sanitizer build: a gigabyte takes minutes, its shadow memory is beyond the "
                    "bound, and the leak check refuses to run traced";
  }
  const TempFolder folder;
  std::string header = ReadFile(kGoldenHeader) + "\r\n";
  std::string megabyte;
  while (megabyte.size() < (1u << 20)) megabyte += header;
  megabyte.resize(1u << 20);
  WriteFile(folder / "MEGA.HED", megabyte);
  // A sparse gigabyte: written in no time, and blanks (NUL bytes) to draw.
  WriteFile(folder / "GIGA.HED", header);
  std::filesystem::resize_file(folder / "GIGA.HED", 1ull << 30);

  const auto peak_kib = [&](const std::string& name, const std::string& option) {
    program_runner::Launch launch;
    launch.argv = {ZUL_PATH, "view", option, folder / name};
    launch.trace_peak = true;
    // A gigabyte takes a few seconds: more on a busy machine.
    const auto outcome = program_runner::Child(launch).Wait(std::chrono::minutes(5));
    EXPECT_TRUE(outcome.exited && outcome.status == 0) << name << " " << option << ": " << outcome;
    return outcome.own_peak_kib;
  };
  for (const std::string option : {"--color=always", "--html"}) {
    const long mega = peak_kib("MEGA.HED", option);
    const long giga = peak_kib("GIGA.HED", option);
    if (mega == 0 || giga == 0) GTEST_SKIP() << "the system does not let the test trace zul";
    std::cout << "zul view " << option << ": peak " << mega << " KiB for 1 MiB, " << giga
              << " KiB for 1 GiB\n";
    RecordProperty("peak_kib_1MiB" + option, std::to_string(mega));
    RecordProperty("peak_kib_1GiB" + option, std::to_string(giga));
    EXPECT_LT(giga, 16 * 1024) << option;
    EXPECT_LT(giga, mega + 1024) << option << ": memory grew with the file";
  }
}
#endif

}  // namespace
}  // namespace zul
