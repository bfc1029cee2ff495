#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace zul {

// A set of 64-bit keys that are hashes already, for the names of a folder: adding a key and
// asking for one take the same short time whatever the set holds, so that a run that makes a
// header in a folder of thousands of entries pays nothing for the ones before it. Open
// addressing over a power-of-two table, at most three quarters full (a table each time
// twice the size, every slot cleared, costs more than the longer runs of a fuller one); a key of 0,
// which marks an empty slot, is kept apart.
class KeySet {
 public:
  void Insert(std::uint64_t key) {
    if (key == 0) {
      size_ += has_zero_ ? 0 : 1;
      has_zero_ = true;
      return;
    }
    if (4 * (size_ + 1) > 3 * capacity_) Rehash(capacity_ == 0 ? kLeastCapacity : 2 * capacity_);
    std::uint64_t& slot = SlotFor(key);
    if (slot == 0) {
      slot = key;
      ++size_;
    }
  }

  [[nodiscard]] bool Contains(std::uint64_t key) const {
    if (key == 0) return has_zero_;
    if (capacity_ == 0) return false;
    const std::size_t mask = capacity_ - 1;
    for (std::size_t at = Home(key);; at = (at + 1) & mask) {
      if (slots_[at] == key) return true;
      if (slots_[at] == 0) return false;
    }
  }

  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t kLeastCapacity = 16;

  // The table's memory is asked for cleared: memory the system hands out fresh is so already,
  // and is not written over again.
  struct Free {
    void operator()(std::uint64_t* slots) const { std::free(slots); }
  };
  using Table = std::unique_ptr<std::uint64_t[], Free>;

  // The keys' high bits spread over the table: a key is a hash, but its low bits alone may
  // repeat for names that differ only near their start.
  [[nodiscard]] std::size_t Home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> shift_);
  }

  // The slot that holds the key, or the empty one where it would go; the table has room.
  std::uint64_t& SlotFor(std::uint64_t key) {
    const std::size_t mask = capacity_ - 1;
    std::size_t at = Home(key);
    while (slots_[at] != 0 && slots_[at] != key) at = (at + 1) & mask;
    return slots_[at];
  }

  void Rehash(std::size_t capacity) {
    Table old(static_cast<std::uint64_t*>(std::calloc(capacity, sizeof(std::uint64_t))));
    if (old == nullptr) throw std::bad_alloc();
    old.swap(slots_);
    const std::size_t old_capacity = capacity_;
    capacity_ = capacity;
    shift_ = 64 - std::countr_zero(capacity);
    for (std::size_t at = 0; at < old_capacity; ++at) {
      if (old[at] != 0) SlotFor(old[at]) = old[at];
    }
  }

  Table slots_;
  std::size_t capacity_ = 0;
  int shift_ = 64;
  std::size_t size_ = 0;
  bool has_zero_ = false;
};

}  // namespace zul
