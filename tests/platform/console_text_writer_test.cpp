// The conversion of zul's UTF-8 into the units a wide-character console takes, against a
// fake console that records every call: whole characters however the text is cut into
// writes, U+FFFD for broken bytes, and a console that takes only part of a call.

#include "platform/console_text_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companion/code_page_437.h"
#include "companion/terminal_rendering.h"

namespace zul {
namespace {

// A console that takes at most `limit` units a call, or none once `broken`.
struct FakeWideConsole {
  std::u16string shown;
  std::vector<std::size_t> calls;
  std::size_t limit = 1 << 20;
  bool broken = false;

  ConsoleTextWriter Writer() {
    return ConsoleTextWriter([this](std::u16string_view units) -> std::size_t {
      if (broken) return 0;
      const std::size_t n = std::min(units.size(), limit);
      shown.append(units.substr(0, n));
      calls.push_back(n);
      return n;
    });
  }
};

struct ConversionCase {
  const char* name;
  std::string utf8;
  std::u16string expected;
};

TEST(ConsoleTextWriter, ConvertsWholeCharactersAndMarksBrokenBytes) {
  const ConversionCase cases[] = {
      {"ASCII and a line end", "ab\r\n", u"ab\r\n"},
      {"a colour sequence passes", "\x1b[1;33mX", u"\x1b[1;33mX"},
      {"two-byte", "\xC3\x84", u"\u00C4"},                       // Ä
      {"three-byte line character", "\xE2\x94\x8C", u"\u250C"},  // ┌
      {"four-byte, as a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a lone continuation byte", "a\x80z", u"a\uFFFDz"},
      {"a lead byte broken off by ASCII", "\xE2\x94z", u"\uFFFDz"},
      {"an overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"a surrogate's bytes", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut at the end of the text", "a\xE2\x94", u"a\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWideConsole console;
    ConsoleTextWriter writer = console.Writer();
    EXPECT_TRUE(writer.Write(c.utf8));
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(console.shown, c.expected);
  }
}

// A drawn header, cut into writes at every byte: each line character arrives whole, as
// the code point of its code page 437 byte.
TEST(ConsoleTextWriter, AHeaderCutAnywhereShowsEveryLineCharacter) {
  std::string header;
  for (int byte = 0x20; byte <= 0xFF; ++byte) header += static_cast<char>(byte);
  const std::string drawn = RenderForTerminal(header, ColourMode::kNone, false);
  std::u16string expected;
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    const char32_t code_point = Cp437CodePoint(static_cast<std::uint8_t>(byte));
    ASSERT_LT(code_point, 0x10000u);
    expected += static_cast<char16_t>(code_point);
  }
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, drawn.size()}) {
    SCOPED_TRACE(piece);
    FakeWideConsole console;
    ConsoleTextWriter writer = console.Writer();
    for (std::size_t k = 0; k < drawn.size(); k += piece) {
      EXPECT_TRUE(writer.Write(std::string_view(drawn).substr(k, piece)));
    }
    EXPECT_TRUE(writer.Finish());
    // What the renderer puts around the row (a line end, a reset) is ASCII and passes.
    EXPECT_NE(console.shown.find(expected), std::u16string::npos);
    EXPECT_EQ(console.shown.find(u'\uFFFD'), std::u16string::npos);
  }
}

TEST(ConsoleTextWriter, AConsoleThatTakesPartIsCalledAgainAndOneThatTakesNoneFails) {
  FakeWideConsole console;
  console.limit = 3;
  ConsoleTextWriter writer = console.Writer();
  EXPECT_TRUE(writer.Write("\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90\r\n"));  // ┌──┐
  EXPECT_EQ(console.shown, u"\u250C\u2500\u2500\u2510\r\n");
  EXPECT_EQ(console.calls, (std::vector<std::size_t>{3, 3}));
  console.broken = true;
  EXPECT_FALSE(writer.Write("x"));
}

}  // namespace
}  // namespace zul
