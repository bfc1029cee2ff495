#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zul {

// Whether the `size` bytes at `a` and at `b` are the same, eight at a time: the last, shorter
// piece by loads that may overlap the bytes before, which are then compared twice, never by
// one past the end. A folder's path or a name is a few bytes, compared at every opening: too
// few to be worth a call.
inline bool SameBytes(const char* a, const char* b, std::size_t size) {
  if (size >= 8) {
    std::uint64_t x;
    std::uint64_t y;
    for (std::size_t at = 0; at + 8 < size; at += 8) {
      std::memcpy(&x, a + at, 8);
      std::memcpy(&y, b + at, 8);
      if (x != y) return false;
    }
    std::memcpy(&x, a + size - 8, 8);
    std::memcpy(&y, b + size - 8, 8);
    return x == y;
  }
  if (size >= 4) {
    std::uint32_t x_first;
    std::uint32_t y_first;
    std::uint32_t x_last;
    std::uint32_t y_last;
    std::memcpy(&x_first, a, 4);
    std::memcpy(&y_first, b, 4);
    std::memcpy(&x_last, a + size - 4, 4);
    std::memcpy(&y_last, b + size - 4, 4);
    return x_first == y_first && x_last == y_last;
  }
  for (std::size_t k = 0; k < size; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

}  // namespace zul
