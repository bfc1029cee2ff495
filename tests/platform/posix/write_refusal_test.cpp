// A header or COUNT refused for its permissions: the notice after the run says which of the
// three refusals it met, with its fix, from real files and a real user who is not root.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_cases.h"
#include "program_runner.h"

namespace zul {
namespace {

using program_cases::Sandbox;

// setpriv's user "nobody", 65534, with no groups.
const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};

bool CanRunAsNobody() { return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0; }

std::string RunAs(const Sandbox& box, bool nobody) {
  program_runner::Launch launch = box.LaunchOf(ZUL70_PATH);
  if (nobody) launch.argv.insert(launch.argv.begin(), kAsNobody.begin(), kAsNobody.end());
  const program_runner::Outcome run = program_runner::RunToEnd(launch);
  EXPECT_EQ(run.status, 75) << run;
  return box.Errors();
}

TEST(WriteRefusal, SaysWhichRefusalItIsAndItsFix) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "needs root and setpriv to run as another user";
  const struct {
    const char* name;
    bool nobody;  // run as nobody rather than as root
    void (*arrange)(const Sandbox& box);
    std::string words;  // after the file's name, "<work>" for the folder
  } kCases[] = {
      {"COUNT belongs to root", true,
       [](const Sandbox& box) {
         box.Put("COUNT", "old\r\n");
         ASSERT_EQ(chmod((box / "COUNT").c_str(), 0644), 0);
       },
       "COUNT (<work>/COUNT): Permission denied: it belongs to root, and the run's user is "
       "nobody; give it to nobody with chown nobody <work>/COUNT"},
      {"nobody may write COUNT, root neither", false,
       [](const Sandbox& box) {
         box.Put("COUNT", "old\r\n");
         ASSERT_EQ(chmod((box / "COUNT").c_str(), 0444), 0);
       },
       "COUNT (<work>/COUNT): Permission denied: nobody may write it, so it is read-only, for "
       "root too; make it writable with chmod u+w <work>/COUNT"},
      {"the folder refuses a new COUNT", true,
       [](const Sandbox& box) { ASSERT_EQ(chmod(box.work().c_str(), 0755), 0); },
       "COUNT: Permission denied: the folder <work> refuses a new file to nobody (it belongs to "
       "root); give it to nobody with chown nobody <work>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    box.PutWorkedInput();
    ASSERT_EQ(chmod(box.work().c_str(), 0777), 0);
    c.arrange(box);
    const std::string errors = RunAs(box, c.nobody);
    std::string expected = "ZUL70: " + c.words + "\n";
    for (auto at = expected.find("<work>"); at != std::string::npos; at = expected.find("<work>"))
      expected.replace(at, 6, box.work());
    EXPECT_EQ(errors, expected);
  }
}

}  // namespace
}  // namespace zul
