#pragma once

#include <cstdint>
#include <string_view>

namespace zul {

// What each byte of a code-page-437 text looks like on a display that draws every byte: the
// control bytes 01h to 1Fh and 7Fh have glyphs of their own (smileys, arrows, the house),
// and 00h and FFh are blanks. A header drawn in Unicode uses the same glyphs.

// The Unicode code point that draws the byte.
[[nodiscard]] char32_t Cp437CodePoint(std::uint8_t byte);

// The same character in UTF-8: one to three bytes, never a control character.
[[nodiscard]] std::string_view Cp437Utf8(std::uint8_t byte);

}  // namespace zul
