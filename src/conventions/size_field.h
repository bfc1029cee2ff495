#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "conventions/number_conversion.h"
#include "kernels/listing_format.h"
#include "kernels/listing_line.h"

namespace zul {

// Columns 15 to 21 as most listings write them: blanks, then an optional sign, then digits
// and blanks. For such a field the general reading (NumericValue) gives exactly the integer
// of its digits (blanks are ignored wherever they stand, and a size of no digit other than 0
// is positive zero, whatever its sign), so it is read directly; false sends every other
// field to the general reading.
[[nodiscard]] inline bool ReadPlainSize(std::string_view field, std::int32_t& size) {
  std::size_t k = 0;
  while (k < field.size() && field[k] == ' ') ++k;
  bool negative = false;
  if (k < field.size() && (field[k] == '-' || field[k] == '+')) {
    negative = field[k] == '-';
    ++k;
  }
  std::int32_t value = 0;
  for (; k < field.size(); ++k) {
    const char c = field[k];
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    } else if (c != ' ') {
      return false;
    }
  }
  size = negative ? -value : value;
  return true;
}

// The size a file entry gives, read the quickest way its field allows: a plain field handed
// to `whole` as its integer, any other to `other` as the general reading gives it.
template <typename Whole, typename Other>
[[gnu::always_inline]] inline void ReadSize(std::string_view line, Whole&& whole, Other&& other) {
  if constexpr (std::endian::native == std::endian::little) {
    if (line.size() >= kernels::kWholeField) {
      if (const std::int32_t size = kernels::RightAlignedSize(
              kernels::FieldWord(reinterpret_cast<const unsigned char*>(line.data()), line.size()));
          size >= 0) {
        whole(size);
        return;
      }
    }
  }
  std::int32_t size = 0;
  const std::string_view field = SizeField(line);
  if (ReadPlainSize(field, size)) {
    whole(size);
  } else {
    other(NumericValue(field));
  }
}

// The size a file entry gives, as one value.
[[nodiscard]] inline double EntrySize(std::string_view line) {
  double size = 0;
  ReadSize(
      line, [&](std::int32_t whole) { size = whole; }, [&](double other) { size = other; });
  return size;
}

}  // namespace zul
