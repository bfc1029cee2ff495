#include "conventions/format_number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/run_time_condition.h"
#include "conventions/text.h"

namespace zul {
namespace {

constexpr std::string_view k24 = "########################";
constexpr std::string_view k24Grouped = "#,######################";
constexpr std::string_view k25 = "#########################";
static_assert(k24.size() == 24 && k24Grouped.size() == 24 && k25.size() == 25);

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kSmallest = std::numeric_limits<double>::denorm_min();

struct FormatCase {
  std::string_view pattern;
  double value;
  std::string_view expected;
};

// The two patterns of the program across every place they change form.
constexpr FormatCase kProgramPatternCases[] = {
    {"##,###", 0, "     0"},
    {"##,###", 5, "     5"},
    {"##,###", 999, "   999"},
    {"##,###", 1000, " 1,000"},
    {"##,###", 1234, " 1,234"},
    {"##,###", 9999, " 9,999"},
    {"##,###", 12345, "12,345"},
    {"##,###", 99999, "99,999"},
    {"##,###", 100000, "%100,000"},
    {"##,###", 123456, "%123,456"},
    {"##,###", 1234567, "%1,234,567"},
    {"##,###", -5, "    -5"},
    {"##,###", -1234, "-1,234"},
    {"##,###", 0.5, "     1"},
    {"##,###", 1.5, "     2"},
    {"##,###", 2.5, "     3"},
    {"##,###", -0.4, "    -0"},
    {"##,###", -2.5, "    -3"},
    {"##,###", 9999.5, "10,000"},  // the carry adds a digit and a separator
    {"##,###", -9999, "-9,999"},
    {"##,###", -10000, "%-10,000"},
    {"##,###", -99999, "%-99,999"},
    {"##,###", -100000, "%-100,000"},
    {"##,###", 12345678, "%12,345,678"},
    {"##,###", -1234567, "%-1,234,567"},
    {"##,###", 123456789, "% 12346D+04"},
    {"##,###", -12345678, "%-12346D+03"},
    {"##,###", 1234567890, "% 12346D+05"},
    {"##,###", -123456789, "%-12346D+04"},
    {"##,###", 1e15, "% 10000D+11"},
    {"##,###", 1e100, "% 10000D+96"},
    {"##,###", 1e300, "% 10000D+%6"},

    {"###,###", 0, "      0"},
    {"###,###", 5, "      5"},
    {"###,###", 999, "    999"},
    {"###,###", 1000, "  1,000"},
    {"###,###", 1234, "  1,234"},
    {"###,###", 9999, "  9,999"},
    {"###,###", 12345, " 12,345"},
    {"###,###", 99999, " 99,999"},
    {"###,###", 100000, "100,000"},
    {"###,###", 123456, "123,456"},
    {"###,###", 1234567, "%1,234,567"},
    {"###,###", -5, "     -5"},
    {"###,###", -1234, " -1,234"},
    {"###,###", 0.5, "      1"},
    {"###,###", 1.5, "      2"},
    {"###,###", 2.5, "      3"},
    {"###,###", -0.4, "     -0"},
    {"###,###", -2.5, "     -3"},
    {"###,###", 9999.5, " 10,000"},
    {"###,###", -9999, " -9,999"},
    {"###,###", -10000, "-10,000"},
    {"###,###", -99999, "-99,999"},
    {"###,###", -100000, "%-100,000"},
    {"###,###", 12345678, "%12,345,678"},
    {"###,###", -1234567, "%-1,234,567"},
    {"###,###", 123456789, "%123,456,789"},
    {"###,###", -12345678, "%-12,345,678"},
    {"###,###", 1234567890, "% 123457D+04"},
    {"###,###", -123456789, "%-123457D+03"},
    {"###,###", 1e15, "% 100000D+10"},
    {"###,###", 1e100, "% 100000D+95"},
    {"###,###", 1e300, "% 100000D+%5"},

    // The last value of each form and the first of the next.
    {"##,###", 99999.5, "%100,000"},  // the carry leaves the field
    {"##,###", 99999999, "%99,999,999"},
    {"##,###", 100000000, "% 10000D+04"},
    {"##,###", -9999999, "%-9,999,999"},
    {"##,###", -10000000, "%-10000D+03"},
    {"###,###", 999999, "999,999"},
    {"###,###", 1000000, "%1,000,000"},
    {"###,###", 999999999, "%999,999,999"},
    {"###,###", -99999999, "%-99,999,999"},
    {"###,###", -100000000, "%-100000D+03"},
};

// Rounding: halves away from zero, after the value is first taken to 16 significant
// digits of its exact binary value.
constexpr FormatCase kRoundingCases[] = {
    {"##,###", 0.4, "     0"},
    {"##,###", -0.5, "    -1"},
    {"##,###", 2.4999999999999996, "     3"},   // 16 digits make it 2.5 first
    {"##,###", -2.4999999999999996, "    -3"},  // and so on the negative side
    {"##,###", 1.4999999999999998, "     2"},
    {"##,###", 0.49999999999999994, "     0"},  // 16 digits keep it below one half
    {"##,###", -0.0, "     0"},                 // negative zero shows no sign
    {"#", -0.0, "0"},
    {"##,###", kSmallest, "     0"},
    {"##,###", -kSmallest, "    -0"},
    // The 16th digit decides even where the fraction has fewer digits left: this double is
    // 100000000000000.484375, taken to 100000000000000.5 and so rounded up.
    {k24, 100000000000000.484375, "         100000000000001"},
    {k24, 100000000000000.4375, "         100000000000000"},  // 16 digits give .4
    {k24, 999999999999999.5, "        1000000000000000"},
    // Every whole number below 10^16 is shown as it is; larger ones keep 16 digits.
    {k24, 9999999999999998.0, "        9999999999999998"},
    {k24, 1e16, "       10000000000000000"},
    {k24, 10000000000000002.0, "       10000000000000000"},
    {k24, 123456789012345678.0, "      123456789012345700"},
    // The double nearest 10^23 lies below it; its own 16 digits are all nines.
    {k24, 1e23, " 99999999999999990000000"},
    {k24, 1e24, "%1000000000000000000000000"},  // while this one rounds up to 10^24
};

// Fields other than the program's own: one position, commas anywhere, commas before the
// field, no separators, the widest fields.
constexpr FormatCase kFieldShapeCases[] = {
    // One position: the exponent form has no sign position, a negative value "%-" there.
    {"#", 0, "0"},
    {"#", 5, "5"},
    {"#", 0.4, "0"},
    {"#", -0.4, "-"},  // no room for the "0", but the sign stays
    {"#", 9.5, "%10"},
    {"#", 12, "%12"},
    {"#", -1, "%-1"},
    {"#", 99999, "%99999"},
    {"#", -9999, "%-9999"},
    {"#", 123456, "%1D+05"},
    {"#", -123456, "%%-1D+05"},
    {"#", -10000, "%%-1D+04"},
    {"#", 9999999, "%1D+07"},  // rounding to one digit carries into the exponent
    {"#", -kLargest, "%%-2D+%8"},

    // A "," is a position like "#"; where it stands does not matter.
    {"#,", 0, " 0"},
    {"#,", 5, " 5"},
    {"#,", 12, "12"},
    {"#,", -5, "-5"},
    {"#,", 123, "%123"},
    {"#,", 1234, "%1,234"},
    {"#,", 1234567, "% 1D+06"},
    {"#####,", 123, "   123"},
    {"#####,", 1234, " 1,234"},
    {"#,#####", 1234567, "%1,234,567"},

    // Without a "," in the field there are no separators.
    {"###", 1234, "%1234"},
    {"###", 1234567, "%1234567"},
    {"###", 12345678, "% 12D+06"},

    // Commas before the first "#" stand in front of every form.
    {",##", 5, ", 5"},
    {",##", 100, ",%100"},
    {",##", 1234, ",%1234"},
    {",##", 1234567, ",% 1D+06"},
    {",,##,###", 1234, ",, 1,234"},
    {",,##,###", -1234567, ",,%-1,234,567"},

    // Rounding to the exponent form's digits can carry into the next power of ten.
    {"##,###", 999994999, "% 99999D+04"},
    {"##,###", 999995000, "% 10000D+05"},

    // Exponents from 100 on show "%" and their last digit.
    {"##,###", 1e103, "% 10000D+99"},
    {"##,###", 1e104, "% 10000D+%0"},
    {"##,###", -1e300, "%-10000D+%6"},
    {"##,###", kLargest, "% 17977D+%4"},
    {"###,###", kLargest, "% 179769D+%3"},

    // The widest field. Its exponent form has more digits than 16, so they end in zeros.
    {k24, 0, "                       0"},
    {k24, kLargest, "% 17976931348623160000000D+%6"},
    {",,########################", 5, ",,                       5"},
    {k24Grouped, 1e17, " 100,000,000,000,000,000"},
    {k24Grouped, 1e20, "%100,000,000,000,000,000,000"},
    {k24Grouped, -1e20, "%-100,000,000,000,000,000,000"},
    // A number of fewer digits than D has: D is padded with zeros, the exponent negative.
    {k24Grouped, 1e21, "% 10000000000000000000000D-01"},
};

void ExpectCases(std::span<const FormatCase> cases) {
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatNumber(c.pattern, c.value), c.expected)
        << "pattern \"" << c.pattern << "\" with " << std::hexfloat << c.value;
  }
}

