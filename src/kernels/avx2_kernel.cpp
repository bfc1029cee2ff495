// The kernel for AVX2: a window is two 32-byte registers.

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
    return _mm256_min_epu8(least, _mm256_min_epu8(low, high));
  }
  static bool AnyZero(__m256i least) {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())) != 0;
  }

  // The size of a plain field within its columns, on a usual line, or `not_plain`: what
  // ReadRightAligned<true> gives, read in one 128-bit register that holds columns 7 to 22, so
  // that column 14 is lane 7, the field lanes 8 to 14 and column 22 lane 15. The digits and
  // the blanks are masks of lanes: a plain field's blanks are its first lanes, its digits all
  // the others, and no digit lies beside it.
  static std::int64_t PlainSize(const unsigned char* line, std::size_t length,
                                std::int64_t not_plain) {
    if (length < kWholeField) return not_plain;
    // Each constant is written out lane by lane, not as one byte in every lane, which the
    // compiler would make again in a register at each use: read from memory by the
    // instruction that takes it, it costs the pass around no register.
    // Columns 7 to 13 are never digits: a byte moved by 0 is above no byte.
    const __m128i to_digit_top =
        _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46);
    const __m128i below_digits = _mm_setr_epi8(0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x75, 0x75,
                                               0x75, 0x75, 0x75, 0x75, 0x75, 0x75, 0x75);
    const __m128i blanks_in_field =
        _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0);
    // Every byte outside the field falls to 0.
    const auto all = static_cast<char>(0xFF);
    const __m128i zeros_in_field = _mm_setr_epi8(all, all, all, all, all, all, all, all, '0', '0',
                                                 '0', '0', '0', '0', '0', all);
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + kSizeColumn + kSizeWidth - 16));
    // A digit is moved to 76h to 7Fh, the top of the signed bytes, every other byte below.
    const __m128i digit = _mm_cmpgt_epi8(_mm_add_epi8(bytes, to_digit_top), below_digits);
    const auto digits = static_cast<unsigned>(_mm_movemask_epi8(digit));  // lanes 7 to 15
    const auto blanks =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blanks_in_field))) & 0x7F00;
    const unsigned bad = (blanks ^ 0x7F00 ^ digits) | (blanks & (blanks + 0x100));
    // A blank's value is 0, as a digit's is its own. Pairs of lanes, then the first four and
    // the last three digits, then all seven.
    const __m128i values = _mm_subs_epu8(bytes, zeros_in_field);
    const __m128i pairs =
        _mm_maddubs_epi16(values, _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 10, 1, 10, 1, 10, 1, 1, 0));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_setr_epi16(0, 0, 0, 0, 100, 1, 10, 1));
    const __m128i sum =
        _mm_madd_epi16(_mm_packus_epi32(groups, groups), _mm_setr_epi16(0, 0, 1000, 1, 0, 0, 0, 0));
    const auto size = static_cast<std::uint32_t>(_mm_extract_epi32(sum, 1));
    return bad == 0 ? std::int64_t{size} : not_plain;
  }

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
