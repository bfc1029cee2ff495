// Which texts look like UTF-8: wholly well-formed, with a sequence of more than one byte.

#include "conventions/utf8_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace zul {
namespace {

TEST(LooksLikeUtf8, WantsWellFormedSequencesAndAtLeastOne) {
  const struct {
    std::string_view text;
    bool looks;
  } kCases[] = {
      {"", false},
      {"New uploads", false},                   // ASCII alone is both
      {"Caf\xC3\xA9", true},                    // "Café" saved as UTF-8
      {"\xE2\x94\x80 \xF0\x9F\x98\x80", true},  // three and four bytes
      {"\xC4\x82", true},                       // "─é" in code page 437: UTF-8 by chance
      {"Utilities \x96 DOS", false},            // code page 437's "û" alone
      {"Caf\xC3", false},                       // cut short
      {"\xC3\xA9\xA9", false},                  // a continuation byte too many
      {"\xC0\x80", false},                      // an overlong form
      {"\xED\xA0\x80", false},                  // a surrogate
      {"\xF4\x90\x80\x80", false},              // above U+10FFFF
      {"\xC2\x85", true},                       // a C1 control is still well-formed
      // Past a run of plain bytes, whole words of which are passed at once.
      {"New uploads, Caf\xC3\xA9", true},
      {"1234567\xC3\xA9", true},            // a sequence across the first word's end
      {"12345678\xC3", false},              // cut short right after a whole word
      {"1234567890123456\x96 DOS", false},  // code page 437 after two words
      {"12345678abcdefgh", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(LooksLikeUtf8(c.text), c.looks) << c.text;
}

}  // namespace
}  // namespace zul
