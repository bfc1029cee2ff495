#include "companion/standard_error.h"

#include <cstdio>

#include "platform/standard_stream.h"

namespace zul {

std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

void ReportProblem(std::string_view message) {
  const std::string line = "zul: " + Printable(message) + "\n";
  (void)WriteStandardStream(stderr, line);
}

}  // namespace zul
