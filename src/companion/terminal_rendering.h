#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "companion/colour_codes.h"

namespace zul {

// How a terminal is told the colours.
enum class ColourMode {
  kNone,        // not at all: the characters alone
  kSixteen,     // the 16 ANSI colours, which every colour terminal has
  kTrueColour,  // 24-bit colours: the CGA palette exactly
};

// The select-graphic-rendition sequence that sets the attribute, from a clean state: with
// `blink`, a background of 8 to F is drawn as the low one with blinking text.
[[nodiscard]] std::string GraphicRendition(Attribute attribute, ColourMode mode, bool blink);

// The sequence that puts the terminal's colours back as they were.
inline constexpr std::string_view kResetRendition = "\x1b[0m";

// Draws headers for a terminal in UTF-8, appending to `out`; the caller takes the bytes
// away as it likes. No byte of a header reaches the terminal as it is: every one is drawn
// as its code-page-437 character, so that a header cannot send the terminal a command.
// A row that changed the colours ends with the reset, and the next row starts again in
// the colour in force, so that nothing leaks past a row's end or into the shell.
class TerminalRenderer final : public HeaderSink {
 public:
  TerminalRenderer(ColourMode mode, bool blink, std::string& out)
      : mode_(mode), blink_(blink), out_(out) {}

  // Every file starts in light grey on black.
  void StartFile();
  void Text(std::string_view cp437) override;
  void Colour(Attribute attribute) override;
  void RowEnd() override;
  // A last row without a line end still ends as a row, so the shell starts on a new line.
  void EndFile();

 private:
  ColourMode mode_;
  bool blink_;
  std::string& out_;
  Attribute attribute_ = kStartAttribute;
  std::optional<Attribute> shown_;  // what the terminal was last told on this row
  bool row_started_ = false;
};

// One whole header, drawn as `zul view` draws it on a terminal.
[[nodiscard]] std::string RenderForTerminal(std::string_view header, ColourMode mode, bool blink);

}  // namespace zul
