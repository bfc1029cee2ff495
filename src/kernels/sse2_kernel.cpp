// The kernel for SSE2, which every x86-64 processor has: a window is four 16-byte registers.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/kernel_tables.h"
#include "kernels/listing_line.h"
#include "kernels/scan_kernel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace zul::kernels::sse2 {
// Stands before the region opens, so that it is built with the baseline's instructions and can be
// asked before SSE2 is known to be there.
static bool RunsOnProcessor() { return __builtin_cpu_supports("sse2"); }
}  // namespace zul::kernels::sse2

#define ZUL_KERNEL sse2
#define ZUL_KERNEL_TARGET "sse2"
#include "kernels/target_region_begin.h"

struct Window {
  static Window Load(const unsigned char* bytes) {
    Window window;
    for (int k = 0; k < 4; ++k) {
      // The unaligned load, so that a window may start at any byte of a block.
      window.chunks[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
    }
    return window;
  }
  [[nodiscard]] std::uint64_t Equal(unsigned char byte) const {
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
    std::uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
      const auto mask = _mm_movemask_epi8(_mm_cmpeq_epi8(chunks[k], wanted));
      // Each chunk gives 16 bits, moved to its own place so that bit n stands for byte n: a match
      // at byte 35 is bit 3 of chunk 2, and 3 + 32 = 35.
      bits |= std::uint64_t{static_cast<std::uint16_t>(mask)} << (16 * k);
    }
    return bits;
  }

  __m128i chunks[4];
};

#include "kernels/generic/usual_lines.h"
using KernelEntryWork = EntryWork<Window>;
#include "kernels/generic/kernel_table.h"
#include "kernels/target_region_end.h"

// Initialized at compile time, so the table is ready before any dynamic initializer can ask for a
// kernel.
constinit const zul::kernels::ScanKernel zul::kernels::kSse2Kernel =
    sse2::Table("sse2", sse2::RunsOnProcessor);
#endif
