#include "generator/configuration.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/number_conversion.h"
#include "conventions/run_time_condition.h"
#include "conventions/text.h"
#include "test_support.h"

namespace zul {
namespace {

using testing::Shown;

// A configuration of `count` directories whose names start with the prefix.
Configuration WithPrefix(std::string_view prefix, int count) {
  Configuration configuration;
  configuration.directory_count = count;
  configuration.listing_path = Text(prefix);
  configuration.directory_number_text = CreateTextTable(count);
  for (int i = 1; i <= count; ++i) {
    configuration.directory_number_text[i] = Text(std::to_string(i));
  }
  return configuration;
}

// The name made under a text space of the capacity, or "#n" for the condition n, with the
// room taken while the name is held and once it is dropped.
template <typename Make>
std::string Outcome(std::size_t capacity, Make&& make) {
  TextSpace space(capacity);
  ScopedTextSpace scoped(space);
  std::string outcome;
  try {
    const Text name = make();
    outcome = std::string(name.view()) + " holding " + std::to_string(space.used());
  } catch (const RunTimeCondition& raised) {
    outcome = "#" + std::to_string(raised.number());
  }
  return outcome + ", then " + std::to_string(space.used());
}

// The listing and header names are made in one piece where that cannot differ from joining
// their texts one by one: both give the same name, the same condition where the longest text
// or the text space is passed, and leave the text space the same, at every edge of its room.
TEST(FileNames, MadeInOnePieceAsTheJoinsMakeThem) {
  const std::vector<std::string> prefixes = {"",
                                             "C:\\LISTS\\",
                                             "lists/",
                                             "C:\\LISTS",
                                             std::string(50, 'p'),
                                             std::string(57, 'p'),
                                             std::string(58, 'p'),
                                             std::string(61, 'p'),
                                             std::string(62, 'p'),
                                             std::string(32764, 'p'),
                                             std::string(32766, 'p')};
  for (const auto& prefix : prefixes) {
    const Configuration configuration = WithPrefix(prefix, 120);
    for (const int i : {1, 9, 10, 99, 100, 120}) {
      const std::size_t digits = std::to_string(i).size();
      const std::size_t listing = prefix.size() + 3 + digits;
      std::set<std::size_t> capacities = {0, 1, std::size_t{1} << 20};
      for (const std::size_t edge : {prefix.size() + 3, listing, listing + prefix.size() + 3,
                                     listing + 4, listing + listing + 4}) {
        capacities.insert({edge - 1, edge, edge + 1});
      }
      for (const std::size_t capacity : capacities) {
        const std::string where = Shown(prefix.substr(0, 20)) + " of " +
                                  std::to_string(prefix.size()) + ", directory " +
                                  std::to_string(i) + ", room " + std::to_string(capacity);
        // The names as texts joined one by one, each join's texts given back once it is made.
        const auto joined_listing = [&] {
          return Join(Join(configuration.listing_path, "DIR"),
                      configuration.directory_number_text[i]);
        };
        const auto joined_header = [&] { return Join(joined_listing(), ".HED"); };
        EXPECT_EQ(Outcome(capacity, [&] { return ListingFileName(configuration, i); }),
                  Outcome(capacity, joined_listing))
            << where;
        EXPECT_EQ(Outcome(capacity, [&] { return HeaderFileName(configuration, i); }),
                  Outcome(capacity, joined_header))
            << where;
      }
    }
  }
}

// A directory's number is made at once where the text space has room for the texts that
// IntegerText and MiddlePart make: the same digits and the same room taken, and the same
// condition where there is not room, at every edge.
TEST(FileNames, DirectoryNumbersAsIntegerTextMakesThem) {
  for (const int i : {1, 7, 9, 10, 99, 100, 999, 1000, 9999, 10000, 32767}) {
    const std::size_t digits = std::to_string(i).size();
    std::set<std::size_t> capacities = {0, std::size_t{1} << 20};
    for (const std::size_t edge : {digits, digits + 1, digits + 1 + digits}) {
      capacities.insert({edge - 1, edge, edge + 1});
    }
    for (const std::size_t capacity : capacities) {
      const auto by_parts = [&] {
        const Text number = IntegerText(i);
        return MiddlePart(number, 2, TextLength(number) - 1);
      };
      EXPECT_EQ(Outcome(capacity, [&] { return DirectoryNumberText(i); }),
                Outcome(capacity, by_parts))
          << "directory " << i << ", room " << capacity;
    }
  }
}

// The table of directory numbers is filled with each number worked out from the one before:
// the same digits as DirectoryNumberText gives, over the carries from 9, 99, 999 and 9999,
// and under a text space that runs out part way, the same condition at the same slot with
// the same room taken.
TEST(FileNames, DirectoryNumbersFilledAsEachIsMade) {
  constexpr int kCount = 12000;
  // The room the tables take is the same both ways: only the numbers' room differs.
  const auto outcome = [](std::size_t capacity, bool one_by_one) {
    TextSpace space(capacity);
    ScopedTextSpace scoped(space);
    TextTable table = CreateTextTable(kCount);
    std::string numbers;
    try {
      if (one_by_one) {
        for (int i = 1; i <= kCount; ++i) table[i] = DirectoryNumberText(i);
      } else {
        FillDirectoryNumbers(table, kCount);
      }
    } catch (const RunTimeCondition& raised) {
      numbers = "#" + std::to_string(raised.number()) + " ";
    }
    for (int i = 0; i <= kCount; ++i) {
      numbers += std::string(table[i].view());
      numbers += ',';
    }
    return numbers + " holding " + std::to_string(space.used());
  };
  const std::size_t tables = TextSpace::kSlotSize * (kCount + 1);
  // The numbers' digits up to 9, 99, 999, 9999 and 12000, and room to spare.
  for (const std::size_t digits :
       {0, 1, 9, 10, 150, 189, 190, 2500, 2889, 2890, 38889, 38890, 48889, 48894, 49000, 60000}) {
    for (const std::size_t spare : {0, 1, 2, 3, 4, 5, 8, 9, 10}) {
      const std::size_t capacity = tables + digits + spare;
      EXPECT_EQ(outcome(capacity, false), outcome(capacity, true)) << "room " << capacity;
    }
  }
}

}  // namespace
}  // namespace zul
