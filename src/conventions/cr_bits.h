#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "conventions/marking_path.h"

namespace zul {

// What a block holds for the line reading, as bits, 64 bytes to a word: bit k of word w is
// set in `crs` when byte 64 w + k is a CR, and in `specials` when it is a byte that needs
// judging (a NUL, and for a disk file a Ctrl-Z). Bytes past the block's data have no bit set.
struct BlockBits {
  std::uint64_t* crs;
  std::uint64_t* specials;
};

// What the same pass found beside the bits: whether any byte needs judging, and the block's
// LFs, for the notice that tells a file of LF line ends.
struct BlockMarks {
  bool any_special = false;
  std::uint64_t lfs = 0;
  // The LFs right after a CR, the CR just before the block's first byte included.
  std::uint64_t cr_lf_pairs = 0;
};

namespace marking {

constexpr unsigned char kNul = 0x00;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kCtrlZ = 0x1A;
constexpr std::uint64_t kWholeWindow = ~std::uint64_t{0};

// The running part of a pass: what has been found so far, and whether the byte before the
// next window is a CR.
struct Tally {
  std::uint64_t any_special = 0;
  std::uint64_t lfs = 0;
  std::uint64_t cr_lf_pairs = 0;
  std::uint64_t cr_before = 0;
};

// The bits of the block's last window that stand for its data.
[[nodiscard]] constexpr std::uint64_t TailMask(std::size_t count) {
  return (std::uint64_t{1} << (count % 64)) - 1;
}

// Keeps one window's bits and counts its LFs, the ones right after a CR apart. Plain integer
// work, so that every way's pass takes it in.
[[gnu::always_inline]] inline void Keep(BlockBits bits, std::size_t w, std::uint64_t crs,
                                        std::uint64_t specials, std::uint64_t lfs, Tally& tally) {
  bits.crs[w] = crs;
  bits.specials[w] = specials;
  tally.any_special |= specials;
  const std::uint64_t after_cr = crs << 1 | tally.cr_before;
  tally.cr_before = crs >> 63;
  tally.lfs += static_cast<std::uint64_t>(std::popcount(lfs));
  tally.cr_lf_pairs += static_cast<std::uint64_t>(std::popcount(lfs & after_cr));
}

[[nodiscard]] inline BlockMarks Marks(const Tally& tally) {
  return {tally.any_special != 0, tally.lfs, tally.cr_lf_pairs};
}

}  // namespace marking

// Every way reads the block's `count` bytes and no more: a last window short of 64 bytes is
// read from a copy.
inline BlockMarks MarkPortable(const unsigned char* block, std::size_t count, bool ctrl_z_special,
                               bool cr_before, BlockBits bits) {
  using namespace marking;
  Tally tally{.cr_before = cr_before ? 1u : 0u};
  for (std::size_t w = 0; w * 64 < count; ++w) {
    std::uint64_t crs = 0;
    std::uint64_t specials = 0;
    std::uint64_t lfs = 0;
    const std::size_t bytes = count - w * 64 < 64 ? count - w * 64 : 64;
    for (std::size_t k = 0; k < bytes; ++k) {
      const unsigned char byte = block[64 * w + k];
      crs |= std::uint64_t{byte == kCr} << k;
      lfs |= std::uint64_t{byte == kLf} << k;
      specials |= std::uint64_t{byte == kNul || (ctrl_z_special && byte == kCtrlZ)} << k;
    }
    Keep(bits, w, crs, specials, lfs, tally);
  }
  return Marks(tally);
}

#if defined(__x86_64__) || defined(__i386__)
// A device's Ctrl-Z is an ordinary byte: the vector ways compare with NUL a second time
// instead.
[[gnu::target("sse2"), gnu::always_inline]] inline void WindowSse2(const unsigned char* window,
                                                                   __m128i ctrl_z,
                                                                   std::uint64_t valid,
                                                                   BlockBits bits, std::size_t w,
                                                                   marking::Tally& tally) {
  const auto mask = [](__m128i m) {
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))};
  };
  std::uint64_t crs = 0;
  std::uint64_t specials = 0;
  std::uint64_t lfs = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * k));
    crs |= mask(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(marking::kCr))) << (16 * k);
    lfs |= mask(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(marking::kLf))) << (16 * k);
    specials |= mask(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_setzero_si128()),
                                  _mm_cmpeq_epi8(chunk, ctrl_z)))
                << (16 * k);
  }
  marking::Keep(bits, w, crs & valid, specials & valid, lfs & valid, tally);
}

[[gnu::target("sse2")]] inline BlockMarks MarkSse2(const unsigned char* block, std::size_t count,
                                                   bool ctrl_z_special, bool cr_before,
                                                   BlockBits bits) {
  using namespace marking;
  const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(ctrl_z_special ? kCtrlZ : kNul));
  Tally tally{.cr_before = cr_before ? 1u : 0u};
  const std::size_t whole = count / 64;
  for (std::size_t w = 0; w < whole; ++w) {
    WindowSse2(block + 64 * w, ctrl_z, kWholeWindow, bits, w, tally);
  }
  if (count % 64 != 0) {
    unsigned char last[64] = {};
    std::memcpy(last, block + 64 * whole, count % 64);
    WindowSse2(last, ctrl_z, TailMask(count), bits, whole, tally);
  }
  return Marks(tally);
}

