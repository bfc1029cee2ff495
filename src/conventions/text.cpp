#include "conventions/text.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "conventions/run_time_condition.h"

namespace zul {
namespace {

TextSpace unlimited_space(std::numeric_limits<std::size_t>::max());
using text_space_detail::active_space;

constexpr int kMaxTableSlot = 16383;

}  // namespace

void TextSpace::TakeOrRefuse(std::size_t n) {
  if (!Fits(n)) RaiseCondition(Condition::kOutOfStringSpace);
  used_ += n;
}

void HeldTextRoom::Replace(std::size_t n) {
  // The held text still counts while its successor is made: with room 100 and 60 held, a text of
  // 50 is refused, though it would fit alone. Since held_ never exceeds room_, the subtraction
  // cannot wrap.
  if (n > room_ - held_) RaiseCondition(Condition::kOutOfStringSpace);
  held_ = n;
}

void HeldTextRoom::Beside(std::size_t n) const {
  if (n > room_ - held_) RaiseCondition(Condition::kOutOfStringSpace);
}

void TextSpace::TakeSlots(std::size_t n) {
  // Dividing the free room, rather than multiplying n, keeps a huge n from overflowing past the
  // check.
  if (n > (capacity_ - used_) / kSlotSize) RaiseCondition(Condition::kOutOfMemory);
  used_ += n * kSlotSize;
}

TextSpace* text_space_detail::active_space = &unlimited_space;

ScopedTextSpace::ScopedTextSpace(TextSpace& space) : previous_(active_space) {
  active_space = &space;
}

ScopedTextSpace::~ScopedTextSpace() { active_space = previous_; }

// A text made of bytes is made where it is written, from text.h: the room is taken and the
// bytes copied in place. Nearly every text of a run is a few bytes long, and the making of
// one costs little more than the copy of its bytes. A copy of a text and a store into one
// take their room the same way, from the space active at the time; a store takes the room
// for the new bytes before it gives up the old ones, so that a store that does not fit
// leaves the text as it was.

Text::Text(const Text& other) : Text(other.view()) {}

Text& Text::operator=(const Text& other) {
  if (this != &other) StoreCopy(other.view());
  return *this;
}

void Text::Assign(std::string_view bytes) {
  if (bytes.empty()) {
    charged_.Release();
    return;
  }
  active_space->Take(bytes.size());
  const std::size_t old_size = charged_.contents.size();
  try {
    charged_.contents.assign(bytes);
  } catch (...) {
    active_space->Give(bytes.size());
    throw;
  }
  // The old bytes go back to the space they were charged to, which need not be the active one.
  if (charged_.space != nullptr) charged_.space->Give(old_size);
  charged_.space = active_space;
}

Text& TextTable::CheckedSlot(int k) {
  if (k < 0 || k > last_slot()) RaiseCondition(Condition::kSubscriptOutOfRange);
  return charged_.contents[static_cast<std::size_t>(k)];
}

const Text& TextTable::CheckedSlot(int k) const {
  if (k < 0 || k > last_slot()) RaiseCondition(Condition::kSubscriptOutOfRange);
  return charged_.contents[static_cast<std::size_t>(k)];
}

void TextTable::Append(Text text) {
  // A table stays with the space it was first charged to, because Release gives all its slots back
  // to a single space.
  TextSpace& space = charged_.space != nullptr ? *charged_.space : ActiveTextSpace();
  if (!space.Fits(TextSpace::kSlotSize)) RaiseCondition(Condition::kOutOfStringSpace);
  charged_.contents.push_back(std::move(text));
  space.Take(TextSpace::kSlotSize);
  charged_.space = &space;
}

TextTable CreateTextTable(int last_slot) {
  if (last_slot < 0 || last_slot > kMaxTableSlot) RaiseCondition(Condition::kSubscriptOutOfRange);
  const auto slots = static_cast<std::size_t>(last_slot) + 1;
  TextSpace& space = ActiveTextSpace();
  space.TakeSlots(slots);
  TextTable table;
  table.charged_.space = &space;
  table.charged_.contents.resize(slots);
  return table;
}

Text LeftPart(std::string_view t, int n) {
  if (n < 0) RaiseCondition(Condition::kIllegalFunctionCall);
  return Text(t.substr(0, static_cast<std::size_t>(n)));
}

std::string_view MiddleView(std::string_view t, int start, int count) {
  if (count < 0 || start < 1) RaiseCondition(Condition::kIllegalFunctionCall);
  const auto from = static_cast<std::size_t>(start) - 1;
  // Here substr would throw for a position beyond the size. With "ABC", start 4 gives an empty
  // view and start 3 with count 9 gives "C".
  if (from >= t.size()) return {};
  return t.substr(from, static_cast<std::size_t>(count));
}

Text MiddlePart(std::string_view t, int start, int count) {
  return Text(MiddleView(t, start, count));
}

Text Join(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() + b.size();
  if (n > kMaxTextLength) RaiseCondition(Condition::kIllegalFunctionCall);
  Text joined;
  if (n == 0) return joined;
  // Made in place; charged once it is whole, so that a refusal leaves nothing charged.
  joined.charged_.contents.reserve(n);
  joined.charged_.contents.append(a).append(b);
  active_space->Take(n);
  joined.charged_.space = active_space;
  return joined;
}

void Overlay(Text& target, int start, int count, std::string_view source) {
  const auto length = target.charged_.contents.size();
  if (start < 1 || count < 0 || static_cast<std::size_t>(start) > length) {
    RaiseCondition(Condition::kIllegalFunctionCall);
  }
  const auto from = static_cast<std::size_t>(start) - 1;
  // The shortest of the three limits wins: start 4, count 5 and source "xyz" on "ABCDE" copy 2
  // bytes, giving "ABCxy". The length stays, so the charge does too.
  const auto n = std::min({static_cast<std::size_t>(count), source.size(), length - from});
  std::copy_n(source.begin(), n,
              target.charged_.contents.begin() + static_cast<std::ptrdiff_t>(from));
}

// As `*this = Text(bytes)`, without the text in between: the room is taken and the copy made
// in fresh memory before the old value is given up, its memory going with it. The bytes are
// another text's.
void Text::StoreCopy(std::string_view bytes) {
  if (bytes.empty()) {
    charged_.Release();
    return;
  }
  active_space->Take(bytes.size());
  // A text that holds no memory of its own asks for the copy's memory as the fresh one
  // would, and is left as it was where it gets none: it takes the copy in place.
  const std::size_t own_bytes = std::string().capacity();
  if (charged_.contents.capacity() <= own_bytes) {
    const std::size_t old_size = charged_.contents.size();
    charged_.contents.assign(bytes);
    if (charged_.space != nullptr) charged_.space->Give(old_size);
    charged_.space = active_space;
    return;
  }
  std::string copy;
  copy.assign(bytes);
  charged_.Release();
  charged_.contents = std::move(copy);
  charged_.space = active_space;
}

}  // namespace zul
