#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace zul {

// UTF-8 text handed on to a console that takes UTF-16 (the wide-character call of a Windows
// console), so that what the console shows does not depend on its code page. A character
// cut between two writes is held back until its last byte comes; a byte that begins or
// continues no character shows as U+FFFD, as a terminal shows it.
class ConsoleTextWriter {
 public:
  // Shows the units on the console and says how many it took; 0 when it took none.
  using WideWrite = std::function<std::size_t(std::u16string_view)>;

  explicit ConsoleTextWriter(WideWrite write) : write_(std::move(write)) {}

  // False when the console took not all of it.
  bool Write(std::string_view utf8);

  // The bytes of a character that never ended, if any, shown as U+FFFD; false as for Write.
  bool Finish();

 private:
  bool Send(const std::u16string& units);

  WideWrite write_;
  std::string pending_;  // the first bytes of a character cut by the last write
};

// The UTF-16 form of UTF-8 bytes. `complete`: the bytes end where they end; otherwise the
// first bytes of a character at their end are left out and their count returned in `held`.
[[nodiscard]] std::u16string Utf16FromUtf8(std::string_view utf8, bool complete, std::size_t& held);

}  // namespace zul
