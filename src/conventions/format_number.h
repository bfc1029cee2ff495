#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zul {

// Formats a value into the field that a pattern of "#" and "," describes: rounded to a whole
// number (halves away from zero, after a first step to 16 significant digits), right-aligned,
// digits grouped by three when the field holds a ",". A value too wide for the field is
// marked with "%": all its digits when it is at most four positions too wide, else the
// exponent form. Commas before the first "#" stand in front of every result. 5 for a
// pattern without "#" or a field of more than 24 positions; 14 when the text space has no
// room for the copy of the pattern, checked first. A value that is not finite raises 6; the
// arithmetic that made it has raised 6 before it gets here.
[[nodiscard]] std::string FormatNumber(std::string_view pattern, double value);

// The same result by the general steps alone: the 16 significant digits, the rounding to a
// whole number, then the field. FormatNumber writes a whole number below 10^16 that needs no
// exponent form in one pass of its own, and leaves every other value to these steps.
[[nodiscard]] std::string FormatNumberBySteps(std::string_view pattern, double value);

namespace format_number_detail {

// A result's bytes as the string FormatNumber gives: the lengths of the count's and the
// thousands' fields, as nearly every result is, copied as blocks of that length.
[[nodiscard]] inline std::string FieldText(const char* first, const char* end) {
  const auto n = static_cast<std::size_t>(end - first);
  if (n == 6) return std::string(first, 6);
  if (n == 7) return std::string(first, 7);
  return std::string(first, n);
}

}  // namespace format_number_detail

}  // namespace zul
