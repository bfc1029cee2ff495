/*
 * Turns a failure into a RunTimeCondition that carries its condition, a 16-bit tag of the raising
 * source file and the line. Report texts are found by scanning a table built from the same list as
 * the enum. Failures met on a file end in the RaiseFileCondition overload taking a FileFailure,
 * which attaches the details before throwing.
 */
#include "conventions/run_time_condition.h"

namespace zul {
namespace {

struct ConditionEntry {
  int number;
  std::string_view text;
};

constexpr ConditionEntry kConditionTable[] = {
#define ZUL_CONDITION_ENTRY(name, number, text) {number, text},
    ZUL_CONDITIONS(ZUL_CONDITION_ENTRY)
#undef ZUL_CONDITION_ENTRY
};

// A stable 16-bit tag for a source file, taken from its base name so that the address
// does not depend on where the sources were built.
std::uint16_t FileTag(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : path) {
    // Without the cast, a byte above 127 would sign-extend where char is signed, and the tag would
    // differ between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  // Folds the high half into the low: 0x12345678 gives 0x5678 ^ 0x1234 = 0x444C.
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

}  // namespace

std::string_view ConditionText(int number) {
  for (const auto& entry : kConditionTable) {
    if (entry.number == number) return entry.text;
  }
  return "Unprintable error";
}

RunTimeCondition ConditionAt(Condition condition, const char* file, int line) {
  return RunTimeCondition(condition, FileTag(file), static_cast<std::uint16_t>(line));
}

void RaiseCondition(Condition condition, const char* file, int line) {
  throw RunTimeCondition(condition, FileTag(file), static_cast<std::uint16_t>(line));
}

void RaiseFileCondition(Condition condition, SystemCode code, const char* file, int line) {
  // The FileFailure argument selects the throwing overload; file and line are passed on because
  // the defaults would record this place, not the caller's.
  RaiseFileCondition(condition, FileFailure{{}, {}, code, {}}, file, line);
}

void RaiseFileRefusal(Condition condition, std::string refusal, const char* file, int line) {
  RaiseFileCondition(condition, FileFailure{{}, {}, 0, std::move(refusal)}, file, line);
}

void RaiseFileCondition(Condition condition, FileFailure failure, const char* file, int line) {
  RunTimeCondition raised(condition, FileTag(file), static_cast<std::uint16_t>(line));
  raised.set_file(std::move(failure));
  throw raised;
}

}  // namespace zul
