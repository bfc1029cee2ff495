#pragma once

#include "platform/terminal_controls.h"

namespace zul {

// The sequences of the VT100 family, which every terminal emulator in use follows: for a
// terminal that has no description of its own, such as a Windows console or one whose
// name the terminfo database does not know.
class VtTerminalControls final : public TerminalControls {
 public:
  [[nodiscard]] std::string DefaultRendition() const override;
  [[nodiscard]] std::string ScrollRegion(int top, int bottom) const override;
  [[nodiscard]] std::string WholeScreenScrolls(int rows) const override;
  [[nodiscard]] std::string ClearScreen() const override;
  [[nodiscard]] std::string CursorTo(int row, int column) const override;
  [[nodiscard]] std::string SaveCursor() const override;
  [[nodiscard]] std::string RestoreCursor() const override;
};

}  // namespace zul
