// FormatNumber over arbitrary doubles and patterns of "#" and ",", judged by a slow
// formatter that starts from the exact decimal expansion of the double and does every step
// on digit strings. A value within a thousandth of a unit of a halfway point at the
// sixteenth digit may round either way, so there the reference offers both results.

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/format_number.h"
#include "exact_number.h"
#include "fuzz_support.h"

namespace zul::fuzz {
namespace {

// Digits without leading zeros and the count of them before the point.
struct Decimal {
  std::string digits;
  int point = 0;
};

// Adds one unit in the last place of the digits.
Decimal RoundUp(Decimal d) {
  int k = static_cast<int>(d.digits.size()) - 1;
  while (k >= 0 && d.digits[static_cast<std::size_t>(k)] == '9') {
    d.digits[static_cast<std::size_t>(k)] = '0';
    --k;
  }
  if (k >= 0) {
    ++d.digits[static_cast<std::size_t>(k)];
  } else {
    d.digits.insert(d.digits.begin(), '1');
    d.digits.pop_back();
    ++d.point;
  }
  return d;
}

// The magnitude taken to 16 significant digits: one result, or two near a halfway point.
std::vector<Decimal> SixteenDigitForms(const DecimalExpansion& exact) {
  Decimal d{exact.digits, exact.point};
  if (d.digits.size() <= 16) return {d};
  const std::string rest = d.digits.substr(16);
  d.digits.resize(16);
  const bool near_half = rest.compare(0, 3, "499") == 0 || rest.compare(0, 3, "500") == 0 ||
                         rest == "5" || rest == "50";
  if (near_half) return {d, RoundUp(d)};
  if (rest[0] >= '5') return {RoundUp(d)};
  return {d};
}

// The whole number N, halves up, as digits without leading zeros ("" for 0).
std::string RoundToWhole(const Decimal& d) {
  if (d.digits.empty() || d.point < 0) return "";
  if (d.point == 0) return d.digits[0] >= '5' ? "1" : "";
  std::string whole = d.digits.substr(0, static_cast<std::size_t>(d.point));
  whole.resize(static_cast<std::size_t>(d.point), '0');
  if (static_cast<std::size_t>(d.point) < d.digits.size() &&
      d.digits[static_cast<std::size_t>(d.point)] >= '5') {
    Decimal up = RoundUp({whole, static_cast<int>(whole.size())});
    whole = up.digits;
    whole.resize(static_cast<std::size_t>(up.point), '0');
  }
  return whole;
}

std::string Grouped(const std::string& digits, bool separators) {
  if (!separators) return digits;
  std::string out;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k != 0 && (digits.size() - k) % 3 == 0) out.push_back(',');
    out.push_back(digits[k]);
  }
  return out;
}

std::string ExponentForm(const std::string& n, bool negative, int width) {
  const std::size_t k = width == 1 ? 1 : static_cast<std::size_t>(width - 1);
  std::string d = n.substr(0, k);
  d.resize(k, '0');
  int e = static_cast<int>(n.size()) - static_cast<int>(k);
  if (n.size() > k && n[k] >= '5') {
    const Decimal up = RoundUp({d, static_cast<int>(k)});
    d = up.digits;
    e += up.point - static_cast<int>(k);
  }
  std::string out = "%";
  if (width == 1) {
    if (negative) out += "%-";
  } else {
    out += negative ? '-' : ' ';
  }
  out += d;
  out += 'D';
  out += e < 0 ? '-' : '+';
  const int magnitude = std::abs(e);
  if (magnitude >= 100) {
    out += '%';
  } else {
    out += static_cast<char>('0' + magnitude / 10);
  }
  out += static_cast<char>('0' + magnitude % 10);
  return out;
}

std::string Field(const std::string& n, bool negative, int width, bool separators) {
  std::string shown = Grouped(n, separators);
  const int needed = static_cast<int>(shown.size()) + (negative ? 1 : 0);
  if (needed <= width) {
    int length = needed;
    if (n.empty() && needed < width) {
      shown = "0";
      ++length;
    }
    return std::string(static_cast<std::size_t>(width - length), ' ') + (negative ? "-" : "") +
           shown;
  }
  if (needed <= width + 4) return "%" + std::string(negative ? "-" : "") + shown;
  return ExponentForm(n, negative, width);
}

struct Pattern {
  std::string lead;
  int width = 0;
  bool separators = false;
};

// Every acceptable result, or the condition when the pattern is refused.
struct Expected {
  int condition = 0;
  std::vector<std::string> results;
};

