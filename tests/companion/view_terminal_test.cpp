// zul view on a real terminal: tmux runs it, and the test reads back every cell of the
// screen with the colours tmux keeps for it, and compares them with the cells that the
// header's own bytes name.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "companion/code_page_437.h"
#include "companion/colour_codes.h"
#include "header_cells.h"
#include "program_runner.h"
#include "tmux_window.h"

namespace zul {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using program_runner::ReadFile;
using program_runner::TempFolder;
using program_runner::WaitUntil;
using program_runner::WriteFile;
using tmux_window::Quoted;
using tmux_window::TmuxWindow;

// A cell's colour as the terminal holds it: its own default, one of the 16 by number, or
// 24-bit.
struct ScreenColour {
  enum Kind { kDefault, kIndexed, kRgb } kind = kDefault;
  int index = 0;
  Rgb rgb;
  friend bool operator==(const ScreenColour&, const ScreenColour&) = default;
};

std::ostream& operator<<(std::ostream& out, const ScreenColour& c) {
  if (c.kind == ScreenColour::kDefault) return out << "default";
  if (c.kind == ScreenColour::kIndexed) return out << "colour " << c.index;
  return out << "#" << HexColour(c.rgb);
}

struct ScreenCell {
  std::string text;  // one character in UTF-8
  ScreenColour foreground;
  ScreenColour background;
  bool blink = false;
};

using ScreenRow = std::vector<ScreenCell>;

// The state of the sequences read so far; the capture states only what changes.
struct Pen {
  ScreenColour foreground;
  ScreenColour background;
  bool blink = false;

  void Apply(const std::vector<int>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int n = p[k];
      if (n == 0) {
        *this = Pen{};
      } else if (n == 5) {
        blink = true;
      } else if (n == 25) {
        blink = false;
      } else if ((n == 38 || n == 48) && k + 1 < p.size()) {
        ScreenColour& target = n == 38 ? foreground : background;
        if (p[k + 1] == 2 && k + 4 < p.size()) {
          target = {ScreenColour::kRgb,
                    0,
                    {static_cast<std::uint8_t>(p[k + 2]), static_cast<std::uint8_t>(p[k + 3]),
                     static_cast<std::uint8_t>(p[k + 4])}};
          k += 4;
        } else if (p[k + 1] == 5 && k + 2 < p.size()) {
          target = {ScreenColour::kIndexed, p[k + 2], {}};
          k += 2;
        }
      } else if (n >= 30 && n <= 37) {
        foreground = {ScreenColour::kIndexed, n - 30, {}};
      } else if (n >= 90 && n <= 97) {
        foreground = {ScreenColour::kIndexed, n - 90 + 8, {}};
      } else if (n >= 40 && n <= 47) {
        background = {ScreenColour::kIndexed, n - 40, {}};
      } else if (n >= 100 && n <= 107) {
        background = {ScreenColour::kIndexed, n - 100 + 8, {}};
      } else if (n == 39) {
        foreground = {};
      } else if (n == 49) {
        background = {};
      }
    }
  }
};

// The rows of a capture with colours, each cell with the pen in force when it was drawn.
std::vector<ScreenRow> ParseCapture(const std::string& capture) {
  std::vector<ScreenRow> rows(1);
  Pen pen;
  for (std::size_t at = 0; at < capture.size();) {
    const char c = capture[at];
    if (c == '\n') {
      rows.emplace_back();
      ++at;
    } else if (c == '\x1b' && at + 1 < capture.size() && capture[at + 1] == '[') {
      const std::size_t end = capture.find_first_not_of("0123456789;", at + 2);
      std::vector<int> parameters;
      std::stringstream list(capture.substr(at + 2, end - at - 2));
      for (std::string item; std::getline(list, item, ';');) {
        parameters.push_back(item.empty() ? 0 : std::stoi(item));
      }
      if (parameters.empty()) parameters.push_back(0);
      if (end < capture.size() && capture[end] == 'm') pen.Apply(parameters);
      at = end + 1;
    } else {
      const auto lead = static_cast<unsigned char>(c);
      const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      rows.back().push_back(
          {capture.substr(at, length), pen.foreground, pen.background, pen.blink});
      at += length;
    }
  }
  return rows;
}

