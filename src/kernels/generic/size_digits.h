// The SWAR reading of a listing's size field (SIMD within a register), written once for a
// word of any width: a std::uint64_t, or a register of 64-bit lanes with the same operators
// and a MulLow32 of its own, each lane reading one field. Included inside a namespace of its
// includer (hence no include guard), after <cstdint>, so that each instruction set compiles
// its own copy.
//
// The word is columns 14 to 21 of a line, byte k of the word (little-endian) being column
// 14 + k: a load of eight bytes from the column before the field, as a load of seven would be
// put together from smaller ones. Shifted right by one byte, byte k is column 15 + k.
//
// A field is plain when it is blanks and then digits, up to seven. A worked value: "  12345"
// is the word 0x0035343332312020 after the shift. The digits' bytes keep their low four bits
// and the blanks' become 0, as leading zeros give the same number, and with a 0 in front the
// eight digits are 0x0504030201000000 (the field's first column in the low byte). Then
//   pairs: 0x002D001700010000, the 16-bit groups 0, 1, 23 and 45 from the low end,
//   fours:  0x0000092900000001, the 32-bit groups 1 and 2,345,
//   all:    1 * 10,000 + 2,345 = 12,345.

inline constexpr std::uint64_t kAsciiZeros = 0x0030303030303030;  // "0" in each field byte
inline constexpr std::uint64_t kAsciiBlanks = 0x0020202020202020;
inline constexpr std::uint64_t kLowSevenBits = 0x007F7F7F7F7F7F7F;
// Added to a byte's low seven bits, carries into its top bit exactly when they are above 9.
inline constexpr std::uint64_t kAboveNine = 0x0076767676767676;
inline constexpr std::uint64_t kTopBits = 0x0080808080808080;
inline constexpr std::uint64_t kDigitBits = 0x000F0F0F0F0F0F0F;
inline constexpr std::uint64_t kPairs = 0x00FF00FF00FF00FF;
inline constexpr std::uint64_t kFours = 0x0000FFFF0000FFFF;
inline constexpr std::uint64_t kLow32 = 0x00000000FFFFFFFF;

// The low 32 bits of a word times a constant, which is all the step that takes it keeps.
[[gnu::always_inline]] inline std::uint64_t MulLow32(std::uint64_t word, std::uint64_t factor) {
  return word * factor;
}

// What a field's word gives: its number, and a word that is zero exactly when it is plain.
template <typename Word>
struct SizeDigits {
  Word value;
  Word bad;
};

template <typename Word>
[[gnu::always_inline]] inline SizeDigits<Word> ReadSizeDigits(Word before_field) {
  const Word word = before_field >> 8;
  const Word t = word ^ Word(kAsciiZeros);  // digits are 0 to 9
  // 80h in every byte above 9: no carry leaves a byte, as its top bit is added apart.
  const Word not_digit = (((t & Word(kLowSevenBits)) + Word(kAboveNine)) | t) & Word(kTopBits);
  // FFh in every byte that is not a digit; they must come first, and be blanks.
  const Word ones = not_digit >> 7;
  const Word before = (ones << 8) - ones;
  const Word bad = (before & (before + Word(1))) | ((word ^ Word(kAsciiBlanks)) & before);
  // Eight digits, a 0 in front: pairs, then fours, then all eight. Times 10 and times 100 as
  // shifts and adds, which every width has.
  Word v = (t & ~before & Word(kDigitBits)) << 8;
  v = (((v << 3) + (v << 1)) + (v >> 8)) & Word(kPairs);
  v = (((v << 6) + (v << 5) + (v << 2)) + (v >> 16)) & Word(kFours);
  v = (MulLow32(v, 10000) + (v >> 32)) & Word(kLow32);
  return {v, bad};
}

// The bytes of a word that are digits, as bit 7 of each: in "1 2" the two digits' bytes
// have it, the blank's not.
template <typename Word>
[[gnu::always_inline]] inline Word DigitBytes(Word word) {
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7F;
  constexpr std::uint64_t kNine = 0x7676767676767676;
  constexpr std::uint64_t kTop = 0x8080808080808080;
  const Word t = word ^ Word(kZeros);
  return ((((t & Word(kLow)) + Word(kNine)) | t) & Word(kTop)) ^ Word(kTop);
}

// Not zero when column 14 or column 22 of a line is a digit, given columns 14 to 21 and
// columns 15 to 22 as words (DigitBesideField).
template <typename Word>
[[gnu::always_inline]] inline Word DigitBesideField(Word from_14, Word from_15) {
  return (DigitBytes(from_14) & Word(0x80)) | (DigitBytes(from_15) & Word(0x8000000000000000));
}
