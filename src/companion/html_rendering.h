#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "companion/colour_codes.h"

namespace zul {

// The grid of the page: every cell is one character of a monospace font at this size, and
// every row exactly this tall, with no gap between rows, so that box lines join up.
inline constexpr int kHtmlFontSizePx = 16;
inline constexpr int kHtmlLineHeightPx = 19;

// Around the grids: a grey that is none of the sixteen colours, so that a grid's edge shows.
inline constexpr Rgb kHtmlPageBackground{0x2A, 0x2A, 0x2A};

// Text as HTML shows it literally: &, <, > and the quotes as references.
[[nodiscard]] std::string HtmlEscaped(std::string_view text);

// A file's name as the page shows it, escaped: its well-formed UTF-8 as it stands, and every
// other byte, and every control character, as its code-page-437 character, so that the page
// holds nothing but the UTF-8 it declares.
[[nodiscard]] std::string HtmlName(std::string_view name);

// Draws headers as one standalone web page, appending to `out`: inline style, no script,
// nothing fetched. Each file is a section with its name over a <pre> grid; each run of one
// colour is a box of its background as tall as the row.
class HtmlRenderer final : public HeaderSink {
 public:
  HtmlRenderer(bool blink, std::string& out) : blink_(blink), out_(out) {}

  // The title and the names are file names, shown as HtmlName shows them.
  void StartPage(std::string_view title);
  // Every file starts in light grey on black.
  void StartFile(std::string_view name);
  void Text(std::string_view cp437) override;
  void Colour(Attribute attribute) override;
  void RowEnd() override;
  void EndFile();
  void EndPage();

 private:
  void CloseRun();

  bool blink_;
  std::string& out_;
  Attribute attribute_ = kStartAttribute;
  std::optional<Attribute> open_;  // the colour of the run being written on this row
  bool row_started_ = false;
};

}  // namespace zul
