#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "conventions/text.h"

namespace zul {

// The 64-bit-significand intermediates of the arithmetic: sums and quotients are kept in
// this type until they are stored as a double.
using Intermediate = long double;
static_assert(std::numeric_limits<Intermediate>::digits == 64,
              "the arithmetic needs a 64-bit significand for its intermediates");

// " 7", " 0", "-45": a sign byte (blank for zero and positive) and the digits.
[[nodiscard]] Text IntegerText(int value);

// The numeric value of a text: the decimal form with its ignored blanks, exponent and type
// marks, or the "&H" / "&O" / "&" forms. 6 when too large, 13 for a type mark that does not
// fit its number; a text without digits is 0.
// The decimal form keeps 18 significant digits, cut off, and rounds that value correctly
// to the nearest double, halves to even; the sign comes last, so "-1E-400" is -0 while
// "-0" is +0. Hexadecimal and octal digits past 32 bits wrap without a condition.
[[nodiscard]] double NumericValue(std::string_view text);

// The nearest 16-bit integer, halves to even; 6 outside -32768 to 32767.
[[nodiscard]] int RoundToInteger(Intermediate x);

// The largest whole number not above x, unrounded.
[[nodiscard]] Intermediate Floor(Intermediate x);

// Stores an intermediate result as a double: 6 when it is too large for one.
[[nodiscard]] double StoreDouble(Intermediate x);

}  // namespace zul
