#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "conventions/number_conversion.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zul {

// The size of a listing's file entry stands in its columns 15 to 21.
inline constexpr int kSizeColumn = 15;
inline constexpr int kSizeWidth = 7;

// Columns 15 to 21 of the line, or as many of them as it reaches.
[[nodiscard]] inline std::string_view SizeField(std::string_view line) {
  if (line.size() < kSizeColumn) return {};
  const std::size_t reach = line.size() - (kSizeColumn - 1);
  return line.substr(kSizeColumn - 1, reach < kSizeWidth ? reach : std::size_t{kSizeWidth});
}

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

// The whole field as nearly every entry writes it, blanks and then digits, read by SWAR digit
// parsing (SIMD within a register): the seven bytes are tested and turned into their number
// inside one 64-bit word, without a branch on any byte. Byte k of the field is byte k of the
// word. Leading blanks read as zero digits, which gives the same integer; a field with an
// inner blank, a sign or anything else goes to the reading byte by byte.
//
// The word is loaded whole from the column before the field, which a line reaching column 21
// has, and shifted: a load of seven bytes would be put together from smaller ones. The size,
// or -1 for any other field, without a branch.
[[gnu::always_inline]] inline std::int32_t RightAlignedSize(const char* before_field) {
  std::uint64_t word = 0;
  std::memcpy(&word, before_field, sizeof word);
  word >>= 8;
  const std::uint64_t t = word ^ 0x0030303030303030;  // digits are 0 to 9
  // 80h in every byte above 9: no carry leaves a byte, as its top bit is added apart.
  const std::uint64_t not_digit =
      (((t & 0x007F7F7F7F7F7F7F) + 0x0076767676767676) | t) & 0x0080808080808080;
  // FFh in every byte that is not a digit; they must come first, and be blanks.
  const std::uint64_t before = (not_digit >> 7) * 0xFF;
  const bool plain = ((before & (before + 1)) | ((word ^ 0x0020202020202020) & before)) == 0;
  // Eight digits, a 0 in front: pairs, then fours, then all eight.
  std::uint64_t v = (t & ~before & 0x000F0F0F0F0F0F0F) << 8;
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFF;
  // Chosen rather than branched to: the lines that are not plain entries come in no order.
  return plain ? static_cast<std::int32_t>(v) : -1;
}

#if defined(__x86_64__) || defined(__i386__)
// What eight fields hold, read at once: which of them are plain (bit k for field k), how many
// fields `counted` selects, and the total of the plain ones among them.
struct RightAlignedSizes {
  unsigned plain = 0;
  std::uint64_t counted = 0;
  std::int64_t counted_total = 0;
  std::int64_t sizes[8] = {};  // of the plain fields
};

// The reading of RightAlignedSize, in the eight 64-bit lanes of one AVX-512 register: lane k
// reads the word `before_fields[k]`, for the fields that `lanes` selects. The multiplications
// by 10 and 100 are shifts and adds, the one by 10,000 takes the low half of each lane,
// which is all that the mask after it keeps.
// GCC 12 takes the unset first operand of its own unmasked AVX-512 shifts for a read of an
// uninitialized value (its bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The value in every lane. (A lambda would not take the function's target.)
[[gnu::target("avx512f,popcnt"), gnu::always_inline]] inline __m512i InEveryLane(
    std::uint64_t value) {
  return _mm512_set1_epi64(static_cast<long long>(value));
}

[[gnu::target("avx512f,popcnt"), gnu::always_inline]] inline RightAlignedSizes
ReadRightAlignedSizes(const std::uint64_t* before_fields, unsigned lanes, unsigned counted) {
  const auto mask = static_cast<__mmask8>(lanes);
  const __m512i word = _mm512_srli_epi64(_mm512_maskz_loadu_epi64(mask, before_fields), 8);
  const __m512i t = _mm512_xor_si512(word, InEveryLane(0x0030303030303030));
  const __m512i not_digit = _mm512_and_si512(
      _mm512_or_si512(_mm512_add_epi64(_mm512_and_si512(t, InEveryLane(0x007F7F7F7F7F7F7F)),
                                       InEveryLane(0x0076767676767676)),
                      t),
      InEveryLane(0x0080808080808080));
  const __m512i ones = _mm512_srli_epi64(not_digit, 7);
  const __m512i before = _mm512_sub_epi64(_mm512_slli_epi64(ones, 8), ones);  // times FFh
  const __m512i bad = _mm512_or_si512(
      _mm512_and_si512(before, _mm512_add_epi64(before, InEveryLane(1))),
      _mm512_and_si512(_mm512_xor_si512(word, InEveryLane(0x0020202020202020)), before));
  const __mmask8 plain = _mm512_mask_testn_epi64_mask(mask, bad, bad);
  __m512i v = _mm512_slli_epi64(
      _mm512_and_si512(_mm512_andnot_si512(before, t), InEveryLane(0x000F0F0F0F0F0F0F)), 8);
  const __m512i times10 = _mm512_add_epi64(_mm512_slli_epi64(v, 3), _mm512_slli_epi64(v, 1));
  v = _mm512_and_si512(_mm512_add_epi64(times10, _mm512_srli_epi64(v, 8)),
                       InEveryLane(0x00FF00FF00FF00FF));
  const __m512i times100 = _mm512_add_epi64(
      _mm512_add_epi64(_mm512_slli_epi64(v, 6), _mm512_slli_epi64(v, 5)), _mm512_slli_epi64(v, 2));
  v = _mm512_and_si512(_mm512_add_epi64(times100, _mm512_srli_epi64(v, 16)),
                       InEveryLane(0x0000FFFF0000FFFF));
  v = _mm512_and_si512(
      _mm512_add_epi64(_mm512_mul_epu32(v, InEveryLane(10000)), _mm512_srli_epi64(v, 32)),
      InEveryLane(0xFFFFFFFF));
  RightAlignedSizes read;
  read.plain = plain;
  read.counted = static_cast<std::uint64_t>(_mm_popcnt_u32(counted));
  read.counted_total = _mm512_mask_reduce_add_epi64(static_cast<__mmask8>(plain & counted), v);
  _mm512_storeu_si512(read.sizes, v);
  return read;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// The size a file entry gives, read the quickest way its field allows: a plain field handed
// to `whole` as its integer, any other to `other` as the general reading gives it.
template <typename Whole, typename Other>
[[gnu::always_inline]] inline void ReadSize(std::string_view line, Whole&& whole, Other&& other) {
  if constexpr (std::endian::native == std::endian::little) {
    if (line.size() >= kSizeColumn - 1 + kSizeWidth) {
      if (const std::int32_t size = RightAlignedSize(line.data() + (kSizeColumn - 2)); size >= 0) {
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
