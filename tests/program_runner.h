#pragma once

// Running the built programs as a user would: in a folder of their own, with standard input
// and output where the test puts them, under resource limits, and never for longer than a
// test can wait.

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "program_emulator.h"
#include "test_support.h"

#ifdef _WIN32
#include "child_process_windows.h"
#else
#include "child_process_posix.h"
#endif

namespace zul::program_runner {

// The programs are built with the same flags as the tests, sanitizers included.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

using testing::ReadFile;

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Lines joined with CR LF, the last one ended too.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// A fresh folder in the system's temporary directory, removed with everything in it (a
// read-only file too, which Windows would otherwise keep).
class TempFolder {
 public:
  TempFolder() {
    namespace fs = std::filesystem;
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, "zul-%012llx",
                    static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
      const fs::path candidate = fs::temp_directory_path() / name;
      std::error_code error;
      if (fs::create_directory(candidate, error)) {
        path_ = candidate.generic_string();
        return;
      }
    }
    throw std::runtime_error("no temporary folder could be made");
  }
  ~TempFolder() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_regular_file(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string operator/(std::string_view name) const {
    return path_ + "/" + std::string(name);
  }

 private:
  std::string path_;
};

inline Outcome RunToEnd(const Launch& launch) { return Child(launch).Wait(); }

// Polls until the condition holds; false when it still does not after the timeout.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = kChildTimeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Makes a file read-only: no write bit on POSIX systems, the read-only attribute on Windows.
inline void MakeReadOnly(const std::string& path) {
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
}

// Every entry below a folder by its path relative to it: a regular file as its bytes,
// anything else as a tag naming its kind, so that one comparison shows every change.
inline std::map<std::string, std::string> Snapshot(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().lexically_relative(folder).generic_string();
    const fs::file_status status = it->symlink_status();
    switch (status.type()) {
      case fs::file_type::regular:
        entries[name] = ReadFile(it->path().string());
        break;
      case fs::file_type::directory:
        entries[name] = "<folder>";
        break;
      case fs::file_type::fifo:
        entries[name] = "<fifo>";
        break;
      case fs::file_type::symlink:
        entries[name] = "<link to " + fs::read_symlink(it->path()).string() + ">";
        break;
      default:
        entries[name] = "<other>";
        break;
    }
  }
  return entries;
}

// The address of a failure report is the program's own choice; its form is not. Every
// " at address " followed by four upper-case hexadecimal digits, a colon and four more has
// those nine characters replaced by "####:####"; any other form stays as it is, and so fails
// the comparison that follows.
inline std::string MaskAddresses(std::string text) {
  constexpr std::string_view kLead = " at address ";
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  for (std::size_t at = text.find(kLead); at != std::string::npos; at = text.find(kLead, at + 1)) {
    const std::size_t from = at + kLead.size();
    if (text.size() < from + 9) continue;
    bool form = text[from + 4] == ':';
    for (std::size_t k = 0; k < 9; ++k) {
      if (k != 4) form = form && hex(text[from + k]);
    }
    if (form) text.replace(from, 9, "####:####");
  }
  return text;
}

// Today's date as the headers show it, MM-DD-YYYY.
inline std::string TodayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[48];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return text;
}

// The worked run's bytes with its fixed date replaced by today's.
inline std::string WithToday(std::string bytes) {
  constexpr std::string_view kWorkedDate = "03-07-1994";
  const std::string today = TodayText();
  for (std::size_t at = bytes.find(kWorkedDate); at != std::string::npos;
       at = bytes.find(kWorkedDate, at + today.size())) {
    bytes.replace(at, kWorkedDate.size(), today);
  }
  return bytes;
}

// The rows of a text, split at CR LF; what follows the last CR LF is a row too.
inline std::vector<std::string> CrLfRows(std::string_view bytes) {
  std::vector<std::string> rows;
  std::size_t from = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string_view::npos;
       at = bytes.find("\r\n", from)) {
    rows.emplace_back(bytes.substr(from, at - from));
    from = at + 2;
  }
  rows.emplace_back(bytes.substr(from));
  return rows;
}

// Empty when the bytes are equal; otherwise the sizes and both versions of the first row
// (CR LF ended) that differs, as hexadecimal dumps.
inline std::string FirstDifference(std::string_view expected, std::string_view actual) {
  if (expected == actual) return {};
  const auto want = CrLfRows(expected);
  const auto got = CrLfRows(actual);
  std::size_t row = 0;
  while (row < want.size() && row < got.size() && want[row] == got[row]) ++row;
  std::ostringstream out;
  out << "expected " << expected.size() << " bytes, got " << actual.size()
      << "; first differing row " << row << "\n";
  out << "expected row:\n"
      << (row < want.size() ? testing::ShownWhole(want[row]) + "\n" : "(none)\n");
  out << "actual row:\n" << (row < got.size() ? testing::ShownWhole(got[row]) + "\n" : "(none)\n");
  return out.str();
}

}  // namespace zul::program_runner
