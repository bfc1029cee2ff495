#pragma once

#include <cstddef>
#include <string_view>

// The format of a listing line, as far as the scan reads it, stated once for every reader:
// the kernels, the line reader's byte-by-byte path and the plain size reading. It lives in
// the lowest layer that reads it, the kernels', so that every layer above may include it;
// it holds nothing of any processor.
//
//   column 1       a blank or "%" (or no byte at all: an empty line) marks a line that is
//                  not a file entry; any other byte starts one
//   columns 15-21  the entry's size in bytes, as text; a line that stops short of column 21
//                  gives as many of these columns as it reaches, and none before column 15

namespace zul {

// The size's columns: the first, counted from 1, and how many there are.
inline constexpr std::size_t kSizeColumn = 15;
inline constexpr std::size_t kSizeWidth = 7;

// Whether a line describes a file: as a value, for the loops that take no branch on it.
[[nodiscard, gnu::always_inline]] inline bool IsFileEntry(std::string_view line) {
  const char first = line.empty() ? ' ' : line[0];
  return (first != ' ') & (first != '%');
}

// Whether a line's size runs past its columns, so that only part of it is read: a digit in
// column 14 beside a digit in column 15, or a digit in column 22 beside one in column 21.
// "BIGSET.ZIP  123456789" (the size from column 13) is read as 3,456,789.
[[nodiscard]] inline bool SizeRunsPast(std::string_view line) {
  const auto digit = [&](std::size_t column) {
    return column <= line.size() && static_cast<unsigned char>(line[column - 1] - '0') < 10;
  };
  constexpr std::size_t kLast = kSizeColumn + kSizeWidth - 1;
  return (digit(kSizeColumn - 1) && digit(kSizeColumn)) || (digit(kLast) && digit(kLast + 1));
}

// Columns 15 to 21 of the line, or as many of them as it reaches.
[[nodiscard]] inline std::string_view SizeField(std::string_view line) {
  if (line.size() < kSizeColumn) return {};
  const std::size_t reach = line.size() - (kSizeColumn - 1);
  return line.substr(kSizeColumn - 1, reach < kSizeWidth ? reach : kSizeWidth);
}

}  // namespace zul
