#include "companion/code_page_437.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace zul {
namespace {

// The code point a UTF-8 text of exactly one character holds; 0xFFFFFFFF when it is not one.
char32_t OnlyCodePoint(std::string_view utf8) {
  constexpr char32_t kNotOne = 0xFFFFFFFF;
  if (utf8.empty()) return kNotOne;
  const auto lead = static_cast<unsigned char>(utf8[0]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || utf8.size() != length) return kNotOne;
  char32_t code_point = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(utf8[k]);
    if ((next & 0xC0) != 0x80) return kNotOne;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return code_point;
}

struct GlyphCase {
  std::uint8_t byte;
  char32_t code_point;
};

// Samples of every region of the code page, the ones a header uses first.
constexpr GlyphCase kGlyphCases[] = {
    // Blanks.
    {0x00, U' '},
    {0x20, U' '},
    {0xFF, U' '},  // a no-break space on the display: drawn as the plain blank
    // Glyphs of the control bytes.
    {0x01, U'\u263A'},  // white smiley
    {0x07, U'\u2022'},  // BEL: bullet
    {0x08, U'\u25D8'},  // BS: inverse bullet
    {0x09, U'\u25CB'},  // TAB: circle
    {0x0A, U'\u25D9'},  // LF: inverse circle
    {0x0D, U'\u266A'},  // CR: note
    {0x1A, U'\u2192'},  // Ctrl-Z: right arrow
    {0x1B, U'\u2190'},  // ESC: left arrow
    {0x1F, U'\u25BC'},
    {0x7F, U'\u2302'},  // house
    // Letters and signs.
    {0x80, U'\u00C7'},
    {0x9E, U'\u20A7'},  // peseta
    {0xA9, U'\u2310'},  // reversed not
    {0xE1, U'\u00DF'},  // sharp s, also beta
    {0xE6, U'\u00B5'},
    {0xF9, U'\u2219'},
    {0xFA, U'\u00B7'},
    // The box of a header.
    {0xB3, U'\u2502'},
    {0xB4, U'\u2524'},
    {0xBF, U'\u2510'},
    {0xC0, U'\u2514'},
    {0xC1, U'\u2534'},
    {0xC2, U'\u252C'},
    {0xC3, U'\u251C'},
    {0xC4, U'\u2500'},
    {0xD9, U'\u2518'},
    {0xDA, U'\u250C'},
    {0xDB, U'\u2588'},
    {0xDC, U'\u2584'},  // lower half block
    {0xDF, U'\u2580'},  // upper half block
    {0xB0, U'\u2591'},
    {0xCD, U'\u2550'},
    {0xFE, U'\u25A0'},
};

TEST(CodePage437, SampleGlyphsMatchTheDisplay) {
  for (const auto& c : kGlyphCases) {
    EXPECT_EQ(Cp437CodePoint(c.byte), c.code_point) << "byte " << int{c.byte};
    EXPECT_EQ(OnlyCodePoint(Cp437Utf8(c.byte)), c.code_point) << "byte " << int{c.byte};
  }
}

TEST(CodePage437, PrintableAsciiIsItself) {
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    EXPECT_EQ(Cp437Utf8(static_cast<std::uint8_t>(byte)), std::string(1, static_cast<char>(byte)));
  }
}

// Every byte is one character in well-formed UTF-8, none of them a control character, and
// only the three blanks share one: two bytes drawn alike would hide a difference.
TEST(CodePage437, EveryByteIsOneVisibleCharacterOfItsOwn) {
  std::map<char32_t, int> bytes_of;
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    const char32_t code_point = OnlyCodePoint(Cp437Utf8(b));
    ASSERT_EQ(code_point, Cp437CodePoint(b)) << "byte " << byte;
    EXPECT_FALSE(code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0))
        << "byte " << byte << " is drawn as a control character";
    if (code_point != U' ') {
      EXPECT_EQ(bytes_of.count(code_point), 0u)
          << "bytes " << bytes_of[code_point] << " and " << byte << " look the same";
    }
    bytes_of[code_point] = byte;
  }
  EXPECT_EQ(bytes_of.size(), 256u - 2u);
}

}  // namespace
}  // namespace zul
