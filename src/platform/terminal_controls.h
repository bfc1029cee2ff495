#pragma once

#include <string>

namespace zul {

// The control sequences that draw the console's screen on a terminal: what the console
// sends besides its text. Rows and columns count from 1. Each returns the bytes to write;
// none is written here.
class TerminalControls {
 public:
  virtual ~TerminalControls() = default;

  // Sets the terminal's default rendition: its own default colours, which stand for light
  // grey on black, and no bold, blinking or reverse left over from an earlier program.
  [[nodiscard]] virtual std::string DefaultRendition() const = 0;
  // Line feeds on row `bottom` scroll rows `top` to `bottom` only (top below bottom); the
  // cursor may move.
  [[nodiscard]] virtual std::string ScrollRegion(int top, int bottom) const = 0;
  // Line feeds scroll the whole screen of `rows` rows again; the cursor may move.
  [[nodiscard]] virtual std::string WholeScreenScrolls(int rows) const = 0;
  // Blanks every row and puts the cursor at row 1, column 1.
  [[nodiscard]] virtual std::string ClearScreen() const = 0;
  [[nodiscard]] virtual std::string CursorTo(int row, int column) const = 0;
  // Keep and bring back the cursor with its pending wrap; both empty where the terminal
  // cannot, and the cursor is then put back by its position alone.
  [[nodiscard]] virtual std::string SaveCursor() const = 0;
  [[nodiscard]] virtual std::string RestoreCursor() const = 0;
};

}  // namespace zul
