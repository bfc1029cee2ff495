// NumericValue over arbitrary texts, judged by a slow reader of the number rules that works
// on the whole digit string and decides the double with exact integer arithmetic.

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conventions/number_conversion.h"
#include "exact_number.h"
#include "fuzz_support.h"

namespace zul::fuzz {
namespace {

constexpr std::size_t kExamined = 255;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What the rules make of a text: a value, a condition, or no meaningful value at all.
struct Expected {
  enum Kind { kValue, kCondition, kAnyValue } kind = kValue;
  double value = 0;     // kValue: bit for bit, the sign of zero included
  int condition = 0;    // kCondition
  int alternative = 0;  // kCondition: a second condition that is as right, or 0
  // kValue of a decimal number that is not its own double: the exact truncated value, so
  // that the result can be judged against it rather than against one chosen double.
  bool judge_rounding = false;
  bool negative = false;
  Natural digits;
  int power = 0;
};

// Whether a signed integer written as decimal digits lies within [low, high].
bool DigitsWithin(bool negative, std::string_view digits, std::int64_t low, std::int64_t high) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > 12) return false;
  std::int64_t magnitude = 0;
  for (const char c : digits) magnitude = magnitude * 10 + (c - '0');
  const std::int64_t value = negative ? -magnitude : magnitude;
  return value >= low && value <= high;
}

Expected ReadDecimal(std::string_view window) {
  // The filler bytes are nowhere in the number: take them all out first.
  std::string s;
  for (const char c : window) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s.push_back(c);
  }
  std::size_t k = 0;
  auto next = [&]() -> char { return k < s.size() ? s[k] : '\0'; };
  auto at_end = [&] { return k >= s.size(); };

  bool negative = false;
  if (!at_end() && (next() == '+' || next() == '-')) {
    negative = next() == '-';
    ++k;
  }
  std::string whole, fraction;
  bool point = false;
  while (!at_end()) {
    const char c = next();
    if (IsDigit(c)) {
      (point ? fraction : whole).push_back(c);
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    ++k;
  }
  bool letter = false;
  long exponent = 0;
  if (!at_end() && (next() == 'E' || next() == 'e' || next() == 'D' || next() == 'd')) {
    letter = true;
    ++k;
    bool exponent_negative = false;
    if (!at_end() && (next() == '+' || next() == '-')) {
      exponent_negative = next() == '-';
      ++k;
    }
    while (!at_end() && IsDigit(next())) {
      exponent = std::min(exponent * 10 + (next() - '0'), 32767L);
      ++k;
    }
    if (exponent_negative) exponent = -exponent;
  }
  char mark = 0;
  if (!at_end() && (next() == '#' || next() == '!' || next() == '%' || next() == '&')) {
    mark = next();
  }

  const std::string all = whole + fraction;
  const bool any_digit = !all.empty();
  std::optional<int> mark_condition;
  if (mark == '%' || mark == '&') {
    const bool integer = any_digit && !point && !letter;
    const bool fits = mark == '%' ? DigitsWithin(negative, all, -32768, 32767)
                                  : DigitsWithin(negative, all, -2147483648LL, 2147483647LL);
    if (!integer || !fits) mark_condition = 13;
  }

  Expected e;
  const std::size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) {
    // No digit but zeros: positive zero whatever the sign.
    if (mark_condition) {
      e.kind = Expected::kCondition;
      e.condition = *mark_condition;
    }
    return e;
  }
  // The first 18 significant digits, cut off; the rest only place the point.
  const std::string kept = all.substr(first, 18);
  const int power = static_cast<int>(whole.size()) - static_cast<int>(first + kept.size()) +
                    static_cast<int>(exponent);
  const int lead = power + static_cast<int>(kept.size());  // value in [10^(lead-1), 10^lead)
  // 18 digits fit in 64 bits.
  std::uint64_t kept_value = 0;
  for (const char c : kept) kept_value = kept_value * 10 + static_cast<std::uint64_t>(c - '0');
  const Natural digits(kept_value);

  // (2 - 2^-53) x 2^1023, the midpoint between the largest double and 2^1024.
  const Dyadic overflow_point{(std::uint64_t{1} << 54) - 1, 970};
  bool overflow = false;
  if (lead - 1 >= 309) {
    overflow = true;
  } else if (lead > -324) {
    overflow = CompareDecimalWithDyadic(digits, power, overflow_point) >= 0;
  }
  if (mark_condition || overflow) {
    e.kind = Expected::kCondition;
    // Which comes first when both hold is not fixed: the mark is read before the value.
    e.condition = mark_condition ? *mark_condition : 6;
    e.alternative = mark_condition && overflow ? 6 : 0;
    return e;
  }
  e.judge_rounding = true;
  e.negative = negative;
  e.digits = digits;
  e.power = power;
  if (lead <= -324) {
    // Below 10^-324, less than half the smallest subnormal: zero, with the sign kept.
    e.judge_rounding = false;
    e.value = negative ? -0.0 : 0.0;
  }
  return e;
}

