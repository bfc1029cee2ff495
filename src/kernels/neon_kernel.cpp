// The kernel for NEON, which every arm64 processor has: a window is four 16-byte registers.
// NEON has no byte mask of a compare; the four compares' bytes are narrowed to one bit each by
// weighting them 1, 2, 4 ... 128 and adding neighbours pairwise.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/kernel_tables.h"
#include "kernels/listing_line.h"
#include "kernels/scan_kernel.h"

#if defined(__aarch64__)
#include <arm_neon.h>

namespace zul::kernels::neon {
static bool RunsOnProcessor() { return true; }
}  // namespace zul::kernels::neon

#define ZUL_KERNEL neon
#include "kernels/target_region_begin.h"

class Window {
 public:
  static Window Load(const unsigned char* bytes) {
    return Window(vld1q_u8(bytes), vld1q_u8(bytes + 16), vld1q_u8(bytes + 32),
                  vld1q_u8(bytes + 48));
  }
  [[nodiscard]] std::uint64_t Equal(unsigned char byte) const {
    const uint8x16_t wanted = vdupq_n_u8(byte);
    static constexpr std::uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                  1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t weights = vld1q_u8(kWeights);
    const uint8x16_t a = vandq_u8(vceqq_u8(chunks_[0], wanted), weights);
    const uint8x16_t b = vandq_u8(vceqq_u8(chunks_[1], wanted), weights);
    const uint8x16_t c = vandq_u8(vceqq_u8(chunks_[2], wanted), weights);
    const uint8x16_t d = vandq_u8(vceqq_u8(chunks_[3], wanted), weights);
    // Three rounds of pairwise sums leave byte k holding the bits of bytes 8k to 8k + 7.
    const uint8x16_t ab = vpaddq_u8(a, b);
    const uint8x16_t cd = vpaddq_u8(c, d);
    const uint8x16_t abcd = vpaddq_u8(ab, cd);
    const uint8x16_t all = vpaddq_u8(abcd, abcd);
    return vgetq_lane_u64(vreinterpretq_u64_u8(all), 0);
  }

 private:
  Window(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) : chunks_{a, b, c, d} {}
  uint8x16_t chunks_[4];
};

#include "kernels/generic/usual_lines.h"
using KernelEntryWork = EntryWork<Window>;
#include "kernels/generic/kernel_table.h"
#include "kernels/target_region_end.h"

constinit const zul::kernels::ScanKernel zul::kernels::kNeonKernel =
    neon::Table("neon", neon::RunsOnProcessor);
#endif
