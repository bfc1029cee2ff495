// The values where a 64-bit intermediate and any other width part, as the agreement harness
// (fuzz/intermediate_agreement_fuzz.cpp) hunts them, fixed here for every machine: each row
// was taken from the x87 and holds for the software type wherever it is built.

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <iomanip>
#include <limits>

#include "conventions/number_conversion.h"
#include "conventions/run_time_condition.h"
#include "conventions/software_intermediate.h"
#include "test_support.h"

namespace zul {
namespace {

using testing::ConditionOf;

constexpr double kOverflows = std::numeric_limits<double>::infinity();

// A total and the size added to it, and the sum as stored (kOverflows for 6 "Overflow").
struct SumCase {
  double total;
  double size;
  double stored;
};

constexpr SumCase kSumCases[] = {
    // Ties: one rounding at 64 bits, then one at 53.
    {1, 0x1p-53 + 0x1p-80, 1},            // at 64 bits the sum is the tie 1 + 2^-53, which goes to
                                          // even: a single rounding would give 1 + 2^-52
    {1, 0x1p-53, 1},                      // an exact tie goes down to the even 1
    {1 + 0x1p-52, 0x1p-53, 1 + 0x1p-51},  // and up when the even one is above
    {0x1p64 - 2048, 1023.5, 0x1p64},      // crossing 2^64: at 64 bits the tie just below
                                          // 2^64 goes up, then the double's tie too;
                                          // one rounding would stay at 2^64 - 2048
    {0x1p64 - 2048, 1024.5, 0x1p64},      // past the double's tie
    {0x1p64, 1, 0x1p64},                  // the tie at bit 64 above 2^64 goes to even
    {0x1p64, 3, 0x1p64},                  // the other tie at bit 64, then down again
    {0x1p63 - 1024, 512.25, 0x1p63},      // crossing 2^63
    {0x1p53 - 1, 1.5, 0x1p53},            // crossing 2^53, where the double's unit is 2
    {0x1p53, 1, 0x1p53},                  // a total stuck at 2^53: each 1 is a tie
    {0x1p53, 3, 0x1p53 + 4},              // the tie going up to the even neighbour
    // Sizes at the limits of the whole-number path.
    {0.5, 0, 0.5},                                   // a size of 0 keeps a fraction
    {0x1p53 - 10'000'000, 9'999'999, 0x1p53 - 1},    // the largest size, still exact
    {0x1p53 - 1, 9'999'999, 0x1.00000004c4b3fp+53},  // past 2^53 it rounds
    {0x1p53 - 1, 10'000'000, 0x1.00000004c4b4p+53},  // and a size past the limit too
    // Near the largest double.
    {DBL_MAX, 0x1p969, DBL_MAX},     // below the midpoint to 2^1024
    {DBL_MAX, 0x1p970, kOverflows},  // the midpoint is a tie, and the even side is 2^1024
    {9e307, 9e307, kOverflows},      // a stored sum too large for a double
    {DBL_MAX, -DBL_MAX, 0.0},        // exact cancellation gives +0
    // Zeros and subnormals.
    {-0.0, -0.0, -0.0},                                // only two -0 make -0
    {-0.0, 0.0, 0.0},                                  // -0 and +0 make +0
    {0x1p-1022, -0x1p-1074, 0x0.fffffffffffffp-1022},  // down to the largest subnormal
    {0x1p-1074, 0x1p-1074, 0x1p-1073},                 // subnormals add exactly
};

// A total and Floor((total + 500) / 1000) as stored: the sum and the quotient keep 64 bits.
struct ThousandsCase {
  double total;
  double thousands;
};

constexpr ThousandsCase kThousandsCases[] = {
    {999'500, 1000},                                   // exactly on a thousands boundary
    {999'499.99999999988, 999},                        // the double just below it
    {999'999'999'999'999'488.0, 999'999'999'999'999},  // the sum is 12 below 10^18: in
                                                       // doubles it would round up to it
    {0x1p64 - 2048, 18'446'744'073'709'552},           // just below 2^64 the floor is ...550, a tie
                                                       // when stored; in doubles the 500 is lost
                                                       // and the result is ...548
    {0x1p75, 0x1.0624dd2f1a9fcp+65},  // 500 is lost in the sum: 2^75 has no unit below 4096
    {4'503'599'627'370'495.5, 4'503'599'627'370},  // a fraction just below 2^52
    {-0.5, 0},                                     // a negative total that still rounds to 0
    {-1500, -1},                                   // (-1500 + 500) / 1000 is exactly -1
    {-1500.5, -2},                                 // and a little below it floors to -2
    {DBL_MAX, 0x1.0624dd2f1a9fbp+1014},            // the largest total
};

template <typename T>
class IntermediateHardCases : public ::testing::Test {};

#ifdef ZUL_HARDWARE_INTERMEDIATE
using IntermediateTypes = ::testing::Types<SoftwareIntermediate, long double>;
#else
using IntermediateTypes = ::testing::Types<SoftwareIntermediate>;
#endif
TYPED_TEST_SUITE(IntermediateHardCases, IntermediateTypes);

TYPED_TEST(IntermediateHardCases, SumsStoreAsTheTableSays) {
  using T = TypeParam;
  for (const auto& c : kSumCases) {
    double stored = 0;
    const int condition = ConditionOf([&] { stored = StoreDouble(T{c.total} + c.size); });
    if (c.stored == kOverflows) {
      EXPECT_EQ(condition, Number(Condition::kOverflow))
          << std::hexfloat << c.total << " + " << c.size;
    } else {
      EXPECT_EQ(condition, 0) << std::hexfloat << c.total << " + " << c.size;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(stored), std::bit_cast<std::uint64_t>(c.stored))
          << std::hexfloat << c.total << " + " << c.size << " gives " << stored;
    }
  }
}

TYPED_TEST(IntermediateHardCases, ThousandsAsTheTableSays) {
  using T = TypeParam;
  for (const auto& c : kThousandsCases) {
    const double thousands = StoreDouble(Floor((T{c.total} + 500) / 1000));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(thousands), std::bit_cast<std::uint64_t>(c.thousands))
        << std::hexfloat << c.total << " gives " << thousands;
  }
}

}  // namespace
}  // namespace zul
