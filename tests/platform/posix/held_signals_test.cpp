// A run stopped by SIGINT, SIGTERM, SIGHUP or SIGQUIT at any of its file operations leaves
// every header either as it was or whole, and COUNT whole: the signal takes effect once the
// file being written is closed, and ends the program with its default action.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "generator/program.h"
#include "generator/program_variant.h"
#include "platform/forwarding_platform.h"
#include "platform/posix/platform.h"
#include "program_runner.h"

namespace zul {
namespace {

namespace fs = std::filesystem;

// The real platform, quiet, that sends the process a signal just before its k-th file
// operation goes on; a countdown of 0 never does, and counts them.
class SignallingPlatform final : public ForwardingPlatform {
 public:
  SignallingPlatform(Platform& below, int countdown, int signal_number)
      : ForwardingPlatform(below), countdown_(countdown), signal_(signal_number) {}
  OpenResult OpenExisting(std::string_view full_name, Access access) override {
    Tick();
    return ForwardingPlatform::OpenExisting(full_name, access);
  }
  OpenResult OpenForWriting(std::string_view full_name) override {
    Tick();
    return ForwardingPlatform::OpenForWriting(full_name);
  }
  IoResult Read(Handle handle, std::span<std::byte> into) override {
    Tick();
    return ForwardingPlatform::Read(handle, into);
  }
  IoResult Write(Handle handle, std::span<const std::byte> bytes) override {
    Tick();
    return ForwardingPlatform::Write(handle, bytes);
  }
  OsStatus Truncate(Handle handle) override {
    Tick();
    return ForwardingPlatform::Truncate(handle);
  }
  OsStatus Close(Handle handle) override {
    Tick();
    return ForwardingPlatform::Close(handle);
  }
  bool StandardInputIsTerminal() override { return false; }
  bool StandardOutputIsTerminal() override { return false; }
  void WriteStandardOutput(std::string_view) override {}
  void WriteStandardError(std::string_view) override {}
  [[nodiscard]] int calls() const { return calls_; }

 private:
  void Tick() {
    ++calls_;
    // Sent to the process itself, the signal is handled before kill returns.
    if (calls_ == countdown_) kill(getpid(), signal_);
  }
  int countdown_;
  int signal_;
  int calls_ = 0;
};

// Three directories with the same listing, so that COUNT reads the same after each; every
// header and COUNT there from an earlier run, longer than what replaces them.
std::map<std::string, std::string> Inputs() {
  std::vector<std::string> lines{"3", "ONE", "TWO", "THREE", "", "T", "S"};
  for (int k = 0; k < 5; ++k) lines.emplace_back("@X07");
  std::map<std::string, std::string> files{{"ZUL.CFG", program_runner::CrLfLines(lines)},
                                           {"COUNT", std::string(40, 'c') + "\r\n"}};
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    files["DIR" + n] = "FILE.ZIP    123456\r\nMORE.ZIP    7890\r\n";
    files["DIR" + n + ".HED"] = std::string(1000, static_cast<char>('0' + i));
  }
  return files;
}

std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = program_runner::ReadFile(entry.path().string());
  }
  return files;
}

void Lay(const std::string& folder) {
  for (const auto& [name, bytes] : Inputs()) program_runner::WriteFile(folder + "/" + name, bytes);
}

// The run in a child process of its own, in `folder`: how the child ended.
int RunInChild(const std::string& folder, int countdown, int signal_number) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    (void)setrlimit(RLIMIT_CORE, &no_core);
    if (chdir(folder.c_str()) != 0) _exit(126);
    PosixPlatform posix;
    SignallingPlatform platform(posix, countdown, signal_number);
    _exit(RunProgram(platform, kZul70) == 0 ? 0 : 125);
  }
  int status = 0;
  (void)waitpid(child, &status, 0);
  return status;
}

TEST(HeldSignals, AStoppedRunLeavesEveryFileOldOrWhole) {
  program_runner::TempFolder reference;
  Lay(reference.path());
  int calls = 0;
  {
    const fs::path before = fs::current_path();
    fs::current_path(reference.path());
    PosixPlatform posix;
    SignallingPlatform counting(posix, 0, 0);
    ASSERT_EQ(RunProgram(counting, kZul70), 0);
    calls = counting.calls();
    fs::current_path(before);
  }
  const std::map<std::string, std::string> old = Inputs();
  const std::map<std::string, std::string> whole = Files(reference.path());
  ASSERT_EQ(whole.at("DIR1.HED").size(), 702u);
  ASSERT_GT(calls, 20);

  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (int k = 1; k <= calls; ++k) {
      SCOPED_TRACE("signal " + std::to_string(signal_number) + " at call " + std::to_string(k));
      program_runner::TempFolder folder;
      Lay(folder.path());
      const int status = RunInChild(folder.path(), k, signal_number);
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), signal_number);
      for (const auto& [name, bytes] : Files(folder.path())) {
        ASSERT_TRUE(old.contains(name)) << "a file the run never makes: " << name;
        EXPECT_TRUE(bytes == old.at(name) || bytes == whole.at(name))
            << name << " holds " << bytes.size() << " bytes";
      }
    }
  }
}

}  // namespace
}  // namespace zul
