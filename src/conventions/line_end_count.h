#pragma once

#include <cstdint>

namespace zul {

// The line ends a file read as lines held, and the lines it was read as. Only a CR ends a
// line, as the files are DOS text files; a file saved with LF line ends is read as one long
// line, which is worth telling the user.
struct LineEndCount {
  std::uint64_t lone_lfs = 0;     // LFs with no CR right before them
  std::uint64_t cr_lf_pairs = 0;  // LFs right after a CR
  std::uint64_t lines = 0;
};

// Whether the file's line ends are LF alone: at least two LFs with no CR before them, and
// more of them than CR LF pairs. A stray LF inside a line of a DOS file is not enough.
[[nodiscard]] constexpr bool HasLfLineEnds(const LineEndCount& count) {
  return count.lone_lfs >= 2 && count.lone_lfs > count.cr_lf_pairs;
}

}  // namespace zul
