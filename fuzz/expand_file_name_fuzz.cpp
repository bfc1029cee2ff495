// ExpandFileName over arbitrary names under working folders of every depth. A name either
// becomes a well-formed full name or is refused with one of the name conditions; and the
// result must not change when the name's case or separators change, when the full name is
// expanded again, or when a relative name is written out from the root or has a "."
// component put before it.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conventions/file_name.h"
#include "fake_platform.h"
#include "fuzz_support.h"

namespace zul::fuzz {
namespace {

struct Outcome {
  int condition = 0;
  ExpandedName name;

  bool operator==(const Outcome& other) const {
    return condition == other.condition && name.full_name == other.name.full_name &&
           name.wildcard == other.name.wildcard;
  }
};

Outcome Expand(std::string_view name, FakePlatform& platform) {
  Outcome out;
  out.condition = ConditionOf([&] { out.name = ExpandFileName(name, platform); });
  return out;
}

std::string Describe(const Outcome& o) {
  if (o.condition != 0) return "condition " + std::to_string(o.condition);
  return Shown(o.name.full_name) + (o.name.wildcard ? " (wildcard)" : "");
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsRefused(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte >= 0x7F ||
         std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

bool NamesDevice(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  std::string word;
  for (std::size_t k = 0; k < 4; ++k) word.push_back(Upper(name[k]));
  for (const std::string_view device :
       {"KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"}) {
    if (word == device) return true;
  }
  return false;
}

// A working folder of valid upper-case components, from the root to well past the 63
// characters a reported folder can have.
std::string MakeWorkingDirectory(FuzzedDataProvider& in) {
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-$";
  std::string wd;
  const int components = in.ConsumeIntegralInRange(0, 14);
  for (int c = 0; c < components; ++c) {
    if (!wd.empty()) wd.push_back('\\');
    const int name_length = in.ConsumeIntegralInRange(1, 8);
    for (int k = 0; k < name_length; ++k) {
      wd.push_back(kLetters[in.ConsumeIntegralInRange<std::size_t>(0, kLetters.size() - 1)]);
    }
    const int extension = in.ConsumeIntegralInRange(-1, 3);
    if (extension >= 0) wd.push_back('.');
    for (int k = 0; k < extension; ++k) wd.push_back('X');
  }
  return wd;
}

void CheckWellFormed(const std::string& shown, std::string_view name, const std::string& wd,
                     const ExpandedName& result) {
  const std::string& full = result.full_name;
  Check(full.size() >= 3 && full[1] == ':' && IsSeparator(full[2]),
        shown + ": not a drive, a colon and a path from the root");
  const bool has_drive = name.size() >= 2 && name[1] == ':';
  Check(full[0] == (has_drive ? Upper(name[0]) : 'C'), shown + ": the wrong drive");
  const std::string_view rest = has_drive ? name.substr(2) : name;
  const bool relative = rest.empty() || !IsSeparator(rest[0]);
  std::size_t limit = 129;
  if (relative && wd.size() > 63) limit += wd.size() - 63;
  Check(full.size() <= limit, shown + ": longer than " + std::to_string(limit));
  // The mark goes with the name as written: a "*" in a component that a ".." took away
  // still marks it.
  Check(result.wildcard == (rest.find_first_of("*?") != std::string_view::npos),
        shown + ": the wildcard mark is wrong");

  // Every component, the working folder's among them, obeys the name rules.
  std::size_t start = 3;
  while (start <= full.size()) {
    std::size_t end = full.find_first_of("\\/", start);
    if (end == std::string::npos) end = full.size();
    const std::string_view component(full.data() + start, end - start);
    Check(component != "." && component != "..", shown + ": a \".\" or \"..\" is left");
    const std::size_t dot = component.find('.');
    Check(dot == std::string_view::npos || component.find('.', dot + 1) == std::string_view::npos,
          shown + ": a component with two dots");
    Check((dot == std::string_view::npos ? component.size() : dot) <= 8,
          shown + ": a name part of more than eight characters");
    for (const char c : component) {
      Check(c == '.' || !IsRefused(c), shown + ": a refused character is left");
      Check(c < 'a' || c > 'z', shown + ": a lower-case letter is left");
    }
    start = end + 1;
  }
}

}  // namespace
}  // namespace zul::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zul::fuzz;
  FuzzedDataProvider in(data, size);
  const std::string wd = MakeWorkingDirectory(in);
  const std::string name = in.ConsumeRemainingBytesAsString();
  zul::FakePlatform platform;
  platform.SetWorkingDirectory(wd);

  const Outcome outcome = Expand(name, platform);
  const std::string shown =
      "ExpandFileName(" + Shown(name) + ") under C:\\" + wd + " gave " + Describe(outcome);

  const bool has_drive = name.size() >= 2 && name[1] == ':';
  const std::string_view rest = has_drive ? std::string_view(name).substr(2) : name;
  const bool relative = rest.empty() || !IsSeparator(rest[0]);
  int expected_condition = -1;  // -1: a full name or 64, by the path's own characters
  if (name.empty()) {
    expected_condition = 52;
  } else if (NamesDevice(name)) {
    expected_condition = 64;
  } else if (relative && has_drive && Upper(name[0]) != 'C') {
    expected_condition = 68;  // the one drive has no neighbours
  }
  if (expected_condition >= 0) {
    Check(outcome.condition == expected_condition,
          shown + ", expected condition " + std::to_string(expected_condition));
    return 0;
  }
  Check(outcome.condition == 0 || outcome.condition == 64, shown + ": not a name condition");
  if (outcome.condition == 0) CheckWellFormed(shown, name, wd, outcome.name);

  // Case does not matter to the name rules.
  std::string lower = name;
  for (char& c : lower) c = Lower(c);
  Check(Expand(lower, platform) == outcome,
        shown + ", but in lower case " + Describe(Expand(lower, platform)));

  // Either separator does, and each stays as written.
  std::string backslashes = name;
  for (char& c : backslashes) c = c == '/' ? '\\' : c;
  Outcome expected_backslashes = outcome;
  for (char& c : expected_backslashes.name.full_name) c = c == '/' ? '\\' : c;
  Check(Expand(backslashes, platform) == expected_backslashes,
        shown + ", but with backslashes " + Describe(Expand(backslashes, platform)));

  // A full name is its own expansion.
  if (outcome.condition == 0 && outcome.name.full_name.size() <= 129) {
    const Outcome again = Expand(outcome.name.full_name, platform);
    Check(again.condition == 0 && again.name.full_name == outcome.name.full_name,
          shown + ", which expands again to " + Describe(again));
  }

  // A relative name means the same as the working folder's path written before it, as long
  // as both have the same room.
  if (relative && wd.size() <= 63 && (!has_drive || Upper(name[0]) == 'C')) {
    const std::string written = "C:\\" + wd + (wd.empty() ? "" : "\\") + std::string(rest);
    const Outcome from_root = Expand(written, platform);
    Check(from_root == outcome, shown + ", but " + Shown(written) + " gave " + Describe(from_root));
  }

  // Nor does a "." component before a relative name.
  if (relative && !rest.empty()) {
    const std::string here =
        (has_drive ? name.substr(0, 2) : std::string()) + ".\\" + std::string(rest);
    const Outcome from_here = Expand(here, platform);
    Check(from_here == outcome, shown + ", but " + Shown(here) + " gave " + Describe(from_here));
  }
  return 0;
}
