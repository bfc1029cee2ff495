#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zul {

// The console: a text screen drawn on a terminal, or plain text where standard output is a
// file or a pipe ("redirected") or a terminal that takes nothing but text. A text that does
// not fit on what is left of the current line starts on the next one; on the screen the
// rows above the bottom one scroll, and the bottom row takes no text.
class Console {
 public:
  // Room for the bytes of a line is kept from the start, so that the failure report and the
  // key prompt find it even when the system has no more memory to give.
  explicit Console(StandardStreams& streams) : streams_(streams) { waiting_.reserve(kKeptRoom); }

  // Standard output is not a terminal: plain text, 80 columns wide. Nobody watches it line by
  // line, so its lines are handed on to be kept and written out together (see
  // StandardStreams::KeepStandardOutput).
  void StartRedirected();
  // Standard output is a terminal of that size, drawn on with `screen`; without controls it
  // takes plain text as a redirected output does, at the terminal's own width.
  void StartOnTerminal(TerminalSize size, const TerminalControls* screen);

  void ClearScreen();
  void Write(std::string_view text);
  void EndLine();
  // Write(lead), Write(text), then EndLine(): where standard output keeps its lines and the
  // whole line goes into what is left of its room, in one step.
  void WriteLine(std::string_view lead, std::string_view text) {
    // From column 1 the lead never moves to a line of its own, and a text that fits beside it
    // on the line (so is shorter than a row of its own) does not either; a room with space
    // for all of it is not written out first.
    if (room_ != nullptr && column_ == 1 && lead.size() <= static_cast<std::size_t>(width_) &&
        text.size() <= static_cast<std::size_t>(width_) - lead.size()) {
      const std::size_t used = room_->used->load(std::memory_order_relaxed);
      const std::size_t line = lead.size() + text.size() + 2;
      if (line <= room_->size - used) {
        char* const at = room_->bytes + used;
        std::memcpy(at, lead.data(), lead.size());
        std::memcpy(at + lead.size(), text.data(), text.size());
        std::memcpy(at + lead.size() + text.size(), "\r\n", 2);
        room_->used->store(used + line, std::memory_order_release);
        return;
      }
    }
    Write(lead);
    Write(text);
    EndLine();
  }
  // Bytes that bypass the fit rule (the failure report and the key prompt): CR and LF move
  // the cursor as the screen does, every other byte is put at the cursor.
  void WriteRaw(std::string_view bytes);
  // Lines written to standard error, which shares the terminal, after what waits here: the
  // cursor is kept where they leave it, each line ending with LF at column 1, as many rows
  // down as the terminal wraps it over.
  void WriteBeside(std::string_view lines);
  // Hands on what is waiting, and what standard output keeps is written out; gives the
  // terminal back: its whole screen scrolls again, in its default rendition, with the cursor
  // where the run left it.
  void Finish();
  // What waits to be handed on is dropped: the bytes that follow go around the console. Lines
  // already handed on to be kept stay kept.
  void Drop() { waiting_.clear(); }

  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int row() const { return row_; }
  [[nodiscard]] int column() const { return column_; }

 private:
  static constexpr std::size_t kKeptRoom = 1024;
  // Bytes added to standard output's room, the whole of it written out first where they do
  // not fit in what is left.
  void AddKept(std::string_view bytes);
  void PutByte(char byte);
  void LineFeed();
  void Flush();
  // What gives the screen back; `cursor_row`/`cursor_column` put the cursor back where the
  // terminal cannot keep it itself (0: leave it be).
  [[nodiscard]] std::string GiveBack(int rows, int cursor_row, int cursor_column) const;

  StandardStreams& streams_;
  const TerminalControls* screen_ = nullptr;  // null: plain text, no rows kept
  int width_ = 80;
  int rows_ = 25;
  int text_rows_ = 24;
  int row_ = 1;
  int column_ = 1;      // width_ + 1 after the last column was written: a pending wrap
  bool drawn_ = false;  // the screen has had bytes from the run, in its default rendition
  bool region_set_ = false;
  bool keep_lines_ = false;         // ended lines are handed on to be kept, not written at once
  const KeptRoom* room_ = nullptr;  // where lines are kept, added to directly; null: handed on
  std::string waiting_;
};

}  // namespace zul
