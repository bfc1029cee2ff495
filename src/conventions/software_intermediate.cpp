#include "conventions/software_intermediate.h"

#include <bit>
#include <cstdint>
#include <ios>
#include <limits>
#include <ostream>
#include <utility>

namespace zul {
namespace {

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

// An exact intermediate result: the 128-bit integer (high, low) times 2^scale, with every
// bit that fell off its low end already jammed into the lowest bit of `low`.
struct Wide {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::int32_t scale = 0;
};

// The wide value shifted right by `shift` (1 to 127) bits, the bits shifted out jammed.
Wide ShiftRightJammed(Wide w, int shift) {
  std::uint64_t lost = 0;
  if (shift < 64) {
    lost = w.low << (64 - shift);
    w.low = (w.low >> shift) | (w.high << (64 - shift));
    w.high >>= shift;
  } else {
    lost = w.low | (shift == 64 ? 0 : w.high << (128 - shift));
    w.low = shift == 64 ? w.high : w.high >> (shift - 64);
    w.high = 0;
  }
  w.low |= lost != 0 ? 1 : 0;
  w.scale += shift;
  return w;
}

}  // namespace

SoftwareIntermediate SoftwareIntermediate::Special(Kind kind, bool negative) {
  SoftwareIntermediate value;
  value.kind_ = kind;
  value.negative_ = negative;
  return value;
}

SoftwareIntermediate SoftwareIntermediate::FromInteger(bool negative, std::uint64_t significand,
                                                       std::int32_t exponent) {
  if (significand == 0) return Special(Kind::kZero, negative);
  const int leading = std::countl_zero(significand);
  SoftwareIntermediate value = Special(Kind::kFinite, negative);
  value.significand_ = significand << leading;
  value.exponent_ = exponent + 63 - leading;
  return value;
}

SoftwareIntermediate::SoftwareIntermediate(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const auto biased = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) {
    *this = Special(fraction == 0 ? Kind::kInfinite : Kind::kNan, negative);
  } else if (biased == 0) {
    *this = FromInteger(negative, fraction, -1074);  // zero or subnormal
  } else {
    *this = FromInteger(negative, fraction | (std::uint64_t{1} << 52), biased - 1075);
  }
}

namespace {

// The wide value rounded to 64 bits, to nearest, ties to even. `high` and `low` are not
// both 0, and any jammed bit lies below the top bit of `low` once the value is normalised.
SoftwareIntermediate RoundWide(bool negative, Wide w) {
  int leading = 0;
  if (w.high == 0) {
    w.high = w.low;
    w.low = 0;
    w.scale -= 64;
  }
  leading = std::countl_zero(w.high);
  if (leading != 0) {
    w.high = (w.high << leading) | (w.low >> (64 - leading));
    w.low <<= leading;
    w.scale -= leading;
  }
  std::uint64_t significand = w.high;
  std::int32_t exponent = w.scale + 64;  // significand x 2^exponent
  if (w.low > kTopBit || (w.low == kTopBit && (significand & 1) != 0)) {
    ++significand;
    if (significand == 0) {  // carried out of the top: 2^64
      significand = kTopBit;
      ++exponent;
    }
  }
  return SoftwareIntermediate::FromInteger(negative, significand, exponent);
}

}  // namespace

