// The kernel for AVX2: a window is two 32-byte registers.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/kernel_tables.h"
#include "kernels/listing_line.h"
#include "kernels/scan_kernel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace zul::kernels::avx2 {
static bool RunsOnProcessor() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("popcnt");
}
}  // namespace zul::kernels::avx2

#define ZUL_KERNEL avx2
#define ZUL_KERNEL_TARGET "avx2,bmi,popcnt"
#include "kernels/target_region_begin.h"

// The constants of ReadField, lane by lane. Each is read from memory by the instruction
// that takes it, as it runs (the functions below): a constant the compiler kept in a
// register would be a register the pass around lacks.
struct alignas(16) Row {
  std::uint8_t lanes[16];
};
struct alignas(16) Row16 {
  std::int16_t lanes[8];
};
struct FieldRows {
  Row to_digit_top{0, 0, 0, 0, 0, 0, 0, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46};
  Row below_digits{0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x75,
                   0x75, 0x75, 0x75, 0x75, 0x75, 0x75, 0x75, 0x75};
  Row blanks{0, 0, 0, 0, 0, 0, 0, 0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0};
  Row zeros{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            '0',  '0',  '0',  '0',  '0',  '0',  '0',  0xFF};
  Row pair_weights{0, 0, 0, 0, 0, 0, 0, 0, 10, 1, 10, 1, 10, 1, 1, 0};
  // Both steps after the pairs: the pairs are 0 in words 0 to 3, and so are the groups in
  // words 0, 1, 4 and 5 once packed, so that each step takes only its own weights.
  Row16 weights{0, 0, 1000, 1, 100, 1, 10, 1};
};
inline constexpr FieldRows kFieldRows{};

[[gnu::always_inline]] inline __m128i AddBytes(__m128i a, const Row& b) {
  __m128i sum;
  asm("vpaddb %2, %1, %0" : "=x"(sum) : "x"(a), "m"(b));
  return sum;
}
[[gnu::always_inline]] inline __m128i GreaterBytes(__m128i a, const Row& b) {
  __m128i greater;
  asm("vpcmpgtb %2, %1, %0" : "=x"(greater) : "x"(a), "m"(b));
  return greater;
}
[[gnu::always_inline]] inline __m128i EqualBytes(__m128i a, const Row& b) {
  __m128i equal;
  asm("vpcmpeqb %2, %1, %0" : "=x"(equal) : "x"(a), "m"(b));
  return equal;
}
[[gnu::always_inline]] inline __m128i SubtractSaturated(__m128i a, const Row& b) {
  __m128i difference;
  asm("vpsubusb %2, %1, %0" : "=x"(difference) : "x"(a), "m"(b));
  return difference;
}
// Unsigned bytes of `a` by signed bytes of `b`, pairs added.
[[gnu::always_inline]] inline __m128i MultiplyAddBytes(__m128i a, const Row& b) {
  __m128i sums;
  asm("vpmaddubsw %2, %1, %0" : "=x"(sums) : "x"(a), "m"(b));
  return sums;
}
[[gnu::always_inline]] inline __m128i MultiplyAddWords(__m128i a, const Row16& b) {
  __m128i sums;
  asm("vpmaddwd %2, %1, %0" : "=x"(sums) : "x"(a), "m"(b));
  return sums;
}

// Read from `fresh` on (1 to 64), 64 bytes that are FFh as far as the bytes of a last window
// that are not its own, 0 for the others.
inline constexpr std::array<unsigned char, 128> kOlderBytes = [] {
  std::array<unsigned char, 128> older{};
  for (std::size_t k = 0; k < 64; ++k) older[k] = 0xFF;
  return older;
}();