enum class Expect { kTrueColour, kSixteen, kNoColour };

// What a terminal holds for a CGA colour number in each mode.
ScreenColour Expected(int cga, Expect mode) {
  static constexpr int kAnsiOfCga[] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (mode == Expect::kNoColour) return {};
  if (mode == Expect::kTrueColour) {
    const std::uint32_t rgb = header_cells::kPalette[cga];
    return {ScreenColour::kRgb,
            0,
            {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
             static_cast<std::uint8_t>(rgb)}};
  }
  return {ScreenColour::kIndexed, kAnsiOfCga[cga % 8] + (cga >= 8 ? 8 : 0), {}};
}

class ViewOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_window::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  }

  // Runs zul view with the variables and options given between a line before and a line
  // after, and returns the screen once the line after is there.
  std::vector<ScreenRow> Show(const std::string& header, const std::string& variables,
                              const std::string& options) {
    WriteFile(folder_ / "SHOWN.HED", header);
    return Screen(variables, "view " + options + " " + Quoted(folder_ / "SHOWN.HED"));
  }

  // The screen of zul run with these variables and arguments between the two lines.
  std::vector<ScreenRow> Screen(const std::string& variables, const std::string& arguments) {
    const std::string line = "echo before; env -u NO_COLOR -u COLORTERM " + variables + " " +
                             tmux_window::ProgramWords(ZUL_PATH) + " " + arguments +
                             "; echo after $?; exec sleep 600";
    window_.emplace(line);
    EXPECT_TRUE(WaitUntil([&] { return window_->Text().find("after") != std::string::npos; }))
        << window_->Text();
    return ParseCapture(window_->TextWithColours());
  }

  // Every cell of the header on the screen, under the line before, and the line after it in
  // the terminal's own colours: nothing leaked. (A capture leaves out a row's trailing
  // blanks, and with them their colours, so the line after is what shows a leak.)
  void ExpectShown(const std::vector<ScreenRow>& screen, const std::string& header, Expect mode,
                   bool blink) {
    ExpectCells(screen, header_cells::Cells(header), mode, blink);
  }

  void ExpectCells(const std::vector<ScreenRow>& screen,
                   const std::vector<header_cells::Row>& cells, Expect mode, bool blink) {
    ASSERT_GE(screen.size(), cells.size() + 2);
    ASSERT_EQ(Text(screen[0]), "before");
    for (std::size_t r = 0; r < cells.size(); ++r) {
      const ScreenRow& row = screen[r + 1];
      ASSERT_GE(row.size(), cells[r].size()) << "row " << r << ": " << Text(row);
      for (std::size_t c = 0; c < cells[r].size(); ++c) {
        const auto& want = cells[r][c];
        const bool blinking = blink && want.background >= 8 && mode != Expect::kNoColour;
        const int background = blinking ? want.background - 8 : want.background;
        const auto where = ::testing::Message() << "row " << r << " column " << c;
        EXPECT_EQ(row[c].text, Cp437Utf8(want.byte)) << where;
        EXPECT_EQ(row[c].foreground, Expected(want.foreground, mode)) << where;
        EXPECT_EQ(row[c].background, Expected(background, mode)) << where;
        EXPECT_EQ(row[c].blink, blinking) << where;
      }
    }
    const ScreenRow& after = screen[cells.size() + 1];
    EXPECT_EQ(Text(after), "after 0");
    for (const auto& cell : after) {
      EXPECT_EQ(cell.foreground, ScreenColour{});
      EXPECT_EQ(cell.background, ScreenColour{});
      EXPECT_FALSE(cell.blink);
    }
  }

  static std::string Text(const ScreenRow& row) {
    std::string text;
    for (const auto& cell : row) text += cell.text;
    return text;
  }

  TempFolder folder_;
  std::optional<TmuxWindow> window_;
  const std::string golden_ = ReadFile(std::string(ZUL_GOLDEN_DIR) + "/expected-ZUL70/DIR1.HED");
};

