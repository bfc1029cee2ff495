// Every platform call of a whole run fails in turn with every error it can meet, once or
// from then on, over the in-memory machine and over the real platform in a temporary
// folder. Each time the run must report the one condition that the first failure that
// matters means, exit with its number, and leave the files as promised: a header closed
// before the failure is whole, the file being written holds exactly the blocks the system
// accepted, an old header not yet reached keeps its bytes, and no file appears that the run
// would not write.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conventions/run_time_condition.h"
#include "conventions/text_file.h"
#include "fake_platform.h"
#include "fault_platform.h"
#include "forwarding_platform.h"
#include "generator/program.h"
#include "generator_fixture.h"
#include "os_error_meanings.h"
#include "platform/system_platform.h"
#include "program_runner.h"
#include "test_support.h"

namespace zul {
namespace {

using testing::Entry;
using testing::Lines;
using testing::ShownWhole;
using Persistence = FaultPlatform::Persistence;

// The run's files before it starts, by their names in the working folder.
std::map<std::string, std::string> Inputs() {
  return {
      {"ZUL.CFG", testing::ThreeDirectoryConfig()},
      {"DIR1", Lines({Entry("A.ZIP", "1000"), Entry("B.ZIP", "2000")})},
      {"DIR2", Lines({Entry("C.ZIP", "500")})},
      {"DIR3", Lines({Entry("D.ZIP", "40000")})},
      // An old header of the third directory, longer than a block: it must never be left
      // half old, half new.
      {"DIR3.HED", std::string(1500, '~')},
  };
}

// What a failure of the call means: the condition, or nothing when the run goes on.
std::optional<int> Meaning(const std::string& call, OsError error) {
  const auto is = [&](std::string_view kind) { return call.rfind(kind, 0) == 0; };
  const std::optional<testing::OsErrorMeaning> meaning = testing::MeaningOf(error);
  if (!meaning) {
    ADD_FAILURE() << "an error the table does not know: " << static_cast<int>(error);
    return std::nullopt;
  }
  const auto condition = [](int number) -> std::optional<int> {
    if (number == 0) return std::nullopt;
    return number;
  };
  if (is("open-read ")) return condition(meaning->reading);
  // One call opens a file for writing, as it is or made new: told the file is missing, it
  // has lost the file it was making.
  if (is("open-write ")) return condition(meaning->creating);
  if (is("read ") || is("write ") || is("cut ") || is("close-write ")) {
    return condition(meaning->transfer);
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
  if (name == "COUNT") return got.empty() || got.size() == 17;
  // A header stopped on its way: its leading whole blocks and nothing else.
  return got.size() % TextFiles::kWriteBlock == 0 && complete.compare(0, got.size(), got) == 0;
}

// The texts of the failure reports on standard output, in order.
std::vector<std::string> ReportedTexts(const std::string& output) {
  constexpr std::string_view kAfterText = " in module ZUL70    at address ";
  std::vector<std::string> texts;
  for (auto at = output.find(kAfterText); at != std::string::npos;
       at = output.find(kAfterText, at + 1)) {
    const std::size_t start = output.rfind("\r\n", at);
    const std::size_t from = start == std::string::npos ? 0 : start + 2;
    texts.push_back(output.substr(from, at - from));
  }
  return texts;
}

// Where a run is made: a file system holding the inputs and the streams it is watched on,
// and what the run left there.
class Machine {
 public:
  virtual ~Machine() = default;
  virtual FileSystem& system() = 0;
  virtual StandardStreams& streams() = 0;
  // Every file by its name in the working folder.
  [[nodiscard]] virtual std::map<std::string, std::string> Files() const = 0;
  [[nodiscard]] virtual std::string Output() const = 0;
  // File handles held now that were not held when the machine was made.
  [[nodiscard]] virtual int HandlesHeld() const = 0;
};
using MakeMachine = std::function<std::unique_ptr<Machine>()>;

class InMemory final : public Machine {
 public:
  InMemory() {
    for (const auto& [name, bytes] : Inputs()) fake_.AddFile(name, bytes);
  }
  FileSystem& system() override { return fake_; }
  StandardStreams& streams() override { return fake_; }
  std::map<std::string, std::string> Files() const override {
    constexpr std::string_view kWorkingFolder = "C:\\WORK\\";
    std::map<std::string, std::string> files;
    for (const auto& [full_name, bytes] : fake_.Files()) {
      EXPECT_EQ(full_name.rfind(kWorkingFolder, 0), 0u) << full_name;
      files[full_name.substr(kWorkingFolder.size())] = bytes;
    }
    return files;
  }
  std::string Output() const override { return fake_.Output(); }
  int HandlesHeld() const override { return fake_.OpenHandles(); }

 private:
  FakePlatform fake_;
};

// The real platform's files, with the console kept for the test: standard output is
// captured, neither stream is a terminal, and the date stays the same from run to run.
class KeptConsole final : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  bool StandardInputIsTerminal() override { return false; }
  bool StandardOutputIsTerminal() override { return false; }
  void WriteStandardOutput(std::string_view bytes) override { output_.append(bytes); }
  void WriteStandardError(std::string_view) override {}
  void PauseBriefly() override {}
  void WaitForKey() override {}
  void SetSignalRestore(std::string_view) override {}
  CalendarDate Today() override { return {1994, 3, 7}; }
  [[nodiscard]] const std::string& output() const { return output_; }

 private:
  std::string output_;
};

// The working folder of the test process, emptied and given the inputs.
class RealFolder final : public Machine {
 public:
  RealFolder() {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(entry.path());
    }
    for (const auto& [name, bytes] : Inputs()) program_runner::WriteFile(name, bytes);
    handles_before_ = ProcessHandles();
  }
  FileSystem& system() override { return console_; }
  StandardStreams& streams() override { return console_; }
  std::map<std::string, std::string> Files() const override {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      files[name] = entry.is_regular_file() ? program_runner::ReadFile(name) : "<not a file>";
    }
    return files;
  }
  std::string Output() const override { return console_.output(); }
  int HandlesHeld() const override { return ProcessHandles() - handles_before_; }