SoftwareIntermediate operator+(SoftwareIntermediate a, SoftwareIntermediate b) {
  using Kind = SoftwareIntermediate::Kind;
  if (a.kind_ == Kind::kNan || b.kind_ == Kind::kNan) return a.kind_ == Kind::kNan ? a : b;
  if (a.kind_ == Kind::kInfinite || b.kind_ == Kind::kInfinite) {
    if (a.kind_ == Kind::kInfinite && b.kind_ == Kind::kInfinite && a.negative_ != b.negative_) {
      return SoftwareIntermediate::Special(Kind::kNan, true);  // the x87's default NaN
    }
    return a.kind_ == Kind::kInfinite ? a : b;
  }
  if (b.kind_ == Kind::kZero) {
    // Of two zeros the sum is -0 only when both are.
    if (a.kind_ == Kind::kZero) a.negative_ = a.negative_ && b.negative_;
    return a;
  }
  if (a.kind_ == Kind::kZero) return b;

  // a is the larger in magnitude.
  if (a.exponent_ < b.exponent_ ||
      (a.exponent_ == b.exponent_ && a.significand_ < b.significand_)) {
    std::swap(a, b);
  }
  const Wide larger{a.significand_, 0, a.exponent_ - 127};
  Wide smaller{b.significand_, 0, b.exponent_ - 127};
  const std::int64_t apart = std::int64_t{a.exponent_} - b.exponent_;
  if (apart >= 128) {
    smaller = Wide{0, 1, larger.scale};  // only its sticky bit is left
  } else if (apart > 0) {
    smaller = ShiftRightJammed(smaller, static_cast<int>(apart));
  }

  Wide sum{0, 0, larger.scale};
  if (a.negative_ == b.negative_) {
    sum.low = larger.low + smaller.low;
    const std::uint64_t carry = sum.low < larger.low ? 1 : 0;
    const std::uint64_t high = larger.high + smaller.high;
    sum.high = high + carry;
    if (high < larger.high || sum.high < high) {
      // Past 2^128: one bit to the right, and the carry in as the new top bit.
      sum = ShiftRightJammed(sum, 1);
      sum.high |= kTopBit;
    }
  } else {
    if (larger.high == smaller.high && larger.low == smaller.low) {
      return SoftwareIntermediate{};  // exact cancellation gives +0
    }
    sum.low = larger.low - smaller.low;
    const std::uint64_t borrow = larger.low < smaller.low ? 1 : 0;
    sum.high = larger.high - smaller.high - borrow;
  }
  return RoundWide(a.negative_, sum);
}

SoftwareIntermediate operator-(SoftwareIntermediate a) {
  a.negative_ = !a.negative_;
  return a;
}

SoftwareIntermediate operator-(SoftwareIntermediate a, SoftwareIntermediate b) { return a + -b; }

SoftwareIntermediate operator/(SoftwareIntermediate a, std::int32_t divisor) {
  using Kind = SoftwareIntermediate::Kind;
  const bool negative = a.negative_ != (divisor < 0);
  const std::uint64_t d =
      divisor < 0 ? 0 - static_cast<std::uint64_t>(divisor) : static_cast<std::uint64_t>(divisor);
  if (a.kind_ == Kind::kNan) return a;
  if (d == 0) {
    return SoftwareIntermediate::Special(a.kind_ == Kind::kZero ? Kind::kNan : Kind::kInfinite,
                                         a.kind_ == Kind::kZero || negative);
  }
  if (a.kind_ != Kind::kFinite) {
    a.negative_ = negative;
    return a;
  }
  // Long division of significand x 2^64 by the divisor, 32 bits at a time, so that every
  // step divides 64 bits by at most 32.
  const std::uint64_t words[4] = {a.significand_ >> 32, a.significand_ & 0xFFFFFFFF, 0, 0};
  std::uint64_t quotient[4] = {};
  std::uint64_t remainder = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t current = (remainder << 32) | words[i];
    quotient[i] = current / d;
    remainder = current % d;
  }
  Wide q{(quotient[0] << 32) | quotient[1], (quotient[2] << 32) | quotient[3], a.exponent_ - 127};
  q.low |= remainder != 0 ? 1 : 0;
  return RoundWide(negative, q);
}

bool operator==(const SoftwareIntermediate& a, const SoftwareIntermediate& b) {
  using Kind = SoftwareIntermediate::Kind;
  if (a.kind_ == Kind::kNan || b.kind_ == Kind::kNan) return false;
  if (a.kind_ == Kind::kZero || b.kind_ == Kind::kZero) return a.kind_ == b.kind_;
  if (a.kind_ != b.kind_ || a.negative_ != b.negative_) return false;
  return a.kind_ == Kind::kInfinite ||
         (a.exponent_ == b.exponent_ && a.significand_ == b.significand_);
}

