// Inputs that the fuzz harnesses in fuzz/ turned up, each kept as a plain unit test so that
// the behaviour they showed is held by every build, not only by a fuzzing run.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "conventions/file_name.h"
#include "conventions/run_time_condition.h"
#include "conventions/text_file.h"
#include "fake_platform.h"
#include "generator/program.h"
#include "generator/program_variant.h"
#include "test_support.h"

namespace zul {
namespace {

using testing::ConditionOf;

// expand_file_name_fuzz: a "*" marks the name as written, so it stays a wildcard after a
// ".." has taken its component out of the full name, and such a name is never opened.
TEST(FuzzRegression, AWildcardInARemovedComponentStillMarksTheName) {
  FakePlatform fake;
  fake.AddFile("ZUL.CFG", "1\r\n");
  const ExpandedName expanded = ExpandFileName("R3*L./..\\ZUL.CFG", fake);
  EXPECT_EQ(expanded.full_name, "C:\\WORK\\ZUL.CFG");
  EXPECT_TRUE(expanded.wildcard);

  TextFiles files(fake);
  EXPECT_EQ(ConditionOf([&] { files.OpenForReading(1, "R3*L./..\\ZUL.CFG"); }),
            Number(Condition::kBadFileName));
  EXPECT_EQ(ConditionOf([&] { files.CreateForWriting(2, "?/../DIR1.HED"); }),
            Number(Condition::kBadFileName));
  EXPECT_FALSE(fake.Exists("DIR1.HED"));
}

// run_fuzz: on a narrow terminal the screen wraps the report and the key prompt at its
// width, like any other text on it, and both programs wrap in the same places.
TEST(FuzzRegression, ANarrowScreenWrapsTheReportAtItsWidth) {
  for (const ProgramVariant* variant : {&kZul70, &kZul70X}) {
    FakePlatform fake;  // no ZUL.CFG: 53
    fake.SetTerminal(true, true, {28, 17});
    EXPECT_EQ(RunProgram(fake, *variant), Number(Condition::kFileNotFound));
    const std::string& out = fake.Output();
    const std::string module(variant->module_name);
    const std::string first_row = "File not found in module " + module.substr(0, 3);
    ASSERT_EQ(first_row.size(), 28u);
    EXPECT_NE(out.find("\r\n" + first_row + "\r\n" + module.substr(3) + " at address "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\r\n\r\nHit any key to return to sys\r\ntem\r\n"), std::string::npos)
        << out;
  }
}

}  // namespace
}  // namespace zul
