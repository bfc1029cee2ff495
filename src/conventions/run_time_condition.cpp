#include "conventions/run_time_condition.h"

namespace zul {
namespace {

struct ConditionEntry {
  int number;
  std::string_view text;
};

constexpr ConditionEntry kConditionTable[] = {
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
};

// A stable 16-bit tag for a source file, taken from its base name so that the address
// does not depend on where the sources were built.
std::uint16_t FileTag(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

}  // namespace

std::string_view ConditionText(int number) {
  for (const auto& entry : kConditionTable) {
    if (entry.number == number) return entry.text;
  }
  return "Unprintable error";
}

std::string_view RunTimeCondition::text() const { return ConditionText(number_); }

void RaiseCondition(int number, const char* file, int line) {
  throw RunTimeCondition(number, FileTag(file), static_cast<std::uint16_t>(line));
}

}  // namespace zul
