// What the check's listener gathers from a dry run, asked for once the run has ended.

#include "companion/check_findings.h"

#include <gtest/gtest.h>

#include <string>

#include "companion/check_report.h"
#include "companion/kept_streams.h"
#include "fake_platform.h"
#include "generator/program.h"
#include "generator_fixture.h"
#include "platform/dry_run_file_system.h"

namespace zul {
namespace {

using testing::Entry;
using testing::Lines;

// The findings may be asked for again: each call looks at the disk anew, and while the disk
// stays as it was they tell the same, the file the run stopped at included.
TEST(CheckListener, FindingsMayBeAskedForAgain) {
  FakePlatform fake;
  fake.AddFile("ZUL.CFG", testing::ThreeDirectoryConfig());
  fake.AddFile("DIR1", Lines({Entry("A.ZIP", "1000")}));
  fake.AddFile("DIR2", Lines({Entry("B.ZIP", "2000")}));
  fake.AddFile("DIR2.HED", "an older header");
  DryRunFileSystem dry(fake);
  KeptStreams streams;
  CheckListener listener(dry);
  const int status = RunProgram(dry, streams, kZul70, listener);
  ASSERT_EQ(status, 53);

  const CheckFindings first = listener.Findings(fake, status);
  EXPECT_EQ(first.stop.directory, 3);
  EXPECT_NE(first.stop.at.find("DIR3"), std::string::npos) << first.stop.at;
  const std::string report = CheckReport(first, "C:\\WORK", false);
  EXPECT_EQ(CheckReport(listener.Findings(fake, status), "C:\\WORK", false), report);
}

}  // namespace
}  // namespace zul
