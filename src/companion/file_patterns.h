#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zul {

// Whether a file's name fits a pattern of the command line: "*" stands for any run of
// characters, "?" for one, and letters match in either case (those of code page 437 too).
[[nodiscard]] bool MatchesFilePattern(std::string_view pattern, std::string_view name);

// The file arguments with each pattern ("*" or "?" in its last part) replaced by the files
// of its folder that fit it, sorted by name as the system's listings sort them (ignoring case).
// A pattern that fits no file stays as it is, so that it is reported as a missing file; so
// does one with "*" or "?" in a folder's part, which no folder's name holds.
[[nodiscard]] std::vector<std::string> ExpandFilePatterns(const std::vector<std::string>& files);

}  // namespace zul
