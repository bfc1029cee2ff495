// The built programs where a file they read or write is a symbolic link that leads to
// nothing: in a folder that is there it is a missing file (53 to read; to write, the file
// is made where the link leads), and into a folder that is not there, or round a loop, a
// path that leads nowhere (76). Each run starts in a fresh folder from the worked input.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "program_runner.h"

namespace zul {
namespace {

using program_runner::FirstDifference;
using program_runner::Launch;
using program_runner::MaskAddresses;
using program_runner::Outcome;
using program_runner::ReadFile;
using program_runner::Snapshot;
using program_runner::TempFolder;
using program_runner::WithToday;
using program_runner::WriteFile;

std::string Golden(std::string_view part) {
  return ReadFile(std::string(ZUL_GOLDEN_DIR) + "/" + std::string(part));
}

// A file of the worked run, dated today.
std::string Worked(std::string_view name) {
  return WithToday(Golden("expected-ZUL70/" + std::string(name)));
}

// COUNT after directory 1 and after directory 2 of the worked run.
constexpr std::string_view kCountAfterDirectory1 = "     7\r\n    346\r\n";
constexpr std::string_view kCountAfterDirectory2 = "    10\r\n    218\r\n";

std::string Progress(int through_directory) {
  std::string lines;
  for (int n = 1; n <= through_directory; ++n) {
    lines += "Creating & Updating  DIR" + std::to_string(n) + ".HED\r\n";
  }
  return lines;
}

std::string Report(std::string_view text) {
  return "\r\n" + std::string(text) + " in module ZUL70    at address ####:####\r\n";
}

std::string LinkTo(std::string_view target) { return "<link to " + std::string(target) + ">"; }

struct LinkCase {
  std::string what;
  // Links (name and target) in place of worked input files, and folders made first.
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::string> folders;
  int status;
  std::string output;
  // Every entry of the folder after the run, beside the worked input files that stay: a
  // file's bytes, "<folder>", or "<link to TARGET>".
  std::map<std::string, std::string> after;
  bool unprivileged = false;  // run as a user who may not write where root may
};

// Runs ZUL70 in a folder of the worked input with the case's links, as the user asked.
void ExpectRun(const LinkCase& c) {
  SCOPED_TRACE(c.what);
  TempFolder root;
  const std::string work = root / "work";
  std::filesystem::create_directory(work);
  std::map<std::string, std::string> expected;
  for (const char* name : {"ZUL.CFG", "DIR1", "DIR2", "DIR3"}) {
    const std::string bytes = Golden("input/" + std::string(name));
    WriteFile(work + "/" + name, bytes);
    expected[name] = bytes;
  }
  for (const auto& folder : c.folders) std::filesystem::create_directory(work + "/" + folder);
  for (const auto& [name, target] : c.links) {
    std::filesystem::remove(work + "/" + name);
    std::filesystem::create_symlink(target, work + "/" + name);
    expected.erase(name);
  }
  for (const auto& [name, entry] : c.after) expected[name] = entry;

  Launch launch;
  launch.argv = {ZUL70_PATH};
  launch.folder = work;
  launch.output = root / "stdout";
  if (c.unprivileged) {
    // The folders are open to every user but the one the case locks; the run is nobody's.
    ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(work.c_str(), 0777), 0);
    for (const auto& folder : c.folders) {
      ASSERT_EQ(chmod((work + "/" + folder).c_str(), 0555), 0);
    }
    launch.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                   ZUL70_PATH};
  }
  const Outcome outcome = program_runner::RunToEnd(launch);
  ASSERT_TRUE(outcome.exited) << outcome;
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(MaskAddresses(ReadFile(root / "stdout")), c.output);
  const auto files = Snapshot(work);
  for (const auto& [name, bytes] : files) {
    const auto want = expected.find(name);
    if (want == expected.end()) {
      ADD_FAILURE() << "the run left " << name << " (" << bytes.size() << " bytes)";
    } else {
      EXPECT_TRUE(bytes == want->second) << name << ": " << FirstDifference(want->second, bytes);
    }
  }
  for (const auto& [name, bytes] : expected) {
    EXPECT_TRUE(files.contains(name)) << name << " is not there";
  }
}

