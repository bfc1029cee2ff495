#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace zul {

inline constexpr std::size_t kHeaderRowCount = 7;

// The seven rows of an empty header, in code page 437: the box, its patterns and its labels,
// with blanks where the layout places the texts and the colour codes.
// Lower and upper half blocks, alternating, starting and ending with the lower one.
#define ZUL_PATTERN "\xDC\xDF\xDC\xDF\xDC\xDF\xDC\xDF\xDC"

// Code page 437: B3 vertical line, C4 horizontal line, DA BF C0 D9 corners, C2 C1 C3 B4 tees.
inline constexpr std::array<std::string_view, kHeaderRowCount> kHeaderTemplates = {
    // Row 0, 82 bytes: the top edge.
    "    "                                          // 4 blanks
    "\xDA"                                          // top-left corner
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"  // 11 lines
    "\xC2"                                          // tee down
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4"                      // 52 lines
    "\xC2"                                          // tee down
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"  // 11 lines
    "\xBF",                                         // top-right corner
    // Row 1, 102 bytes: the title row.
    "\xB3     " ZUL_PATTERN
    "     \xB3"
    "                                                            "  // 60 blanks: title and subtitle
    "\xB3     " ZUL_PATTERN "     \xB3",
    // Row 2, 94 bytes: the rule under the title.
    "\xB3     " ZUL_PATTERN
    "     \xC3"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4"  // 52 lines
    "\xB4     " ZUL_PATTERN "     \xB3",
    // Row 3, 106 bytes: the directory row.
    "\xB3     " ZUL_PATTERN
    "     \xB3"
    "     Directory"
    "                                                  "  // 50 blanks: number and description
    "\xB3     " ZUL_PATTERN "     \xB3",
    // Row 4, 94 bytes: the rule above the values.
    "\xB3     " ZUL_PATTERN
    "     \xC3"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"  // 13 lines
    "\xC2"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"  // 17 lines
    "\xC2"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"  // 20 lines
    "\xB4     " ZUL_PATTERN "     \xB3",
    // Row 5, 130 bytes: the values row.
    "\xB3     " ZUL_PATTERN
    "     \xB3"
    "     Files               "
    "\xB3     K-Bytes                 "
    "\xB3     Updated                    "
    "\xB3     " ZUL_PATTERN "     \xB3",
    // Row 6, 82 bytes: the bottom edge.
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"  // bottom-left corner, 11 lines
    "\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xD9    ",  // bottom-right corner, 4 blanks
};

#undef ZUL_PATTERN

}  // namespace zul
