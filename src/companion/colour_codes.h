#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zul {

// A colour attribute as a header's codes name it: "@X" and two upper-case hexadecimal
// digits, the background first ("@X1F": white on blue). The digits are CGA attribute
// numbers; a background of 8 to F is the bright one, or on a display set for blinking the
// low one (the digit less 8) with blinking text.
struct Attribute {
  std::uint8_t background = 0;  // 0 to 15
  std::uint8_t foreground = 7;  // 0 to 15
  friend bool operator==(const Attribute&, const Attribute&) = default;
};

// The attribute a text's first four bytes name when they are a colour code ("@X1F"), or
// nothing when they are not one.
[[nodiscard]] std::optional<Attribute> ColourCodeAttribute(std::string_view code);

// Light grey on black: every file starts in it.
inline constexpr Attribute kStartAttribute{0, 7};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The sixteen CGA colours by attribute number: 6 is brown (AA5500), not dark yellow.
inline constexpr std::array<Rgb, 16> kCgaPalette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // A light green
    {0x55, 0xFF, 0xFF},  // B light cyan
    {0xFF, 0x55, 0x55},  // C light red
    {0xFF, 0x55, 0xFF},  // D light magenta
    {0xFF, 0xFF, 0x55},  // E yellow
    {0xFF, 0xFF, 0xFF},  // F white
}};

// The colour as six upper-case hexadecimal digits, "AA5500".
[[nodiscard]] std::string HexColour(Rgb colour);

// What a header's bytes mean to a display: runs of characters shown in the attribute in
// force, changes of attribute, and the ends of rows.
class HeaderSink {
 public:
  virtual ~HeaderSink() = default;
  // Code-page-437 bytes to show, one cell each: never CR or LF, never part of a code.
  virtual void Text(std::string_view cp437) = 0;
  // A colour code: the text after it is shown in this attribute, across row ends too.
  virtual void Colour(Attribute attribute) = 0;
  virtual void RowEnd() = 0;
};

// Reads a header's bytes as they come, in pieces of any size, and tells the sink what they
// mean. CR LF, a lone CR and a lone LF each end a row. Only "@X" with two upper-case
// hexadecimal digits is a code; any other "@" text is shown as it stands. It holds at most
// three bytes of a code not yet complete, whatever the size of the text.
class ColourCodeScanner {
 public:
  explicit ColourCodeScanner(HeaderSink& sink) : sink_(sink) {}

  void Feed(std::string_view bytes);
  // The end of the text: a code left incomplete is shown as text, a CR ends its row.
  void Finish();

 private:
  void EndPendingRow();
  void ShowPending();

  HeaderSink& sink_;
  std::array<char, 3> pending_{};  // "@", "@X" or "@X" and one digit
  std::size_t pending_length_ = 0;
  bool after_cr_ = false;  // a CR was read: an LF right after it ends no further row
};

}  // namespace zul
