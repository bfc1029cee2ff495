// A run stopped by any signal whose default action ends it, at any of its file operations or
// inside one, leaves every header and COUNT either as it was (not there, when it was not) or
// whole: the signal takes effect once the file being made or written is closed, and ends the
// program with its default action. A signal the caller set to be ignored stays ignored.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "forwarding_platform.h"
#include "generator/program.h"
#include "generator/program_variant.h"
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
    return ForwardingFileSystem::OpenExisting(full_name, access);
  }
  OpenResult OpenForWriting(std::string_view full_name) override {
    Tick();
    return ForwardingFileSystem::OpenForWriting(full_name);
  }
  IoResult Read(Handle handle, std::span<std::byte> into) override {
    Tick();
    return ForwardingFileSystem::Read(handle, into);
  }
  IoResult Write(Handle handle, std::span<const std::byte> bytes) override {
    Tick();
    return ForwardingFileSystem::Write(handle, bytes);
  }
  OsStatus Truncate(Handle handle) override {
    Tick();
    return ForwardingFileSystem::Truncate(handle);
  }
  OsStatus Close(Handle handle) override {
    Tick();
    return ForwardingFileSystem::Close(handle);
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

// Every signal whose default action ends the program and that comes from outside it: the
// ones a run must hold. The program's own faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP,
// SIGABRT, SIGSYS) are not among them.
std::vector<int> EndingSignals() {
  std::vector<int> signals{SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                           SIGALRM, SIGPROF, SIGVTALRM, SIGXCPU, SIGPOLL, SIGPWR};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) signals.push_back(n);
  return signals;
}

// The signals the sweep stops a run with at every call: every ending signal, with the
// headers there. All of them share one handler, so that a first night, and every run under a
// sanitizer, where a run costs many times as much, take the four that stop a run most often
// and one of each other kind.
// Under qemu's user mode the two highest real-time signals are the emulator's own: a program
// there can be neither sent nor ended by them.
int HighestCarriedSignal() { return program_runner::kEmulator.empty() ? SIGRTMAX : SIGRTMAX - 2; }

std::vector<int> SweptSignals(bool first_night) {
  if (first_night || program_runner::kSanitizerBuild) {
    return {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGRTMIN, HighestCarriedSignal()};
  }
  std::vector<int> carried;
  for (const int signal_number : EndingSignals()) {
    if (signal_number <= HighestCarriedSignal()) carried.push_back(signal_number);
  }
  return carried;
}

std::string SignalName(int signal_number) {
  const char* name = sigabbrev_np(signal_number);
  if (name != nullptr) return std::string("SIG") + name;
  return "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN);
}

// Three directories with the same listing, so that COUNT reads the same after each; every
// header and COUNT there from an earlier run, longer than what replaces them, unless it is the
// first night.
std::map<std::string, std::string> Inputs(bool first_night) {
  std::vector<std::string> lines{"3", "ONE", "TWO", "THREE", "", "T", "S"};
  for (int k = 0; k < 5; ++k) lines.emplace_back("@X07");
  std::map<std::string, std::string> files{{"ZUL.CFG", program_runner::CrLfLines(lines)}};
  if (!first_night) files["COUNT"] = std::string(40, 'c') + "\r\n";
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    files["DIR" + n] = "FILE.ZIP    123456\r\nMORE.ZIP    7890\r\n";
    if (!first_night) files["DIR" + n + ".HED"] = std::string(1000, static_cast<char>('0' + i));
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

void Lay(const std::string& folder, bool first_night) {
  for (const auto& [name, bytes] : Inputs(first_night)) {
    program_runner::WriteFile(folder + "/" + name, bytes);
  }
}

// The run in a child process of its own, in `folder`, with the signal set to be ignored
// first where asked: how the child ended.
int RunInChild(const std::string& folder, int countdown, int signal_number, bool ignored) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    (void)setrlimit(RLIMIT_CORE, &no_core);
    if (chdir(folder.c_str()) != 0) _exit(126);
    if (ignored) (void)signal(signal_number, SIG_IGN);
    PosixPlatform posix;
    SignallingPlatform platform(posix, countdown, signal_number);
    _exit(RunProgram(platform, platform, kZul70) == 0 ? 0 : 125);
  }
  int status = 0;
  (void)waitpid(child, &status, 0);
  return status;
}

