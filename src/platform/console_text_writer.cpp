#include "platform/console_text_writer.h"

#include <algorithm>
#include <cstdint>

namespace zul {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// How many bytes the character that starts with `lead` takes; 0 for a byte that starts none.
std::size_t SequenceLength(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `byte` may follow the first `k` bytes of a sequence led by `lead`: the ranges
// that leave out overlong forms, the surrogates and what lies beyond U+10FFFF.
bool Continues(std::uint8_t lead, std::size_t k, std::uint8_t byte) {
  if (k == 1) {
    if (lead == 0xE0) return byte >= 0xA0 && byte <= 0xBF;
    if (lead == 0xED) return byte >= 0x80 && byte <= 0x9F;
    if (lead == 0xF0) return byte >= 0x90 && byte <= 0xBF;
    if (lead == 0xF4) return byte >= 0x80 && byte <= 0x8F;
  }
  return byte >= 0x80 && byte <= 0xBF;
}

void Append(std::u16string& units, char32_t code_point) {
  if (code_point < 0x10000) {
    units += static_cast<char16_t>(code_point);
  } else {
    code_point -= 0x10000;
    units += static_cast<char16_t>(0xD800 + (code_point >> 10));
    units += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
  }
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view utf8, bool complete, std::size_t& held) {
  std::u16string units;
  units.reserve(utf8.size());
  held = 0;
  std::size_t k = 0;
  while (k < utf8.size()) {
    const auto lead = static_cast<std::uint8_t>(utf8[k]);
    const std::size_t length = SequenceLength(lead);
    if (length == 1) {
      units += static_cast<char16_t>(lead);
      ++k;
      continue;
    }
    if (length == 0) {
      units += kReplacement;
      ++k;
      continue;
    }
    // As many bytes of the sequence as are here and fit it.
    std::size_t got = 1;
    while (got < length && k + got < utf8.size() &&
           Continues(lead, got, static_cast<std::uint8_t>(utf8[k + got]))) {
      ++got;
    }
    if (got == length) {
      char32_t code_point = lead & (0x7F >> length);
      for (std::size_t n = 1; n < length; ++n) {
        code_point = (code_point << 6) | (static_cast<std::uint8_t>(utf8[k + n]) & 0x3F);
      }
      Append(units, code_point);
    } else if (k + got == utf8.size() && !complete) {
      held = got;  // cut by the end of these bytes: the rest may follow
      break;
    } else {
      units += kReplacement;  // broken off: the byte that broke it starts afresh
    }
    k += got;
  }
  return units;
}

bool ConsoleTextWriter::Write(std::string_view utf8) {
  std::string joined;
  if (!pending_.empty()) {
    joined = pending_ + std::string(utf8);
    utf8 = joined;
  }
  std::size_t held = 0;
  const std::u16string units = Utf16FromUtf8(utf8, false, held);
  pending_.assign(utf8.substr(utf8.size() - held));
  return Send(units);
}

bool ConsoleTextWriter::Finish() {
  if (pending_.empty()) return true;
  std::size_t held = 0;
  const std::u16string units = Utf16FromUtf8(pending_, true, held);
  pending_.clear();
  return Send(units);
}

bool ConsoleTextWriter::Send(const std::u16string& units) {
  std::u16string_view rest(units);
  while (!rest.empty()) {
    const std::size_t taken = write_(rest);
    if (taken == 0) return false;
    rest.remove_prefix(std::min(taken, rest.size()));
  }
  return true;
}

}  // namespace zul
