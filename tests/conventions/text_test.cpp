#include "conventions/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "conventions/run_time_condition.h"
#include "test_support.h"

namespace zul {
namespace {

using testing::ConditionOf;

using namespace std::string_view_literals;

TEST(LeftPart, TakesUpToTheLengthAndRefusesANegativeCount) {
  EXPECT_EQ(LeftPart("ABC", 2).view(), "AB");
  EXPECT_EQ(LeftPart("ABC", 3).view(), "ABC");
  EXPECT_EQ(LeftPart("ABC", 5).view(), "ABC");
  EXPECT_EQ(LeftPart("", 1).view(), "");
  EXPECT_EQ(LeftPart("ABC", 0).view(), "");
  EXPECT_EQ(LeftPart("A\0B"sv, 3).view(), "A\0B"sv);  // a NUL is an ordinary byte
  EXPECT_EQ(ConditionOf([] { (void)LeftPart("ABC", -1); }), 5);
  EXPECT_EQ(ConditionOf([] { (void)LeftPart("", -1); }), 5);
}

TEST(MiddlePart, TakesWhatIsThereAndRefusesBadArguments) {
  struct Case {
    std::string_view text;
    int start;
    int count;
    std::string_view expected;
  };
  constexpr Case kCases[] = {
      {"ABCDEF", 5, 7, "EF"},  // the count runs past the end
      {"ABCDEF", 2, 3, "BCD"},     {"ABCDEF", 1, 6, "ABCDEF"},
      {"ABCDEF", 6, 1, "F"},       {"ABC", 4, 1, ""},  // a start just beyond the end
      {"ABC", 2, 0, ""},           {"", 1, 5, ""},
      {"123456789012", 15, 7, ""},  // a field beyond a short listing line
      {" 10", 2, 2, "10"},          // the digits of an integer's text
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MiddlePart(c.text, c.start, c.count).view(), c.expected)
        << '"' << c.text << "\" from " << c.start << " for " << c.count;
  }
  EXPECT_EQ(ConditionOf([] { (void)MiddlePart("ABC", 0, 1); }), 5);
  EXPECT_EQ(ConditionOf([] { (void)MiddlePart("ABC", 1, -1); }), 5);
  EXPECT_EQ(ConditionOf([] { (void)MiddlePart("ABC", -3, 1); }), 5);
  EXPECT_EQ(ConditionOf([] { (void)MiddlePart("ABC", 9, -1); }), 5);  // checked before the start
}

TEST(Join, AppendsAndRefusesPastTheLongestText) {
  EXPECT_EQ(Join("AB", "CD").view(), "ABCD");
  EXPECT_EQ(Join("", "xyz").view(), "xyz");
  EXPECT_EQ(Join("xyz", "").view(), "xyz");
  EXPECT_EQ(Join("", "").view(), "");

  const std::string longest(kMaxTextLength, 'x');
  EXPECT_EQ(Join(longest.substr(1), "y").size(), kMaxTextLength);
  EXPECT_EQ(ConditionOf([&] { (void)Join(longest, "y"); }), 5);
  EXPECT_EQ(ConditionOf([&] { (void)Join("y", longest); }), 5);
}

// Too long is an illegal call even where the text space could not have held the result.
TEST(Join, TooLongIsFiveEvenWithoutRoom) {
  TextSpace space(100);
  ScopedTextSpace scope(space);
  const std::string longest(kMaxTextLength, 'x');
  EXPECT_EQ(ConditionOf([&] { (void)Join(longest, "y"); }), 5);
  EXPECT_EQ(ConditionOf([&] { (void)Join(std::string(60, 'a'), std::string(60, 'b')); }), 14);
  EXPECT_EQ(space.used(), 0u);
}

TEST(TextEquals, ComparesEveryByteAsItIs) {
  EXPECT_TRUE(TextEquals("%", "%"));
  EXPECT_TRUE(TextEquals("", ""));
  EXPECT_TRUE(TextEquals("A\0B"sv, "A\0B"sv));
  EXPECT_FALSE(TextEquals("", " "));
  EXPECT_FALSE(TextEquals("%", "%%"));
  EXPECT_FALSE(TextEquals("a", "A"));
  EXPECT_FALSE(TextEquals("A\0B"sv, "A\0C"sv));
  EXPECT_FALSE(TextEquals("A"sv, "A\0"sv));
  EXPECT_FALSE(TextEquals("\x81", "\x9a"));  // code page 437 letters are not folded either
}

TEST(Overlay, ReplacesInPlaceWithoutChangingTheLength) {
  struct Case {
    std::string_view target;
    int start;
    int count;
    std::string_view source;
    int condition;
    std::string_view expected;  // the target afterwards
  };
  constexpr Case kCases[] = {
      {"abcde", 4, 9, "XYZ", 0, "abcXY"},  // cut at the target's end
      {"abcde", 5, 1, "XYZ", 0, "abcdX"},
      {"abcde", 1, 2, "XYZ", 0, "XYcde"},  // cut at the count
      {"abcde", 2, 9, "XY", 0, "aXYde"},   // cut at the source
      {"abcde", 1, 5, "VWXYZ", 0, "VWXYZ"},
      {"abcde", 3, 0, "XYZ", 0, "abcde"},  // nothing to place
      {"abcde", 3, 4, "", 0, "abcde"},
      {"abcde", 6, 1, "XYZ", 5, "abcde"},  // a start beyond the end
      {"abcde", 0, 1, "XYZ", 5, "abcde"},
      {"abcde", 1, -1, "XYZ", 5, "abcde"},
      {"", 1, 1, "XYZ", 5, ""},  // an empty target has no place at all
      {"", 1, 0, "", 5, ""},
  };
  for (const auto& c : kCases) {
    Text target(c.target);
    const int raised = ConditionOf([&] { Overlay(target, c.start, c.count, c.source); });
    EXPECT_EQ(raised, c.condition)
        << '"' << c.source << "\" onto \"" << c.target << "\" at " << c.start << " for " << c.count;
    EXPECT_EQ(target.view(), c.expected)
        << '"' << c.source << "\" onto \"" << c.target << "\" at " << c.start << " for " << c.count;
  }
}

TEST(Overlay, ChangesOnlyTheTargetAndNoRoom) {
  TextSpace space(20);
  ScopedTextSpace scope(space);
  Text original("abcde");
  Text copy = original;
  const auto used = space.used();
  Overlay(copy, 2, 3, "XYZ");
  EXPECT_EQ(copy.view(), "aXYZe");
  EXPECT_EQ(original.view(), "abcde");
  EXPECT_EQ(space.used(), used);
}

TEST(CreateTextTable, MakesEmptySlotsZeroToN) {
  TextTable one = CreateTextTable(0);
  EXPECT_EQ(one.last_slot(), 0);
  EXPECT_TRUE(one[0].empty());
  EXPECT_EQ(ConditionOf([&] { (void)one[1]; }), 9);
  EXPECT_EQ(ConditionOf([&] { (void)one[-1]; }), 9);

  TextTable ten = CreateTextTable(10);
  EXPECT_EQ(ten.last_slot(), 10);
  for (int k = 0; k <= 10; ++k) EXPECT_TRUE(ten[k].empty()) << k;
  ten[10] = Text("last");
  EXPECT_EQ(ten[10].view(), "last");
  EXPECT_TRUE(ten[9].empty());
}

TEST(CreateTextTable, RefusesBadCountsAndMissingRoom) {
  EXPECT_EQ(ConditionOf([] { (void)CreateTextTable(-1); }), 9);
  EXPECT_EQ(ConditionOf([] { (void)CreateTextTable(-32768); }), 9);
  // 16,385 slots would take more than the 64 KB a table may have, however much room is free.
  EXPECT_EQ(ConditionOf([] { (void)CreateTextTable(16384); }), 9);
  EXPECT_EQ(ConditionOf([] { (void)CreateTextTable(32767); }), 9);
  EXPECT_EQ(CreateTextTable(16383).last_slot(), 16383);  // the largest, where room allows

  // In a space of less than 64 KB even the largest allowed table cannot fit.
  TextSpace small(65535);
  ScopedTextSpace scope(small);
  EXPECT_EQ(ConditionOf([] { (void)CreateTextTable(16383); }), 7);
  EXPECT_EQ(small.used(), 0u);
}

TEST(CreateTextTable, TakesFourBytesASlotAndGivesThemBack) {
  TextSpace space(40);
  ScopedTextSpace scope(space);
  {
    TextTable table = CreateTextTable(4);  // five slots
    EXPECT_EQ(space.used(), 20u);
    table[0] = Text("ABCDEFGHIJ");
    EXPECT_EQ(space.used(), 30u);
    EXPECT_EQ(ConditionOf([] { (void)CreateTextTable(2); }), 7);  // 12 bytes, 10 free
    EXPECT_EQ(space.used(), 30u);
    TextTable rest = CreateTextTable(1);
    EXPECT_EQ(space.used(), 38u);
  }
  EXPECT_EQ(space.used(), 0u);
}

// A small text space shows where room runs out and that it comes back.
class TextSpaceTest : public ::testing::Test {
 protected:
  TextSpace space_{100};
  ScopedTextSpace scope_{space_};
};

TEST_F(TextSpaceTest, ATextThatDoesNotFitIsFourteen) {
  EXPECT_EQ(ConditionOf([] { Text t(std::string(101, 'x')); }), 14);
  EXPECT_EQ(space_.used(), 0u);
  Text whole(std::string(100, 'x'));  // exactly the room there is
  EXPECT_EQ(space_.used(), 100u);
  EXPECT_EQ(ConditionOf([] { Text t("y"); }), 14);
  EXPECT_EQ(ConditionOf([] { (void)LeftPart("abc", 2); }), 14);
  EXPECT_EQ(ConditionOf([] { (void)MiddlePart("abc", 2, 1); }), 14);
  EXPECT_EQ(ConditionOf([] { (void)Join("a", "b"); }), 14);
  // The empty text takes no room, so it is always there.
  EXPECT_EQ(LeftPart("abc", 0).view(), "");
  EXPECT_EQ(MiddlePart("abc", 4, 1).view(), "");
  EXPECT_EQ(space_.used(), 100u);
}

TEST_F(TextSpaceTest, RoomComesBackWhenTextsDie) {
  {
    Text a(std::string(60, 'a'));
    EXPECT_EQ(ConditionOf([] { Text b(std::string(50, 'b')); }), 14);
    Text moved = std::move(a);  // a move takes nothing more
    EXPECT_EQ(space_.used(), 60u);
  }
  EXPECT_EQ(space_.used(), 0u);
  Text b(std::string(50, 'b'));
  Text c(std::string(50, 'c'));
  EXPECT_EQ(space_.used(), 100u);
  b = Text();  // storing the empty text gives the old one's room back
  EXPECT_EQ(space_.used(), 50u);
  Text d(std::string(50, 'd'));
  EXPECT_EQ(d.view(), std::string(50, 'd'));
  EXPECT_EQ(c.view(), std::string(50, 'c'));
}

TEST_F(TextSpaceTest, AFailedStoreLeavesTheReceiverAsItWas) {
  Text receiver(std::string(30, 'r'));
  const Text source(std::string(40, 's'));
  // The copy needs its room while the receiver's old text still holds its own: 30 + 40 + 40.
  EXPECT_EQ(ConditionOf([&] { receiver = source; }), 14);
  EXPECT_EQ(receiver.view(), std::string(30, 'r'));
  EXPECT_EQ(source.view(), std::string(40, 's'));
  EXPECT_EQ(space_.used(), 70u);

  EXPECT_EQ(ConditionOf([&] { receiver = Join(receiver, source); }), 14);
  EXPECT_EQ(receiver.view(), std::string(30, 'r'));
  EXPECT_EQ(ConditionOf([&] { receiver.Assign(source); }), 14);
  EXPECT_EQ(receiver.view(), std::string(30, 'r'));
  EXPECT_EQ(space_.used(), 70u);

  TextTable table = CreateTextTable(1);  // 8 bytes: 22 left
  table[0] = Text("kept");
  EXPECT_EQ(ConditionOf([&] { table[0] = source; }), 14);
  EXPECT_EQ(table[0].view(), "kept");
  EXPECT_EQ(space_.used(), 82u);
}

// A text stored again and again in place takes the room of what it holds, as storing copies
// does: the new text's room while the old one still holds its own, then only the new one's.
TEST_F(TextSpaceTest, AssigningInPlaceTakesTheRoomAStoredCopyWould) {
  Text row;
  row.Assign(std::string(40, 'a'));
  EXPECT_EQ(space_.used(), 40u);
  row.Assign(std::string(60, 'b'));  // 40 + 60 at the store
  EXPECT_EQ(row.view(), std::string(60, 'b'));
  EXPECT_EQ(space_.used(), 60u);
  EXPECT_EQ(ConditionOf([&] { row.Assign(std::string(41, 'c')); }), 14);  // 60 + 41
  row.Clear();
  EXPECT_EQ(row.view(), "");
  EXPECT_EQ(space_.used(), 0u);
  row.Assign(std::string(100, 'd'));
  EXPECT_EQ(space_.used(), 100u);
  row.Assign("");
  EXPECT_EQ(space_.used(), 0u);
  {
    Text other;
    other.Assign("xyz");
    EXPECT_EQ(space_.used(), 3u);
  }
  EXPECT_EQ(space_.used(), 0u);
}

TEST_F(TextSpaceTest, CopiesAreTheirOwn) {
  Text a("abc");
  Text b = a;
  Text c;
  c = b;
  EXPECT_EQ(space_.used(), 9u);
  Overlay(b, 1, 1, "X");
  EXPECT_EQ(a.view(), "abc");
  EXPECT_EQ(b.view(), "Xbc");
  EXPECT_EQ(c.view(), "abc");
  const Text& same = c;
  c = same;  // storing a text into itself keeps it
  EXPECT_EQ(c.view(), "abc");
  EXPECT_EQ(space_.used(), 9u);
}

// A text made inside a run's space gives its room back there, even after the run's scope.
TEST(TextSpace, ATextReturnsItsRoomToItsOwnSpace) {
  TextSpace space(10);
  Text outlived;
  {
    ScopedTextSpace scope(space);
    outlived = Text("abcd");
    EXPECT_EQ(&ActiveTextSpace(), &space);
  }
  EXPECT_NE(&ActiveTextSpace(), &space);
  EXPECT_EQ(space.used(), 4u);
  outlived = Text();
  EXPECT_EQ(space.used(), 0u);
}

}  // namespace
}  // namespace zul