// Every file in the folder is what it was before the run (not there, when it was not) or
// what a whole run leaves.
void ExpectEveryFileOldOrWhole(const std::string& folder,
                               const std::map<std::string, std::string>& old,
                               const std::map<std::string, std::string>& whole) {
  for (const auto& [name, bytes] : Files(folder)) {
    ASSERT_TRUE(whole.contains(name)) << "a file the run never makes: " << name;
    const auto was = old.find(name);
    EXPECT_TRUE(bytes == whole.at(name) || (was != old.end() && bytes == was->second))
        << name << " holds " << bytes.size() << " bytes";
  }
}

// What a whole run leaves in a folder laid out so, and how many file operations it makes.
std::map<std::string, std::string> WholeRun(bool first_night, int& calls) {
  program_runner::TempFolder reference;
  Lay(reference.path(), first_night);
  const fs::path before = fs::current_path();
  fs::current_path(reference.path());
  {
    PosixPlatform posix;
    SignallingPlatform counting(posix, 0, 0);
    EXPECT_EQ(RunProgram(counting, counting, kZul70), 0);
    calls = counting.calls();
  }
  fs::current_path(before);
  return Files(reference.path());
}

TEST(HeldSignals, AStoppedRunLeavesEveryFileOldOrWhole) {
  for (const bool first_night : {false, true}) {
    int calls = 0;
    const std::map<std::string, std::string> whole = WholeRun(first_night, calls);
    const std::map<std::string, std::string> old = Inputs(first_night);
    ASSERT_EQ(whole.at("DIR1.HED").size(), 702u);
    ASSERT_GT(calls, 20);
    for (const int signal_number : SweptSignals(first_night)) {
      for (int k = 1; k <= calls; ++k) {
        SCOPED_TRACE(SignalName(signal_number) + " at call " + std::to_string(k) +
                     (first_night ? ", first night" : ""));
        program_runner::TempFolder folder;
        Lay(folder.path(), first_night);
        const int status = RunInChild(folder.path(), k, signal_number, false);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        ExpectEveryFileOldOrWhole(folder.path(), old, whole);
      }
    }
  }
}

// A run started with SIGHUP ignored, as nohup starts it, goes on to its normal end whenever
// the signal comes; so does one started with any other ending signal ignored.
TEST(HeldSignals, ASignalTheCallerIgnoresStaysIgnored) {
  int calls = 0;
  const std::map<std::string, std::string> whole = WholeRun(false, calls);
  for (const int signal_number : {SIGHUP, SIGINT, SIGUSR1, SIGRTMIN + 2}) {
    for (int k = 1; k <= calls; ++k) {
      SCOPED_TRACE(SignalName(signal_number) + " at call " + std::to_string(k));
      program_runner::TempFolder folder;
      Lay(folder.path(), false);
      const int status = RunInChild(folder.path(), k, signal_number, true);
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(Files(folder.path()), whole);
    }
  }
}

// The signals a run has no business holding keep their default action: a fault must end the
// program where it happens, and a stop or an ignored signal must stay what it is.
TEST(HeldSignals, FaultsStopsAndIgnoredSignalsAreLeftAlone) {
  const pid_t child = fork();
  if (child == 0) {
    // Compared with what the process had before, not with the default: a sanitizer's
    // runtime takes SIGFPE for itself before the program starts.
    constexpr std::array kLeftAlone{SIGILL, SIGFPE,   SIGTRAP, SIGABRT, SIGSYS,  SIGCHLD,
                                    SIGURG, SIGWINCH, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU};
    std::array<struct sigaction, kLeftAlone.size()> before{};
    for (std::size_t i = 0; i < kLeftAlone.size(); ++i) {
      if (sigaction(kLeftAlone[i], nullptr, &before[i]) != 0) _exit(kLeftAlone[i]);
    }
    PosixPlatform posix;
    for (std::size_t i = 0; i < kLeftAlone.size(); ++i) {
      struct sigaction now {};
      if (sigaction(kLeftAlone[i], nullptr, &now) != 0 || now.sa_handler != before[i].sa_handler) {
        _exit(kLeftAlone[i]);
      }
    }
    _exit(0);
  }
  int status = 0;
  (void)waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "taken over: " << SignalName(WEXITSTATUS(status));
}

// The built program held by strace inside one call on one file, with the signal sent while
// it waits there: the moment a signal from outside can land, which a countdown before each
// call cannot reach. Each case waits for the file to show that the call has been made (the
// file made, cut, or half-written) before it sends the signal.
struct HeldCall {
  const char* name;   // the file the call is made on
  const char* call;   // the system call that strace holds for a second as it returns
  int when;           // the how-manyth such call on the file
  bool first_night;   // no header and no COUNT before the run
  long size_held;     // the file's size once that call is made
  int signal_number;  // sent to the program while it is held
  bool ignored;       // the run started under nohup, which ignores SIGHUP
};

