#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "conventions/marking_path.h"

namespace zul {

// What a block holds for the line reading, as bits, 64 bytes to a word: bit k of word w is
// set in `crs` when byte 64 w + k is a CR, and in `specials` when it is a byte that needs
// judging (a NUL, and for a disk file a Ctrl-Z). The block is read in whole words: its size
// is a multiple of 64 bytes.
struct BlockBits {
  std::uint64_t* crs;
  std::uint64_t* specials;
};

inline bool MarkPortable(const unsigned char* block, std::size_t words, bool ctrl_z_special,
                         BlockBits bits) {
  constexpr unsigned char kNul = 0x00;
  constexpr unsigned char kCr = 0x0D;
  constexpr unsigned char kCtrlZ = 0x1A;
  std::uint64_t any = 0;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t crs = 0;
    std::uint64_t specials = 0;
    for (int k = 0; k < 64; ++k) {
      const unsigned char byte = block[64 * w + static_cast<std::size_t>(k)];
      crs |= std::uint64_t{byte == kCr} << k;
      specials |= std::uint64_t{byte == kNul || (ctrl_z_special && byte == kCtrlZ)} << k;
    }
    bits.crs[w] = crs;
    bits.specials[w] = specials;
    any |= specials;
  }
  return any != 0;
}

#if defined(__x86_64__) || defined(__i386__)
// A device's Ctrl-Z is an ordinary byte: the search compares with NUL a second time instead.
[[gnu::target("sse2")]] inline bool MarkSse2(const unsigned char* block, std::size_t words,
                                             bool ctrl_z_special, BlockBits bits) {
  const __m128i cr = _mm_set1_epi8(0x0D);
  const __m128i nul = _mm_setzero_si128();
  const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(ctrl_z_special ? 0x1A : 0x00));
  const auto mask = [](__m128i m) {
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))};
  };
  std::uint64_t any = 0;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t crs = 0;
    std::uint64_t specials = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i chunk =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 64 * w + 16 * k));
      crs |= mask(_mm_cmpeq_epi8(chunk, cr)) << (16 * k);
      specials |= mask(_mm_or_si128(_mm_cmpeq_epi8(chunk, nul), _mm_cmpeq_epi8(chunk, ctrl_z)))
                  << (16 * k);
    }
    bits.crs[w] = crs;
    bits.specials[w] = specials;
    any |= specials;
  }
  return any != 0;
}

[[gnu::target("avx2")]] inline bool MarkAvx2(const unsigned char* block, std::size_t words,
                                             bool ctrl_z_special, BlockBits bits) {
  const __m256i cr = _mm256_set1_epi8(0x0D);
  const __m256i nul = _mm256_setzero_si256();
  const __m256i ctrl_z = _mm256_set1_epi8(static_cast<char>(ctrl_z_special ? 0x1A : 0x00));
  std::uint64_t any = 0;
  for (std::size_t w = 0; w < words; ++w) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 64 * w));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 64 * w + 32));
    const auto mask = [](int m) { return std::uint64_t{static_cast<std::uint32_t>(m)}; };
    bits.crs[w] = mask(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, cr))) |
                  mask(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, cr))) << 32;
    bits.specials[w] = mask(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(low, nul),
                                                                 _mm256_cmpeq_epi8(low, ctrl_z)))) |
                       mask(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(high, nul),
                                                                 _mm256_cmpeq_epi8(high, ctrl_z))))
                           << 32;
    any |= bits.specials[w];
  }
  return any != 0;
}
#endif

// Whether this machine can take the way.
[[nodiscard]] inline bool MachineHas(MarkingPath path) {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
  if (path == MarkingPath::kAvx2) return __builtin_cpu_supports("avx2");
  if (path == MarkingPath::kSse2) return __builtin_cpu_supports("sse2");
#endif
  return path == MarkingPath::kPortable;
}

// Marks `words` words of the block the given way; a way the machine lacks is taken portably.
// Whether any byte needs judging.
inline bool MarkBlockBits(MarkingPath path, const unsigned char* block, std::size_t words,
                          bool ctrl_z_special, BlockBits bits) {
#if defined(__x86_64__) || defined(__i386__)
  if (path == MarkingPath::kAvx2) return MarkAvx2(block, words, ctrl_z_special, bits);
  if (path == MarkingPath::kSse2) return MarkSse2(block, words, ctrl_z_special, bits);
#endif
  (void)path;
  return MarkPortable(block, words, ctrl_z_special, bits);
}

}  // namespace zul
