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

#define ZUL_KERNEL_TARGET "avx2,bmi,popcnt"
#include "kernels/target_region_begin.h"
namespace zul::kernels::avx2 {
namespace {

class Window {
 public:
  static Window Load(const unsigned char* bytes) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32))};
  }
  static Window LoadTail(const unsigned char* bytes, std::size_t count) {
    unsigned char last[64] = {};
    std::memcpy(last, bytes, count);
    return Load(last);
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

void FindLinesHere(LineBlock& block, LineSpans& spans) { FindLines<Window>(block, spans); }
void CountEntriesHere(LineBlock& block, EntryTally& tally) { CountEntries<Window>(block, tally); }

}  // namespace
}  // namespace zul::kernels::avx2
#include "kernels/target_region_end.h"

namespace zul::kernels {
namespace {

bool Avx2RunsHere() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("popcnt");
}

}  // namespace

const ScanKernel kAvx2Kernel = {"avx2", Avx2RunsHere, avx2::FindLinesHere, avx2::CountEntriesHere};

}  // namespace zul::kernels
#endif