TEST(FormatNumber, ProgramPatternsMatchTable) { ExpectCases(kProgramPatternCases); }
TEST(FormatNumber, RoundsHalvesAwayFromZeroAfterSixteenDigits) { ExpectCases(kRoundingCases); }
TEST(FormatNumber, OtherFieldShapesMatchTable) { ExpectCases(kFieldShapeCases); }

int ConditionOf(std::string_view pattern, double value) {
  try {
    static_cast<void>(FormatNumber(pattern, value));
  } catch (const RunTimeCondition& raised) {
    return raised.number();
  }
  return 0;
}

TEST(FormatNumber, PatternWithoutFieldOrTooWideIsIllegal) {
  EXPECT_EQ(ConditionOf("", 1), Number(Condition::kIllegalFunctionCall));
  EXPECT_EQ(ConditionOf(",", 1), Number(Condition::kIllegalFunctionCall));
  EXPECT_EQ(ConditionOf(",,,", 1), Number(Condition::kIllegalFunctionCall));
  EXPECT_EQ(ConditionOf(k25, 1), Number(Condition::kIllegalFunctionCall));
  EXPECT_EQ(ConditionOf("#,,,,,,,,,,,,,,,,,,,,,,,,", 1), Number(Condition::kIllegalFunctionCall));
  // Commas before the field are not positions of it.
  EXPECT_EQ(ConditionOf(",,,,########################", 1), 0);
  EXPECT_EQ(ConditionOf(k24Grouped, 1), 0);
}

