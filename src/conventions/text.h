#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zul {

// The longest text there can be; a join past it is refused.
inline constexpr std::size_t kMaxTextLength = 32767;

// The one bounded room that every live text and every table slot takes from. Only the
// accounting is real: the bytes themselves live in ordinary memory, but a text that would
// not fit is refused exactly where the room runs out.
class TextSpace {
 public:
  explicit TextSpace(std::size_t capacity) : capacity_(capacity) {}
  TextSpace(const TextSpace&) = delete;
  TextSpace& operator=(const TextSpace&) = delete;

  // Takes n bytes, or raises 14 "Out of string space" and takes nothing.
  void Take(std::size_t n) {
    if (Fits(n)) {
      used_ += n;
    } else {
      TakeOrRefuse(n);
    }
  }
  // Takes the room of n table slots, or raises 7 "Out of memory" and takes nothing.
  void TakeSlots(std::size_t n);
  void Give(std::size_t n) noexcept { used_ -= n; }
  [[nodiscard]] bool Fits(std::size_t n) const { return n <= capacity_ - used_; }

  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  [[nodiscard]] std::size_t used() const { return used_; }

  static constexpr std::size_t kSlotSize = 4;

 private:
  // Take where the room may not suffice: raises 14 from here.
  void TakeOrRefuse(std::size_t n);

  std::size_t capacity_;
  std::size_t used_ = 0;
};

// Contents charged to a text space while they live, kUnit bytes of room for each of their
// elements. The room goes back when they are dropped and moves with them when they move, so
// that a holder moved from is empty and charges nothing: texts and tables of texts keep
// their room in one.
template <typename Contents, std::size_t kUnit>
struct ChargedRoom {
  ChargedRoom() noexcept = default;
  ChargedRoom(const ChargedRoom&) = delete;
  ChargedRoom& operator=(const ChargedRoom&) = delete;
  ChargedRoom(ChargedRoom&& other) noexcept
      : contents(std::move(other.contents)), space(std::exchange(other.space, nullptr)) {
    other.contents.clear();
  }
  ChargedRoom& operator=(ChargedRoom&& other) noexcept {
    if (this != &other) {
      Release();
      contents = std::move(other.contents);
      other.contents.clear();
      space = std::exchange(other.space, nullptr);
    }
    return *this;
  }
  // The contents end with the holder: only their room is given back.
  ~ChargedRoom() {
    if (space != nullptr) space->Give(contents.size() * kUnit);
  }

  // Gives the room back and empties the contents, which keep whatever memory they keep.
  void Release() noexcept {
    if (space != nullptr) space->Give(contents.size() * kUnit);
    space = nullptr;
    contents.clear();
  }

  Contents contents;
  TextSpace* space = nullptr;  // where the contents are charged; null while they charge nothing
};

// The room of a loop that holds one text at a time and makes short texts beside it, while
// nothing else takes from the text space or gives back to it: worked out once as the loop
// starts, so that each step only compares its needs with it.
class HeldTextRoom {
 public:
  explicit HeldTextRoom(const TextSpace& space) : room_(space.capacity() - space.used()) {}

  // No step can run out of room: there is room for two of the longest texts and a byte more.
  [[nodiscard]] bool ample() const { return room_ > 2 * kMaxTextLength; }
  // A text of n bytes stored in place of the one held, beside which it is made first: 14
  // "Out of string space" when it does not fit.
  void Replace(std::size_t n);
  // A text of n bytes made beside the held one and dropped again: 14 when it does not fit.
  void Beside(std::size_t n) const;

 private:
  std::size_t room_;
  std::size_t held_ = 0;
};

// The text space that new texts are taken from. A run installs its own; outside one, an
// unlimited space serves.
namespace text_space_detail {
extern TextSpace* active_space;  // set by ScopedTextSpace alone
}  // namespace text_space_detail
[[nodiscard]] inline TextSpace& ActiveTextSpace() { return *text_space_detail::active_space; }

class ScopedTextSpace {
 public:
  explicit ScopedTextSpace(TextSpace& space);
  ~ScopedTextSpace();
  ScopedTextSpace(const ScopedTextSpace&) = delete;
  ScopedTextSpace& operator=(const ScopedTextSpace&) = delete;

