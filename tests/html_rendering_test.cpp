/*
 * Checks the HTML page built from header files by comparing exact markup. Page drives the renderer
 * through a scanner and returns the finished text, which Grid cuts down to what one file drew. The
 * tests then cover escaping, colour runs, blinking, the separation of files and the page's own
 * head and style. Expected strings are literal, so a change in class names or line ends shows
 * here.
 */
#include "companion/html_rendering.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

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
    // A fresh scanner for each file, finished before EndFile, so that nothing it still holds can
    // land in the next section.
    ColourCodeScanner scanner(renderer);
    renderer.StartFile(name);
    scanner.Feed(bytes);
    scanner.Finish();
    renderer.EndFile();
  }
  renderer.EndPage();
  return out;
}

// The grid of the one file on a page: what stands between <pre> and </pre>.
std::string Grid(const std::string& page) {
  // The 5 is the length of "<pre>". Only the first grid is returned, so the page must hold one.
  const auto from = page.find("<pre>") + 5;
  return page.substr(from, page.find("</pre>") - from);
}

TEST(HtmlEscaped, WritesMarkupCharactersAsReferences) {
  EXPECT_EQ(HtmlEscaped("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  EXPECT_EQ(HtmlEscaped("plain"), "plain");
}

TEST(HtmlRenderer, RunsOfOneColourAreBoxesThatEndWithTheirRow) {
  // The colour 1F carries over the line end to "ef", while @X07 before a line end opens no empty
  // box. The last row gets its newline though the input has none.
  EXPECT_EQ(Grid(Page({{"A", "ab@X1Fcd\r\nef@X07\r\n\r\ng"}}, false)),
            "<span class=\"b0 f7\">ab</span><span class=\"b1 fF\">cd</span>\n"
            "<span class=\"b1 fF\">ef</span>\n"
            "\n"
            "<span class=\"b0 f7\">g</span>\n");
}

TEST(HtmlRenderer, ShowsEveryByteAsItsCharacterAndEscapesMarkup) {
  // The explicit length of 9 keeps the NUL from ending the string early.
  EXPECT_EQ(Grid(Page({{"A", std::string("<b>&\"\x1b\x00\xff\xdc", 9)}}, false)),
            "<span class=\"b0 f7\">&lt;b&gt;&amp;&quot;←  ▄</span>\n");
  // A file name is text, never markup.
  const std::string page = Page({{"<i>&.HED", ""}}, false, "<i>&.HED");
  EXPECT_THAT(page, HasSubstr("<title>&lt;i&gt;&amp;.HED</title>"));
  EXPECT_THAT(page, HasSubstr("<h2>&lt;i&gt;&amp;.HED</h2>"));
  EXPECT_THAT(page, Not(HasSubstr("<i>")));
}

TEST(HtmlRenderer, BrightBackgroundsOrBlinkingText) {
  EXPECT_EQ(Grid(Page({{"A", "@XCEx"}}, false)), "<span class=\"bC fE\">x</span>\n");
  // With blinking on, the background's top bit becomes the blink: C is 8 + 4, giving b4 and k. 4E
  // lacks that bit, so y needs its own box despite equal colours.
  EXPECT_EQ(Grid(Page({{"A", "@XCEx@X4Ey"}}, true)),
            "<span class=\"b4 fE k\">x</span><span class=\"b4 fE\">y</span>\n");
}

TEST(HtmlRenderer, EachFileIsASectionThatStartsInLightGreyOnBlack) {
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
    // The digit is both table index and class suffix, so entry 10 must be .fA and .bA.
    EXPECT_THAT(page, HasSubstr(std::string(".f") + kHex[digit] + " { color: #" + colour + "; }"));
    EXPECT_THAT(page,
                HasSubstr(std::string(".b") + kHex[digit] + " { background: #" + colour + "; }"));
  }
  EXPECT_THAT(page, HasSubstr("font: 16px/19px \"DejaVu Sans Mono\""));
  EXPECT_THAT(page, HasSubstr("@keyframes zul-blink"));
}

}  // namespace
}  // namespace zul
