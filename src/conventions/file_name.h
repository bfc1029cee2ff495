#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zul {

struct ExpandedName {
  std::string full_name;  // drive, ":", a path from the root; upper case but for the
                          // current directory, which keeps its case as reported
  bool wildcard = false;  // the name holds "*" or "?"
};

// The room a full name has; a longer working directory than a DOS one could report adds
// its extra length, so that a deep folder does not make every relative name too long.
inline constexpr std::size_t kFullNameLimit = 129;
inline constexpr std::size_t kReportedDirectoryLimit = 63;

// Forms the full name under which a file is opened: 52 for an empty name, 68 for a drive
// that has no current directory, 64 for a refused name: a refused character, a wildcard where
// a file is named, a name part or extension made too long by its dots, or a full name past
// kFullNameLimit.
[[nodiscard]] ExpandedName ExpandFileName(std::string_view name, FileSystem& platform);
// The same into `into`, in place of what it held and in its memory, for a caller that forms
// one name after another; after a refusal it holds nothing of use.
void ExpandFileName(std::string_view name, FileSystem& platform, ExpandedName& into);
// The same, every character of the name judged in turn by the rules, with no quicker form
// for the usual names: what ExpandFileName must agree with on every name.
void ExpandFileNameByRules(std::string_view name, FileSystem& platform, ExpandedName& into);

}  // namespace zul
