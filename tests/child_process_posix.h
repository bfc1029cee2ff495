#pragma once

// Starting a built program on POSIX systems: fork and exec, with standard input and output
// where the test puts them, resource limits, and its end waited for within a time limit.

#include <fcntl.h>
#include <malloc.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "program_emulator.h"

namespace zul::program_runner {

using namespace std::chrono_literals;

// How long any child may run before the test gives up on it: far beyond a sound run.
inline constexpr std::chrono::milliseconds kChildTimeout = 20s;

struct Limits {
  std::optional<rlim_t> file_size;      // RLIMIT_FSIZE: no file may grow past this many bytes
  std::optional<rlim_t> open_files;     // RLIMIT_NOFILE: handles 0 to this - 1 only
  std::optional<rlim_t> address_space;  // RLIMIT_AS: no more than this many bytes of memory
};

struct Launch {
  std::vector<std::string> argv;     // argv[0] names the program
  std::string folder = ".";          // its working directory
  std::string input = "/dev/null";   // standard input
  std::string output = "/dev/null";  // standard output, created or cut
  std::string errors;                // standard error, created or cut; "" keeps the test's
  bool output_closed = false;        // start with no standard output at all instead
  Limits limits;
  bool search_path = false;  // find argv[0] through PATH
  // Follow the child to its exit to read its own peak memory (Outcome::own_peak_kib).
  bool trace_peak = false;
};

struct Outcome {
  bool exited = false;     // it ended by itself
  int status = -1;         // with this exit status
  int signal = 0;          // or the signal that ended it
  bool timed_out = false;  // the test killed it after kChildTimeout
  // Its peak resident memory in KiB, as the system counts it for a child: that includes
  // what the forked copy of the test held before the exec.
  long peak_kib = 0;
  // The program's own peak resident memory in KiB, read at its exit (with trace_peak only;
  // 0 when the system did not allow the tracing).
  long own_peak_kib = 0;
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  if (o.timed_out) return out << "still running after the timeout (killed)";
  if (o.exited) return out << "exit status " << o.status;
  return out << "ended by signal " << o.signal;
}

// One child process, started at construction; reaped by Wait, or killed if left running.
class Child {
 public:
  explicit Child(const Launch& launch) {
    // Everything the child needs is made before the fork, so that it only makes calls that
    // are safe there.
    const std::vector<std::string> words = Emulated(launch.argv);
    std::vector<char*> argv;
    for (const auto& arg : words) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const char* folder = launch.folder.c_str();
    const char* input = launch.input.c_str();
    const char* output = launch.output.c_str();
    const char* errors = launch.errors.empty() ? nullptr : launch.errors.c_str();
    const Limits limits = launch.limits;
    const bool search_path = launch.search_path;
    const bool output_closed = launch.output_closed;
    traced_ = launch.trace_peak;
    // The child's count of memory starts with the pages of this test that the fork copies:
    // give back what the test's heap holds free, so that the count is near the program's.
    if (traced_) (void)malloc_trim(0);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ != 0) return;

    if (chdir(folder) != 0) _exit(126);
    const int in = open(input, O_RDONLY);
    const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0) {
      _exit(126);
    }
    if (errors != nullptr) {
      const int err = open(errors, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(126);
    }
    if (output_closed) close(STDOUT_FILENO);
    close_range(3, ~0U, 0);  // the program starts with standard handles only
    if (limits.file_size) {
      const rlimit limit{*limits.file_size, *limits.file_size};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (limits.open_files) {
      const rlimit limit{*limits.open_files, *limits.open_files};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    if (limits.address_space) {
      const rlimit limit{*limits.address_space, *limits.address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    // Stops the child at its exec; Wait then asks for a stop at its exit as well. Refused
    // tracing leaves a plain run.
    if (traced_) (void)ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    if (search_path) {
      execvp(argv[0], argv.data());
    } else {
      execv(argv[0], argv.data());
    }
    _exit(127);
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      int status = 0;
      (void)waitpid(pid_, &status, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }

  // True while the child has not ended; it stays unreaped.
  [[nodiscard]] bool Running() const {
    if (reaped_) return false;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      return false;
    }
    return info.si_pid == 0;
  }

  // Waits for the end, killing the child once the timeout has passed.
  Outcome Wait(std::chrono::milliseconds timeout = kChildTimeout) {
    Outcome outcome;
    if (reaped_) return outcome;
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    rusage usage{};
    while (true) {
      const pid_t got = wait4(pid_, &status, WNOHANG, &usage);
      if (got == pid_ && WIFSTOPPED(status)) {
        Resume(status, outcome);
        continue;
      }
      if (got == pid_) break;
      if (got < 0 && errno != EINTR) throw std::runtime_error("wait4 failed");
      if (std::chrono::steady_clock::now() >= give_up) {
        kill(pid_, SIGKILL);
        while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        outcome.timed_out = true;
        break;
      }
      std::this_thread::sleep_for(2ms);
    }
    reaped_ = true;
    outcome.exited = WIFEXITED(status);
    outcome.status = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.peak_kib = usage.ru_maxrss;  // KiB on Linux
    return outcome;
  }

 private:
  // A traced child stopped: at its exec (ask for the exit stop), at its exit (read its
  // high-water mark while its memory is still there), or for a signal (pass it on).
  void Resume(int status, Outcome& outcome) {
    int pass_on = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      outcome.own_peak_kib = HighWaterMark();
    } else if (WSTOPSIG(status) == SIGTRAP && !exit_stop_asked_) {
      exit_stop_asked_ = true;
      (void)ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    } else {
      pass_on = WSTOPSIG(status);
    }
    (void)ptrace(PTRACE_CONT, pid_, nullptr, pass_on);
  }

  [[nodiscard]] long HighWaterMark() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (status >> key) {
      if (key == "VmHWM:") {
        long kib = 0;
        status >> kib;
        return kib;
      }
      status.ignore(1 << 16, '\n');
    }
    return 0;
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  bool traced_ = false;
  bool exit_stop_asked_ = false;
};

}  // namespace zul::program_runner
