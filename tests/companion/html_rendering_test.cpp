/*
 * Checks the HTML drawn from headers by comparing the text of finished pages. Page runs the whole
 * chain: the scanner splits a file's bytes into text, colours and row ends and hands them to the
 * renderer, which appends markup to one string. Colour and row tests cut the grid out and compare
 * it exactly, so a stray or empty span fails them; tests of titles, sections and styles look for
 * pieces of the page.
 */
#include "companion/html_rendering.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "companion/code_page_437.h"
#include "companion/colour_codes.h"

namespace zul {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A page of the headers, each drawn whole.
std::string Page(const std::vector<std::pair<std::string, std::string>>& files, bool blink,
                 std::string_view title = "t") {
  std::string out;
  HtmlRenderer renderer(blink, out);
  renderer.StartPage(title);
  for (const auto& [name, bytes] : files) {
    // Each file gets its own scanner, so a code cut short at the end of one file can't join the
    // first bytes of the next. The renderer is shared by the files.
    ColourCodeScanner scanner(renderer);
    renderer.StartFile(name);
    scanner.Feed(bytes);
    // Finish hands over what the scanner still holds, such as a final "@X1" that never became a
    // code. It comes before EndFile so that this text lands in its own file's grid.
    scanner.Finish();
    renderer.EndFile();
  }
  renderer.EndPage();
  return out;
}

// The grid of the one file on a page: what stands between <pre> and </pre>.
std::string Grid(const std::string& page) {
  // The 5 is the length of "<pre>". The search stops at the first grid, so the page must hold
  // exactly one file.
  const auto from = page.find("<pre>") + 5;
  return page.substr(from, page.find("</pre>") - from);
}

TEST(HtmlEscaped, WritesMarkupCharactersAsReferences) {
  EXPECT_EQ(HtmlEscaped("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  EXPECT_EQ(HtmlEscaped("plain"), "plain");
}

// A name's well-formed UTF-8 stays; every other byte, and every control character, is its
// code-page-437 character: the page holds only the UTF-8 it declares.
TEST(HtmlName, KeepsWellFormedUtf8AndShowsEveryOtherByteAsCodePage437) {
  const auto cp437 = [](int byte) {
    return std::string(Cp437Utf8(static_cast<std::uint8_t>(byte)));
  };
  // A rejected sequence falls back byte by byte, so three bad bytes give three characters. C2 85
  // is well formed but decodes to the control U+0085; ED A0 80 would give U+D800 and F4 90 80 80
  // would give U+110000. The explicit length 4 keeps the NUL inside the name.
  const struct {
    std::string_view name;
    std::string shown;
  } cases[] = {
      {"DIR1.HED", "DIR1.HED"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80<&>", "caf\u00E9 \u20AC \U0001F600&lt;&amp;&gt;"},
      {"\xFF\xFE\x1B[1m", cp437(0xFF) + "\u25A0\u2190[1m"},           // bytes of no UTF-8; ESC
      {std::string_view("a\0b\x7F", 4), "a" + cp437(0) + "b\u2302"},  // NUL and DEL
      {"\xC2\x85", cp437(0xC2) + cp437(0x85)},                        // C1 control NEL
      {"\xC0\xAF", cp437(0xC0) + cp437(0xAF)},                        // overlong "/"
      {"\xED\xA0\x80", cp437(0xED) + cp437(0xA0) + cp437(0x80)},      // a surrogate
      {"\xF4\x90\x80\x80", cp437(0xF4) + cp437(0x90) + cp437(0x80) + cp437(0x80)},  // past U+10FFFF
      {"x\xE2\x82", "x" + cp437(0xE2) + cp437(0x82)},                               // cut off
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HtmlName(c.name), c.shown) << testing::PrintToString(std::string(c.name));
  }
  const std::string page = Page({{"\xFF<.HED", "a"}}, false, "\xFE\x1B.HED");
  EXPECT_THAT(page, HasSubstr("<title>\u25A0\u2190.HED</title>"));
  EXPECT_THAT(page, HasSubstr("<h2>" + cp437(0xFF) + "&lt;.HED</h2>"));
}

TEST(HtmlRenderer, RunsOfOneColourAreBoxesThatEndWithTheirRow) {
  // The colour outlives the row: 1F set before "cd" is opened again for "ef". The @X07 right
  // before a row end leaves no empty span, and "g" gets its newline though the file ends without
  // one.
  EXPECT_EQ(Grid(Page({{"A", "ab@X1Fcd\r\nef@X07\r\n\r\ng"}}, false)),
            "<span class=\"b0 f7\">ab</span><span class=\"b1 fF\">cd</span>\n"
            "<span class=\"b1 fF\">ef</span>\n"
            "\n"
            "<span class=\"b0 f7\">g</span>\n");
}

TEST(HtmlRenderer, ShowsEveryByteAsItsCharacterAndEscapesMarkup) {
  // The length 9 carries the bytes past the NUL. 00 and FF both come out as plain blanks, hence
  // the two spaces between the arrow and the half block.
  EXPECT_EQ(Grid(Page({{"A", std::string("<b>&\"\x1b\x00\xff\xdc", 9)}}, false)),
            "<span class=\"b0 f7\">&lt;b&gt;&amp;&quot;←  ▄</span>\n");
  // A file name is text, never markup.
  const std::string page = Page({{"<i>&.HED", ""}}, false, "<i>&.HED");
  EXPECT_THAT(page, HasSubstr("<title>&lt;i&gt;&amp;.HED</title>"));
  EXPECT_THAT(page, HasSubstr("<h2>&lt;i&gt;&amp;.HED</h2>"));
  EXPECT_THAT(page, Not(HasSubstr("<i>")));
}

TEST(HtmlRenderer, BrightBackgroundsOrBlinkingText) {
  // With blinking, the top bit of the background becomes the class k: C is 8 + 4, so CE is drawn
  // as b4 with k, while 4E has the same background without it.
  EXPECT_EQ(Grid(Page({{"A", "@XCEx"}}, false)), "<span class=\"bC fE\">x</span>\n");
  EXPECT_EQ(Grid(Page({{"A", "@XCEx@X4Ey"}}, true)),
            "<span class=\"b4 fE k\">x</span><span class=\"b4 fE\">y</span>\n");
}

TEST(HtmlRenderer, EachFileIsASectionThatStartsInLightGreyOnBlack) {
  // The first file ends while still in 1F, so a colour carried over would show as "b1 fF" on the
  // "b".
  const std::string page = Page({{"DIR1.HED", "@X1Fa"}, {"DIR2.HED", "b"}}, false);
  EXPECT_THAT(page, HasSubstr("<section>\n<h2>DIR1.HED</h2>\n<pre><span class=\"b1 fF\">a</span>\n"
                              "</pre>\n</section>\n<section>\n<h2>DIR2.HED</h2>\n"
                              "<pre><span class=\"b0 f7\">b</span>\n</pre>\n</section>\n"));
}

// The page stands alone: its style inline, no script, nothing it would fetch.
TEST(HtmlRenderer, PageIsStandaloneWithTheExactPalette) {
  const std::string page = Page({{"A", "x"}}, true);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
  EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
  EXPECT_THAT(page, HasSubstr("<meta charset=\"utf-8\">"));
  for (const char* fetching :
       {"<script", "<link", "src=", "url(", "@import", "http", "@font-face"}) {
    EXPECT_THAT(page, Not(HasSubstr(fetching)));
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t digit = 0; digit < 16; ++digit) {
    const std::string colour = HexColour(kCgaPalette[digit]);
    EXPECT_THAT(page, HasSubstr(std::string(".f") + kHex[digit] + " { color: #" + colour + "; }"));
    EXPECT_THAT(page,
                HasSubstr(std::string(".b") + kHex[digit] + " { background: #" + colour + "; }"));
  }
  EXPECT_THAT(page, HasSubstr("font: 16px/19px \"DejaVu Sans Mono\""));
  EXPECT_THAT(page, HasSubstr("@keyframes zul-blink"));
}

}  // namespace
}  // namespace zul
