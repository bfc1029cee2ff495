#include "platform/terminal_vt.h"

namespace zul {

std::string VtTerminalControls::DefaultRendition() const { return "\x1b[m"; }

std::string VtTerminalControls::ScrollRegion(int top, int bottom) const {
  return "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
}

// Margins reset without a size stay right should the window have been resized meanwhile.
std::string VtTerminalControls::WholeScreenScrolls(int /*rows*/) const { return "\x1b[r"; }

std::string VtTerminalControls::ClearScreen() const { return "\x1b[H\x1b[2J"; }

std::string VtTerminalControls::CursorTo(int row, int column) const {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string VtTerminalControls::SaveCursor() const {
  return "\x1b"
         "7";
}

std::string VtTerminalControls::RestoreCursor() const {
  return "\x1b"
         "8";
}

}  // namespace zul
