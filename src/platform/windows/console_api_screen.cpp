#include "platform/windows/console_api_screen.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/windows/code_page.h"

namespace zul {

// The console's bytes drawn on a console that reads no VT sequences, through the console
// API: text at the cursor, CR and LF, and the few sequences the console writes (its scroll
// region, the cursor's home and place, the clearing of the screen, the cursor's saving and
// restoring). Rows and columns count from 0 within the console's window; a column of the
// width is a pending wrap, as on a terminal.
class ConsoleApiScreen::Drawing {
 public:
  explicit Drawing(HANDLE output) : output_(output) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output_, &info) == 0) return;
    left_ = info.srWindow.Left;
    top_ = info.srWindow.Top;
    width_ = std::max(1, info.srWindow.Right - info.srWindow.Left + 1);
    height_ = std::max(1, info.srWindow.Bottom - info.srWindow.Top + 1);
    attributes_ = info.wAttributes;
    row_ = std::clamp(info.dwCursorPosition.Y - top_, 0, height_ - 1);
    column_ = std::clamp(info.dwCursorPosition.X - left_, 0, width_ - 1);
    region_bottom_ = height_ - 1;
  }

  void Write(std::string_view bytes) {
    std::size_t k = 0;
    while (k < bytes.size()) {
      const char byte = bytes[k];
      if (byte == '\x1b') {
        k = Escape(bytes, k + 1);
      } else if (byte == '\r') {
        column_ = 0;
        ++k;
      } else if (byte == '\n') {
        LineFeed();
        ++k;
      } else {
        std::size_t end = k;
        while (end < bytes.size() && bytes[end] != '\x1b' && bytes[end] != '\r' &&
               bytes[end] != '\n') {
          ++end;
        }
        Text(bytes.substr(k, end - k));
        k = end;
      }
    }
    Place();
  }

 private:
  // The sequence after an ESC at `from`; returns where the bytes go on. A sequence this
  // screen does not know is passed over.
  std::size_t Escape(std::string_view bytes, std::size_t from) {
    if (from >= bytes.size()) return from;
    if (bytes[from] == '7') {
      saved_row_ = row_;
      saved_column_ = column_;
      return from + 1;
    }
    if (bytes[from] == '8') {
      row_ = saved_row_;
      column_ = saved_column_;
      return from + 1;
    }
    if (bytes[from] != '[') return from + 1;
    int parameters[2] = {0, 0};
    int count = 0;
    bool any = false;
    std::size_t k = from + 1;
    for (; k < bytes.size(); ++k) {
      const char c = bytes[k];
      if (c >= '0' && c <= '9') {
        if (count < 2) parameters[count] = parameters[count] * 10 + (c - '0');
        any = true;
      } else if (c == ';') {
        ++count;
      } else {
        break;
      }
    }
    if (any || count > 0) ++count;
    if (k >= bytes.size()) return k;
    switch (bytes[k]) {
      case 'r': {  // the scroll region, which also homes the cursor
        const int top = count >= 1 && parameters[0] > 0 ? parameters[0] : 1;
        const int bottom = count >= 2 && parameters[1] > 0 ? parameters[1] : height_;
        if (top < bottom && bottom <= height_) {
          region_top_ = top - 1;
          region_bottom_ = bottom - 1;
        } else {
          region_top_ = 0;
          region_bottom_ = height_ - 1;
        }
        row_ = 0;
        column_ = 0;
        break;
      }
      case 'H': {
        const int row = count >= 1 && parameters[0] > 0 ? parameters[0] : 1;
        const int column = count >= 2 && parameters[1] > 0 ? parameters[1] : 1;
        row_ = std::min(row, height_) - 1;
        column_ = std::min(column, width_) - 1;
        break;
      }
      case 'J':
        if (parameters[0] == 2) Blank(0, height_);
        break;
      default:
        break;
    }
    return k + 1;
  }

  void Text(std::string_view bytes) {
    while (!bytes.empty()) {
      if (column_ >= width_) {  // the pending wrap
        column_ = 0;
        LineFeed();
      }
      const std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(width_ - column_));
      const std::wstring wide = WideFromCodePage437(bytes.substr(0, n));
      const COORD at{static_cast<SHORT>(left_ + column_), static_cast<SHORT>(top_ + row_)};
      DWORD done = 0;
      WriteConsoleOutputCharacterW(output_, wide.data(), static_cast<DWORD>(wide.size()), at,
                                   &done);
      FillConsoleOutputAttribute(output_, attributes_, static_cast<DWORD>(wide.size()), at, &done);
      column_ += static_cast<int>(n);
      bytes.remove_prefix(n);
    }
  }

  void LineFeed() {
    if (row_ == region_bottom_) {
      Scroll();
    } else if (row_ < height_ - 1) {
      ++row_;
    }
  }

  // The rows of the scroll region move up by one; a blank row takes the bottom place.
  void Scroll() {
    if (region_bottom_ > region_top_) {
      const SMALL_RECT region{static_cast<SHORT>(left_), static_cast<SHORT>(top_ + region_top_),
                              static_cast<SHORT>(left_ + width_ - 1),
                              static_cast<SHORT>(top_ + region_bottom_)};
      SMALL_RECT moved = region;
      moved.Top = static_cast<SHORT>(moved.Top + 1);
      CHAR_INFO fill{};
      fill.Char.UnicodeChar = L' ';
      fill.Attributes = attributes_;
      ScrollConsoleScreenBufferW(output_, &moved, &region, COORD{region.Left, region.Top}, &fill);
    }
    Blank(region_bottom_, region_bottom_ + 1);
  }

  // Blank rows `from` to `to` - 1 of the window.
  void Blank(int from, int to) {
    for (int row = from; row < to; ++row) {
      const COORD at{static_cast<SHORT>(left_), static_cast<SHORT>(top_ + row)};
      DWORD done = 0;
      FillConsoleOutputCharacterW(output_, L' ', static_cast<DWORD>(width_), at, &done);
      FillConsoleOutputAttribute(output_, attributes_, static_cast<DWORD>(width_), at, &done);
    }
  }

  // The visible cursor; at a pending wrap it stays in the last column.
  void Place() {
    const COORD at{static_cast<SHORT>(left_ + std::min(column_, width_ - 1)),
                   static_cast<SHORT>(top_ + row_)};
    SetConsoleCursorPosition(output_, at);
  }

  HANDLE output_;
  int left_ = 0;
  int top_ = 0;
  int width_ = 80;
  int height_ = 25;
  WORD attributes_ = 0x07;
  int row_ = 0;
  int column_ = 0;
  int region_top_ = 0;
  int region_bottom_ = 24;
  int saved_row_ = 0;
  int saved_column_ = 0;
};

ConsoleApiScreen::ConsoleApiScreen(void* output) : drawing_(std::make_unique<Drawing>(output)) {}

ConsoleApiScreen::~ConsoleApiScreen() = default;

void ConsoleApiScreen::Write(std::string_view bytes) { drawing_->Write(bytes); }

}  // namespace zul
