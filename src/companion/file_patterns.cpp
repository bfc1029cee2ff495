#include "companion/file_patterns.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/host_names.h"

namespace zul {
namespace {

// The upper case of a code page 437 letter: a to z and the accented small letters that
// have a capital in the code page.
std::uint8_t Folded(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  if (byte >= 'a' && byte <= 'z') return static_cast<std::uint8_t>(byte - 'a' + 'A');
  switch (byte) {
    case 0x81:  // ü
      return 0x9A;
    case 0x82:  // é
      return 0x90;
    case 0x84:  // ä
      return 0x8E;
    case 0x86:  // å
      return 0x8F;
    case 0x87:  // ç
      return 0x80;
    case 0x91:  // æ
      return 0x92;
    case 0x94:  // ö
      return 0x99;
    case 0xA4:  // ñ
      return 0xA5;
    default:
      return byte;
  }
}

bool IsPattern(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

// Where the last part of a name begins: after its last separator or its drive.
std::size_t LastPartStart(std::string_view name) {
  std::size_t start = name.find_last_of("\\/");
  start = start == std::string_view::npos ? 0 : start + 1;
  if (start == 0 && name.size() >= 2 && name[1] == ':') start = 2;
  return start;
}

bool NameBefore(const std::string& a, const std::string& b) {
  const int order = CompareHostNames(a, b);
  return order != 0 ? order < 0 : a < b;  // the same but for case: always in the same order
}

}  // namespace

bool MatchesFilePattern(std::string_view pattern, std::string_view name) {
  // The usual greedy match, going back to the last "*" on a mismatch.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Folded(pattern[p]) == Folded(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> ExpandFilePatterns(const std::vector<std::string>& files) {
  std::vector<std::string> expanded;
  for (const auto& file : files) {
    const std::size_t start = LastPartStart(file);
    const std::string_view folder = std::string_view(file).substr(0, start);
    const std::string_view pattern = std::string_view(file).substr(start);
    if (!IsPattern(pattern) || IsPattern(folder)) {
      expanded.push_back(file);
      continue;
    }
    std::vector<std::string> found;
    std::error_code error;
    const std::filesystem::path where = HostPath(folder.empty() ? std::string_view(".") : folder);
    for (std::filesystem::directory_iterator entry(where, error), end; !error && entry != end;
         entry.increment(error)) {
      std::error_code ignored;
      if (!entry->is_regular_file(ignored)) continue;
      const std::string name = NameOfHostPath(entry->path().filename());
      // A name with a character code page 437 lacks could not be opened by its "?".
      if (name.find('?') != std::string::npos) continue;
      if (MatchesFilePattern(pattern, name)) found.push_back(std::string(folder) + name);
    }
    if (found.empty()) {
      expanded.push_back(file);
      continue;
    }
    std::sort(found.begin(), found.end(), NameBefore);
    expanded.insert(expanded.end(), found.begin(), found.end());
  }
  return expanded;
}

}  // namespace zul
