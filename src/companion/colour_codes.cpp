#include "companion/colour_codes.h"

#include <optional>

#include "conventions/hex_digits.h"

namespace zul {
namespace {

std::optional<std::uint8_t> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::optional<Attribute> ColourCodeAttribute(std::string_view code) {
  if (code.size() < 4 || !code.starts_with("@X")) return std::nullopt;
  const auto background = HexDigit(code[2]);
  const auto foreground = HexDigit(code[3]);
  if (!background || !foreground) return std::nullopt;
  return Attribute{*background, *foreground};
}

std::string HexColour(Rgb colour) {
  std::string text;
  for (const std::uint8_t part : {colour.red, colour.green, colour.blue}) {
    text += kHexDigits[part >> 4];
    text += kHexDigits[part & 0xF];
  }
  return text;
}

void ColourCodeScanner::Feed(std::string_view bytes) {
  // Bytes that are plain text go to the sink as one run, from run_start to the byte before
  // the one that interrupts them.
  std::size_t run_start = 0;
  const auto end_run = [&](std::size_t at) {
    if (at > run_start) sink_.Text(bytes.substr(run_start, at - run_start));
  };
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (pending_length_ == 0 && !after_cr_) {
      // Plain text, most of a header: on to the next byte that may mean more.
      while (at < bytes.size() && bytes[at] != '@' && bytes[at] != '\r' && bytes[at] != '\n') {
        ++at;
      }
      if (at == bytes.size()) break;
    }
    const char c = bytes[at];
    if (pending_length_ > 0) {
      // Inside a possible code: only the bytes that continue it are held back.
      const bool continues = pending_length_ == 1 ? c == 'X' : HexDigit(c).has_value();
      if (continues) {
        run_start = at + 1;
        if (pending_length_ < pending_.size()) {
          pending_[pending_length_++] = c;
        } else {
          const std::array<char, 4> code{pending_[0], pending_[1], pending_[2], c};
          sink_.Colour(*ColourCodeAttribute({code.data(), code.size()}));
          pending_length_ = 0;
        }
        continue;
      }
      ShowPending();
      run_start = at;  // this byte starts afresh
    }
    if (c == '\r' || c == '\n') {
      end_run(at);
      if (c == '\n') {
        after_cr_ = false;  // a CR right before it and this LF end one row together
        sink_.RowEnd();
      } else {
        EndPendingRow();
        after_cr_ = true;  // a row end, unless an LF comes next and is part of it
      }
      run_start = at + 1;
      continue;
    }
    EndPendingRow();
    if (c == '@') {
      end_run(at);
      pending_[0] = c;
      pending_length_ = 1;
      run_start = at + 1;
    }
  }
  end_run(bytes.size());
}

void ColourCodeScanner::Finish() {
  ShowPending();
  EndPendingRow();
}

void ColourCodeScanner::EndPendingRow() {
  if (!after_cr_) return;
  after_cr_ = false;
  sink_.RowEnd();
}

void ColourCodeScanner::ShowPending() {
  if (pending_length_ == 0) return;
  sink_.Text({pending_.data(), pending_length_});
  pending_length_ = 0;
}

}  // namespace zul