 private:
  static int ProcessHandles() {
#ifdef _WIN32
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return static_cast<int>(count);
#else
    // The platform's watch on the folders it has read is kept for its life, not a file's.
    int count = 0;
    for (const auto& handle : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      if (std::filesystem::read_symlink(handle.path(), error) != "anon_inode:inotify") ++count;
    }
    return count;
#endif
  }

  int handles_before_ = 0;
  SystemPlatform system_;
  KeptConsole console_{system_};
};

// Every call of the faultless run made to fail in turn with every error.
void Sweep(const MakeMachine& make, Persistence persistence) {
  const auto reference = make();
  const std::map<std::string, std::string> before = reference->Files();
  FaultPlatform counting(reference->system());
  ASSERT_EQ(RunProgram(counting, reference->streams(), kZul70), 0)
      << ShownWhole(reference->Output());
  const int calls = counting.FailableCalls();
  const std::map<std::string, std::string> complete = reference->Files();

  int failures = 0;
  for (int k = 1; k <= calls; ++k) {
    for (const OsError error : kEveryOsError) {
      const auto machine = make();
      FaultPlatform faults(machine->system());
      faults.FailFrom(k, error, persistence);
      const int status = RunProgram(faults, machine->streams(), kZul70);
      ASSERT_FALSE(faults.FailedCalls().empty()) << "call " << k;
      const std::string& call = faults.FailedCalls().front();
      SCOPED_TRACE("call " + std::to_string(k) + " (" + call + ") failing with error " +
                   std::to_string(static_cast<int>(error)));
      // The failure that decides the run: the first that means a condition.
      std::optional<int> meaning;
      for (const std::string& failed : faults.FailedCalls()) {
        meaning = Meaning(failed, error);
        if (meaning) break;
      }
      const std::string output = machine->Output();
      const std::map<std::string, std::string> files = machine->Files();
      EXPECT_EQ(faults.OpenHandles(), 0) << "every file is closed at the end";
      EXPECT_EQ(machine->HandlesHeld(), 0) << "every handle is given back";
      if (!meaning) {
        EXPECT_EQ(status, 0) << ShownWhole(output);
        EXPECT_EQ(files, complete);
        continue;
      }
      ++failures;
      EXPECT_EQ(status, *meaning) << ShownWhole(output);
      const std::vector<std::string> reports = ReportedTexts(output);
      EXPECT_EQ(static_cast<int>(reports.size()), testing::ReportCount(output))
          << ShownWhole(output);
      ASSERT_FALSE(reports.empty()) << ShownWhole(output);
      EXPECT_EQ(reports.front(), ConditionText(*meaning)) << ShownWhole(output);
      if (persistence == Persistence::kOnce) {
        EXPECT_EQ(reports.size(), 1u) << ShownWhole(output);
      } else {
        // The file still open at the end fails to close as well, and says so.
        EXPECT_LE(reports.size(), 2u) << ShownWhole(output);
        for (std::size_t r = 1; r < reports.size(); ++r) {
          EXPECT_EQ(reports[r], ConditionText(*Meaning("close-write ", error)));
        }
      }
      for (const auto& [name, bytes] : files) {
        const auto whole = complete.find(name);
        ASSERT_NE(whole, complete.end()) << "a file the run never writes: " << name;
        const auto old = before.find(name);
        EXPECT_TRUE(
            Allowed(name, bytes, whole->second, old == before.end() ? std::string() : old->second))
            << name << " holds " << bytes.size() << " bytes: " << ShownWhole(bytes.substr(0, 80));
      }
    }
  }
  EXPECT_GT(failures, calls) << "the faults must have reached the run";
}

const MakeMachine kInMemory = [] { return std::make_unique<InMemory>(); };
const MakeMachine kRealFolder = [] { return std::make_unique<RealFolder>(); };

TEST(FaultInjection, EachCallFailingOnceInMemory) { Sweep(kInMemory, Persistence::kOnce); }

TEST(FaultInjection, EveryCallFromTheKthOnFailingInMemory) {
  Sweep(kInMemory, Persistence::kFromThenOn);
}

// The real platform in a folder of its own, the working folder for the test's time.
class RealFaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

 private:
  program_runner::TempFolder folder_;
  std::filesystem::path previous_;
};

TEST_F(RealFaultInjection, EachCallFailingOnce) { Sweep(kRealFolder, Persistence::kOnce); }

TEST_F(RealFaultInjection, EveryCallFromTheKthOn) { Sweep(kRealFolder, Persistence::kFromThenOn); }

}  // namespace
}  // namespace zul
