#include "companion/html_rendering.h"

#include "companion/character_table.h"
#include "companion/code_page_437.h"
#include "conventions/hex_digits.h"

namespace zul {
namespace {

constexpr std::string_view kFontStack =
    "\"DejaVu Sans Mono\", \"Cascadia Mono\", Consolas, Menlo, \"Liberation Mono\", monospace";

std::string Px(int pixels) { return std::to_string(pixels) + "px"; }

std::string Style() {
  const std::string font =
      Px(kHtmlFontSizePx) + "/" + Px(kHtmlLineHeightPx) + " " + std::string(kFontStack);
  std::string css;
  css += "body { margin: 16px; background: #" + HexColour(kHtmlPageBackground) +
         "; color: #DDDDDD; font: " + font + "; }\n";
  css += "section { margin: 0 0 24px; }\n";
  css += "h2 { margin: 0 0 8px; font: inherit; }\n";
  // An inline block as wide as the longest row: the grid's own box, black where a row is
  // short. Each run is an inline block as tall as the row, so its background fills the row.
  css += "pre { display: inline-block; margin: 0; padding: 0; background: #000000; font: " + font +
         "; white-space: pre; }\n";
  css += "pre span { display: inline-block; height: " + Px(kHtmlLineHeightPx) +
         "; vertical-align: top; }\n";
  for (std::size_t digit = 0; digit < kCgaPalette.size(); ++digit) {
    const std::string colour = HexColour(kCgaPalette[digit]);
    css += std::string(".f") + kHexDigits[digit] + " { color: #" + colour + "; }\n";
    css += std::string(".b") + kHexDigits[digit] + " { background: #" + colour + "; }\n";
  }
  // Blinking text disappears into its background for half of each period, as on the
  // display; a reader who asks for less motion sees it steady.
  css += ".k { animation: zul-blink 1.066s step-end infinite; }\n";
  css += "@keyframes zul-blink { 50% { color: transparent; } }\n";
  css += "@media (prefers-reduced-motion: reduce) { .k { animation: none; } }\n";
  return css;
}

// What each byte of a header becomes inside the grid: its character, escaped where HTML
// would read it as markup ("&quot;" is the longest).
const CharacterTable<8>& CellTexts() {
  static const CharacterTable<8> texts(
      [](std::uint8_t byte) { return HtmlEscaped(Cp437Utf8(byte)); });
  return texts;
}

// The length of the well-formed UTF-8 sequence of a printable character at the start of
// `bytes`, or 0: a control character (C0, DEL, C1), an overlong form, a surrogate, a code
// point past U+10FFFF and a cut-off sequence are not printable text.
std::size_t PrintableUtf8Length(std::string_view bytes) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(0);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  std::size_t length = 0;
  char32_t point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07u;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0u) != 0x80u) return 0;
    point = (point << 6) | (byte(k) & 0x3Fu);
  }
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kShortest[length] || point > 0x10FFFF) return 0;
  if (point >= 0xD800 && point <= 0xDFFF) return 0;
  if (point >= 0x80 && point <= 0x9F) return 0;
  return length;
}

}  // namespace

std::string HtmlName(std::string_view name) {
  std::string text;
  while (!name.empty()) {
    const std::size_t length = PrintableUtf8Length(name);
    if (length > 0) {
      text.append(name.substr(0, length));
      name.remove_prefix(length);
    } else {
      text.append(Cp437Utf8(static_cast<std::uint8_t>(name.front())));
      name.remove_prefix(1);
    }
  }
  return HtmlEscaped(text);
}

std::string HtmlEscaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

void HtmlRenderer::StartPage(std::string_view title) {
  out_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out_ += "<title>" + HtmlName(title) + "</title>\n";
  out_ += "<style>\n" + Style() + "</style>\n</head>\n<body>\n";
}

void HtmlRenderer::StartFile(std::string_view name) {
  attribute_ = kStartAttribute;
  open_.reset();
  row_started_ = false;
  out_ += "<section>\n<h2>" + HtmlName(name) + "</h2>\n<pre>";
}

void HtmlRenderer::Text(std::string_view cp437) {
  row_started_ = true;
  if (open_ != attribute_) {
    CloseRun();
    std::uint8_t background = attribute_.background;
    const bool blinking = blink_ && background >= 8;
    if (blinking) background = static_cast<std::uint8_t>(background - 8);
    out_ += "<span class=\"b";
    out_ += kHexDigits[background];
    out_ += " f";
    out_ += kHexDigits[attribute_.foreground];
    out_ += blinking ? " k\">" : "\">";
    open_ = attribute_;
  }
  CellTexts().Append(cp437, out_);
}

void HtmlRenderer::Colour(Attribute attribute) {
  row_started_ = true;
  attribute_ = attribute;
}

void HtmlRenderer::RowEnd() {
  // A run never spans rows: the line break between them is the grid's own.
  CloseRun();
  out_ += '\n';
  row_started_ = false;
}

void HtmlRenderer::EndFile() {
  if (row_started_) RowEnd();
  out_ += "</pre>\n</section>\n";
}

void HtmlRenderer::EndPage() { out_ += "</body>\n</html>\n"; }

void HtmlRenderer::CloseRun() {
  if (!open_) return;
  out_ += "</span>";
  open_.reset();
}

}  // namespace zul
