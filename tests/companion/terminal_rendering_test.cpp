#include "companion/terminal_rendering.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "test_support.h"

namespace zul {
namespace {

using testing::Shown;

struct RenditionCase {
  Attribute attribute;
  ColourMode mode;
  bool blink;
  std::string_view expected;
};

const RenditionCase kRenditionCases[] = {
    // Sixteen colours: ANSI numbers its colours red-first, CGA blue-first.
    {{0x0, 0x7}, ColourMode::kSixteen, false, "\x1b[0;37;40m"},
    {{0x1, 0xF}, ColourMode::kSixteen, false, "\x1b[0;97;44m"},  // 1 blue
    {{0x3, 0x4}, ColourMode::kSixteen, false, "\x1b[0;31;46m"},  // 3 cyan, 4 red
    {{0x6, 0x5}, ColourMode::kSixteen, false, "\x1b[0;35;43m"},  // 6 brown, 5 magenta
    {{0x4, 0x6}, ColourMode::kSixteen, false, "\x1b[0;33;41m"},
    {{0x2, 0x1}, ColourMode::kSixteen, false, "\x1b[0;34;42m"},
    {{0x7, 0x3}, ColourMode::kSixteen, false, "\x1b[0;36;47m"},
    {{0x0, 0x8}, ColourMode::kSixteen, false, "\x1b[0;90;40m"},  // 8 to F: the bright forms
    {{0x0, 0x9}, ColourMode::kSixteen, false, "\x1b[0;94;40m"},
    {{0x0, 0xB}, ColourMode::kSixteen, false, "\x1b[0;96;40m"},
    {{0x0, 0xC}, ColourMode::kSixteen, false, "\x1b[0;91;40m"},
    {{0x0, 0xE}, ColourMode::kSixteen, false, "\x1b[0;93;40m"},
    {{0x8, 0x0}, ColourMode::kSixteen, false, "\x1b[0;30;100m"},
    {{0x9, 0x0}, ColourMode::kSixteen, false, "\x1b[0;30;104m"},
    {{0xC, 0xE}, ColourMode::kSixteen, false, "\x1b[0;93;101m"},
    {{0xE, 0x1}, ColourMode::kSixteen, false, "\x1b[0;34;103m"},
    {{0xF, 0x0}, ColourMode::kSixteen, false, "\x1b[0;30;107m"},
    // Blinking: a bright background becomes the low one, and the text blinks.
    {{0xC, 0xE}, ColourMode::kSixteen, true, "\x1b[0;5;93;41m"},
    {{0x8, 0xF}, ColourMode::kSixteen, true, "\x1b[0;5;97;40m"},
    {{0x4, 0xE}, ColourMode::kSixteen, true, "\x1b[0;93;41m"},  // a low background: no blink
    // 24-bit: the palette exactly, brown included.
    {{0x1, 0xF}, ColourMode::kTrueColour, false, "\x1b[0;38;2;255;255;255;48;2;0;0;170m"},
    {{0x6, 0x8}, ColourMode::kTrueColour, false, "\x1b[0;38;2;85;85;85;48;2;170;85;0m"},
    {{0x0, 0x7}, ColourMode::kTrueColour, false, "\x1b[0;38;2;170;170;170;48;2;0;0;0m"},
    {{0xE, 0x1}, ColourMode::kTrueColour, false, "\x1b[0;38;2;0;0;170;48;2;255;255;85m"},
    {{0xE, 0x1}, ColourMode::kTrueColour, true, "\x1b[0;5;38;2;0;0;170;48;2;170;85;0m"},
    // No colour: nothing to say.
    {{0x1, 0xF}, ColourMode::kNone, false, ""},
};

TEST(GraphicRendition, NamesEachColourAsTheTerminalCountsIt) {
  for (const auto& c : kRenditionCases) {
    EXPECT_EQ(GraphicRendition(c.attribute, c.mode, c.blink), c.expected)
        << "for " << int{c.attribute.background} << "," << int{c.attribute.foreground} << " mode "
        << static_cast<int>(c.mode) << " blink " << c.blink;
  }
}

const std::string kGrey = "\x1b[0;37;40m";    // 07, as every file starts
const std::string kOnBlue = "\x1b[0;97;44m";  // 1F
const std::string kReset = "\x1b[0m";

struct DrawCase {
  std::string_view header;
  ColourMode mode;
  std::string expected;
};

const DrawCase kDrawCases[] = {
    // Without colour: the characters alone.
    {"@X1Fab\r\ncd", ColourMode::kNone, "ab\ncd\n"},
    {"@X1Fab\r\ncd\r\n", ColourMode::kNone, "ab\ncd\n"},  // a last line end adds no row
    {"\xda\xc4\xbf\r\n\xb3\xdc\xdf", ColourMode::kNone, "┌─┐\n│▄▀\n"},
    {"", ColourMode::kNone, ""},
    // A colour holds across a row's end: the reset ends the row, the next starts in it again.
    {"@X1Fab\r\ncd", ColourMode::kSixteen,
     kOnBlue + "ab" + kReset + "\n" + kOnBlue + "cd" + kReset + "\n"},
    // A code at the very end of a row colours the next one.
    {"ab@X1F\r\ncd", ColourMode::kSixteen,
     kGrey + "ab" + kReset + "\n" + kOnBlue + "cd" + kReset + "\n"},
    // A code at the very end of the file changes nothing shown.
    {"ab@X1F", ColourMode::kSixteen, kGrey + "ab" + kReset + "\n"},
    // A row of codes alone is an empty row; so is an empty one, which needs no reset.
    {"ab\r\n@X1F\r\n\r\ncd", ColourMode::kSixteen,
     kGrey + "ab" + kReset + "\n\n\n" + kOnBlue + "cd" + kReset + "\n"},
    // Codes in a row: only the colour in force when something is drawn is sent.
    {"a@X1F@X07b@X07c", ColourMode::kSixteen, kGrey + "abc" + kReset + "\n"},
    {"@X4E@XC1 x", ColourMode::kSixteen, "\x1b[0;34;101m x" + kReset + "\n"},
    {"@XC1 x", ColourMode::kSixteen, "\x1b[0;34;101m x" + kReset + "\n"},
};

TEST(RenderForTerminal, DrawsRowsAndResetsEachOne) {
  for (const auto& c : kDrawCases) {
    EXPECT_EQ(RenderForTerminal(c.header, c.mode, false), c.expected)
        << "for " << Shown(c.header) << " mode " << static_cast<int>(c.mode);
  }
}

// A header holding a terminal's own commands (clear the screen, set the title, ring the
// bell) draws them as characters: the only control bytes sent are the line ends and the
// colour sequences made here.
TEST(RenderForTerminal, SendsTheTerminalNoByteOfTheFile) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  const std::string header = every_byte +
                             "\x1b[2J\x1b]0;title\x07\x1b"
                             "c" +
                             every_byte;
  const std::regex sequence("\x1b\\[0(;[0-9]+)*m");
  for (const ColourMode mode : {ColourMode::kNone, ColourMode::kSixteen, ColourMode::kTrueColour}) {
    const std::string drawn =
        std::regex_replace(RenderForTerminal(header, mode, true), sequence, "");
    for (const char c : drawn) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_FALSE((byte < 0x20 && c != '\n') || byte == 0x7F)
          << "control byte " << int{byte} << " sent in mode " << static_cast<int>(mode);
    }
    // CR and LF end rows; the other 254 bytes each draw one character, twice over.
    EXPECT_EQ(drawn, RenderForTerminal(header, ColourMode::kNone, false));
  }
  EXPECT_EQ(RenderForTerminal("\x1b[2J\x07\x08\t\x7f\xff", ColourMode::kNone, false),
            "←[2J•◘○⌂ \n");
}

// The renderer is fed as the file is read; a file drawn after another starts in 07 again.
TEST(TerminalRenderer, EveryFileStartsInLightGreyOnBlack) {
  std::string out;
  TerminalRenderer renderer(ColourMode::kSixteen, false, out);
  renderer.StartFile();
  renderer.Colour({1, 0xF});
  renderer.Text("a");
  renderer.EndFile();
  renderer.StartFile();
  renderer.Text("b");
  renderer.EndFile();
  EXPECT_EQ(out, kOnBlue + "a" + kReset + "\n" + kGrey + "b" + kReset + "\n");
}

}  // namespace
}  // namespace zul
