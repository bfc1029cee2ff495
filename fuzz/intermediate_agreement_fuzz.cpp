// The software intermediate against the x87's long double: the same operations on the same
// values, in any order, must give the same number to the bit after every step (the sign of a
// zero included; a NaN only has to be a NaN on both), the same stored double or the same
// "Overflow", and the same 16-bit integer or the same "Overflow".
//
// Input: a sequence of steps, each an operation byte and its operand's bytes, little-endian:
//   0 d8  add a double          1 i4  add a 32-bit size      2 d8  subtract a double
//   3 i4  divide by an integer  4     Floor((x + 500) / 1000) 5     Floor
//   6     store to a double, going on from what was stored (from 0 after "Overflow")
//   7     round to a 16-bit integer
//   8 s1 m8 e2  set to +-m x 2^e, e within -1200 to 1200
// The running value starts at 0, as a total does.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "conventions/number_conversion.h"
#include "conventions/software_intermediate.h"
#include "fuzz_support.h"

#ifndef ZUL_HARDWARE_INTERMEDIATE
#error "the agreement harness needs the x87's long double to compare with"
#endif

namespace zul::fuzz {
namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  [[nodiscard]] bool Has(std::size_t n) const { return size_ - pos_ >= n; }
  std::uint64_t Take(std::size_t n) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) value |= std::uint64_t{data_[pos_ + i]} << (8 * i);
    pos_ += n;
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// The hardware value in the software type's terms, read from its 80 bits.
SoftwareIntermediate FromHardware(long double x) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &x, sizeof x);
  std::uint64_t significand = 0;
  std::memcpy(&significand, bytes, 8);
  const unsigned sign_and_exponent = bytes[8] | (unsigned{bytes[9]} << 8);
  const bool negative = (sign_and_exponent & 0x8000) != 0;
  const int biased = static_cast<int>(sign_and_exponent & 0x7FFF);
  if (biased == 0x7FFF) {
    const double special = (significand << 1) == 0 ? HUGE_VAL : std::nan("");
    return negative ? -SoftwareIntermediate{special} : SoftwareIntermediate{special};
  }
  // An x87 subnormal (biased 0) is 2^-16382 x the significand's bits over 2^63.
  return SoftwareIntermediate::FromInteger(negative, significand,
                                           (biased == 0 ? 1 : biased) - 16383 - 63);
}

std::string Described(const SoftwareIntermediate& x) {
  std::ostringstream out;
  out << x;
  return out.str();
}

bool Same(const SoftwareIntermediate& a, const SoftwareIntermediate& b) {
  if (a.is_nan() || b.is_nan()) return a.is_nan() && b.is_nan();
  return a.negative() == b.negative() && a.is_zero() == b.is_zero() &&
         a.is_infinite() == b.is_infinite() && a.significand() == b.significand() &&
         a.exponent() == b.exponent();
}

void Run(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  long double hardware = 0;
  SoftwareIntermediate software = 0;
  std::string steps;
  while (in.Has(1)) {
    const auto op = static_cast<int>(in.Take(1) % 9);
    steps += std::to_string(op);
    switch (op) {
      case 0:
      case 2: {
        if (!in.Has(8)) return;
        const double d = std::bit_cast<double>(in.Take(8));
        hardware = op == 0 ? hardware + d : hardware - d;
        software = op == 0 ? software + d : software - d;
        break;
      }
      case 1: {
        if (!in.Has(4)) return;
        const auto size_value = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.Take(4)));
        hardware += size_value;
        software = software + size_value;
        break;
      }
      case 3: {
        if (!in.Has(4)) return;
        const auto divisor = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.Take(4)));
        hardware /= divisor;
        software = software / divisor;
        break;
      }
      case 4:
        hardware = Floor((hardware + 500) / 1000);
        software = Floor((software + 500) / 1000);
        break;
      case 5:
        hardware = Floor(hardware);
        software = Floor(software);
        break;
      case 6: {
        double hardware_stored = 0;
        double software_stored = 0;
        const int hardware_condition =
            ConditionOf([&] { hardware_stored = StoreDouble(hardware); });
        const int software_condition =
            ConditionOf([&] { software_stored = StoreDouble(software); });
        Check(hardware_condition == software_condition &&
                  (std::isnan(hardware_stored) ? std::isnan(software_stored)
                                               : std::bit_cast<std::uint64_t>(hardware_stored) ==
                                                     std::bit_cast<std::uint64_t>(software_stored)),
              [&] {
                std::ostringstream out;
                out << "steps " << steps << ": storing " << Described(software)
                    << " gives condition " << software_condition << " and " << std::hexfloat
                    << software_stored << ", the hardware " << hardware_condition << " and "
                    << hardware_stored;
                return out.str();
              });
        hardware = hardware_condition == 0 ? hardware_stored : 0;
        software = software_condition == 0 ? software_stored : 0;
        break;
      }
      case 7: {
        int hardware_rounded = 0;
        int software_rounded = 0;
        const int hardware_condition =
            ConditionOf([&] { hardware_rounded = RoundToInteger(hardware); });
        const int software_condition =
            ConditionOf([&] { software_rounded = RoundToInteger(software); });
        Check(hardware_condition == software_condition && hardware_rounded == software_rounded,
              [&] {
                return "steps " + steps + ": rounding " + Described(software) + " gives " +
                       std::to_string(software_rounded) + " (condition " +
                       std::to_string(software_condition) + "), the hardware " +
                       std::to_string(hardware_rounded) + " (condition " +
                       std::to_string(hardware_condition) + ")";
              });
        break;
      }
      default: {
        if (!in.Has(11)) return;
        const bool negative = (in.Take(1) & 1) != 0;
        const std::uint64_t m = in.Take(8);
        const auto e = static_cast<int>(static_cast<std::int16_t>(in.Take(2)) % 1201);
        hardware = std::ldexp(static_cast<long double>(m), e);
        if (negative) hardware = -hardware;
        software = SoftwareIntermediate::FromInteger(negative, m, e);
        break;
      }
    }
    const SoftwareIntermediate seen = FromHardware(hardware);
    Check(Same(seen, software), [&] {
      return "steps " + steps + ": the software gives " + Described(software) + ", the hardware " +
             Described(seen);
    });
  }
}

}  // namespace
}  // namespace zul::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zul::fuzz::Run(data, size);
  return 0;
}