// The copy of the pattern needs its room; the result needs none.
TEST(FormatNumber, PatternCopyNeedsRoomInTextSpace) {
  TextSpace just_enough(6);
  {
    ScopedTextSpace scope(just_enough);
    EXPECT_EQ(FormatNumber("##,###", 1234), " 1,234");
    EXPECT_EQ(FormatNumber("##,###", 1234), " 1,234");  // each call's copy replaces the last
    EXPECT_EQ(just_enough.used(), 0u);
  }
  TextSpace one_short(5);
  ScopedTextSpace scope(one_short);
  EXPECT_EQ(ConditionOf("##,###", 1234), Number(Condition::kOutOfStringSpace));
  EXPECT_EQ(one_short.used(), 0u);
  // The copy is made as the call begins, before the pattern is read.
  EXPECT_EQ(ConditionOf(k25, 1234), Number(Condition::kOutOfStringSpace));
  EXPECT_EQ(ConditionOf("", 1234), Number(Condition::kIllegalFunctionCall));
}

TEST(FormatNumber, ValueBeyondDoubleRangeIsOverflow) {
  EXPECT_EQ(ConditionOf("##,###", std::numeric_limits<double>::infinity()),
            Number(Condition::kOverflow));
  EXPECT_EQ(ConditionOf("##,###", std::numeric_limits<double>::quiet_NaN()),
            Number(Condition::kOverflow));
}

// ---------------------------------------------------------------------------------------
// Over many values and fields: every result reads back as one of the three forms, with
// the right length and sign, and shows the value it was given.

