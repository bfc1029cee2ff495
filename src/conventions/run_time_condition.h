#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zul {

// Every condition a run can end with: its name, its number (the exit status and the number
// the report is known by) and the text the report shows. The one list of them.
#define ZUL_CONDITIONS(X)                                \
  X(kIllegalFunctionCall, 5, "Illegal function call")    \
  X(kOverflow, 6, "Overflow")                            \
  X(kOutOfMemory, 7, "Out of memory")                    \
  X(kSubscriptOutOfRange, 9, "Subscript out of range")   \
  X(kDivisionByZero, 11, "Division by zero")             \
  X(kTypeMismatch, 13, "Type mismatch")                  \
  X(kOutOfStringSpace, 14, "Out of string space")        \
  X(kDeviceTimeout, 24, "Device timeout")                \
  X(kDeviceFault, 25, "Device fault")                    \
  X(kOutOfPaper, 27, "Out of paper")                     \
  X(kBadFileNameOrNumber, 52, "Bad file name or number") \
  X(kFileNotFound, 53, "File not found")                 \
  X(kBadFileMode, 54, "Bad file mode")                   \
  X(kFileAlreadyOpen, 55, "File already open")           \
  X(kDeviceIoError, 57, "Device I/O error")              \
  X(kDiskFull, 61, "Disk full")                          \
  X(kInputPastEndOfFile, 62, "Input past end of file")   \
  X(kBadFileName, 64, "Bad file name")                   \
  X(kTooManyFiles, 67, "Too many files")                 \
  X(kDeviceUnavailable, 68, "Device unavailable")        \
  X(kPermissionDenied, 70, "Permission denied")          \
  X(kDiskNotReady, 71, "Disk not ready")                 \
  X(kDiskMediaError, 72, "Disk-media error")             \
  X(kPathFileAccessError, 75, "Path/File access error")  \
  X(kPathNotFound, 76, "Path not found")

enum class Condition : std::uint8_t {
#define ZUL_CONDITION_NAME(name, number, text) name = number,
  ZUL_CONDITIONS(ZUL_CONDITION_NAME)
#undef ZUL_CONDITION_NAME
};

[[nodiscard]] constexpr int Number(Condition condition) { return static_cast<int>(condition); }

// The text the report shows for a condition number, or "Unprintable error" for a number that
// names none.
[[nodiscard]] std::string_view ConditionText(int number);

// What a condition raised on a file (its name refused, its opening, reading, writing or
// closing) tells of that file, for the notice the run gives once it has ended.
struct FileFailure {
  std::string name;       // as the program named it, before the name rules expanded it
  std::string full_name;  // as the name rules expanded it; empty for a refused name
  SystemCode code = 0;    // the system's number for the failure; 0 where it gave none
  // Why the program's own rules refused the file (the name rules, a line too long for a
  // text); empty for a failure of the system's.
  std::string refusal;
  bool writing = false;  // the system refused to open the file for writing
};

// A failure of the run: its condition and the place that raised it. Nothing between the
// raise and the entry point catches it; the entry point reports it once and ends the run.
class RunTimeCondition {
 public:
  RunTimeCondition(Condition condition, std::uint16_t segment, std::uint16_t offset)
      : condition_(condition), segment_(segment), offset_(offset) {}

  [[nodiscard]] Condition condition() const { return condition_; }
  [[nodiscard]] int number() const { return Number(condition_); }
  [[nodiscard]] std::string_view text() const { return ConditionText(number()); }
  // The two halves of the "at address" part of the report: which source file and which
  // line raised the condition, so that two failing operations never share an address.
  [[nodiscard]] std::uint16_t segment() const { return segment_; }
  [[nodiscard]] std::uint16_t offset() const { return offset_; }

  // The file the condition was raised on, or null for a condition of the run's own logic.
  [[nodiscard]] const FileFailure* file() const { return file_.get(); }
  [[nodiscard]] FileFailure* file() { return file_.get(); }
  void set_file(FileFailure file) { file_ = std::make_shared<FileFailure>(std::move(file)); }

 private:
  Condition condition_;
  std::uint16_t segment_;
  std::uint16_t offset_;
  std::shared_ptr<FileFailure> file_;  // shared, so that copying the condition cannot fail
};

// The condition as RaiseCondition would raise it at the caller's place, for a failure that
// reaches the run as something else (the system's lack of memory, as std::bad_alloc).
[[nodiscard]] RunTimeCondition ConditionAt(Condition condition, const char* file = __builtin_FILE(),
                                           int line = __builtin_LINE());
// Raises the condition; the caller's place (file and line) becomes its address.
[[noreturn]] void RaiseCondition(Condition condition, const char* file = __builtin_FILE(),
                                 int line = __builtin_LINE());
// Raises a condition met on a file, with the system's number for the failure (0 for none);
// the file layer adds which file it was.
[[noreturn]] void RaiseFileCondition(Condition condition, SystemCode code,
                                     const char* file = __builtin_FILE(),
                                     int line = __builtin_LINE());
// Raises a condition met on a file for a reason of the program's own rules.
[[noreturn]] void RaiseFileRefusal(Condition condition, std::string refusal,
                                   const char* file = __builtin_FILE(),
                                   int line = __builtin_LINE());
[[noreturn]] void RaiseFileCondition(Condition condition, FileFailure failure,
                                     const char* file = __builtin_FILE(),
                                     int line = __builtin_LINE());

}  // namespace zul