SoftwareIntermediate SoftwareIntermediate::Floor() const {
  if (kind_ != Kind::kFinite || exponent_ >= 63) return *this;  // already whole
  if (exponent_ < 0) {                                          // below 1 in magnitude
    return negative_ ? FromInteger(true, 1, 0) : SoftwareIntermediate{};
  }
  const int fraction_bits = 63 - exponent_;
  const std::uint64_t unit = std::uint64_t{1} << fraction_bits;
  if ((significand_ & (unit - 1)) == 0) return *this;
  const std::uint64_t whole = significand_ & ~(unit - 1);
  if (!negative_) return FromInteger(false, whole, exponent_ - 63);
  // Below a negative value lies the next whole number of larger magnitude; a carry out of the
  // top makes it 2^64 x 2^(exponent - 63).
  const std::uint64_t up = whole + unit;
  return up == 0 ? FromInteger(true, 1, exponent_ + 1) : FromInteger(true, up, exponent_ - 63);
}

bool SoftwareIntermediate::RoundToInt32(std::int32_t& rounded) const {
  if (kind_ == Kind::kZero) {
    rounded = 0;
    return true;
  }
  if (kind_ != Kind::kFinite || exponent_ >= 31) return false;
  std::uint64_t whole = 0;
  std::uint64_t fraction = 0;  // in units of 2^-64
  if (exponent_ >= 0) {
    whole = significand_ >> (63 - exponent_);
    fraction = significand_ << (exponent_ + 1);
  } else if (exponent_ == -1) {
    fraction = significand_;
  } else {
    fraction = 1;  // below one half: only that it is not 0 matters
  }
  if (fraction > kTopBit || (fraction == kTopBit && (whole & 1) != 0)) ++whole;
  if (whole > (negative_ ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1)) return false;
  rounded = negative_ ? static_cast<std::int32_t>(0 - whole) : static_cast<std::int32_t>(whole);
  return true;
}

bool SoftwareIntermediate::ToDouble(double& stored) const {
  const std::uint64_t sign = negative_ ? kTopBit : 0;
  switch (kind_) {
    case Kind::kZero:
      stored = std::bit_cast<double>(sign);
      return true;
    case Kind::kInfinite:
      return false;
    case Kind::kNan:
      stored = std::bit_cast<double>(sign | 0x7FF8000000000000);
      return true;
    case Kind::kFinite:
      break;
  }
  if (exponent_ >= 1024) return false;
  // The bits a double keeps at this exponent: 53 when normal, fewer below 2^-1022, and none
  // below 2^-1075, where even the last subnormal's half is not reached.
  const std::int32_t kept = exponent_ >= -1022 ? 53 : exponent_ + 1075;
  if (kept < 0) {
    stored = std::bit_cast<double>(sign);
    return true;
  }
  const int dropped = 64 - kept;  // 11 to 64
  std::uint64_t mantissa = dropped == 64 ? 0 : significand_ >> dropped;
  const std::uint64_t rest =
      dropped == 64 ? significand_ : significand_ & ((std::uint64_t{1} << dropped) - 1);
  const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
  if (rest > half || (rest == half && (mantissa & 1) != 0)) ++mantissa;
  if (exponent_ < -1022) {
    // A subnormal, or the smallest normal number when rounding carried into bit 52: the bits
    // of either are the mantissa as it stands.
    stored = std::bit_cast<double>(sign | mantissa);
    return true;
  }
  std::int32_t biased = exponent_ + 1023;
  if (mantissa == std::uint64_t{1} << 53) {
    mantissa >>= 1;
    ++biased;
  }
  if (biased >= 0x7FF) return false;
  stored = std::bit_cast<double>(sign | (static_cast<std::uint64_t>(biased) << 52) |
                                 (mantissa & ((std::uint64_t{1} << 52) - 1)));
  return true;
}

std::ostream& operator<<(std::ostream& out, const SoftwareIntermediate& value) {
  if (value.negative()) out << '-';
  if (value.is_nan()) return out << "nan";
  if (value.is_infinite()) return out << "inf";
  if (value.is_zero()) return out << '0';
  const auto flags = out.flags();
  out << "0x" << std::hex << value.significand() << std::dec << 'p' << (value.exponent() - 63);
  out.flags(flags);
  return out;
}

}  // namespace zul
