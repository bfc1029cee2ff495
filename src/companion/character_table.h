#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zul {

// What each of the 256 bytes of a header becomes in a drawing, each text in a slot of a
// fixed size, so that appending one is a single move: a header is drawn byte by byte, and
// a file may be one endless row.
template <std::size_t kSlot>
class CharacterTable {
 public:
  // `text_of(byte)` gives the byte's text, of at most kSlot bytes.
  template <typename TextOf>
  explicit CharacterTable(TextOf text_of) {
    for (std::size_t byte = 0; byte < slots_.size(); ++byte) {
      const std::string text = text_of(static_cast<std::uint8_t>(byte));
      std::memcpy(slots_[byte].bytes.data(), text.data(), text.size());
      slots_[byte].length = text.size();
    }
  }

  void Append(std::string_view bytes, std::string& out) const {
    // Room for a whole slot each, then cut to what was written.
    const std::size_t start = out.size();
    out.resize(start + bytes.size() * kSlot);
    char* next = out.data() + start;
    for (const char byte : bytes) {
      const Slot& slot = slots_[static_cast<std::uint8_t>(byte)];
      std::memcpy(next, slot.bytes.data(), kSlot);
      next += slot.length;
    }
    out.resize(static_cast<std::size_t>(next - out.data()));
  }

 private:
  struct Slot {
    std::array<char, kSlot> bytes{};
    std::size_t length = 0;
  };
  std::array<Slot, 256> slots_{};
};

}  // namespace zul