struct Shape {
  std::string pattern;
  std::size_t lead = 0;  // commas before the field
  int width = 0;
  bool separators = false;
};

Shape RandomShape(std::mt19937_64& rng) {
  Shape shape;
  shape.lead = static_cast<std::size_t>(rng() % 3);
  shape.width = static_cast<int>(rng() % 24) + 1;
  shape.pattern.assign(shape.lead, ',');
  shape.pattern.push_back('#');
  const bool grouped = rng() % 2 == 0;
  for (int i = 1; i < shape.width; ++i) {
    const bool comma = grouped && rng() % 4 == 0;
    shape.pattern.push_back(comma ? ',' : '#');
    shape.separators = shape.separators || comma;
  }
  return shape;
}

enum class Form { kInField, kAllDigits, kExponent };

struct Reading {
  Form form = Form::kInField;
  bool negative = false;
  std::string digits;  // the whole number without separators; D in the exponent form
  int exponent_sign = 1;
  int exponent_tens = 0;  // -1 when the exponent shows "%" for three digits
  int exponent_units = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits without a leading 0 (a lone "0" aside), grouped by three from the right when
// the field has separators and not grouped at all otherwise.
bool ReadGrouped(std::string_view shown, bool separators, std::string& digits) {
  digits.clear();
  std::size_t group = 0;
  for (std::size_t i = shown.size(); i-- > 0;) {
    const char c = shown[i];
    if (c == ',') {
      if (!separators || group != 3 || i == 0) return false;
      group = 0;
      continue;
    }
    if (!IsDigit(c) || (separators && group == 3)) return false;
    ++group;
    digits.insert(digits.begin(), c);
  }
  if (digits.empty()) return false;
  return digits[0] != '0' || digits == "0";
}

::testing::AssertionResult ReadResult(const Shape& shape, std::string_view result, Reading& r) {
  using ::testing::AssertionFailure;
  if (result.substr(0, shape.lead) != std::string(shape.lead, ',')) {
    return AssertionFailure() << "commas before the field are lost";
  }
  std::string_view field = result.substr(shape.lead);
  const auto width = static_cast<std::size_t>(shape.width);
  if (field.empty()) return AssertionFailure() << "empty field";

  if (field[0] != '%') {
    r.form = Form::kInField;
    if (field.size() != width) return AssertionFailure() << "field is not its width";
    field.remove_prefix(std::min(field.find_first_not_of(' '), field.size()));
    r.negative = !field.empty() && field[0] == '-';
    if (r.negative) field.remove_prefix(1);
    if (field.empty()) {
      if (r.negative && width == 1) return ::testing::AssertionSuccess();
      return AssertionFailure() << "no digits";
    }
    if (!ReadGrouped(field, shape.separators, r.digits)) {
      return AssertionFailure() << "badly grouped digits";
    }
    return ::testing::AssertionSuccess();
  }

  const std::size_t d = field.find('D');
  if (d == std::string_view::npos) {
    r.form = Form::kAllDigits;
    if (field.size() <= width + 1 || field.size() > width + 5) {
      return AssertionFailure() << "\"%\" form of the wrong length";
    }
    field.remove_prefix(1);
    r.negative = field[0] == '-';
    if (r.negative) field.remove_prefix(1);
    if (!ReadGrouped(field, shape.separators, r.digits) || r.digits == "0") {
      return AssertionFailure() << "badly grouped digits";
    }
    return ::testing::AssertionSuccess();
  }

  r.form = Form::kExponent;
  std::size_t at = 1;
  if (width == 1) {
    r.negative = field.substr(1, 2) == "%-";
    if (r.negative) at = 3;
    if (field.size() != (r.negative ? 8u : 6u)) return AssertionFailure() << "wrong length";
  } else {
    if (field.size() != width + 5) return AssertionFailure() << "wrong length";
    if (field[1] != ' ' && field[1] != '-') return AssertionFailure() << "no sign position";
    r.negative = field[1] == '-';
    at = 2;
  }
  const std::size_t k = width == 1 ? 1 : width - 1;
  if (d != at + k) return AssertionFailure() << "D has the wrong number of digits";
  r.digits = std::string(field.substr(at, k));
  for (const char c : r.digits) {
    if (!IsDigit(c)) return AssertionFailure() << "D is not digits";
  }
  if (r.digits[0] == '0') return AssertionFailure() << "D begins with 0";
  const std::string_view e = field.substr(d + 1);
  if (e.size() != 3 || (e[0] != '+' && e[0] != '-') || (!IsDigit(e[1]) && e[1] != '%') ||
      !IsDigit(e[2])) {
    return AssertionFailure() << "malformed exponent";
  }
  r.exponent_sign = e[0] == '-' ? -1 : 1;
  r.exponent_tens = e[1] == '%' ? -1 : e[1] - '0';
  r.exponent_units = e[2] - '0';
  if (r.exponent_sign < 0 && r.exponent_tens < 0) {
    return AssertionFailure() << "three-digit negative exponent";
  }
  return ::testing::AssertionSuccess();
}

int GroupedLength(std::size_t digits, bool separators) {
  const int n = static_cast<int>(digits);
  return separators && n > 0 ? n + (n - 1) / 3 : n;
}

std::uint64_t PowerOfTen(int e) {
  std::uint64_t p = 1;
  while (e-- > 0) p *= 10;
  return p;
}

// For whole numbers below 10^15 every byte is known: the form follows from the length of
// the integer's own digits, and D from rounding the integer itself.
::testing::AssertionResult CheckWholeNumber(const Shape& shape, double value, const Reading& r) {
  using ::testing::AssertionFailure;
  const auto magnitude = static_cast<std::uint64_t>(std::fabs(value));
  const std::string digits = magnitude == 0 ? "" : std::to_string(magnitude);
  const bool negative = value < 0;
  const int needed = GroupedLength(digits.size(), shape.separators) + (negative ? 1 : 0);
  const Form form = needed <= shape.width       ? Form::kInField
                    : needed <= shape.width + 4 ? Form::kAllDigits
                                                : Form::kExponent;
  if (r.form != form) return AssertionFailure() << "wrong form";
  if (form != Form::kExponent) {
    const std::string shown = digits.empty() && needed < shape.width ? "0" : digits;
    if (r.digits != shown) return AssertionFailure() << "digits are not the integer's";
    return ::testing::AssertionSuccess();
  }
  const int k = shape.width == 1 ? 1 : shape.width - 1;
  const int n = static_cast<int>(digits.size());
  const std::uint64_t unit = PowerOfTen(n - k);
  std::uint64_t mantissa = (magnitude + unit / 2) / unit;
  int e = n - k;
  if (mantissa == PowerOfTen(k)) {
    mantissa /= 10;
    ++e;
  }
  if (r.digits != std::to_string(mantissa) || r.exponent_sign != 1 || r.exponent_tens != e / 10 ||
      r.exponent_units != e % 10) {
    return AssertionFailure() << "expected D " << mantissa << " and exponent " << e;
  }
  return ::testing::AssertionSuccess();
}

// For any value: a whole number is the value rounded, give or take the one step the 16
// digits may take it across a half; D x 10^e is N to within half a unit of D.
::testing::AssertionResult CheckCloseness(double value, const Reading& r) {
  using ::testing::AssertionFailure;
  const double magnitude = std::fabs(value);
  if (r.form != Form::kExponent) {
    if (magnitude >= 9e15) {  // too large for the exact check; compare as long doubles
      const long double shown = std::strtold(r.digits.c_str(), nullptr);
      const long double slack = 0.5L + magnitude * 1e-15L;
      if (std::fabs(shown - magnitude) > slack) return AssertionFailure() << "digits are off";
      return ::testing::AssertionSuccess();
    }
    const std::uint64_t shown = r.digits.empty() ? 0 : std::stoull(r.digits);
    const double fraction = magnitude - std::floor(magnitude);
    const double window =
        magnitude == 0 ? 0 : std::pow(10.0, std::floor(std::log10(magnitude)) - 14);
    const auto below = static_cast<std::uint64_t>(std::floor(magnitude));
    if (std::fabs(fraction - 0.5) > window) {
      if (shown != static_cast<std::uint64_t>(std::round(magnitude))) {
        return AssertionFailure() << "not rounded half away from zero";
      }
    } else if (shown != below && shown != below + 1) {
      return AssertionFailure() << "off by more than the 16-digit step allows";
    }
    return ::testing::AssertionSuccess();
  }
  // The shown exponent may hold only its last digit; the magnitude says which it is.
  const int k = static_cast<int>(r.digits.size());
  const int estimate = static_cast<int>(std::floor(std::log10(magnitude))) + 1 - k;
  int e = 0;
  bool found = false;
  for (int candidate = estimate - 1; candidate <= estimate + 2 && !found; ++candidate) {
    const int a = std::abs(candidate);
    const bool sign_ok = (candidate < 0 ? -1 : 1) == r.exponent_sign;
    const bool tens_ok = a >= 100 ? r.exponent_tens == -1 : r.exponent_tens == a / 10;
    if (sign_ok && tens_ok && r.exponent_units == a % 10) {
      e = candidate;
      found = true;
    }
  }
  if (!found) return AssertionFailure() << "exponent does not match the magnitude";
  const long double mantissa = std::strtold(r.digits.c_str(), nullptr);
  // Off by the rounding of N to D, by that of the value to N, and by the 16-digit step.
  const long double unit = std::pow(10.0L, static_cast<long double>(e));
  const long double scaled = magnitude / unit;
  const long double slack = (e > 0 ? 0.5L : 0.0L) + 0.5L / unit + mantissa * 2e-15L;
  if (std::fabs(scaled - mantissa) > slack) {
    return AssertionFailure() << "D x 10^" << e << " is not the value";
  }
  return ::testing::AssertionSuccess();
}

// A whole number of 0 to 15 digits, all nines now and then, with either sign.
double RandomWholeNumber(std::mt19937_64& rng) {
  const int digits = static_cast<int>(rng() % 16);
  if (digits == 0) return rng() % 2 == 0 ? 0.0 : -0.0;
  const std::uint64_t low = PowerOfTen(digits - 1);
  const std::uint64_t high = PowerOfTen(digits) - 1;
  const std::uint64_t magnitude = rng() % 8 == 0 ? high : low + rng() % (high - low + 1);
  const double value = static_cast<double>(magnitude);
  return rng() % 2 == 0 ? value : -value;
}

double RandomDouble(std::mt19937_64& rng, int kind) {
  switch (kind) {
    case 0: {  // any finite double, subnormals and the largest included
      double value = 0;
      do {
        value = std::bit_cast<double>(static_cast<std::uint64_t>(rng()));
      } while (!std::isfinite(value));
      return value;
    }
    case 1: {  // on or a few steps beside a half
      double value = std::fabs(RandomWholeNumber(rng)) + 0.5;
      const int steps = static_cast<int>(rng() % 7) - 3;
      for (int i = 0; i < std::abs(steps); ++i) {
        value = std::nextafter(value, steps < 0 ? 0.0 : kLargest);
      }
      return rng() % 2 == 0 ? value : -value;
    }
    default: {  // spread evenly over the orders of magnitude the fields can show
      std::uniform_real_distribution<double> order(-5.0, 26.0);
      const double value = std::pow(10.0, order(rng));
      return rng() % 2 == 0 ? value : -value;
    }
  }
}

TEST(FormatNumber, EveryResultReadsBackAsItsValue) {
  std::mt19937_64 rng(20240607);
  int failures = 0;
  for (int i = 0; i < 400000 && failures < 20; ++i) {
    const Shape shape = RandomShape(rng);
    const int kind = i % 4;
    const double value = kind == 3 ? RandomWholeNumber(rng) : RandomDouble(rng, kind);
    const std::string result = FormatNumber(shape.pattern, value);
    Reading r;
    ::testing::AssertionResult ok = ReadResult(shape, result, r);
    if (ok && r.negative != (value < 0)) ok = ::testing::AssertionFailure() << "wrong sign";
    if (ok) ok = kind == 3 ? CheckWholeNumber(shape, value, r) : CheckCloseness(value, r);
    if (!ok) {
      ++failures;
      ADD_FAILURE() << ok.message() << ": pattern \"" << shape.pattern << "\" with "
                    << std::hexfloat << value << std::defaultfloat << " (" << value << ") gives \""
                    << result << "\"";
    }
  }
}

// A whole number below 10^16 that fits its field, or is at most four positions too wide, is
// written in one pass of its own; every other value goes through the general steps. The two
// must agree wherever the one pass could go wrong: at each width a number can need, on both
// sides of the exponent form, with and without separators and commas in front, for zero,
// negative numbers and the largest whole numbers the pass takes.
TEST(FormatNumber, OnePassForWholeNumbersAgreesWithTheSteps) {
  constexpr std::string_view kPatterns[] = {"#",
                                            "##",
                                            "#,",
                                            "###",
                                            "##,###",
                                            "###,###",
                                            "#########",
                                            ",##",
                                            ",,#,##",
                                            "#,######",
                                            "#########,###",
                                            k24,
                                            k24Grouped,
                                            ",,########################"};
  std::vector<double> values = {
      0.0, -0.0, 9007199254740992.0, 9007199254740993.0, 9999999999999998.0, 1e16, -1e16, 1e16 + 2};
  // Every power of ten and the numbers beside it, of either sign.
  for (std::uint64_t p = 1; p <= 1000000000000000ULL; p *= 10) {
    for (const std::uint64_t m : {p - 1, p, p + 1, 5 * p, 9 * p + (p - 1)}) {
      values.push_back(static_cast<double>(m));
      values.push_back(-static_cast<double>(m));
    }
  }
  for (const std::string_view pattern : kPatterns) {
    for (const double value : values) {
      EXPECT_EQ(FormatNumber(pattern, value), FormatNumberBySteps(pattern, value))
          << "pattern \"" << pattern << "\" with " << std::fixed << value;
    }
  }
  std::mt19937_64 rng(19940307);
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 20; ++i) {
    const Shape shape = RandomShape(rng);
    const double value = RandomWholeNumber(rng);
    const std::string fast = FormatNumber(shape.pattern, value);
    const std::string steps = FormatNumberBySteps(shape.pattern, value);
    if (fast != steps) {
      ++failures;
      ADD_FAILURE() << "pattern \"" << shape.pattern << "\" with " << std::fixed << value << ": \""
                    << fast << "\" against \"" << steps << "\"";
    }
  }
}

