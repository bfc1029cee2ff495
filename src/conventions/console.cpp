#include "conventions/console.h"

#include <algorithm>

namespace zul {
namespace {

// A text of this many bytes or more starts a row of its own, whatever room the current row
// has left.
constexpr long kOwnRowLength = 256;

// Put the scroll region back to the whole screen without moving the cursor: DEC save
// cursor, reset the margins (which homes the cursor), DEC restore cursor.
constexpr std::string_view kRestoreRegion =
    "\x1b"
    "7"
    "\x1b[r"
    "\x1b"
    "8";

}  // namespace

void Console::Start(bool redirected, TerminalSize size) {
  redirected_ = redirected;
  if (redirected_) {
    width_ = 80;
    return;
  }
  width_ = size.columns > 0 ? size.columns : 80;
  text_rows_ = size.rows > 1 ? size.rows - 1 : 24;
}

void Console::ClearScreen() {
  row_ = 1;
  column_ = 1;
  if (redirected_) return;
  // Scroll only the text rows, so that the bottom row stays blank, then blank every row.
  waiting_ += "\x1b[1;" + std::to_string(text_rows_) + "r\x1b[H\x1b[2J";
  if (!region_set_) {
    region_set_ = true;
    platform_.SetSignalRestore(kRestoreRegion);
  }
  Flush();
}

void Console::Write(std::string_view text) {
  const int used = column_ - 1;
  const auto length = static_cast<long>(text.size());
  // At column 1 no line end ever comes first, however long the text.
  if (used > 0 && (length >= kOwnRowLength || used > width_ || length > width_ - used)) EndLine();
  for (const char byte : text) PutByte(byte);
}

void Console::PutByte(char byte) {
  // Redirected output has no width: only the fit rule ever ends its lines.
  if (!redirected_ && column_ > width_) LineFeed();
  waiting_.push_back(byte);
  ++column_;
}

void Console::LineFeed() {
  waiting_ += "\r\n";
  column_ = 1;
  if (!redirected_ && row_ < text_rows_) ++row_;
}

void Console::EndLine() {
  LineFeed();
  Flush();
}

void Console::WriteRaw(std::string_view bytes) {
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const char byte = bytes[k];
    if (byte == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n') {
      LineFeed();
      ++k;
    } else if (byte == '\r') {
      waiting_.push_back(byte);
      column_ = 1;
    } else {
      PutByte(byte);
    }
  }
  Flush();
}

void Console::Flush() {
  if (waiting_.empty()) return;
  platform_.WriteStandardOutput(waiting_);
  waiting_.clear();
}

void Console::Finish() {
  if (region_set_) {
    waiting_ += kRestoreRegion;
    region_set_ = false;
    platform_.SetSignalRestore({});
  }
  Flush();
}

}  // namespace zul
