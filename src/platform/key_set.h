#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zul {

// A set of 64-bit keys that are hashes already, for the names of a folder: adding a key and
// asking for one take the same short time whatever the set holds, so that a run that makes a
// header in a folder of thousands of entries pays nothing for the ones before it. Open
// addressing over a power-of-two table, at most half full; a key of 0, which marks an empty
// slot, is kept apart.
class KeySet {
 public:
  void Insert(std::uint64_t key) {
    if (key == 0) {
      size_ += has_zero_ ? 0 : 1;
      has_zero_ = true;
      return;
    }
    if (2 * (size_ + 1) > slots_.size())
      Rehash(slots_.empty() ? kLeastCapacity : 2 * slots_.size());
    std::uint64_t& slot = SlotFor(key);
    if (slot == 0) {
      slot = key;
      ++size_;
    }
  }

  [[nodiscard]] bool Contains(std::uint64_t key) const {
    if (key == 0) return has_zero_;
    if (slots_.empty()) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Home(key);; at = (at + 1) & mask) {
      if (slots_[at] == key) return true;
      if (slots_[at] == 0) return false;
    }
  }

  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t kLeastCapacity = 16;

  // The keys' high bits spread over the table: a key is a hash, but its low bits alone may
  // repeat for names that differ only near their start.
  [[nodiscard]] std::size_t Home(std::uint64_t key) const {
    const int shift = 64 - std::countr_zero(slots_.size());
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> shift);
  }

  // The slot that holds the key, or the empty one where it would go; the table has room.
  std::uint64_t& SlotFor(std::uint64_t key) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = Home(key);
    while (slots_[at] != 0 && slots_[at] != key) at = (at + 1) & mask;
    return slots_[at];
  }

  void Rehash(std::size_t capacity) {
    std::vector<std::uint64_t> old(capacity, 0);
    old.swap(slots_);
    for (const std::uint64_t key : old) {
      if (key != 0) SlotFor(key) = key;
    }
  }

  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
  bool has_zero_ = false;
};

}  // namespace zul
