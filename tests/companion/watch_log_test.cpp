#include "companion/watch_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "companion/change_settling.h"

namespace zul {
namespace {

using std::chrono::milliseconds;

// A run's progress lines and report, as ZUL70 writes them to a pipe, read for the log.
TEST(ReadRunOutput, FindsTheHeadersTheConditionAndTheNotices) {
  const RunOutput read = ReadRunOutput(
      "Creating & Updating  DIR1.HED\r\n"
      "Creating & Updating  \r\n"
      "LISTS/A/VERY/LONG/PATH/PREFIX/OF/MORE/THAN/FIFTY/NINE/CHARACTERS/DIR2.HED\r\n"
      "\r\nFile not found in module ZUL70    at address ACEC:0076\r\n",
      "ZUL70: DIR3: No such file or directory\n");
  EXPECT_EQ(read.headers,
            (std::vector<std::string>{
                "DIR1.HED",
                "LISTS/A/VERY/LONG/PATH/PREFIX/OF/MORE/THAN/FIFTY/NINE/CHARACTERS/DIR2.HED"}));
  EXPECT_EQ(read.condition, "File not found");
  EXPECT_EQ(read.notices, (std::vector<std::string>{"ZUL70: DIR3: No such file or directory"}));
  EXPECT_FALSE(MetAnotherRun(read));
}

TEST(RunLine, TellsTheFolderTheChangeTheHeadersAndTheEnd) {
  RunOutput wrote;
  wrote.headers = {"DIR1.HED", "DIR2.HED"};
  EXPECT_EQ(RunLine("/srv/bbs", "DIR1 changed (and 2 more)", wrote, {0, 0}),
            "/srv/bbs: DIR1 changed (and 2 more): wrote DIR1.HED, DIR2.HED: status 0");
  RunOutput failed;
  failed.condition = "Path/File access error";
  EXPECT_EQ(RunLine("/srv/bbs", "start", failed, {75, 0}),
            "/srv/bbs: start: wrote no header: status 75 (Path/File access error)");
  EXPECT_EQ(RunLine("/srv/bbs", "start", wrote, {0, 15}),
            "/srv/bbs: start: wrote DIR1.HED, DIR2.HED: ended by SIGTERM");
}

// The lock's 70 is told from a read-only disk's by the notice.
TEST(MetAnotherRun, TellsTheLockFromAReadOnlyDisk) {
  EXPECT_TRUE(MetAnotherRun(ReadRunOutput(
      "", "ZUL70: ZUL.CFG (/srv/bbs/ZUL.CFG): another run is working in this folder\n")));
  EXPECT_FALSE(MetAnotherRun(ReadRunOutput("Creating & Updating  DIR1.HED\r\n",
                                           "ZUL70: DIR1.HED: Read-only file system\n")));
}

// The settle time 1 s: a run is due 1 s after the last change, at the latest 10 s after the
// first.
struct SettleCase {
  const char* what;
  std::vector<int> changes;  // their times, in ms
  int due;
};

const SettleCase kSettleCases[] = {
    {"one change", {0}, 1000},
    {"a burst", {0, 100, 200, 300}, 1300},
    {"a pause shorter than the settle time", {0, 900, 1800}, 2800},
    {"changes that never pause",
     {0,    500,  1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500,
      5000, 5500, 6000, 6500, 7000, 7500, 8000, 8500, 9000, 9500},
     10000},
};

TEST(ChangeSettling, RunsAfterTheQuietTimeOrTenOfThemAfterTheFirstChange) {
  for (const SettleCase& c : kSettleCases) {
    ChangeSettling settling(milliseconds(1000));
    EXPECT_FALSE(settling.Pending());
    for (const int at : c.changes) settling.Note(milliseconds(at), "DIR1 changed");
    ASSERT_TRUE(settling.Pending()) << c.what;
    EXPECT_EQ(settling.Due(), milliseconds(c.due)) << c.what;
  }
}

TEST(ChangeSettling, KeepsEachChangeOnceInOrderAndStartsAfreshAfterARun) {
  ChangeSettling settling(milliseconds(1000));
  for (const char* change : {"DIR2 changed", "DIR1 changed", "DIR2 changed", "ZUL.CFG changed"}) {
    settling.Note(milliseconds(0), change);
  }
  const std::vector<std::string> taken = settling.Take();
  EXPECT_EQ(ChangesText(taken), "DIR2 changed (and 2 more)");
  EXPECT_FALSE(settling.Pending());
  settling.Note(milliseconds(20000), "DIR3 changed");
  EXPECT_EQ(settling.Due(), milliseconds(21000));
  EXPECT_EQ(ChangesText(settling.Take()), "DIR3 changed");
}

// A run that met another's lock is due again a settle time later, with what started it and
// what came since.
TEST(ChangeSettling, AgainPutsARunsChangesBackForAnotherSettleTime) {
  ChangeSettling settling(milliseconds(1000));
  settling.Note(milliseconds(0), "start");
  std::vector<std::string> run = settling.Take();
  settling.Note(milliseconds(400), "DIR1 changed");
  settling.Again(milliseconds(500), std::move(run));
  EXPECT_EQ(settling.Due(), milliseconds(1500));
  EXPECT_EQ(settling.Take(), (std::vector<std::string>{"start", "DIR1 changed"}));
}

}  // namespace
}  // namespace zul
