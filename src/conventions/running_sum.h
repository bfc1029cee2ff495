#pragma once

#include <cmath>
#include <cstdint>

#include "conventions/number_conversion.h"

namespace zul {

// A total of many sizes, made as the arithmetic makes it: every sum is rounded to a double as
// it is made. While the total and every size so far are whole numbers within 2^53 of zero,
// each such sum is exact, so the total is kept as an integer there, which is the same number
// without a rounding step. Any other size or total takes the rounding path from then on, and
// the integer path again once the total is back to a small whole number.
class RunningSum {
 public:
  // A size of at most seven digits, so that it never carries a small total past the bound.
  void AddWhole(std::int32_t size) {
    // One comparison: a total kept as a double stands outside the bounds.
    if (static_cast<std::uint64_t>(whole_total_ + kBound) <= std::uint64_t{2} * kBound) {
      whole_total_ += size;
      return;
    }
    Add(static_cast<double>(size));
  }

  // AddWhole(size) when `counts`, and nothing otherwise: while the total is a small whole
  // number, without a branch on `counts`, for a scan whose lines count in no order.
  void AddWholeIf(bool counts, std::int32_t size) {
    if (static_cast<std::uint64_t>(whole_total_ + kBound) <= std::uint64_t{2} * kBound) {
      whole_total_ += counts ? size : 0;
      return;
    }
    if (counts) Add(static_cast<double>(size));
  }

  // Whole sizes of no sign, that make `sum` together: what AddWhole of each gives, in any
  // order, as every partial sum lies between the total and the total with `sum` and is exact
  // while both are within the bounds. False, and nothing added, where one is not.
  [[nodiscard]] bool TryAddWholes(std::int64_t sum) {
    if (static_cast<std::uint64_t>(whole_total_ + kBound) > std::uint64_t{2} * kBound ||
        whole_total_ + sum > kBound) {
      return false;
    }
    whole_total_ += sum;
    return true;
  }

  // Whole sizes of either sign, in order, whose partial sums from 0 lie between `lowest` and
  // `highest` and end at `sum`: what AddWhole of each in turn gives, as while the total is a
  // whole number and every partial total lies within the bounds each sum is exact. False, and
  // nothing added, where one does not.
  [[nodiscard]] bool TryAddWholeRun(std::int64_t sum, std::int64_t lowest, std::int64_t highest) {
    if (!whole() || whole_total_ + highest > kBound || whole_total_ + lowest < -kBound) {
      return false;
    }
    whole_total_ += sum;
    return true;
  }

  // How far whole sizes of no sign may add up to and still be added at once, as
  // AddWithinRoom does; below 0 while the total is kept as a double or lies near the bounds.
  [[nodiscard]] std::int64_t WholeRoom() const {
    if (static_cast<std::uint64_t>(whole_total_ + kBound) > std::uint64_t{2} * kBound) return -1;
    return kBound - whole_total_;
  }

  // Whole sizes of no sign that make `sum` together, `sum` within WholeRoom(): what
  // AddWhole of each gives, in any order, as every partial sum lies between the total and
  // the total with `sum` and is exact.
  void AddWithinRoom(std::int64_t sum) { whole_total_ += sum; }

  // Any size: 6 "Overflow" when the sum is too large for a double.
  void Add(double size) {
    if (whole()) total_ = static_cast<double>(whole_total_);
    whole_total_ = kNotWhole;
    total_ = StoreDouble(static_cast<Intermediate>(total_) + size);
    TryWhole();
  }

  [[nodiscard]] double value() const {
    return whole() ? static_cast<double>(whole_total_) : total_;
  }

 private:
  static constexpr std::int64_t kExact = std::int64_t{1} << 53;
  static constexpr std::int64_t kBound = kExact - 10'000'000;
  static constexpr std::int64_t kNotWhole = -(std::int64_t{1} << 62);

  [[nodiscard]] bool whole() const { return whole_total_ != kNotWhole; }

  void TryWhole() {
    // Minus zero stays a double: the integer 0 stands for plus zero only.
    if (std::floor(total_) == total_ && std::fabs(total_) <= static_cast<double>(kBound) &&
        !(total_ == 0 && std::signbit(total_))) {
      whole_total_ = static_cast<std::int64_t>(total_);
    }
  }

  std::int64_t whole_total_ = 0;  // kNotWhole while the total is kept as a double
  double total_ = 0;
};

}  // namespace zul
