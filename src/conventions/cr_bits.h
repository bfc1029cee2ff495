#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zul {

// The CRs among the 64 bytes at `bytes`, as bits: bit k is set when byte k is a CR.
[[nodiscard]] inline std::uint64_t CrBits(const unsigned char* bytes) {
  constexpr unsigned char kCr = 0x0D;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const auto sixteen = [&](int k) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, cr)))};
  };
  return sixteen(0) | sixteen(1) << 16 | sixteen(2) << 32 | sixteen(3) << 48;
#else
  std::uint64_t bits = 0;
  for (int k = 0; k < 64; ++k) bits |= std::uint64_t{bytes[k] == kCr} << k;
  return bits;
#endif
}

}  // namespace zul
