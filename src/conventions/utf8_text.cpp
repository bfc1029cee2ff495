/*
 * Checks bytes against the UTF-8 ranges without decoding them: the lead byte sets the length and
 * the bounds of the second byte, and the text scan moves on by each length returned until one is
 * 0.
 */
#include "conventions/utf8_text.h"

#include <cstdint>
#include <cstring>

namespace zul {

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  // Where plain char is signed, bytes from 0x80 up would be negative and match no lead range.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) second_high = 0x9F;  // the surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) second_high = 0x8F;  // above U+10FFFF
  } else {
    // ASCII, a stray continuation byte, 0xC0 and 0xC1 (overlong forms only) and leads above 0xF4
    // end here.
    return 0;
  }
  // Must precede byte(1): with `at` inside the text, a sequence cut off by its end is refused
  // before any read past it.
  if (text.size() - at < length) return 0;
  if (byte(1) < second_low || byte(1) > second_high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return length;
}

bool LooksLikeUtf8(std::string_view text) {
  // Most lines are plain ASCII from end to end: eight bytes at a time show it.
  std::size_t plain = 0;
  for (; plain + 8 <= text.size(); plain += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + plain, sizeof word);
    // The mask is the same in either byte order; `plain` stays at this block's start, so the loop
    // below finds the exact byte.
    if ((word & 0x8080808080808080u) != 0) break;
  }
  bool sequence = false;
  for (std::size_t at = plain; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) return false;
    sequence = true;
    at += length;
  }
  // Still false for empty or wholly ASCII text.
  return sequence;
}

}  // namespace zul
