#include "conventions/printable_text.h"

#include <cstddef>

#include "conventions/utf8_text.h"

namespace zul {
namespace {

// The length of the well-formed UTF-8 sequence at `at` that may be shown as it is: any but
// those of U+0080 to U+009F, the C1 controls.
std::size_t ShownSequenceAt(std::string_view text, std::size_t at) {
  const std::size_t length = Utf8SequenceLength(text, at);
  if (length == 2 && static_cast<unsigned char>(text[at]) == 0xC2 &&
      static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
    return 0;
  }
  return length;
}

}  // namespace

std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&](unsigned char byte) {
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xF];
  };
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += text[at++];
    } else if (const std::size_t length = byte >= 0x80 ? ShownSequenceAt(text, at) : 0;
               length > 0) {
      shown.append(text, at, length);
      at += length;
    } else {
      escape(byte);
      ++at;
    }
  }
  return shown;
}

}  // namespace zul
