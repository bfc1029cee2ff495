#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zul {

// The console: a text screen drawn on a terminal, or standard output where that is a file
// or a pipe ("redirected"). A text that does not fit on what is left of the current line
// starts on the next one; on the screen the rows above the bottom one scroll, and the bottom
// row takes no text.
class Console {
 public:
  explicit Console(Platform& platform) : platform_(platform) {}

  // Fixes whether standard output is the screen, and the screen's size.
  void Start(bool redirected, TerminalSize size);

  void ClearScreen();
  void Write(std::string_view text);
  void EndLine();
  // Bytes that bypass the fit rule (the failure report and the key prompt): CR and LF move
  // the cursor as the screen does, every other byte is put at the cursor.
  void WriteRaw(std::string_view bytes);
  // Hands on what is waiting and gives the terminal back as it was found.
  void Finish();

  [[nodiscard]] bool redirected() const { return redirected_; }
  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int row() const { return row_; }
  [[nodiscard]] int column() const { return column_; }

 private:
  void PutByte(char byte);
  void LineFeed();
  void Flush();

  Platform& platform_;
  bool redirected_ = true;
  int width_ = 80;
  int text_rows_ = 24;
  int row_ = 1;
  int column_ = 1;  // width_ + 1 after the last column was written: a pending wrap
  bool region_set_ = false;
  std::string waiting_;
};

}  // namespace zul
