/*
 * Draws code page 437 bytes as UTF-8 with ANSI colour sequences. The scanner calls the renderer
 * with text, colours and row ends; a colour is only remembered until text follows, so several
 * changes together cost one sequence. EndFile comes after the scanner's Finish.
 */
#include "companion/terminal_rendering.h"

#include <array>

#include "companion/character_table.h"
#include "companion/code_page_437.h"
#include "companion/colour_codes.h"

namespace zul {
namespace {

// Each byte's character in UTF-8: none takes more than four bytes.
const CharacterTable<4>& Characters() {
  static const CharacterTable<4> characters(
      [](std::uint8_t byte) { return std::string(Cp437Utf8(byte)); });
  return characters;
}

// ANSI numbers its eight colours red-first, CGA blue-first: the ANSI number of each of the
// eight low CGA colours.
constexpr std::array<int, 8> kAnsiOfCga = {0, 4, 2, 6, 1, 5, 3, 7};

std::string SixteenColour(std::uint8_t cga, int low_base, int bright_base) {
  const int base = cga < 8 ? low_base : bright_base;
  // Foreground 12 gives 90 + kAnsiOfCga[4] = 91, bright red.
  return std::to_string(base + kAnsiOfCga[cga % 8]);
}

std::string TrueColour(std::uint8_t cga, std::string_view lead) {
  const Rgb rgb = kCgaPalette[cga];
  return std::string(lead) + ";2;" + std::to_string(rgb.red) + ";" + std::to_string(rgb.green) +
         ";" + std::to_string(rgb.blue);
}

}  // namespace

std::string GraphicRendition(Attribute attribute, ColourMode mode, bool blink) {
  if (mode == ColourMode::kNone) return {};
  std::uint8_t background = attribute.background;
  // The leading 0 clears blinking set by an earlier sequence, which the colour numbers alone would
  // leave on.
  std::string sequence = "\x1b[0;";
  // Background 12 becomes 4 with blinking; without `blink` it stays 12.
  if (blink && background >= 8) {
    background = static_cast<std::uint8_t>(background - 8);
    sequence += "5;";
  }
  if (mode == ColourMode::kSixteen) {
    sequence +=
        SixteenColour(attribute.foreground, 30, 90) + ";" + SixteenColour(background, 40, 100);
  } else {
    sequence += TrueColour(attribute.foreground, "38") + ";" + TrueColour(background, "48");
  }
  return sequence + "m";
}

void TerminalRenderer::StartFile() {
  attribute_ = kStartAttribute;
  shown_.reset();
  row_started_ = false;
}

void TerminalRenderer::Text(std::string_view cp437) {
  row_started_ = true;
  // An empty shown_ differs from every attribute, so a row's first text sends its colour; in kNone
  // it stays empty and RowEnd writes no reset.
  if (mode_ != ColourMode::kNone && shown_ != attribute_) {
    out_ += GraphicRendition(attribute_, mode_, blink_);
    shown_ = attribute_;
  }
  Characters().Append(cp437, out_);
}

void TerminalRenderer::Colour(Attribute attribute) {
  // A colour without text also counts as a started row, so EndFile still ends it.
  row_started_ = true;
  attribute_ = attribute;
}

void TerminalRenderer::RowEnd() {
  // The reset precedes the line feed, so that a row scrolled in is not filled with the background.
  if (shown_) out_ += kResetRendition;
  shown_.reset();
  out_ += '\n';
  row_started_ = false;
}

void TerminalRenderer::EndFile() {
  if (row_started_) RowEnd();
}

std::string RenderForTerminal(std::string_view header, ColourMode mode, bool blink) {
  std::string out;
  TerminalRenderer renderer(mode, blink, out);
  ColourCodeScanner scanner(renderer);
  renderer.StartFile();
  scanner.Feed(header);
  scanner.Finish();
  renderer.EndFile();
  return out;
}

}  // namespace zul