 private:
  TextSpace* previous_;
};

// A byte string with value semantics whose bytes are charged to the text space while it
// lives. Storing a copy takes the room for the copy before the old value is given up, so a
// store that does not fit leaves the receiver as it was.
class Text {
 public:
  Text() noexcept = default;
  explicit Text(std::string_view bytes);
  Text(const Text& other);
  Text(Text&& other) noexcept = default;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept = default;
  ~Text() = default;

  // Stores a copy of `bytes` as `*this = Text(bytes)` does, in the memory this text already
  // has where it is large enough.
  void Assign(std::string_view bytes);
  // Becomes empty, giving its room in the text space back; its memory is kept for the next
  // Assign.
  void Clear() noexcept { charged_.Release(); }
  // Ends the text where it stands, as leaving its scope would: its room and its memory go
  // back, and it is the empty text again.
  void Discard() noexcept {
    std::destroy_at(this);
    std::construct_at(this);
  }

  [[nodiscard]] std::string_view view() const { return charged_.contents; }
  operator std::string_view() const { return charged_.contents; }  // NOLINT: texts read as views
  [[nodiscard]] std::size_t size() const { return charged_.contents.size(); }
  [[nodiscard]] bool empty() const { return charged_.contents.empty(); }

  friend void Overlay(Text& target, int start, int count, std::string_view source);
  friend Text Join(std::string_view a, std::string_view b);

 private:
  void StoreCopy(std::string_view bytes);

  ChargedRoom<std::string, 1> charged_;  // the bytes; charged nowhere for the empty text
};

inline Text::Text(std::string_view bytes) {
  if (bytes.empty()) return;
  TextSpace& space = ActiveTextSpace();
  space.Take(bytes.size());
  charged_.space = &space;
  charged_.contents.assign(bytes);
}

// A fixed table of texts, slots 0 to N, each slot charged beside its text.
class TextTable {
 public:
  TextTable() = default;
  TextTable(const TextTable&) = delete;
  TextTable& operator=(const TextTable&) = delete;
  TextTable(TextTable&& other) noexcept = default;
  TextTable& operator=(TextTable&& other) noexcept = default;
  ~TextTable() = default;

  // Slot k; a slot outside 0 to N raises 9 "Subscript out of range".
  [[nodiscard]] Text& operator[](int k) {
    if (InRange(k)) return charged_.contents[static_cast<std::size_t>(k)];
    return CheckedSlot(k);
  }
  [[nodiscard]] const Text& operator[](int k) const {
    if (InRange(k)) return charged_.contents[static_cast<std::size_t>(k)];
    return CheckedSlot(k);
  }
  [[nodiscard]] int last_slot() const { return static_cast<int>(charged_.contents.size()) - 1; }

  // Adds one slot at the end holding the text: a table that grows as its file is read.
  void Append(Text text);

  friend TextTable CreateTextTable(int last_slot);

 private:
  [[nodiscard]] bool InRange(int k) const {
    return static_cast<std::size_t>(k) < charged_.contents.size();  // a negative k: none
  }
  // Slot k as operator[] gives it, from where a slot out of range is raised.
  [[nodiscard]] Text& CheckedSlot(int k);
  [[nodiscard]] const Text& CheckedSlot(int k) const;

  ChargedRoom<std::vector<Text>, TextSpace::kSlotSize> charged_;  // the slots
};

[[nodiscard]] inline int TextLength(std::string_view t) { return static_cast<int>(t.size()); }
[[nodiscard]] Text LeftPart(std::string_view t, int n);
[[nodiscard]] Text MiddlePart(std::string_view t, int start, int count);
[[nodiscard]] Text Join(std::string_view a, std::string_view b);
[[nodiscard]] inline bool TextEquals(std::string_view a, std::string_view b) { return a == b; }
// Replaces bytes of the target in place; the target never changes length.
void Overlay(Text& target, int start, int count, std::string_view source);
// Slots 0 to last_slot, all empty: 9 for a negative or too large count, 7 without room.
[[nodiscard]] TextTable CreateTextTable(int last_slot);

// The byte range MiddlePart would give, without making a text: for hot loops whose part
// is read once and dropped.
[[nodiscard]] std::string_view MiddleView(std::string_view t, int start, int count);

}  // namespace zul
