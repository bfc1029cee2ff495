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
  [[nodiscard]] std::uint64_t Equal(unsigned char byte) const {
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(byte));
    const auto low = _mm256_movemask_epi8(_mm256_cmpeq_epi8(low_, wanted));
    const auto high = _mm256_movemask_epi8(_mm256_cmpeq_epi8(high_, wanted));
    return std::uint64_t{static_cast<std::uint32_t>(low)} |
           std::uint64_t{static_cast<std::uint32_t>(high)} << 32;
  }

  __m256i low_;
  __m256i high_;
};

#include "kernels/generic/usual_lines.h"
using KernelEntryWork = EntryWork;
#include "kernels/generic/kernel_table.h"
#include "kernels/target_region_end.h"

constinit const zul::kernels::ScanKernel zul::kernels::kAvx2Kernel =
    avx2::Table("avx2", avx2::RunsOnProcessor);
#endif
