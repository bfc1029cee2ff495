// Every platform call of a whole run fails once, in turn, with every error it can meet.
// Each time the run must report exactly the one condition that the failure means, exit
// with its number, and leave the files as promised: a header closed before the failure is
// whole, the file being written holds exactly the blocks the system accepted, an old
// header not yet reached keeps its bytes, and no file appears that the run would not write.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "conventions/run_time_condition.h"
#include "fake_platform.h"
#include "generator/program.h"
#include "generator_fixture.h"
#include "test_support.h"

namespace zul {
namespace {

using testing::ReportCount;

using testing::Entry;
using testing::Lines;
using testing::Readable;

void AddInputs(FakePlatform& fake) {
  fake.AddFile("ZUL.CFG", testing::ThreeDirectoryConfig());
  fake.AddFile("DIR1", Lines({Entry("A.ZIP", "1000"), Entry("B.ZIP", "2000")}));
  fake.AddFile("DIR2", Lines({Entry("C.ZIP", "500")}));
  fake.AddFile("DIR3", Lines({Entry("D.ZIP", "40000")}));
  // An old header of the third directory, longer than a block: it must never be left
  // half old, half new.
  fake.AddFile("DIR3.HED", std::string(1500, '~'));
}

// What a failure of the call means: the condition, or nothing when the run goes on.
std::optional<int> Meaning(const std::string& call, OsError error) {
  const auto is = [&](std::string_view kind) { return call.rfind(kind, 0) == 0; };
  const bool access = error == OsError::kAccessDenied || error == OsError::kIsDirectory;
  const bool locked = error == OsError::kSharingViolation || error == OsError::kWriteProtected;
  if (is("open-read ")) {
    if (error == OsError::kPathMissing) return 76;
    if (access) return 75;
    if (locked) return 70;
    if (error == OsError::kIo) return 57;
    return 53;
  }
  if (is("open-write ")) {
    if (error == OsError::kFileMissing) return std::nullopt;  // then it is created
    if (error == OsError::kPathMissing) return 76;
    if (access) return 75;
    if (locked) return 70;
    if (error == OsError::kIo) return 57;
    return 67;
  }
  if (is("create ")) {
    if (error == OsError::kFileMissing) return 53;
    if (error == OsError::kPathMissing) return 76;
    if (access) return 75;
    if (locked) return 70;
    if (error == OsError::kIo) return 57;
    return 67;
  }
  if (is("read ") || is("write ") || is("cut ") || is("close-write ")) {
    if (error == OsError::kNoSpace) return 61;
    if (locked) return 70;
    if (error == OsError::kIo) return 57;
    return 75;
  }
  if (is("close-read ")) return std::nullopt;  // a file that was only read is done with
  if (is("directory")) return 68;
  ADD_FAILURE() << "a call the table does not know: " << call;
  return std::nullopt;
}

// Whether the file holds what the promises allow, given its bytes after a faultless run.
bool Allowed(const std::string& name, const std::string& got, const std::string& complete,
             const std::string& before) {
  if (got == complete || got == before) return true;
  if (name.find("COUNT") != std::string::npos) return got.empty() || got.size() == 17;
  // A header stopped on its way: its leading whole blocks and nothing else.
  return got.size() % 512 == 0 && complete.compare(0, got.size(), got) == 0;
}

TEST(FaultInjection, EveryFailingCallLeavesOneReportAndSoundFiles) {
  FakePlatform reference;
  AddInputs(reference);
  ASSERT_EQ(RunProgram(reference, kZul70), 0);
  const int calls = reference.FailableCalls();
  FakePlatform inputs;
  AddInputs(inputs);

  int failures = 0;
  for (int k = 1; k <= calls; ++k) {
    for (const OsError error : kEveryOsError) {
      FakePlatform fake;
      AddInputs(fake);
      fake.FailCall(k, error);
      const int status = RunProgram(fake, kZul70);
      const std::string call = fake.InjectedCall();
      SCOPED_TRACE("call " + std::to_string(k) + " (" + call + ") failing with error " +
                   std::to_string(static_cast<int>(error)));
      ASSERT_FALSE(call.empty());
      const std::optional<int> meaning = Meaning(call, error);
      const std::string& output = fake.Output();
      if (!meaning) {
        EXPECT_EQ(status, 0) << Readable(output);
        EXPECT_EQ(fake.Files(), reference.Files());
        continue;
      }
      ++failures;
      EXPECT_EQ(status, *meaning) << Readable(output);
      EXPECT_EQ(ReportCount(output), 1) << Readable(output);
      EXPECT_NE(output.find(std::string(ConditionText(*meaning)) + " in module ZUL70    at"),
                std::string::npos)
          << Readable(output);
      EXPECT_EQ(fake.OpenHandles(), 0) << "every file is closed at the end";
      for (const auto& [name, bytes] : fake.Files()) {
        const auto complete = reference.Files().find(name);
        ASSERT_NE(complete, reference.Files().end()) << "a file the run never writes: " << name;
        const auto before = inputs.Files().find(name);
        const std::string old = before == inputs.Files().end() ? std::string() : before->second;
        EXPECT_TRUE(Allowed(name, bytes, complete->second, old))
            << name << " holds " << bytes.size() << " bytes: " << Readable(bytes.substr(0, 80));
      }
    }
  }
  EXPECT_GT(failures, calls) << "the faults must have reached the run";
}

}  // namespace
}  // namespace zul
