#include "companion/terminal_rendering.h"

#include <array>
#include <cstring>

#include "companion/colour_codes.h"
#include "conventions/code_page_437.h"

namespace zul {
namespace {

// ANSI numbers its eight colours red-first, CGA blue-first: the ANSI number of each of the
// eight low CGA colours.
// Each byte's character in UTF-8, in a slot of fixed size: none takes more than three bytes.
constexpr std::size_t kSlot = 4;
struct Character {
  std::array<char, kSlot> bytes{};
  std::size_t length = 0;
};

const std::array<Character, 256>& Characters() {
  static const std::array<Character, 256> characters = [] {
    std::array<Character, 256> made{};
    for (std::size_t byte = 0; byte < made.size(); ++byte) {
      const std::string_view utf8 = Cp437Utf8(static_cast<std::uint8_t>(byte));
      std::memcpy(made[byte].bytes.data(), utf8.data(), utf8.size());
      made[byte].length = utf8.size();
    }
    return made;
  }();
  return characters;
}

constexpr std::array<int, 8> kAnsiOfCga = {0, 4, 2, 6, 1, 5, 3, 7};

std::string SixteenColour(std::uint8_t cga, int low_base, int bright_base) {
  const int base = cga < 8 ? low_base : bright_base;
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
  std::string sequence = "\x1b[0;";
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
  if (mode_ != ColourMode::kNone && shown_ != attribute_) {
    out_ += GraphicRendition(attribute_, mode_, blink_);
    shown_ = attribute_;
  }
  // Room for a whole slot each, then cut to what was written: a file may be one endless
  // row, and copying a slot of fixed size is one move.
  const auto& characters = Characters();
  const std::size_t start = out_.size();
  out_.resize(start + cp437.size() * kSlot);
  char* next = out_.data() + start;
  for (const char byte : cp437) {
    const Character& character = characters[static_cast<std::uint8_t>(byte)];
    std::memcpy(next, character.bytes.data(), kSlot);
    next += character.length;
  }
  out_.resize(static_cast<std::size_t>(next - out_.data()));
}

void TerminalRenderer::Colour(Attribute attribute) {
  row_started_ = true;
  attribute_ = attribute;
}

void TerminalRenderer::RowEnd() {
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
