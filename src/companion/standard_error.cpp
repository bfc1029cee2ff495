#include "companion/standard_error.h"

#include <cstdio>

#include "conventions/hex_digits.h"

namespace zul {

std::string Printable(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += kHexDigits[byte >> 4];
      shown += kHexDigits[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

void ReportProblem(std::string_view message) {
  const std::string line = "zul: " + Printable(message) + "\n";
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace zul
