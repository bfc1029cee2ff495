#pragma once

// Exact arithmetic for the harnesses' references: unbounded natural numbers and the exact
// value of a double. Slow and plain on purpose, so that it shares nothing with the fast
// paths it judges.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace zul::fuzz {

class Natural {
 public:
  Natural() = default;
  explicit Natural(std::uint64_t value) {
    while (value != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(value));
      value >>= 32;
    }
  }

  [[nodiscard]] bool IsZero() const { return limbs_.empty(); }

  void MultiplySmall(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    Trim();
  }

  void MultiplyPowerOfTen(int n) {
    for (; n >= 9; n -= 9) MultiplySmall(1000000000u);
    for (; n > 0; --n) MultiplySmall(10u);
  }

  void MultiplyPowerOfFive(int n) {
    for (; n >= 13; n -= 13) MultiplySmall(1220703125u);  // 5^13
    for (; n > 0; --n) MultiplySmall(5u);
  }

  void ShiftLeft(int bits) {
    if (IsZero() || bits <= 0) return;
    limbs_.insert(limbs_.begin(), static_cast<std::size_t>(bits / 32), 0u);
    const int rest = bits % 32;
    if (rest == 0) return;
    std::uint32_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint32_t next = limb >> (32 - rest);
      limb = (limb << rest) | carry;
      carry = next;
    }
    if (carry != 0) limbs_.push_back(carry);
  }

  // Divides in place and returns the remainder.
  std::uint32_t DivideSmall(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (auto limb = limbs_.rbegin(); limb != limbs_.rend(); ++limb) {
      const std::uint64_t current = (remainder << 32) | *limb;
      *limb = static_cast<std::uint32_t>(current / divisor);
      remainder = current % divisor;
    }
    Trim();
    return static_cast<std::uint32_t>(remainder);
  }

  // The decimal digits, "0" for zero.
  [[nodiscard]] std::string Decimal() const {
    if (IsZero()) return "0";
    Natural n = *this;
    std::string digits;
    while (!n.IsZero()) {
      std::uint32_t chunk = n.DivideSmall(1000000000u);
      for (int k = 0; k < 9; ++k) {
        digits.push_back(static_cast<char>('0' + chunk % 10));
        chunk /= 10;
      }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::reverse(digits.begin(), digits.end());
    return digits;
  }

  friend int Compare(const Natural& a, const Natural& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t k = a.limbs_.size(); k-- > 0;) {
      if (a.limbs_[k] != b.limbs_[k]) return a.limbs_[k] < b.limbs_[k] ? -1 : 1;
    }
    return 0;
  }

 private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;  // least significant first
};

// A nonnegative finite double as mantissa x 2^exponent, both exact.
struct Dyadic {
  std::uint64_t mantissa = 0;
  int exponent = 0;
};

inline Dyadic ToDyadic(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value) & ~(std::uint64_t{1} << 63);
  const auto biased = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) return {fraction, -1074};
  return {fraction | (std::uint64_t{1} << 52), biased - 1075};
}

// The point halfway between two nonnegative doubles a < b that are neighbours (or 0 and the
// smallest subnormal), exactly.
inline Dyadic Midpoint(double a, double b) {
  Dyadic low = ToDyadic(a);
  const Dyadic high = ToDyadic(b);
  if (low.mantissa == 0) low.exponent = high.exponent;
  const int shift = high.exponent - low.exponent;
  return {low.mantissa + (high.mantissa << shift), low.exponent - 1};
}

// Compares digits x 10^power with mantissa x 2^exponent, both exact.
inline int CompareDecimalWithDyadic(const Natural& digits, int power, const Dyadic& d) {
  Natural left = digits;
  Natural right(d.mantissa);
  if (power >= 0) {
    left.MultiplyPowerOfTen(power);
  } else {
    right.MultiplyPowerOfTen(-power);
  }
  if (d.exponent >= 0) {
    right.ShiftLeft(d.exponent);
  } else {
    left.ShiftLeft(-d.exponent);
  }
  return Compare(left, right);
}

// The exact decimal expansion of a nonnegative finite double: its digits without leading
// zeros ("" for zero) and how many of them stand before the point (may be negative or
// larger than the count of digits).
struct DecimalExpansion {
  std::string digits;
  int point = 0;
};

inline DecimalExpansion ExactDecimal(double value) {
  const Dyadic d = ToDyadic(value);
  if (d.mantissa == 0) return {};
  Natural n(d.mantissa);
  int fraction_digits = 0;
  if (d.exponent >= 0) {
    n.ShiftLeft(d.exponent);
  } else {
    // m / 2^k = m * 5^k / 10^k
    n.MultiplyPowerOfFive(-d.exponent);
    fraction_digits = -d.exponent;
  }
  std::string digits = n.Decimal();
  const int point = static_cast<int>(digits.size()) - fraction_digits;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return {digits, point};
}

}  // namespace zul::fuzz
