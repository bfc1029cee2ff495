#pragma once

#include <cstdint>
#include <string_view>

namespace zul {

// A failure of the run: its number and the place that raised it. Nothing between the
// raise and the entry point catches it; the entry point reports it once and ends the run.
class RunTimeCondition {
 public:
  RunTimeCondition(int number, std::uint16_t segment, std::uint16_t offset)
      : number_(number), segment_(segment), offset_(offset) {}

  [[nodiscard]] int number() const { return number_; }
  [[nodiscard]] std::string_view text() const;
  // The two halves of the "at address" part of the report: which source file and which
  // line raised the condition, so that two failing operations never share an address.
  [[nodiscard]] std::uint16_t segment() const { return segment_; }
  [[nodiscard]] std::uint16_t offset() const { return offset_; }

 private:
  int number_;
  std::uint16_t segment_;
  std::uint16_t offset_;
};

// The text the report shows for a condition number, or "Unprintable error".
[[nodiscard]] std::string_view ConditionText(int number);

// Raises the condition; the caller's place (file and line) becomes its address.
[[noreturn]] void RaiseCondition(int number, const char* file = __builtin_FILE(),
                                 int line = __builtin_LINE());

// The condition numbers this program raises, by name.
namespace condition {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEndOfFile = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace condition

}  // namespace zul
