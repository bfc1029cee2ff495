#include "conventions/console.h"

#include <algorithm>
#include <cstring>

namespace zul {
namespace {

// A text of this many bytes or more starts a row of its own, whatever room the current row
// has left.
constexpr long kOwnRowLength = 256;

}  // namespace

void Console::StartRedirected() {
  screen_ = nullptr;
  width_ = 80;
  keep_lines_ = true;
  room_ = streams_.StandardOutputRoom();
}

void Console::StartOnTerminal(TerminalSize size, const TerminalControls* screen) {
  screen_ = screen;
  keep_lines_ = false;  // a person watches: each line is shown as it ends
  room_ = nullptr;
  width_ = size.columns > 0 ? size.columns : 80;
  rows_ = size.rows > 0 ? size.rows : 25;
  // The bottom row takes no text; a terminal of one row has no row to spare.
  text_rows_ = rows_ > 1 ? rows_ - 1 : 1;
}

void Console::ClearScreen() {
  row_ = 1;
  column_ = 1;
  if (screen_ == nullptr) return;
  // Scroll only the text rows, so that the bottom row stays blank, then blank every row. A
  // region of one row is one that terminals refuse: such a text area is blanked instead.
  if (text_rows_ > 1) {
    waiting_ += screen_->ScrollRegion(1, text_rows_);
    region_set_ = true;
  }
  waiting_ += screen_->ClearScreen();
  streams_.SetSignalRestore(GiveBack(rows_, 0, 0));
  Flush();
}

void Console::Write(std::string_view text) {
  const int used = column_ - 1;
  const auto length = static_cast<long>(text.size());
  // At column 1 no line end ever comes first, however long the text.
  if (used > 0 && (length >= kOwnRowLength || used > width_ || length > width_ - used)) EndLine();
  if (room_ != nullptr) {
    AddKept(text);
    column_ += static_cast<int>(length);
    return;
  }
  // Redirected, or where the text fits the row, no byte of it moves to the next row.
  if (screen_ == nullptr || length <= width_ - (column_ - 1)) {
    waiting_.append(text);
    column_ += static_cast<int>(length);
    return;
  }
  for (const char byte : text) PutByte(byte);
}

void Console::PutByte(char byte) {
  // Plain text has no width: only the fit rule ever ends its lines.
  if (screen_ != nullptr && column_ > width_) LineFeed();
  waiting_.push_back(byte);
  ++column_;
}

void Console::LineFeed() {
  column_ = 1;
  if (screen_ != nullptr && row_ == text_rows_ && text_rows_ == 1) {
    // The one text row scrolls up by being blanked: it leaves, a blank row takes its place.
    waiting_ += screen_->ClearScreen();
    return;
  }
  waiting_ += "\r\n";
  if (screen_ != nullptr && row_ < text_rows_) ++row_;
}

void Console::EndLine() {
  if (room_ != nullptr) {
    column_ = 1;
    AddKept("\r\n");
    return;
  }
  LineFeed();
  if (!keep_lines_) {
    Flush();
    return;
  }
  streams_.KeepStandardOutput(waiting_);
  waiting_.clear();
}

void Console::AddKept(std::string_view bytes) {
  std::size_t used = room_->used->load(std::memory_order_relaxed);
  if (bytes.size() > room_->size - used) {
    streams_.WriteOutKept();
    used = 0;
    if (bytes.size() > room_->size) {
      streams_.KeepStandardOutput(bytes);  // more than the whole room: written at once
      return;
    }
  }
  std::memcpy(room_->bytes + used, bytes.data(), bytes.size());
  room_->used->store(used + bytes.size(), std::memory_order_release);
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

void Console::WriteBeside(std::string_view lines) {
  Flush();
  streams_.WriteStandardError(lines);
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t end = lines.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = lines.size();
    // The columns the line takes: a byte of UTF-8 that continues a character takes none.
    long columns = column_ - 1;
    for (std::size_t k = start; k < end; ++k) {
      if ((static_cast<unsigned char>(lines[k]) & 0xC0) != 0x80) ++columns;
    }
    if (screen_ != nullptr) {
      // The terminal wraps a line at its width: each full row but the last moves down.
      for (long used = width_; used < columns; used += width_) {
        if (row_ < text_rows_) ++row_;
      }
    }
    if (ended) {
      column_ = 1;
      if (screen_ != nullptr && row_ < text_rows_) ++row_;
    } else {
      column_ = static_cast<int>(screen_ != nullptr && columns > 0 ? (columns - 1) % width_ + 2
                                                                   : columns + 1);
    }
    start = end + 1;
  }
}

void Console::Flush() {
  if (waiting_.empty()) return;
  if (screen_ != nullptr && !drawn_) {
    // Colours and attributes that an earlier program left set must not colour the run's
    // text, nor the rows it blanks.
    waiting_.insert(0, screen_->DefaultRendition());
    drawn_ = true;
  }
  streams_.WriteStandardOutput(waiting_);
  waiting_.clear();
}

std::string Console::GiveBack(int rows, int cursor_row, int cursor_column) const {
  std::string bytes;
  if (region_set_) {
    const std::string save = screen_->SaveCursor();
    const std::string restore = screen_->RestoreCursor();
    if (!save.empty() && !restore.empty()) {
      bytes = save + screen_->WholeScreenScrolls(rows) + restore;
    } else {
      bytes = screen_->WholeScreenScrolls(rows);
      if (cursor_row > 0) bytes += screen_->CursorTo(cursor_row, cursor_column);
    }
  }
  return bytes + screen_->DefaultRendition();
}

void Console::Finish() {
  if (drawn_) {
    // The whole screen as it is now: the window may have been resized during the run.
    const TerminalSize now = streams_.TerminalDimensions();
    waiting_ += GiveBack(now.rows > 0 ? now.rows : rows_, row_, std::min(column_, width_));
  }
  Flush();
  streams_.WriteOutKept();
  if (drawn_) streams_.SetSignalRestore({});
  drawn_ = false;
  region_set_ = false;
}

}  // namespace zul