TEST(ProgramLinks, AFileThatIsALinkToNothing) {
  const std::vector<LinkCase> cases = {
      // Reading.
      {"ZUL.CFG leads to a missing file",
       {{"ZUL.CFG", "SETUP.CFG"}},
       {},
       53,
       Report("File not found"),
       {{"ZUL.CFG", LinkTo("SETUP.CFG")}}},
      {"the listing of directory 2 leads to a missing file in another folder",
       {{"DIR2", "lists/DIR2"}},
       {"lists"},
       53,
       Progress(1) + Report("File not found"),
       {{"DIR2", LinkTo("lists/DIR2")},
        {"lists", "<folder>"},
        {"DIR1.HED", Worked("DIR1.HED")},
        {"COUNT", std::string(kCountAfterDirectory1)}}},
      {"the listing of directory 2 leads into a missing folder",
       {{"DIR2", "lists/DIR2"}},
       {},
       76,
       Progress(1) + Report("Path not found"),
       {{"DIR2", LinkTo("lists/DIR2")},
        {"DIR1.HED", Worked("DIR1.HED")},
        {"COUNT", std::string(kCountAfterDirectory1)}}},
      // Writing: the file is made where the link leads.
      {"the header of directory 2 leads to a missing file in another folder",
       {{"DIR2.HED", "headers/DIR2.HED"}},
       {"headers"},
       0,
       Progress(3),
       {{"DIR2.HED", LinkTo("headers/DIR2.HED")},
        {"headers", "<folder>"},
        {"headers/DIR2.HED", Worked("DIR2.HED")},
        {"DIR1.HED", Worked("DIR1.HED")},
        {"DIR3.HED", Worked("DIR3.HED")},
        {"COUNT", Worked("COUNT")}}},
      {"COUNT leads to a missing file beside it",
       {{"COUNT", "SCRATCH"}},
       {},
       0,
       Progress(3),
       {{"COUNT", LinkTo("SCRATCH")},
        {"SCRATCH", Worked("COUNT")},
        {"DIR1.HED", Worked("DIR1.HED")},
        {"DIR2.HED", Worked("DIR2.HED")},
        {"DIR3.HED", Worked("DIR3.HED")}}},
      {"the header of directory 2 leads into a missing folder",
       {{"DIR2.HED", "headers/DIR2.HED"}},
       {},
       76,
       Progress(1) + Report("Path not found"),
       {{"DIR2.HED", LinkTo("headers/DIR2.HED")},
        {"DIR1.HED", Worked("DIR1.HED")},
        {"COUNT", std::string(kCountAfterDirectory2)}}},
      {"COUNT leads into a missing folder",
       {{"COUNT", "scratch/COUNT"}},
       {},
       76,
       Report("Path not found"),
       {{"COUNT", LinkTo("scratch/COUNT")}}},
      {"the header of directory 2 is a loop of links",
       {{"DIR2.HED", "LOOP"}, {"LOOP", "DIR2.HED"}},
       {},
       76,
       Progress(1) + Report("Path not found"),
       {{"DIR2.HED", LinkTo("LOOP")},
        {"LOOP", LinkTo("DIR2.HED")},
        {"DIR1.HED", Worked("DIR1.HED")},
        {"COUNT", std::string(kCountAfterDirectory2)}}},
  };
  for (const LinkCase& c : cases) ExpectRun(c);
}

// A create through a link is refused as any create is: into a folder the user may not
// write, 75, and nothing is made.
TEST(ProgramLinks, AHeaderLinkIntoAFolderTheUserMayNotWrite) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to run as another user";
  }
  ExpectRun({"the header of directory 2 leads into a locked folder",
             {{"DIR2.HED", "locked/DIR2.HED"}},
             {"locked"},
             75,
             Progress(1) + Report("Path/File access error"),
             {{"DIR2.HED", LinkTo("locked/DIR2.HED")},
              {"locked", "<folder>"},
              {"DIR1.HED", Worked("DIR1.HED")},
              {"COUNT", std::string(kCountAfterDirectory2)}},
             true});
}

}  // namespace
}  // namespace zul
