#pragma once

#include <memory>
#include <string_view>

namespace zul {

// The console's bytes drawn on a Windows console that reads no VT sequences, through the
// console API: text at the cursor, CR and LF, and the few sequences the console writes (its
// scroll region, the cursor's home and place, the clearing of the screen, the cursor's
// saving and restoring).
class ConsoleApiScreen {
 public:
  // `output`: the console's screen buffer (a HANDLE), as standard output is.
  explicit ConsoleApiScreen(void* output);
  ~ConsoleApiScreen();
  ConsoleApiScreen(const ConsoleApiScreen&) = delete;
  ConsoleApiScreen& operator=(const ConsoleApiScreen&) = delete;

  void Write(std::string_view bytes);

 private:
  class Drawing;
  std::unique_ptr<Drawing> drawing_;
};

}  // namespace zul