// The 64 bits of two halves' compares. (A lambda would not take the function's target.)
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline std::uint64_t Bits(__m256i low,
                                                                             __m256i high) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline void WindowAvx2(
    const unsigned char* window, __m256i ctrl_z, std::uint64_t valid, BlockBits bits, std::size_t w,
    marking::Tally& tally) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 32));
  const __m256i cr = _mm256_set1_epi8(marking::kCr);
  const __m256i lf = _mm256_set1_epi8(marking::kLf);
  const __m256i nul = _mm256_setzero_si256();
  const std::uint64_t crs = Bits(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(high, cr));
  const std::uint64_t lfs = Bits(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf));
  const std::uint64_t specials =
      Bits(_mm256_or_si256(_mm256_cmpeq_epi8(low, nul), _mm256_cmpeq_epi8(low, ctrl_z)),
           _mm256_or_si256(_mm256_cmpeq_epi8(high, nul), _mm256_cmpeq_epi8(high, ctrl_z)));
  marking::Keep(bits, w, crs & valid, specials & valid, lfs & valid, tally);
}

[[gnu::target("avx2,popcnt")]] inline BlockMarks MarkAvx2(const unsigned char* block,
                                                          std::size_t count, bool ctrl_z_special,
                                                          bool cr_before, BlockBits bits) {
  using namespace marking;
  const __m256i ctrl_z = _mm256_set1_epi8(static_cast<char>(ctrl_z_special ? kCtrlZ : kNul));
  Tally tally{.cr_before = cr_before ? 1u : 0u};
  const std::size_t whole = count / 64;
  for (std::size_t w = 0; w < whole; ++w) {
    WindowAvx2(block + 64 * w, ctrl_z, kWholeWindow, bits, w, tally);
  }
  if (count % 64 != 0) {
    unsigned char last[64] = {};
    std::memcpy(last, block + 64 * whole, count % 64);
    WindowAvx2(last, ctrl_z, TailMask(count), bits, whole, tally);
  }
  return Marks(tally);
}

// A window is one register: each compare gives its 64 bits at once.
[[gnu::target("avx512f,avx512bw,popcnt"), gnu::always_inline]] inline void WindowAvx512(
    const unsigned char* window, __m512i ctrl_z, std::uint64_t valid, BlockBits bits, std::size_t w,
    marking::Tally& tally) {
  const __m512i bytes = _mm512_loadu_si512(window);
  const std::uint64_t crs = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(marking::kCr));
  const std::uint64_t lfs = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(marking::kLf));
  const std::uint64_t specials =
      _mm512_cmpeq_epi8_mask(bytes, _mm512_setzero_si512()) | _mm512_cmpeq_epi8_mask(bytes, ctrl_z);
  marking::Keep(bits, w, crs & valid, specials & valid, lfs & valid, tally);
}

[[gnu::target("avx512f,avx512bw,popcnt")]] inline BlockMarks MarkAvx512(const unsigned char* block,
                                                                        std::size_t count,
                                                                        bool ctrl_z_special,
                                                                        bool cr_before,
                                                                        BlockBits bits) {
  using namespace marking;
  const __m512i ctrl_z = _mm512_set1_epi8(static_cast<char>(ctrl_z_special ? kCtrlZ : kNul));
  Tally tally{.cr_before = cr_before ? 1u : 0u};
  const std::size_t whole = count / 64;
  for (std::size_t w = 0; w < whole; ++w) {
    WindowAvx512(block + 64 * w, ctrl_z, kWholeWindow, bits, w, tally);
  }
  if (count % 64 != 0) {
    unsigned char last[64] = {};
    std::memcpy(last, block + 64 * whole, count % 64);
    WindowAvx512(last, ctrl_z, TailMask(count), bits, whole, tally);
  }
  return Marks(tally);
}
#endif

// Whether this machine can take the way.
[[nodiscard]] inline bool MachineHas(MarkingPath path) {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
  switch (path) {
    case MarkingPath::kAvx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
    case MarkingPath::kAvx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case MarkingPath::kSse2:
      return __builtin_cpu_supports("sse2");
    case MarkingPath::kPortable:
      break;
  }
#endif
  return path == MarkingPath::kPortable;
}

// Marks the block's `count` bytes the given way, which must be one the machine has.
// `cr_before`: the byte just before the block is a CR.
inline BlockMarks MarkBlockBits(MarkingPath path, const unsigned char* block, std::size_t count,
                                bool ctrl_z_special, bool cr_before, BlockBits bits) {
#if defined(__x86_64__) || defined(__i386__)
  switch (path) {
    case MarkingPath::kAvx512:
      return MarkAvx512(block, count, ctrl_z_special, cr_before, bits);
    case MarkingPath::kAvx2:
      return MarkAvx2(block, count, ctrl_z_special, cr_before, bits);
    case MarkingPath::kSse2:
      return MarkSse2(block, count, ctrl_z_special, cr_before, bits);
    case MarkingPath::kPortable:
      break;
  }
#endif
  (void)path;
  return MarkPortable(block, count, ctrl_z_special, cr_before, bits);
}

}  // namespace zul
