#pragma once

#include <string>
#include <string_view>

namespace zul {

// Text for a message line on a terminal, with every byte that could break the line or send
// the terminal a command written as \xNN: the bytes below 20h and 7Fh, every byte that is
// not part of well-formed UTF-8, and the UTF-8 forms of the C1 controls U+0080 to U+009F
// (one of which, U+009B, begins a command on many terminals). Well-formed UTF-8 otherwise
// stays as it is, so that a folder named in another script reads as it is named.
[[nodiscard]] std::string Printable(std::string_view text);

}  // namespace zul