class Window {
 public:
  static Window Load(const unsigned char* bytes) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32))};
  }
  // A byte in every lane, made once for a pass and kept, not made again for every window.
  static __m256i Wanted(unsigned char byte) {
    __m256i wanted = _mm256_set1_epi8(static_cast<char>(byte));
    asm("" : "+x"(wanted));
    return wanted;
  }
  [[nodiscard]] std::uint64_t Equal(unsigned char byte) const { return Equal(Wanted(byte)); }
  [[nodiscard]] std::uint64_t Equal(__m256i wanted) const {
    const auto low = _mm256_movemask_epi8(_mm256_cmpeq_epi8(low_, wanted));
    const auto high = _mm256_movemask_epi8(_mm256_cmpeq_epi8(high_, wanted));
    return std::uint64_t{static_cast<std::uint32_t>(low)} |
           std::uint64_t{static_cast<std::uint32_t>(high)} << 32;
  }
  [[nodiscard]] std::uint64_t EqualEither(__m256i first, __m256i second) const {
    const auto low = _mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(low_, first), _mm256_cmpeq_epi8(low_, second)));
    const auto high = _mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(high_, first), _mm256_cmpeq_epi8(high_, second)));
    return std::uint64_t{static_cast<std::uint32_t>(low)} |
           std::uint64_t{static_cast<std::uint32_t>(high)} << 32;
  }

  // The 64 bytes before `end`, all but the last `fresh` (1 to 64) made FFh.
  static Window LoadLast(const unsigned char* end, std::size_t fresh) {
    const unsigned char* const older = kOlderBytes.data() + fresh;
    return {_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(end - 64)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(older))),
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(end - 32)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(older + 32)))};
  }

  // `counts` raised in each byte lane by the window's LFs there, 0 to 2.
  [[nodiscard]] __m256i AddLfs(__m256i counts, __m256i lf) const {
    return _mm256_sub_epi8(
        counts, _mm256_add_epi8(_mm256_cmpeq_epi8(low_, lf), _mm256_cmpeq_epi8(high_, lf)));
  }
  static std::uint64_t CountSum(__m256i counts) {
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    const __m128i halves =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(halves)) +
           static_cast<std::uint64_t>(_mm_extract_epi64(halves, 1));
  }
  // `least` lowered in each byte lane to the window's bytes there, each taken as the smaller
  // of the byte and the byte with `ctrl_z`'s bits flipped: 0 for a NUL or a `ctrl_z` alone.
  [[nodiscard]] __m256i Least(__m256i least, __m256i ctrl_z) const {
    const __m256i low = _mm256_min_epu8(low_, _mm256_xor_si256(low_, ctrl_z));
    const __m256i high = _mm256_min_epu8(high_, _mm256_xor_si256(high_, ctrl_z));
    // Lowered in its own register, which the compiler would otherwise copy at each window.
    asm("vpminub %1, %0, %0" : "+x"(least) : "x"(_mm256_min_epu8(low, high)));
    return least;
  }
  static bool AnyZero(__m256i least) {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())) != 0;
  }

  // A usual line's size field (ReadsFields): plain as ReadRightAligned<true> reads it, and
  // its size, read in one 128-bit register that holds columns 7 to 22, so that column 14 is
  // lane 7, the field lanes 8 to 14 and column 22 lane 15. The digits and the blanks are masks
  // of lanes: a plain field's blanks are its first lanes, its digits all the others, and no
  // digit lies beside it.
  static FieldSize ReadField(const unsigned char* line, std::size_t length) {
    if (length < kWholeField) return {0, 1};
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + kSizeColumn + kSizeWidth - 16));
    // A digit is moved to 76h to 7Fh, the top of the signed bytes, every other byte below;
    // columns 7 to 13, moved by 0, are above no byte.
    const __m128i digit =
        GreaterBytes(AddBytes(bytes, kFieldRows.to_digit_top), kFieldRows.below_digits);
    const auto digits = static_cast<unsigned>(_mm_movemask_epi8(digit));  // lanes 7 to 15
    const auto blanks =
        static_cast<unsigned>(_mm_movemask_epi8(EqualBytes(bytes, kFieldRows.blanks))) & 0x7F00;
    const unsigned bad = (blanks ^ 0x7F00 ^ digits) | (blanks & (blanks + 0x100));
    // A blank's value is 0, as a digit's is its own, and every byte outside the field falls
    // to 0. Pairs of lanes, then the first four and the last three digits, then all seven.
    const __m128i values = SubtractSaturated(bytes, kFieldRows.zeros);
    const __m128i groups =
        MultiplyAddWords(MultiplyAddBytes(values, kFieldRows.pair_weights), kFieldRows.weights);
    const __m128i sum = MultiplyAddWords(_mm_packus_epi32(groups, groups), kFieldRows.weights);
    return {static_cast<std::uint32_t>(_mm_extract_epi32(sum, 1)), bad};
  }

  // Public, so that Load's braces can fill them in this order.
  __m256i low_;
  __m256i high_;
};

#include "kernels/generic/usual_lines.h"
using KernelEntryWork = EntryWork<Window>;
#include "kernels/generic/kernel_table.h"
#include "kernels/target_region_end.h"

constinit const zul::kernels::ScanKernel zul::kernels::kAvx2Kernel =
    avx2::Table("avx2", avx2::RunsOnProcessor);
#endif
