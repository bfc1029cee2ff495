#pragma once

#include <concepts>
#include <cstdint>
#include <iosfwd>

namespace zul {

// A binary floating-point number with exactly 64 significant bits, made with integer
// arithmetic alone (no 128-bit integer type either), for machines whose `long double` has
// another precision.
//
// The rounding rule, the one every operation here follows: a result is rounded to the
// nearest number with a 64-bit significand, and a value exactly halfway between two goes to
// the one whose last bit is 0. The exponent is a 32-bit integer, so no result of the
// arithmetic overflows or becomes subnormal before it is stored. StoreDouble then rounds,
// by the same rule, to the 53 bits a double holds at the value's exponent (fewer for a
// subnormal): this is the double rounding of a 64-bit intermediate stored to a double.
//
// The technique: a sign, a normalised 64-bit significand and an exponent, with the exact
// result of each operation formed in a double word of 128 bits (two 64-bit halves) and every
// bit shifted out of it jammed into its lowest bit (the sticky bit), which keeps enough of
// what was lost to round to nearest, ties to even, exactly.
class SoftwareIntermediate {
 public:
  constexpr SoftwareIntermediate() = default;
  // Exact: every double, its infinities and its NaN too.
  SoftwareIntermediate(double value);  // NOLINT: converts as the hardware type does
  // Exact for any integer within 64 bits.
  template <std::integral Integer>
  SoftwareIntermediate(Integer value)  // NOLINT: converts as the hardware type does
      : SoftwareIntermediate(FromInteger(value < 0, Magnitude(value), 0)) {}

  // (-1)^negative x significand x 2^exponent, exact.
  [[nodiscard]] static SoftwareIntermediate FromInteger(bool negative, std::uint64_t significand,
                                                        std::int32_t exponent);

  friend SoftwareIntermediate operator+(SoftwareIntermediate a, SoftwareIntermediate b);
  friend SoftwareIntermediate operator-(SoftwareIntermediate a, SoftwareIntermediate b);
  friend SoftwareIntermediate operator-(SoftwareIntermediate a);
  // Division by an integer, the thousands' divisor among them, rounded by the rule. By 0
  // it gives an infinity, or a NaN for 0 / 0, as the hardware does.
  friend SoftwareIntermediate operator/(SoftwareIntermediate a, std::int32_t divisor);
  // Equal values are equal: +0 equals -0, a NaN equals nothing.
  friend bool operator==(const SoftwareIntermediate& a, const SoftwareIntermediate& b);

  // The largest whole number not above the value, exact.
  [[nodiscard]] SoftwareIntermediate Floor() const;
  // The nearest integer, halves to even; false when the value is a NaN or an infinity, or
  // its rounded magnitude is 2^31 or more.
  [[nodiscard]] bool RoundToInt32(std::int32_t& rounded) const;
  // The nearest double by the rule above, at the precision a double has at the value's
  // exponent; false, and nothing stored, when that is beyond the largest double.
  [[nodiscard]] bool ToDouble(double& stored) const;

  [[nodiscard]] bool is_nan() const { return kind_ == Kind::kNan; }
  [[nodiscard]] bool is_infinite() const { return kind_ == Kind::kInfinite; }
  [[nodiscard]] bool is_zero() const { return kind_ == Kind::kZero; }
  [[nodiscard]] bool negative() const { return negative_; }
  // For a finite nonzero value: its significand, with the top bit set, and the power of two
  // of that top bit, so the value is significand x 2^(exponent - 63).
  [[nodiscard]] std::uint64_t significand() const { return significand_; }
  [[nodiscard]] std::int32_t exponent() const { return exponent_; }

 private:
  enum class Kind : std::uint8_t { kZero, kFinite, kInfinite, kNan };

  template <std::integral Integer>
  static constexpr std::uint64_t Magnitude(Integer value) {
    const auto bits = static_cast<std::uint64_t>(value);
    return value < 0 ? 0 - bits : bits;
  }

  static SoftwareIntermediate Special(Kind kind, bool negative);

  Kind kind_ = Kind::kZero;
  bool negative_ = false;
  std::int32_t exponent_ = 0;
  std::uint64_t significand_ = 0;
};

// Written as "-0x8000000000000000p-63": sign, significand in hexadecimal, power of two.
std::ostream& operator<<(std::ostream& out, const SoftwareIntermediate& value);

}  // namespace zul
