#pragma once

// Starting a built program on Windows: CreateProcess with its standard input and output
// redirected to the files the test names, its arguments quoted so that it reads them back
// as they were given, no console of its own, and its end waited for within a time limit.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zul::program_runner {

using namespace std::chrono_literals;

// How long any child may run before the test gives up on it: far beyond a sound run.
inline constexpr std::chrono::milliseconds kChildTimeout = 20s;

// Nothing of the POSIX resource limits has a counterpart here.
struct Limits {};

struct Launch {
  std::vector<std::string> argv;  // argv[0] names the program
  std::string folder = ".";       // its working directory
  std::string input = "NUL";      // standard input
  std::string output = "NUL";     // standard output, created or cut (a device: opened)
  std::string errors;             // standard error, created or cut; "" gives the child none
  bool output_closed = false;     // start with no standard output at all instead
  // Its whole environment, NAME=value each; none: the test's own.
  std::optional<std::vector<std::string>> environment;
};

struct Outcome {
  bool exited = false;     // it ended by itself
  int status = -1;         // with this exit status
  int signal = 0;          // never set here: Windows ends a program with an exit status
  bool timed_out = false;  // the test ended it after kChildTimeout
  long peak_kib = 0;
  long own_peak_kib = 0;
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  if (o.timed_out) return out << "still running after the timeout (ended)";
  return out << "exit status " << o.status;
}

// One child process, started at construction; waited for by Wait, or ended if left running.
class Child {
 public:
  explicit Child(const Launch& launch) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE input = CreateFileW(Wide(launch.input).c_str(), GENERIC_READ, kShareAll, &inherited,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE output = nullptr;
    if (!launch.output_closed) {
      // A device, such as a pipe, is opened as it is; a file is created or cut.
      const bool device = launch.output.starts_with("\\\\.\\");
      output = CreateFileW(Wide(launch.output).c_str(), GENERIC_WRITE, kShareAll, &inherited,
                           device ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    HANDLE errors = nullptr;
    if (!launch.errors.empty()) {
      errors = CreateFileW(Wide(launch.errors).c_str(), GENERIC_WRITE, kShareAll, &inherited,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE ||
        errors == INVALID_HANDLE_VALUE) {
      for (HANDLE opened : {input, output, errors}) {
        if (opened != INVALID_HANDLE_VALUE && opened != nullptr) CloseHandle(opened);
      }
      throw std::runtime_error("cannot open the child's standard input, output or error");
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    std::wstring command;
    for (const auto& arg : launch.argv) {
      if (!command.empty()) command += L' ';
      command += Quoted(Wide(arg));
    }
    std::wstring environment;
    if (launch.environment) {
      for (const auto& variable : *launch.environment) environment += Wide(variable) + L'\0';
      environment += L'\0';
    }
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(Wide(launch.argv.at(0)).c_str(), command.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                       launch.environment ? environment.data() : nullptr,
                       Wide(launch.folder).c_str(), &startup, &process);
    CloseHandle(input);
    if (output != nullptr) CloseHandle(output);
    if (errors != nullptr) CloseHandle(errors);
    if (started == 0) throw std::runtime_error("CreateProcess failed for " + launch.argv.at(0));
    CloseHandle(process.hThread);
    process_ = process.hProcess;
  }
  ~Child() {
    if (process_ == nullptr) return;
    if (!reaped_) {
      TerminateProcess(process_, 1);
      WaitForSingleObject(process_, INFINITE);
    }
    CloseHandle(process_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // True while the child has not ended.
  [[nodiscard]] bool Running() const {
    return !reaped_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
  }

  // Waits for the end, ending the child once the timeout has passed.
  Outcome Wait(std::chrono::milliseconds timeout = kChildTimeout) {
    Outcome outcome;
    if (reaped_) return outcome;
    if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) == WAIT_TIMEOUT) {
      TerminateProcess(process_, 1);
      WaitForSingleObject(process_, INFINITE);
      outcome.timed_out = true;
    }
    reaped_ = true;
    DWORD status = 0;
    GetExitCodeProcess(process_, &status);
    outcome.exited = !outcome.timed_out;
    outcome.status = static_cast<int>(status);
    return outcome;
  }

 private:
  static std::wstring Wide(const std::string& text) {
    return std::filesystem::path(text).wstring();
  }

  // The argument as the C library's start-up splits it back out of the command line: in
  // quotes, with each quote and the backslashes before a quote (or before the closing one)
  // doubled up by a backslash.
  static std::wstring Quoted(const std::wstring& arg) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L'"';
  }

  HANDLE process_ = nullptr;
  bool reaped_ = false;
};

}  // namespace zul::program_runner