int HexDigit(char c, int base) {
  int v = 99;
  if (IsDigit(c)) v = c - '0';
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v < base ? v : -1;
}

// `rest` starts after the "&".
Expected ReadHexOrOctal(std::string_view rest) {
  int base = 8;
  if (!rest.empty() && (rest[0] == 'H' || rest[0] == 'h')) {
    base = 16;
    rest.remove_prefix(1);
  } else if (!rest.empty() && (rest[0] == 'O' || rest[0] == 'o')) {
    rest.remove_prefix(1);
  }
  const std::string_view window = rest.substr(0, kExamined);
  std::size_t k = 0;
  bool negative = false;
  if (k < window.size() && (window[k] == '+' || window[k] == '-')) {
    negative = window[k] == '-';
    ++k;
  }
  std::uint64_t magnitude = 0;
  bool any_digit = false;
  bool huge = false;
  for (; k < window.size() && HexDigit(window[k], base) >= 0; ++k) {
    any_digit = true;
    magnitude = magnitude * static_cast<std::uint64_t>(base) +
                static_cast<std::uint64_t>(HexDigit(window[k], base));
    if (magnitude >> 32 != 0) huge = true;
    if (huge) magnitude = std::uint64_t{1} << 32;  // keep it from wrapping back down
  }
  const char mark = k < window.size() ? window[k] : '\0';

  Expected e;
  if (huge) {
    // Digits reaching 2^32 give no meaningful value.
    e.kind = Expected::kAnyValue;
    return e;
  }
  const std::int64_t value =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if ((mark == '%' && (!any_digit || value < -32768 || value > 65535)) ||
      (mark == '&' && (!any_digit || value < -2147483648LL || value > 2147483647LL))) {
    e.kind = Expected::kCondition;
    e.condition = 13;
    return e;
  }
  const auto bits = static_cast<std::uint32_t>(value);
  if ((bits >> 16) == 0 && mark != '&') {
    e.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
  } else {
    e.value = static_cast<std::int32_t>(bits);
  }
  return e;
}

Expected Reference(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() &&
         (text[start] == ' ' || text[start] == '\t' || text[start] == '\n')) {
    ++start;
  }
  text.remove_prefix(start);
  if (!text.empty() && text[0] == '&') return ReadHexOrOctal(text.substr(1));
  return ReadDecimal(text.substr(0, kExamined));
}

std::string ShownDouble(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (%a)", value, value);
  return text;
}

// The result is the truncated value rounded to the nearest double, halves to even: no
// farther from it than the midpoints with its neighbours, and on a midpoint only when even.
bool RoundedCorrectly(const Expected& e, double result) {
  if (std::signbit(result) != e.negative) return false;
  const double r = std::fabs(result);
  if (!std::isfinite(r)) return false;
  const bool even = (ToDyadic(r).mantissa & 1) == 0;
  if (r > 0) {
    const int below =
        CompareDecimalWithDyadic(e.digits, e.power, Midpoint(std::nextafter(r, 0.0), r));
    if (below < 0 || (below == 0 && !even)) return false;
  }
  if (r == DBL_MAX) {
    const Dyadic overflow_point{(std::uint64_t{1} << 54) - 1, 970};
    return CompareDecimalWithDyadic(e.digits, e.power, overflow_point) < 0;
  }
  const int above =
      CompareDecimalWithDyadic(e.digits, e.power, Midpoint(r, std::nextafter(r, DBL_MAX)));
  return above < 0 || (above == 0 && even);
}

}  // namespace
}  // namespace zul::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zul::fuzz;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Expected expected = Reference(text);
  double result = 0;
  const int condition = ConditionOf([&] { result = zul::NumericValue(text); });

  const std::string shown = "NumericValue(" + Shown(text) + ")";
  switch (expected.kind) {
    case Expected::kAnyValue:
      Check(condition == 0 || condition == 13, shown + " raised " + std::to_string(condition));
      break;
    case Expected::kCondition:
      Check(condition == expected.condition ||
                (expected.alternative != 0 && condition == expected.alternative),
            shown + " gave " + (condition ? std::to_string(condition) : ShownDouble(result)) +
                ", expected condition " + std::to_string(expected.condition));
      break;
    case Expected::kValue:
      Check(condition == 0, shown + " raised " + std::to_string(condition) + ", expected a value");
      if (expected.judge_rounding) {
        Check(RoundedCorrectly(expected, result),
              shown + " gave " + ShownDouble(result) +
                  ", not the nearest double to the truncated value");
      } else {
        Check(std::bit_cast<std::uint64_t>(result) == std::bit_cast<std::uint64_t>(expected.value),
              shown + " gave " + ShownDouble(result) + ", expected " + ShownDouble(expected.value));
      }
      break;
  }
  return 0;
}
