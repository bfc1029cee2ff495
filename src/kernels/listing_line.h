#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "kernels/listing_format.h"
#include "kernels/scan_kernel.h"

namespace zul::kernels {
namespace scalar {
#include "kernels/generic/size_digits.h"
}  // namespace scalar

// What the scan makes of one line of a listing, written for one line at a time. These are
// built for the processor the program is built for, and taken into every kernel as they are.

// A line reaches the whole field: the word from the column before the field can be loaded.
inline constexpr std::size_t kWholeField = kSizeColumn - 1 + kSizeWidth;
// The SWAR reading takes the field with the column before it as one 64-bit word.
static_assert(1 + kSizeWidth == sizeof(std::uint64_t));
// What a line too short for the whole field reads as: never plain.
inline constexpr char kNoField[] = "--------";

// The word a line's size field is read from: columns 14 to 21 as they stand, or kNoField.
[[gnu::always_inline]] inline const char* FieldWord(const unsigned char* line, std::size_t length) {
  return length >= kWholeField ? reinterpret_cast<const char*>(line) + (kSizeColumn - 2) : kNoField;
}

// The whole field as nearly every entry writes it, blanks and then digits, read inside one
// 64-bit word without a branch on any byte: the size, or -1 for any other field, which the
// general reading takes.
[[gnu::always_inline]] inline std::int32_t RightAlignedSize(const char* before_field) {
  std::uint64_t word = 0;
  std::memcpy(&word, before_field, sizeof word);
  const scalar::SizeDigits<std::uint64_t> read = scalar::ReadSizeDigits(word);
  // Chosen rather than branched to: the lines that are not plain entries come in no order.
  return read.bad == 0 ? static_cast<std::int32_t>(read.value) : -1;
}

// An entry's size: added to the pending sum when it is plain and the room takes it, else
// handed to the tally's `other` in its place.
[[gnu::always_inline]] inline void AddEntrySize(EntryTally& tally, const unsigned char* line,
                                                std::size_t length, bool entry) {
  const std::int32_t size = RightAlignedSize(FieldWord(line, length));
  if (entry & ((size < 0) | (tally.plain_bytes + size > tally.room))) [[unlikely]] {
    tally.other(tally, std::string_view(reinterpret_cast<const char*>(line), length));
  } else {
    tally.plain_bytes += entry ? size : 0;
  }
}

// One line of the listing counted: whether it is an entry, and its size.
[[gnu::always_inline]] inline void CountEntry(EntryTally& tally, const unsigned char* line,
                                              std::size_t length) {
  const bool entry = IsFileEntry(std::string_view(reinterpret_cast<const char*>(line), length));
  tally.files += entry;
  AddEntrySize(tally, line, length, entry);
}

}  // namespace zul::kernels
