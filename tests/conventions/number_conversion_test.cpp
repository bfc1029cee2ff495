#include "conventions/number_conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "conventions/run_time_condition.h"
#include "conventions/software_intermediate.h"
#include "conventions/text.h"
#include "test_support.h"

namespace zul {
namespace {

using testing::Shown;

using namespace std::string_view_literals;

constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();
constexpr double kLargestSubnormal = 0x0.fffffffffffffp-1022;

std::string Shown(double value) {
  std::ostringstream out;
  out << std::setprecision(17) << value;
  return out.str();
}

// The same double, bit for bit: +0 and -0 differ.
::testing::AssertionResult ReadsAs(std::string_view text, double expected) {
  try {
    const double actual = NumericValue(text);
    if (std::bit_cast<std::uint64_t>(actual) == std::bit_cast<std::uint64_t>(expected)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << Shown(text) << " gives " << Shown(actual) << ", expected " << Shown(expected);
  } catch (const RunTimeCondition& c) {
    return ::testing::AssertionFailure()
           << Shown(text) << " raises " << c.number() << ", expected " << Shown(expected);
  }
}

// The number of the condition the call raises, or 0 when it raises none.
template <typename Call>
int ConditionOf(Call call) {
  try {
    call();
  } catch (const RunTimeCondition& c) {
    return c.number();
  }
  return 0;
}

struct ValueCase {
  std::string_view text;
  double expected;
};

constexpr ValueCase kDecimalCases[] = {
    // Filler bytes.
    {"  12345", 12345},
    {"\t\n 7", 7},
    {"1 2", 12},
    {"- 5", -5},
    {"1\r\n2\t3", 123},
    {"\r5", 5},  // not skipped ahead of the number, but passed over inside it
    {"1 . 5 E - 2", 0.015},
    {"7\0"
     "5"sv,
     7},  // a NUL byte is no filler

    // Where the number ends.
    {"12,345", 12},
    {"5-3", 5},  // a sign after the mantissa starts no exponent
    {"1.2.3", 1.2},
    {"1..5", 1},
    {"+-5", 0},
    {"2E2E2", 200},
    {"12#3", 12},
    {"1.5!%", 1.5},  // one type mark is taken, and the number ends there
    {"12%%", 12},

    // Mantissa and exponent.
    {".5", 0.5},
    {"5.", 5},
    {"+7", 7},
    {"1.5E3", 1500},
    {"1d2", 100},
    {"1D-2", 0.01},
    {"1e+2", 100},
    {"12E", 12},
    {"1E+", 1},
    {"E5", 0},  // the letter is taken without a digit before it
    {".e5", 0},
    {"1E0000000000000000000000000002", 100},

    // No digits.
    {"", 0},
    {".", 0},
    {"-", 0},
    {"abc", 0},

    // Zero is positive, whatever the sign.
    {"-0", 0.0},
    {"-00.000E5", 0.0},
    {"-0#", 0.0},
    // A nonzero mantissa keeps its sign through an underflow: the sign comes last.
    {"-1E-400", -0.0},

    // Type marks that fit.
    {"12%", 12},
    {"12 %", 12},
    {"1 2 &", 12},
    {"32767%", 32767},
    {"-32768%", -32768},
    {"-0%", 0.0},
    {"000000000000000000000032767%", 32767},  // leading zeros are no significant digits
    {"40000&", 40000},
    {"2147483647&", 2147483647},
    {"-2147483648&", -2147483648.0},
    {"1.5#", 1.5},
    {"1E2!", 100},

    // Only 18 significant digits are used, cut off without rounding.
    {"1152921504606847104.5", 1152921504606846976.0},  // 2^60, though 2^60 + 256 is nearer
    {"000000000001152921504606847104.5", 1152921504606846976.0},
    {"9007199254740993.0001", 9007199254740992.0},         // cut to the tie 2^53 + 1, then to even
    {"123456789012345678999.5", 123456789012345678000.0},  // dropped digits move the point
    {"0.0000000000000000000000000001", 1e-28},

    // Rounded once to the nearest double, ties to even.
    {"9007199254740993", 9007199254740992.0},
    {"9007199254740995", 9007199254740996.0},
    {"0.1", 0.1},
    {"123456789012345", 123456789012345.0},

    // Large and small magnitudes.
    {"1E308", 1e308},
    {"1.79769313486231580E308", DBL_MAX},  // the largest 18 digits below the midpoint
    {"1.797693134862315807937289714053034150799341327710E308", DBL_MAX},  // cut below it
    {"-1.79769313486231580E308", -DBL_MAX},
    {"2.2250738585072014E-308", DBL_MIN},
    {"2.2250738585072011E-308", kLargestSubnormal},
    {"4.9406564584124654E-324", kDenormMin},
    {"-5E-324", -kDenormMin},
    {"2.47032822920623273E-324", kDenormMin},  // just above half the smallest subnormal
    {"2.47032822920623272E-324", 0.0},         // just below it
    {"1E-400", 0.0},
    {"1E-99999999999", 0.0},  // the exponent stops growing instead of wrapping
    {"0.000000001E-32767", 0.0},
};

TEST(NumericValue, DecimalFormMatchesTable) {
  for (const auto& c : kDecimalCases) EXPECT_TRUE(ReadsAs(c.text, c.expected));
}

constexpr ValueCase kHexOctalCases[] = {
    {"&H1F", 31},
    {"&h1f", 31},
    {" \t&H1F", 31},
    {"&H+1F", 31},
    {"&O17", 15},
    {"&o17", 15},
    {"&17", 15},  // any other byte after "&" is the first of an octal number
    {"&-17", -15},

    // Where the number ends: no byte is passed over in this form.
    {"&H", 0},
    {"&H 1F", 0},
    {"&X", 0},
    {"&", 0},
    {"&H-", 0},
    {"&H8 1", 8},
    {"&H1FG", 31},
    {"&O18", 1},
    {"&19", 1},
    {"&H1F %", 31},  // the blank ends the number before the mark
    {"&H1F#", 31},
    {"&H1F!", 31},

    // Within 16 bits the value is a signed 16-bit integer, unless "&" asks for 32.
    {"&H7FFF", 32767},
    {"&H8000", -32768},
    {"&HFFFF", -1},
    {"&O177777", -1},
    {"&HFFFF&", 65535},
    {"&H0&", 0},
    {"&H-0", 0},

    // Beyond 16 bits, all 32 bits as a signed integer.
    {"&H10000", 65536},
    {"&H1FFFF", 131071},
    {"&H7FFFFFFF", 2147483647},
    {"&H80000000", -2147483648.0},
    {"&HFFFFFFFF", -1},
    {"&O37777777777", -1},
    {"&H-1", -1},
    {"&H-FFFF", -65535},
    {"&H-8000", -32768},
    {"&H-10000", -65536},

    // Digits past 32 bits wrap.
    {"&H100000000", 0},
    {"&O40000000000", 0},
    {"&H123456789", 0x23456789},

    // Type marks that fit: "%" allows up to 65,535 here, the value stays 16-bit.
    {"&HFFFF%", -1},
    {"&H8000%", -32768},
    {"&H-8000%", -32768},
    {"&H7FFFFFFF&", 2147483647},
    {"&H-80000000&", -2147483648.0},
    {"&O177777&", 65535},
};

TEST(NumericValue, HexadecimalAndOctalFormsMatchTable) {
  for (const auto& c : kHexOctalCases) EXPECT_TRUE(ReadsAs(c.text, c.expected));
}

struct ConditionCase {
  std::string_view text;
  int condition;
};

constexpr ConditionCase kConditionCases[] = {
    // Too large for a double.
    {"1E400", Number(Condition::kOverflow)},
    {"1E309", Number(Condition::kOverflow)},
    {"-1E309", Number(Condition::kOverflow)},
    {"1.79769313486231581E308",
     Number(Condition::kOverflow)},  // the first 18 digits past the midpoint
    {"-1.79769313486231581E308", Number(Condition::kOverflow)},
    {"1E99999999999",
     Number(Condition::kOverflow)},  // the exponent stops growing instead of wrapping
    {"0.0000000001E32767", Number(Condition::kOverflow)},

    // "%" and "&" in the decimal form.
    {"1.5%", Number(Condition::kTypeMismatch)},
    {"5.%", Number(Condition::kTypeMismatch)},
    {"40000%", Number(Condition::kTypeMismatch)},
    {"32768%", Number(Condition::kTypeMismatch)},
    {"-32769%", Number(Condition::kTypeMismatch)},
    {"1E2%", Number(Condition::kTypeMismatch)},
    {"1E%", Number(Condition::kTypeMismatch)},
    {"%", Number(Condition::kTypeMismatch)},
    {"-%", Number(Condition::kTypeMismatch)},
    {".%", Number(Condition::kTypeMismatch)},
    {"12345678901234567890%", Number(Condition::kTypeMismatch)},  // more digits than are kept
    {"1.5&", Number(Condition::kTypeMismatch)},
    {"1E0&", Number(Condition::kTypeMismatch)},
    {"2147483648&", Number(Condition::kTypeMismatch)},
    {"-2147483649&", Number(Condition::kTypeMismatch)},
    {"99999999999999999999&", Number(Condition::kTypeMismatch)},
    {"E&", Number(Condition::kTypeMismatch)},
    {"\r&H1F", Number(Condition::kTypeMismatch)},  // a CR is not skipped: the "&" is a decimal mark

    // "%" and "&" in the hexadecimal and octal forms.
    {"&H10000%", Number(Condition::kTypeMismatch)},
    {"&O200000%", Number(Condition::kTypeMismatch)},
    {"&H-8001%", Number(Condition::kTypeMismatch)},
    {"&H%", Number(Condition::kTypeMismatch)},
    {"&%", Number(Condition::kTypeMismatch)},
    {"&&", Number(Condition::kTypeMismatch)},
    {"&H&", Number(Condition::kTypeMismatch)},
    {"&H80000000&", Number(Condition::kTypeMismatch)},
    {"&HFFFFFFFF&", Number(Condition::kTypeMismatch)},
    {"&H-80000001&", Number(Condition::kTypeMismatch)},
    {"&H100000000&", Number(Condition::kTypeMismatch)},  // checked before the digits wrap
    {"&H100000000%", Number(Condition::kTypeMismatch)},
    {"&H10000000000000000&", Number(Condition::kTypeMismatch)},  // past 64 bits as well
};

TEST(NumericValue, RaisesConditionsOfTable) {
  for (const auto& c : kConditionCases) {
    EXPECT_EQ(ConditionOf([&] { (void)NumericValue(c.text); }), c.condition) << Shown(c.text);
  }
}

// Only the first 255 bytes after the skipped ones are read; the rest is the end of the text.
TEST(NumericValue, ReadsAtMost255Bytes) {
  const std::string zeros254(254, '0');
  const std::string zeros255(255, '0');
  EXPECT_TRUE(ReadsAs(zeros254 + "1", 1));                          // the 1 is byte 255
  EXPECT_TRUE(ReadsAs(zeros255 + "1", 0));                          // byte 256
  EXPECT_TRUE(ReadsAs(std::string(300, ' ') + zeros254 + "1", 1));  // skipped bytes are free
  EXPECT_TRUE(ReadsAs("\r" + std::string(253, '0') + "1", 1));      // passed-over bytes count
  EXPECT_TRUE(ReadsAs("\r" + zeros254 + "1", 0));
  EXPECT_TRUE(ReadsAs("1" + std::string(253, ' ') + "2", 12));
  EXPECT_TRUE(ReadsAs("1" + std::string(254, ' ') + "2", 1));

  // A mark beyond the limit is not read, so it is not checked.
  EXPECT_EQ(ConditionOf([] { (void)NumericValue("1.5" + std::string(251, ' ') + "%"); }),
            Number(Condition::kTypeMismatch));
  EXPECT_TRUE(ReadsAs("1.5" + std::string(252, ' ') + "%", 1.5));

  // In the other forms the bytes are counted after "&H", "&O" or "&".
  EXPECT_TRUE(ReadsAs("&H" + zeros254 + "1F", 1));
  EXPECT_TRUE(ReadsAs("&O" + zeros254 + "17", 1));
  EXPECT_TRUE(ReadsAs("&" + zeros254 + "17", 1));
  EXPECT_TRUE(ReadsAs("&H" + std::string(253, '0') + "FFFF", 255));
  EXPECT_TRUE(ReadsAs("&H" + zeros255 + "1&", 0));  // the "&" is not read either
}

// A decimal number of 300 digits is a number of 255 digits: the rest is never seen.
TEST(NumericValue, LongDigitRunIsCutAtTheLimit) {
  EXPECT_TRUE(ReadsAs(std::string(300, '9'), 1e255));
}

TEST(NumericValue, StoredSumOfTwoLargeValuesOverflows) {
  const double stored = NumericValue("9E307");
  EXPECT_EQ(ConditionOf([&] { (void)StoreDouble(Intermediate{stored} + stored); }),
            Number(Condition::kOverflow));
}

struct IntegerTextCase {
  int value;
  std::string_view expected;
};

constexpr IntegerTextCase kIntegerTextCases[] = {
    {7, " 7"},  {0, " 0"},         {10, " 10"},        {-45, "-45"},
    {-1, "-1"}, {32767, " 32767"}, {-32768, "-32768"},
};

TEST(IntegerText, SignByteThenDigits) {
  for (const auto& c : kIntegerTextCases) {
    EXPECT_EQ(IntegerText(c.value).view(), c.expected) << c.value;
  }
}

TEST(IntegerText, IsChargedToTheTextSpace) {
  TextSpace space(5);
  ScopedTextSpace scope(space);
  {
    const Text text = IntegerText(-4);
    EXPECT_EQ(space.used(), 2u);
  }
  EXPECT_EQ(ConditionOf([] { (void)IntegerText(-32768); }), Number(Condition::kOutOfStringSpace));
  EXPECT_EQ(space.used(), 0u);
}

// The arithmetic's cases hold for every intermediate type: the one the programs use, and
// the software one wherever that is not it.
template <typename T>
class IntermediateArithmetic : public ::testing::Test {
 protected:
  // m x 2^power, exactly: the hexadecimal literals of the hardware type, which has no
  // literal of its own where `long double` is narrower.
  static T Scaled(std::int64_t m, int power) {
    if constexpr (std::is_same_v<T, SoftwareIntermediate>) {
      return T::FromInteger(
          m < 0, m < 0 ? 0 - static_cast<std::uint64_t>(m) : static_cast<std::uint64_t>(m), power);
    } else {
      return std::ldexp(static_cast<T>(m), power);
    }
  }
  // The midpoint between the largest double and 2^1024: from here on a value rounds to
  // infinity.
  static T OverflowMidpoint() { return T{DBL_MAX} + Scaled(1, 970); }
};

#ifdef ZUL_HARDWARE_INTERMEDIATE
using IntermediateTypes = ::testing::Types<SoftwareIntermediate, long double>;
#else
using IntermediateTypes = ::testing::Types<SoftwareIntermediate>;
#endif
TYPED_TEST_SUITE(IntermediateArithmetic, IntermediateTypes);

TYPED_TEST(IntermediateArithmetic, RoundToIntegerNearestWithHalvesToEven) {
  using T = TypeParam;
  const auto p = [](std::int64_t m, int power) { return TestFixture::Scaled(m, power); };
  const struct {
    T x;
    int expected;
  } cases[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {0.5, 0},
      {-0.5, 0},
      {1.5, 2},
      {T{24} / 10, 2},
      {T{26} / 10, 3},
      {-(T{26} / 10), -3},
      {T{2.5} + p(1, -62), 3},  // taken unrounded: as a double this would be the tie 2.5
      {T{327674} / 10, 32767},
      {T{32767.5} - p(1, -49), 32767},
      {32766.5, 32766},
      {-32767.5, -32768},
      {-32768.5, -32768},  // the even neighbour is still in range
      {-(T{327684} / 10), -32768},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundToInteger(c.x), c.expected) << std::setprecision(21) << c.x;
  }
}

TYPED_TEST(IntermediateArithmetic, RoundToIntegerOverflowsOutside16Bits) {
  using T = TypeParam;
  const auto p = [](std::int64_t m, int power) { return TestFixture::Scaled(m, power); };
  const T outside[] = {
      32767.5,
      32768,
      T{-32768.5} - p(1, -48),
      -32769,
      1e30,
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),  // no integer is near it
  };
  for (const T& x : outside) {
    EXPECT_EQ(ConditionOf([&] { (void)RoundToInteger(x); }), Number(Condition::kOverflow))
        << std::setprecision(21) << x;
  }
}

TYPED_TEST(IntermediateArithmetic, FloorIsLargestWholeNumberNotAbove) {
  using T = TypeParam;
  const auto p = [](std::int64_t m, int power) { return TestFixture::Scaled(m, power); };
  const struct {
    T x;
    T expected;
  } cases[] = {
      {(T{499.0} + 500) / 1000, 0},
      {(T{500.0} + 500) / 1000, 1},
      {(T{-600.0} + 500) / 1000, -1},
      {T{999} / 1000, 0},
      {1, 1},
      {-(T{1} / 10), -1},
      {T{1} - p(1, -64), 0},  // taken unrounded: as a double this would be 1
      {40000.5, 40000},       // no 16-bit limit
      {-1e30, -1e30},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Floor(c.x), c.expected) << std::setprecision(21) << c.x;
  }
}

