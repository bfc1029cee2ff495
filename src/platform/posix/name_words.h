#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zul {

// A name's bytes, eight at a time, as every opening in a folder already placed handles the
// name after the folder's path: whether it holds a separator, and its copy after that path.

// Whether any of the eight bytes of `word` is "\\" or "/", the byte b being the word's byte
// xor the separator's, 0 where they are equal ("A/" gives 2Fh xor 2Fh = 0). (v - 01h...) &
// ~v & 80h... sets a byte's top bit where that byte is 0, and otherwise only in a byte above
// a 0 one, from the borrow it passes up: it is not 0 exactly where some byte is.
inline bool SeparatorIn(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  const auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  return (zero_byte(word ^ ('\\' * kOnes)) | zero_byte(word ^ ('/' * kOnes))) != 0;
}

// Whether the name holds a separator, eight bytes at a time: the bytes of a name's last,
// shorter piece are read by loads that may overlap the bytes before, which are looked at
// twice, never by one past its end.
inline bool HoldsSeparator(std::string_view name) {
  const char* bytes = name.data();
  const std::size_t size = name.size();
  std::uint64_t word = 0;
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::memcpy(&word, bytes + at, 8);
    if (SeparatorIn(word)) return true;
  }
  if (at == size) return false;
  if (size >= 8) {
    std::memcpy(&word, bytes + size - 8, 8);
  } else if (size >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, bytes, 4);
    std::memcpy(&last, bytes + size - 4, 4);
    word = first | std::uint64_t{last} << 32;
  } else {
    for (std::size_t k = 0; k < size; ++k) {
      word |= std::uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
    }
  }
  return SeparatorIn(word);
}

// Copies a name's bytes to `to`, as HoldsSeparator reads them: eight at a time, the last,
// shorter piece by loads and stores that may overlap the bytes before, which are then
// written twice with the same value. A name is a few bytes, too few to be worth a call.
inline void CopyName(char* to, std::string_view name) {
  const char* bytes = name.data();
  const std::size_t size = name.size();
  std::uint64_t word;
  if (size >= 8) {
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
      std::memcpy(&word, bytes + at, 8);
      std::memcpy(to + at, &word, 8);
    }
    if (at != size) {
      std::memcpy(&word, bytes + size - 8, 8);
      std::memcpy(to + size - 8, &word, 8);
    }
  } else if (size >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, bytes, 4);
    std::memcpy(&last, bytes + size - 4, 4);
    std::memcpy(to, &first, 4);
    std::memcpy(to + size - 4, &last, 4);
  } else {
    for (std::size_t k = 0; k < size; ++k) to[k] = bytes[k];
  }
}

}  // namespace zul