// The program's two patterns are known without being read; any other pattern of the same
// width with a "," in its field describes the same field and must give the same results.
TEST(FormatNumber, TheProgramsPatternsActAsAnyOtherOfTheirField) {
  struct Twin {
    std::string_view known;
    std::string_view read;
  };
  constexpr Twin kTwins[] = {
      {"##,###", "#,####"}, {"##,###", "#####,"}, {"###,###", "######,"}, {"###,###", "#,#,#,#"}};
  std::mt19937_64 rng(70);
  for (const Twin& twin : kTwins) {
    for (int i = 0; i < 20000; ++i) {
      const double value = i % 2 == 0 ? RandomWholeNumber(rng) : RandomDouble(rng, i % 3);
      ASSERT_EQ(FormatNumber(twin.known, value), FormatNumber(twin.read, value))
          << "\"" << twin.known << "\" against \"" << twin.read << "\" with " << std::hexfloat
          << value;
    }
  }
}

// Both raise the same conditions, the room for the pattern's copy first.
TEST(FormatNumber, OnePassAndStepsRaiseAlike) {
  const auto condition = [](auto format, std::string_view pattern, double value) {
    try {
      static_cast<void>(format(pattern, value));
    } catch (const RunTimeCondition& raised) {
      return raised.number();
    }
    return 0;
  };
  const auto fast = [](std::string_view p, double v) { return FormatNumber(p, v); };
  const auto steps = [](std::string_view p, double v) { return FormatNumberBySteps(p, v); };
  TextSpace room(6);
  ScopedTextSpace scope(room);
  for (const std::string_view pattern : {"", ",", "##,###", "###,###", "#"}) {
    for (const double value : {0.0, 5.0, 1234567.0, 0.5}) {
      EXPECT_EQ(condition(fast, pattern, value), condition(steps, pattern, value))
          << "pattern \"" << pattern << "\" with " << value;
    }
  }
  EXPECT_EQ(condition(fast, "###,###", 5.0), Number(Condition::kOutOfStringSpace));
  EXPECT_EQ(room.used(), 0u);
}

}  // namespace
}  // namespace zul