TYPED_TEST(IntermediateArithmetic, StoreDoubleRoundsToNearestDouble) {
  using T = TypeParam;
  const auto p = [](std::int64_t m, int power) { return TestFixture::Scaled(m, power); };
  const T midpoint = TestFixture::OverflowMidpoint();
  const struct {
    T x;
    double expected;
  } cases[] = {
      {T{1.0} / 3, 1.0 / 3},
      {T{1} + p(1, -53), 1.0},                      // a tie goes to even
      {T{1} + p(1, -53) + p(1, -63), 1 + 0x1p-52},  // past the tie goes up
      {DBL_MAX, DBL_MAX},
      {midpoint - p(1, 960), DBL_MAX},  // the last intermediate below the midpoint
      {-(midpoint - p(1, 960)), -DBL_MAX},
      {p(1, -1074), kDenormMin},
      {p(3, -1076), kDenormMin},
      {p(1, -1075), 0.0},  // the tie between 0 and the smallest subnormal goes to 0
      {p(1, -1080), 0.0},
      {p(-1, -1080), -0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(StoreDouble(c.x)),
              std::bit_cast<std::uint64_t>(c.expected))
        << std::setprecision(21) << c.x;
  }
}

TYPED_TEST(IntermediateArithmetic, StoreDoubleOverflowsFromTheMidpointOn) {
  using T = TypeParam;
  const auto p = [](std::int64_t m, int power) { return TestFixture::Scaled(m, power); };
  const T midpoint = TestFixture::OverflowMidpoint();
  const T too_large[] = {
      midpoint, -midpoint, T{9e307} + 9e307, p(1, 1024), p(1, 13288),  // 1e4000 and more
  };
  for (const T& x : too_large) {
    EXPECT_EQ(ConditionOf([&] { (void)StoreDouble(x); }), Number(Condition::kOverflow))
        << std::setprecision(21) << x;
  }
}

}  // namespace
}  // namespace zul
