#include "conventions/text.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "conventions/run_time_condition.h"

namespace zul {
namespace {

TextSpace unlimited_space(std::numeric_limits<std::size_t>::max());
TextSpace* active_space = &unlimited_space;

constexpr int kMaxTableSlot = 16383;

}  // namespace

void TextSpace::Take(std::size_t n) {
  if (!Fits(n)) RaiseCondition(Condition::kOutOfStringSpace);
  used_ += n;
}

void HeldTextRoom::Replace(std::size_t n) {
  if (n > room_ - held_) RaiseCondition(Condition::kOutOfStringSpace);
  held_ = n;
}

void HeldTextRoom::Beside(std::size_t n) const {
  if (n > room_ - held_) RaiseCondition(Condition::kOutOfStringSpace);
}

void TextSpace::TakeSlots(std::size_t n) {
  if (n > (capacity_ - used_) / kSlotSize) RaiseCondition(Condition::kOutOfMemory);
  used_ += n * kSlotSize;
}

TextSpace& ActiveTextSpace() { return *active_space; }

ScopedTextSpace::ScopedTextSpace(TextSpace& space) : previous_(active_space) {
  active_space = &space;
}

ScopedTextSpace::~ScopedTextSpace() { active_space = previous_; }

Text::Text(std::string_view bytes) {
  if (bytes.empty()) return;
  active_space->Take(bytes.size());
  space_ = active_space;
  bytes_.assign(bytes);
}

Text::Text(const Text& other) : Text(other.view()) {}

Text::Text(Text&& other) noexcept
    : bytes_(std::move(other.bytes_)), space_(std::exchange(other.space_, nullptr)) {
  other.bytes_.clear();
}

Text& Text::operator=(const Text& other) {
  if (this != &other) *this = Text(other.view());
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    Release();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
    space_ = std::exchange(other.space_, nullptr);
  }
  return *this;
}

Text::~Text() { Release(); }

void Text::Assign(std::string_view bytes) {
  if (bytes.empty()) {
    Release();
    return;
  }
  active_space->Take(bytes.size());
  const std::size_t old_size = bytes_.size();
  try {
    bytes_.assign(bytes);
  } catch (...) {
    active_space->Give(bytes.size());
    throw;
  }
  if (space_ != nullptr) space_->Give(old_size);
  space_ = active_space;
}

void Text::Release() noexcept {
  if (space_ != nullptr) space_->Give(bytes_.size());
  space_ = nullptr;
  bytes_.clear();
}

TextTable::TextTable(TextTable&& other) noexcept
    : slots_(std::move(other.slots_)), space_(std::exchange(other.space_, nullptr)) {
  other.slots_.clear();
}

TextTable& TextTable::operator=(TextTable&& other) noexcept {
  if (this != &other) {
    Release();
    slots_ = std::move(other.slots_);
    other.slots_.clear();
    space_ = std::exchange(other.space_, nullptr);
  }
  return *this;
}

TextTable::~TextTable() { Release(); }

void TextTable::Release() noexcept {
  if (space_ != nullptr) space_->Give(slots_.size() * TextSpace::kSlotSize);
  slots_.clear();
  space_ = nullptr;
}

Text& TextTable::operator[](int k) {
  if (k < 0 || k > last_slot()) RaiseCondition(Condition::kSubscriptOutOfRange);
  return slots_[static_cast<std::size_t>(k)];
}

const Text& TextTable::operator[](int k) const {
  if (k < 0 || k > last_slot()) RaiseCondition(Condition::kSubscriptOutOfRange);
  return slots_[static_cast<std::size_t>(k)];
}

void TextTable::Append(Text text) {
  TextSpace& space = space_ != nullptr ? *space_ : ActiveTextSpace();
  if (!space.Fits(TextSpace::kSlotSize)) RaiseCondition(Condition::kOutOfStringSpace);
  slots_.push_back(std::move(text));
  space.Take(TextSpace::kSlotSize);
  space_ = &space;
}

TextTable CreateTextTable(int last_slot) {
  if (last_slot < 0 || last_slot > kMaxTableSlot) RaiseCondition(Condition::kSubscriptOutOfRange);
  const auto slots = static_cast<std::size_t>(last_slot) + 1;
  TextSpace& space = ActiveTextSpace();
  space.TakeSlots(slots);
  TextTable table;
  table.space_ = &space;
  table.slots_.resize(slots);
  return table;
}

Text LeftPart(std::string_view t, int n) {
  if (n < 0) RaiseCondition(Condition::kIllegalFunctionCall);
  return Text(t.substr(0, static_cast<std::size_t>(n)));
}

std::string_view MiddleView(std::string_view t, int start, int count) {
  if (count < 0 || start < 1) RaiseCondition(Condition::kIllegalFunctionCall);
  const auto from = static_cast<std::size_t>(start) - 1;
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
  joined.bytes_.reserve(n);
  joined.bytes_.append(a).append(b);
  active_space->Take(n);
  joined.space_ = active_space;
  return joined;
}

void Overlay(Text& target, int start, int count, std::string_view source) {
  const auto length = target.bytes_.size();
  if (start < 1 || count < 0 || static_cast<std::size_t>(start) > length) {
    RaiseCondition(Condition::kIllegalFunctionCall);
  }
  const auto from = static_cast<std::size_t>(start) - 1;
  const auto n = std::min({static_cast<std::size_t>(count), source.size(), length - from});
  std::copy_n(source.begin(), n, target.bytes_.begin() + static_cast<std::ptrdiff_t>(from));
}

}  // namespace zul
