#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "kernels/listing_format.h"
#include "kernels/scan_kernel.h"

namespace zul::kernels {

// What the scan makes of one line of a listing, written for one line at a time. These are
// built for the processor the program is built for, and taken into every kernel as they are.

// A line reaches the whole field: the word from the column before the field can be loaded.
inline constexpr std::size_t kWholeField = kSizeColumn - 1 + kSizeWidth;
// The reading in one word takes the field with the column before it as one 64-bit word.
static_assert(1 + kSizeWidth == sizeof(std::uint64_t));
// What a line too short for the whole field reads as: never plain, nor past its columns,
// from its first byte or from its second.
inline constexpr char kNoField[] = "---------";

// Whether a line that lies whole before its CR in a block, as a usual line does, is a file
// entry, from its first byte alone: an empty line's first byte is its CR, which no other line
// starts with (a CR that starts a line ends it).
inline constexpr auto kStartsEntry = [] {
  std::array<bool, 256> starts{};
  for (int byte = 0; byte < 256; ++byte) starts[byte] = byte != ' ' && byte != '%' && byte != '\r';
  return starts;
}();
[[gnu::always_inline]] inline bool StartsFileEntry(const unsigned char* line) {
  return kStartsEntry[line[0]];
}

// The word a line's size field is read from: columns 14 to 21 as they stand, or kNoField.
[[gnu::always_inline]] inline const char* FieldWord(const unsigned char* line, std::size_t length) {
  return length >= kWholeField ? reinterpret_cast<const char*>(line) + (kSizeColumn - 2) : kNoField;
}

// The whole field as nearly every entry writes it, blanks and then digits, read inside one
// 64-bit word without a branch on any byte (SIMD within a register): the size, or -1 for any
// other field, which the general reading takes. `kWithinColumns` takes -1 as well for a digit
// in column 14 or in column 22 (where a line of 21 bytes has its CR; a gathered line, the end
// of its text): only then may its size run past its columns, and the general reading tells
// (NoteWideSize).
//
// The word is columns 14 to 21, byte k (little-endian) being column 14 + k; column 14 counts
// as no part of the field. A worked value: "  12345" in columns 15 to 21 keeps the low four
// bits of its digits, its blanks' become 0 (as leading zeros give the same number), so that
// with column 14 as a 0 in front the eight digits are 0x0504030201000000 (the first column
// in the low byte). Each step then joins neighbours, the earlier one times its weight:
//   pairs: 0x002D001700010000, the 16-bit groups 0, 1, 23 and 45 from the low end,
//   fours: 0x0000092900000001, the 32-bit groups 1 and 2,345,
//   all:   1 * 10,000 + 2,345 = 12,345.
template <bool kWithinColumns, std::int64_t kNotPlain = -1>
[[gnu::always_inline]] inline std::int64_t ReadRightAligned(const char* field_word) {
  constexpr std::uint64_t kAsciiZeros = 0x3030303030303030;  // "0" in each byte
  constexpr std::uint64_t kLowSevenBits = 0x7F7F7F7F7F7F7F7F;
  // Added to a byte's low seven bits, carries into its top bit exactly when they are above 9.
  constexpr std::uint64_t kAboveNine = 0x7676767676767676;
  constexpr std::uint64_t kTopBits = 0x8080808080808080;
  constexpr std::uint64_t kFieldOnes = 0x0101010101010100;  // one in each byte of the field
  constexpr std::uint64_t kFieldBlanks = 0x2020202020202000;
  constexpr std::uint64_t kFieldDigitBits = 0x0F0F0F0F0F0F0F00;
  std::uint64_t word = 0;
  std::memcpy(&word, field_word, sizeof word);
  const std::uint64_t t = word ^ kAsciiZeros;  // digits are 0 to 9
  // 80h in every byte above 9: no carry leaves a byte, as its top bit is added apart.
  const std::uint64_t not_digit = (((t & kLowSevenBits) + kAboveNine) | t) & kTopBits;
  // FFh in every byte of the field that is not a digit; they must come first, and be blanks.
  const std::uint64_t ones = (not_digit >> 7) & kFieldOnes;
  const std::uint64_t before = (ones << 8) - ones;
  std::uint64_t bad = (before & (before + 0x100)) | ((word ^ kFieldBlanks) & before);
  if constexpr (kWithinColumns) {
    const auto after = static_cast<unsigned char>(field_word[kSizeWidth + 1] - '0');
    bad |= (~not_digit & 0x80) | std::uint64_t{after < 10};
  }
  // A 0 in front of seven digits, joined as pairs, fours, then all eight: 2561 is 10 * 256
  // + 1, 6553601 is 100 * 65536 + 1.
  std::uint64_t v = t & kFieldDigitBits;
  v = (v * 2561 >> 8) & 0x00FF00FF00FF00FF;
  v = (v * 6553601 >> 16) & 0x0000FFFF0000FFFF;
  v = v * (10000 * (std::uint64_t{1} << 32) + 1) >> 32;
  // Chosen rather than branched to: the lines that are not plain entries come in no order.
  return bad == 0 ? static_cast<std::int64_t>(v) : kNotPlain;
}

// The field alone, given FieldWord: the size of a plain field, or -1.
[[gnu::always_inline]] inline std::int32_t RightAlignedSize(const char* field_word) {
  return static_cast<std::int32_t>(ReadRightAligned<false>(field_word));
}

// The size of a plain field that does not run past its columns, given FieldWord, or -1. A
// line too short for the whole field takes the general reading anyway.
[[gnu::always_inline]] inline std::int64_t PlainSizeWithinColumns(const char* field_word) {
  return ReadRightAligned<true>(field_word);
}

// What a unit that reads a line's size field at once makes of it (a line of fewer than 21
// bytes has none): whether it is plain within its columns, as ReadRightAligned<true> tells,
// and then its size. Not plain is any bit set in `not_plain`, which the unit tells as it
// finds it, so that no bool is made of it.
struct FieldSize {
  std::int64_t size;
  unsigned not_plain;
};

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

// The general reading of an entry's size, on line `number`, out of the pass that meets it.
[[gnu::noinline]] inline void AddOtherSize(EntryTally& tally, const unsigned char* line,
                                           std::size_t length, std::uint64_t number) {
  const std::string_view text(reinterpret_cast<const char*>(line), length);
  NoteWideSize(tally, text, number);
  tally.other(tally, text);
}

// An entry's size, on line `number`: added to the pending sum when it is plain, within its
// columns and the room takes it, else handed to the tally's `other` in its place (by
// AddOtherSize, for `counts` an EntryTally or a pass's copy of what it moves).
template <typename Counts>
[[gnu::always_inline]] inline void AddEntrySize(Counts& counts, const unsigned char* line,
                                                std::size_t length, bool entry,
                                                std::uint64_t number) {
  const std::int64_t size = PlainSizeWithinColumns(FieldWord(line, length));
  const std::int64_t sum = counts.plain_bytes + size;
  if (entry & ((size < 0) | (sum > counts.room))) [[unlikely]] {
    AddOtherSize(counts, line, length, number);
  } else {
    counts.plain_bytes = entry ? sum : counts.plain_bytes;
  }
}

// Line `number` of the listing counted: whether it is an entry, and its size.
template <typename Counts>
[[gnu::always_inline]] inline void CountEntry(Counts& counts, const unsigned char* line,
                                              std::size_t length, std::uint64_t number) {
  const bool entry = IsFileEntry(std::string_view(reinterpret_cast<const char*>(line), length));
  counts.files += entry;
  AddEntrySize(counts, line, length, entry, number);
}

}  // namespace zul::kernels
