// zul.exe watch as a Windows user starts it, under the system's own folder watch
// (ReadDirectoryChangesW): the built ZUL70.exe beside it runs at the start and again for an
// upload, and not for the headers it writes.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "program_runner.h"

namespace zul {
namespace {

using namespace std::chrono_literals;
using program_runner::ReadFile;

std::size_t Runs(const std::string& log) {
  std::istringstream lines(ReadFile(log));
  std::size_t runs = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": wrote ") != std::string::npos) ++runs;
  }
  return runs;
}

TEST(WatchWindows, AnUploadGivesOneRunAndTheHeadersNone) {
  const program_runner::TempFolder board;
  program_runner::WriteFile(
      board / "ZUL.CFG", program_runner::CrLfLines({"1", "Uploads", "", "The BBS", "Files", "@X1B",
                                                    "@X0E", "@X1F", "@X0A", "@X0C"}));
  program_runner::WriteFile(board / "DIR1", "A.ZIP  100 01-02-27 A file\r\n");
  const program_runner::TempFolder logs;
  program_runner::Launch launch;
  launch.argv = {ZUL_PATH, "watch", "-C", board.path(), "--settle", "0.3"};
  launch.output = logs / "log";
  launch.errors = logs / "err";
  program_runner::Child watch(launch);
  ASSERT_TRUE(program_runner::WaitUntil([&] { return Runs(launch.output) >= 1; }, 30s))
      << ReadFile(launch.output) << ReadFile(launch.errors);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(Runs(launch.output), 1u) << ReadFile(launch.output);
  std::ofstream(board / "DIR1", std::ios::app | std::ios::binary)
      << "B.ZIP  2000 01-02-27 Another file\r\n";
  ASSERT_TRUE(program_runner::WaitUntil([&] { return Runs(launch.output) >= 2; }, 30s))
      << ReadFile(launch.output) << ReadFile(launch.errors);
  std::this_thread::sleep_for(1500ms);
  const std::string log = ReadFile(launch.output);
  EXPECT_EQ(Runs(launch.output), 2u) << log;
  EXPECT_NE(log.find("DIR1 changed: wrote DIR1.HED: status 0"), std::string::npos) << log;
  // Looked at by the watch, not every settle time: the folder's watch is trusted.
  EXPECT_EQ(log.find("looked at every"), std::string::npos) << log;
  EXPECT_TRUE(watch.Running());
}

}  // namespace
}  // namespace zul
