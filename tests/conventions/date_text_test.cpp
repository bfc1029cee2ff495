#include "conventions/date_text.h"

#include <gtest/gtest.h>

#include <string_view>

#include "conventions/run_time_condition.h"
#include "fake_platform.h"
#include "test_support.h"

namespace zul {
namespace {

struct DateCase {
  CalendarDate date;
  std::string_view expected;
};

constexpr DateCase kDateCases[] = {
    {{1994, 3, 7}, "03-07-1994"},    // month and day below 10 get their leading zero
    {{2000, 1, 1}, "01-01-2000"},    // zeros inside the year stay
    {{2099, 12, 31}, "12-31-2099"},  // the widest month and day
    {{1980, 10, 10}, "10-10-1980"},
};

TEST(DateText, MonthDayAndYearWithLeadingZeros) {
  for (const DateCase& c : kDateCases) {
    FakePlatform platform;
    platform.SetDate(c.date);
    EXPECT_EQ(DateText(platform).view(), c.expected) << c.expected;
  }
}

// One platform whose date moves from call to call: each text is the date's own, whether it
// repeats the last one, changes in one field only or is the date the kept bytes start from.
TEST(DateText, KeptBytesFollowEveryChangeOfDate) {
  constexpr CalendarDate kDates[] = {
      {1980, 1, 1},  {1980, 1, 1}, {1994, 3, 7},  {1994, 3, 7},  {1994, 3, 8},
      {1994, 4, 8},  {1995, 4, 8}, {1995, 4, 8},  {1980, 1, 1},  {2099, 12, 31},
      {2099, 12, 1}, {2099, 1, 1}, {12345, 6, 7}, {2345, 6, 7},  {1999, 12, 31},
      {2000, 1, 1},  {2000, 1, 1}, {1980, 1, 1},  {1980, 10, 1}, {1980, 1, 10},
  };
  FakePlatform platform;
  for (const CalendarDate& date : kDates) {
    platform.SetDate(date);
    EXPECT_EQ(DateText(platform).view(), DateTextBySteps(date))
        << date.year << "-" << date.month << "-" << date.day;
  }
  EXPECT_EQ(DateTextBySteps({1994, 3, 7}), "03-07-1994");
}

// The ten bytes are a new text, taken from the text space.
TEST(DateText, NeedsRoomForItsTenBytes) {
  FakePlatform platform;
  TextSpace nine(9);
  {
    ScopedTextSpace scope(nine);
    EXPECT_EQ(testing::ConditionOf([&] { (void)DateText(platform); }),
              Number(Condition::kOutOfStringSpace));
    EXPECT_EQ(nine.used(), 0u);
  }
  TextSpace ten(10);
  ScopedTextSpace scope(ten);
  const Text date = DateText(platform);
  EXPECT_EQ(date.view(), "03-07-1994");
  EXPECT_EQ(ten.used(), 10u);
}

}  // namespace
}  // namespace zul
