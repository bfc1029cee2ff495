#pragma once

#include <string_view>

#include "conventions/software_intermediate.h"
#include "conventions/text.h"
#include "kernels/hardware_intermediate.h"

namespace zul {

// The intermediates of the arithmetic, with a 64-bit significand: sums and quotients are
// kept in this type until they are stored as a double. Where the processor's `long double`
// has that significand it is that type; elsewhere it is the software type, which gives the
// same result to the bit.
#ifdef ZUL_HARDWARE_INTERMEDIATE
using Intermediate = long double;
#else
using Intermediate = SoftwareIntermediate;
#endif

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
[[nodiscard]] int RoundToInteger(SoftwareIntermediate x);

// The largest whole number not above x, unrounded.
[[nodiscard]] SoftwareIntermediate Floor(SoftwareIntermediate x);

// Stores an intermediate result as a double: 6 when it is too large for one.
[[nodiscard]] double StoreDouble(SoftwareIntermediate x);

#ifdef ZUL_HARDWARE_INTERMEDIATE
// The same three for the hardware type.
[[nodiscard]] int RoundToInteger(long double x);
[[nodiscard]] long double Floor(long double x);
[[nodiscard]] double StoreDouble(long double x);
#endif

}  // namespace zul