// Waits for the program that strace runs as its child, and gives its process number. strace
// starts and ends children of its own first, to learn what the system allows; the program is
// the child that has taken its name.
pid_t TracedProgram(pid_t strace) {
  pid_t program = 0;
  const std::string children =
      "/proc/" + std::to_string(strace) + "/task/" + std::to_string(strace) + "/children";
  (void)program_runner::WaitUntil([&] {
    std::ifstream in(children);
    for (pid_t child = 0; in >> child;) {
      std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
      std::string name;
      if (std::getline(comm, name) && name == "ZUL70") {
        program = child;
        return true;
      }
    }
    return false;
  });
  return program;
}

TEST(HeldSignals, ASignalInsideAFileCallWaitsForTheClose) {
  if (!program_runner::kEmulator.empty()) GTEST_SKIP() << "strace would hold the emulator";
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const HeldCall kCases[] = {
      // A header or COUNT made new, and the signal at once: COUNT is first looked for.
      {"DIR2.HED", "openat", 1, true, 0, SIGTERM, false},
      {"COUNT", "openat", 2, true, 0, SIGINT, false},
      // An old header or COUNT cut, or half of a header's new bytes written.
      {"DIR2.HED", "ftruncate", 1, false, 0, SIGUSR1, false},
      {"DIR2.HED", "write", 1, false, 512, SIGALRM, false},
      {"COUNT", "ftruncate", 1, false, 0, SIGUSR2, false},
      {"DIR2.HED", "write", 1, false, 512, SIGRTMIN + 1, false},
      {"DIR2.HED", "write", 1, false, 512, SIGXCPU, false},
      // Under nohup the hang-up changes nothing.
      {"DIR2.HED", "openat", 1, true, 0, SIGHUP, true},
      {"DIR2.HED", "write", 1, false, 512, SIGHUP, true},
  };
  // What was there before a run, and what a whole run leaves, for either night.
  std::map<bool, std::map<std::string, std::string>> old;
  std::map<bool, std::map<std::string, std::string>> whole;
  for (const bool first_night : {true, false}) {
    program_runner::TempFolder folder;
    Lay(folder.path(), first_night);
    old[first_night] = Files(folder.path());
    program_runner::Launch launch;
    launch.argv = {ZUL70_PATH};
    launch.folder = folder.path();
    ASSERT_EQ(program_runner::RunToEnd(launch).status, 0);
    whole[first_night] = Files(folder.path());
  }
  for (const HeldCall& c : kCases) {
    SCOPED_TRACE(std::string(c.call) + " of " + c.name + (c.first_night ? " (first night)" : "") +
                 ", " + SignalName(c.signal_number) + (c.ignored ? " under nohup" : ""));
    program_runner::TempFolder folder;
    for (const auto& [name, bytes] : old[c.first_night]) {
      program_runner::WriteFile(folder / name, bytes);
    }
    program_runner::Launch launch;
    launch.argv = {
        "/usr/bin/strace", "-f", "-qq",
        // The leak check at a normal end cannot work under a tracer.
        "-E", "ASAN_OPTIONS=detect_leaks=0", "-o", "/dev/null", "-P", c.name, "-e",
        std::string("trace=") + c.call, "-e",
        std::string("inject=") + c.call + ":delay_exit=1000000:when=" + std::to_string(c.when),
        ZUL70_PATH};
    if (c.ignored) launch.argv.insert(launch.argv.begin(), "/usr/bin/nohup");
    launch.folder = folder.path();
    launch.errors = "/dev/null";
    program_runner::Child run(launch);
    const pid_t program = TracedProgram(run.pid());
    ASSERT_GT(program, 0) << "strace started no program";
    const std::string path = folder / c.name;
    const bool held = program_runner::WaitUntil([&] {
      std::error_code error;
      const auto size = fs::file_size(path, error);
      return !error && static_cast<long>(size) == c.size_held;
    });
    ASSERT_TRUE(held) << c.name << " never reached " << c.size_held << " bytes";
    ASSERT_EQ(kill(program, c.signal_number), 0);
    const program_runner::Outcome outcome = run.Wait();
    if (c.ignored) {
      EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
      EXPECT_TRUE(Files(folder.path()) == whole[c.first_night]) << "not every file is whole";
    } else {
      // strace ends itself with the signal that ended the program.
      EXPECT_EQ(outcome.signal, c.signal_number) << outcome;
      ExpectEveryFileOldOrWhole(folder.path(), old[c.first_night], whole[c.first_night]);
      EXPECT_EQ(program_runner::ReadFile(path), whole[c.first_night].at(c.name));
    }
  }
}

}  // namespace
}  // namespace zul