TEST_F(ViewOnTerminal, TrueColourWhenColortermSaysSo) {
  for (const char* colorterm : {"COLORTERM=truecolor", "COLORTERM=24bit"}) {
    ExpectShown(Show(golden_, colorterm, ""), golden_, Expect::kTrueColour, false);
  }
}

TEST_F(ViewOnTerminal, SixteenColoursOtherwise) {
  ExpectShown(Show(golden_, "", ""), golden_, Expect::kSixteen, false);
  ExpectShown(Show(golden_, "COLORTERM=yes", "--color=always"), golden_, Expect::kSixteen, false);
}

TEST_F(ViewOnTerminal, NoColourForNoColorOrNever) {
  ExpectShown(Show(golden_, "NO_COLOR=1 COLORTERM=truecolor", ""), golden_, Expect::kNoColour,
              false);
  ExpectShown(Show(golden_, "COLORTERM=truecolor", "--color=never"), golden_, Expect::kNoColour,
              false);
}

// Bright backgrounds, or with --blink the low ones under blinking text.
TEST_F(ViewOnTerminal, BrightBackgroundsOrBlinking) {
  const std::string header = "@XCEab@X9F cd@X4E ef\r\n@XF1x@X07 y";
  ExpectShown(Show(header, "COLORTERM=truecolor", ""), header, Expect::kTrueColour, false);
  ExpectShown(Show(header, "COLORTERM=truecolor", "--blink"), header, Expect::kTrueColour, true);
  ExpectShown(Show(header, "", "--blink"), header, Expect::kSixteen, true);
}

// ESC, NUL and the other control bytes are characters on the screen: the line before stays
// (no clear), the title and the character set are not changed, and the colour holds.
TEST_F(ViewOnTerminal, ControlBytesAreDrawnNotObeyed) {
  // The ESC before "c" is written apart, or "\x1bc" would be one byte of another value.
  const std::string header =
      "@X1Fok\x1b[2J\x1b"
      "c\x1b]0;t\x07\x00\x08\t\x0e\x0f\x7f\xff|\r\n"s +
      "\x1b[31mend\x1b[0m";
  const auto screen = Show(header, "COLORTERM=truecolor", "");
  ExpectShown(screen, header, Expect::kTrueColour, false);
  EXPECT_EQ(Text(screen[1]), "ok←[2J←c←]0;t• ◘○♫☼⌂ |");
  EXPECT_EQ(Text(screen[2]), "←[31mend←[0m");
}

// A code at the very end of a row colours the next row; one at the very end of the file
// changes nothing; "@X" with anything but two upper-case hexadecimal digits is text.
TEST_F(ViewOnTerminal, CodesAtRowAndFileEndsAndTextThatIsNoCode) {
  const std::string header = "ab@X1F\r\ncd@X4@XZZ@X1g@X@x1F\r\nef@X0E";
  const auto screen = Show(header, "", "");
  ExpectShown(screen, header, Expect::kSixteen, false);
  EXPECT_EQ(Text(screen[2]), "cd@X4@XZZ@X1g@X@x1F");
  EXPECT_EQ(screen[3][0].background, Expected(1, Expect::kSixteen));
}

// zul colours: every cell of the grid is its own code, in its colours, in every mode.
TEST_F(ViewOnTerminal, ColoursDrawsEveryCodeInItsColours) {
  const auto grid = header_cells::ColourGridCells();
  ExpectCells(Screen("COLORTERM=truecolor", "colours"), grid, Expect::kTrueColour, false);
  ExpectCells(Screen("", "colors"), grid, Expect::kSixteen, false);
  ExpectCells(Screen("", "colours --blink"), grid, Expect::kSixteen, true);
  ExpectCells(Screen("COLORTERM=truecolor", "colours --blink"), grid, Expect::kTrueColour, true);
  ExpectCells(Screen("NO_COLOR=1 COLORTERM=truecolor", "colours"), grid, Expect::kNoColour, false);
  ExpectCells(Screen("", "colours --color=never"), grid, Expect::kNoColour, false);
  const auto screen = Screen("", "colours");
  EXPECT_EQ(Text(screen[1]).substr(0, 14), "@X00 @X01 @X02");
  EXPECT_EQ(Text(screen[16]).substr(70), "@XFE @XFF");
}

}  // namespace
}  // namespace zul
