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
// What a line too short for the whole field reads as: never plain, nor past its columns,
// from its first byte or from its second.
inline constexpr char kNoField[] = "---------";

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

// Whether a line that reaches the whole field, given FieldWord, has a digit in column 14 or
// in column 22 (where a line of 21 bytes has its CR; a gathered line, the end of its text):
// only then may its size run past its columns, and the line takes the general reading, which
// tells (NoteWideSize). A shorter line takes the general reading anyway.
[[gnu::always_inline]] inline bool DigitBesideField(const char* field_word) {
  const auto before = static_cast<unsigned char>(field_word[0] - '0');
  const auto after = static_cast<unsigned char>(field_word[kSizeWidth + 1] - '0');
  return (before < 10) | (after < 10);
}

// Counts an entry whose size runs past its columns, and keeps the first one: line `number`.
[[gnu::noinline]] inline void NoteWideSize(EntryTally& tally, std::string_view line,
                                           std::uint64_t number) {
  if (!SizeRunsPast(line)) return;
  ++tally.wide_sizes;
  if (tally.first_wide == nullptr || tally.first_wide->line != 0) return;
  WideSize& first = *tally.first_wide;
  first.line = number;
  const std::string_view field = SizeField(line);
  std::memcpy(first.field, field.data(), field.size());
  first.field_length = static_cast<std::uint8_t>(field.size());
  // The size as written: the run of digits that crosses the field's edge, from column 14
  // into 15 or from column 21 into 22, whole.
  const auto digit = [&](std::size_t at) {
    return at < line.size() && static_cast<unsigned char>(line[at] - '0') < 10;
  };
  constexpr std::size_t kFirst = kSizeColumn - 1;              // offset of column 15
  constexpr std::size_t kLast = kSizeColumn + kSizeWidth - 2;  // offset of column 21
  std::size_t begin = digit(kFirst - 1) && digit(kFirst) ? kFirst : kLast;
  while (begin > 0 && digit(begin - 1)) --begin;
  std::size_t end = begin;
  while (digit(end)) ++end;
  const std::size_t shown = end - begin;
  first.shown_cut = shown > WideSize::kShownLength;
  first.shown_length = static_cast<std::uint8_t>(first.shown_cut ? WideSize::kShownLength : shown);
  std::memcpy(first.shown, line.data() + begin, first.shown_length);
}

// An entry's size, on line `number`: added to the pending sum when it is plain, within its
// columns and the room takes it, else handed to the tally's `other` in its place.
[[gnu::always_inline]] inline void AddEntrySize(EntryTally& tally, const unsigned char* line,
                                                std::size_t length, bool entry,
                                                std::uint64_t number) {
  const char* const field_word = FieldWord(line, length);
  const std::int32_t size = RightAlignedSize(field_word);
  const bool beside = DigitBesideField(field_word);
  if (entry & ((size < 0) | beside | (tally.plain_bytes + size > tally.room))) [[unlikely]] {
    const std::string_view text(reinterpret_cast<const char*>(line), length);
    NoteWideSize(tally, text, number);
    tally.other(tally, text);
  } else {
    tally.plain_bytes += entry ? size : 0;
  }
}

// Line `number` of the listing counted: whether it is an entry, and its size.
[[gnu::always_inline]] inline void CountEntry(EntryTally& tally, const unsigned char* line,
                                              std::size_t length, std::uint64_t number) {
  const bool entry = IsFileEntry(std::string_view(reinterpret_cast<const char*>(line), length));
  tally.files += entry;
  AddEntrySize(tally, line, length, entry, number);
}

}  // namespace zul::kernels