Expected Reference(std::string_view pattern_text, double value) {
  const std::size_t first = pattern_text.find('#');
  if (first == std::string_view::npos || pattern_text.size() - first > 24) return {5, {}};
  if (!std::isfinite(value)) return {6, {}};
  Pattern p{std::string(pattern_text.substr(0, first)),
            static_cast<int>(pattern_text.size() - first),
            pattern_text.find(',', first) != std::string_view::npos};
  const bool negative = value < 0;
  Expected e;
  for (const Decimal& d : SixteenDigitForms(ExactDecimal(std::fabs(value)))) {
    std::string result = p.lead + Field(RoundToWhole(d), negative, p.width, p.separators);
    if (e.results.empty() || e.results.front() != result) e.results.push_back(result);
  }
  return e;
}

std::string ShownDouble(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (%a)", value, value);
  return text;
}

// The promises that hold whatever the reference says: the three forms and their lengths,
// and the digits of a whole number below 10^15 exactly when it fits or shows all its digits.
void CheckShape(const std::string& result, std::string_view pattern, double value) {
  const std::size_t first = pattern.find('#');
  const std::string_view lead = pattern.substr(0, first);
  const auto width = static_cast<std::size_t>(pattern.size() - first);
  const std::string shown =
      "FormatNumber(" + Shown(pattern) + ", " + ShownDouble(value) + ") = " + Shown(result);
  Check(result.compare(0, lead.size(), lead) == 0, shown + ": the lead commas are missing");
  const std::string field = result.substr(lead.size());
  Check(!field.empty(), shown + ": empty field");
  if (field[0] != '%') {
    Check(field.size() == width, shown + ": a fitting value is not the field's width");
    Check(field.back() != ' ', shown + ": the last position is blank");
  } else if (field.find('D') == std::string::npos) {
    Check(field.size() > width + 1 && field.size() <= width + 5,
          shown + ": the \"%\" form is not one to four positions too wide");
  } else {
    Check(field.size() == (width == 1 ? (value < 0 ? 8u : 6u) : width + 5),
          shown + ": the exponent form has the wrong length");
  }
  if (value == std::floor(value) && std::fabs(value) < 1e15 &&
      field.find('D') == std::string::npos) {
    const auto whole = static_cast<std::int64_t>(std::fabs(value));
    std::string digits;
    for (const char c : field) {
      if (c >= '0' && c <= '9') digits.push_back(c);
    }
    Check(digits == std::to_string(whole), shown + ": the digits are not the whole number");
    Check((field.find('-') != std::string::npos) == (value < 0), shown + ": the sign is wrong");
  }
}

double MakeValue(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:  // any double at all
      return std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
    case 1:  // a whole number, as counts and thousands are
      return static_cast<double>(
          in.ConsumeIntegralInRange<std::int64_t>(-9999999999999999, 9999999999999999));
    case 2: {  // at or next to a half
      const double half =
          static_cast<double>(in.ConsumeIntegralInRange<std::int64_t>(-99999999, 99999999)) + 0.5;
      const int steps = in.ConsumeIntegralInRange(-3, 3);
      double v = half;
      for (int k = 0; k < std::abs(steps); ++k) v = std::nextafter(v, steps < 0 ? -1e300 : 1e300);
      return v;
    }
    default: {  // a round number of any size, where the forms change
      const double mantissa =
          static_cast<double>(in.ConsumeIntegralInRange<std::int64_t>(-99999, 99999));
      return mantissa * std::pow(10.0, in.ConsumeIntegralInRange(-20, 300));
    }
  }
}

}  // namespace
}  // namespace zul::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zul::fuzz;
  FuzzedDataProvider in(data, size);
  const auto length = in.ConsumeIntegralInRange<std::size_t>(0, 28);
  std::string pattern;
  for (std::size_t k = 0; k < length; ++k) pattern.push_back(in.ConsumeBool() ? ',' : '#');
  const double value = MakeValue(in);

  const Expected expected = Reference(pattern, value);
  std::string result;
  const int condition = ConditionOf([&] { result = zul::FormatNumber(pattern, value); });
  const std::string shown = "FormatNumber(" + Shown(pattern) + ", " + ShownDouble(value) + ")";
  if (expected.condition != 0) {
    Check(condition == expected.condition,
          shown + " gave " + (condition ? std::to_string(condition) : Shown(result)) +
              ", expected condition " + std::to_string(expected.condition));
    return 0;
  }
  Check(condition == 0, shown + " raised " + std::to_string(condition));
  bool matches = false;
  for (const auto& r : expected.results) matches = matches || r == result;
  Check(matches, shown + " = " + Shown(result) + ", expected " + Shown(expected.results.front()) +
                     (expected.results.size() > 1 ? " or " + Shown(expected.results.back()) : ""));
  CheckShape(result, pattern, value);
  return 0;
}
