// The kernel for AVX-512 (F and BW): a window is one register, each compare gives its 64 bits
// at once, and the listing's size fields are read eight at a time in its 64-bit lanes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/kernel_tables.h"
#include "kernels/listing_line.h"
#include "kernels/scan_kernel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace zul::kernels::avx512 {
static bool RunsOnProcessor() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
}
}  // namespace zul::kernels::avx512

// GCC 12 takes the unset first operand of its own unmasked AVX-512 shifts for a read of an
// uninitialized value (its bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define ZUL_KERNEL avx512
#define ZUL_KERNEL_TARGET "avx512f,avx512bw,bmi,popcnt"
#include "kernels/target_region_begin.h"

class Window {
 public:
  static Window Load(const unsigned char* bytes) { return Window(_mm512_loadu_si512(bytes)); }
  static Window LoadTail(const unsigned char* bytes, std::size_t count) {
    return Window(_mm512_maskz_loadu_epi8(~std::uint64_t{0} >> (64 - count), bytes));  // 1 to 64
  }
  [[nodiscard]] std::uint64_t Equal(unsigned char byte) const {
    return _mm512_cmpeq_epi8_mask(bytes_, _mm512_set1_epi8(static_cast<char>(byte)));
  }

 private:
  explicit Window(__m512i bytes) : bytes_(bytes) {}
  __m512i bytes_;
};

// Eight 64-bit lanes, with the operators the size reading takes.
struct Lanes {
  static constexpr int kCount = 8;

  Lanes(__m512i lanes) : v(lanes) {}
  explicit Lanes(std::uint64_t value) : v(_mm512_set1_epi64(static_cast<long long>(value))) {}

  static Lanes Load(const std::uint64_t* words, unsigned lanes) {
    return _mm512_maskz_loadu_epi64(static_cast<__mmask8>(lanes), words);
  }
  [[nodiscard]] unsigned ZeroLanes() const { return _mm512_testn_epi64_mask(v, v); }
  [[nodiscard]] std::int64_t Sum(unsigned lanes) const {
    return _mm512_mask_reduce_add_epi64(static_cast<__mmask8>(lanes), v);
  }

  __m512i v;
};

Lanes operator^(Lanes a, Lanes b) { return _mm512_xor_si512(a.v, b.v); }
Lanes operator&(Lanes a, Lanes b) { return _mm512_and_si512(a.v, b.v); }
Lanes operator|(Lanes a, Lanes b) { return _mm512_or_si512(a.v, b.v); }
Lanes operator+(Lanes a, Lanes b) { return _mm512_add_epi64(a.v, b.v); }
Lanes operator-(Lanes a, Lanes b) { return _mm512_sub_epi64(a.v, b.v); }
Lanes operator~(Lanes a) { return _mm512_ternarylogic_epi64(a.v, a.v, a.v, 0x55); }
Lanes operator<<(Lanes a, unsigned bits) { return _mm512_slli_epi64(a.v, bits); }
Lanes operator>>(Lanes a, unsigned bits) { return _mm512_srli_epi64(a.v, bits); }
// The low halves' products, 64 bits each.
Lanes MulLow32(Lanes a, std::uint64_t factor) { return _mm512_mul_epu32(a.v, Lanes(factor).v); }

// In this order: each takes what the one before it defines.
// clang-format off
#include "kernels/generic/size_digits.h"
#include "kernels/generic/usual_lines.h"
#include "kernels/generic/entry_lanes.h"
// clang-format on
using KernelEntryWork = EntryLanesWork<Lanes>;
#include "kernels/generic/kernel_table.h"
#include "kernels/target_region_end.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

constinit const zul::kernels::ScanKernel zul::kernels::kAvx512Kernel =
    avx512::Table("avx512", avx512::RunsOnProcessor);
#endif
