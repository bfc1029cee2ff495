/*
 * Checks the drawn header rows in two stages. First the constant templates are compared byte for
 * byte with a second, hand-laid table of column stretches that Draw turns into rows. Then a
 * fixture fills a one-directory configuration and a set of counts, has BuildHeader write them over
 * the templates, and reads single columns of the resulting rows. Columns in the tables and
 * comments count from 1, while string offsets count from 0, so column 27 is offset 26. Each
 * fixture test changes the configuration first, then builds, then reads the rows the build left
 * behind.
 */
#include "generator/header_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "generator_fixture.h"

namespace zul {
namespace {

// One stretch of a row: columns from..to (counted from 1) hold the byte, or the text.
struct Stretch {
  // Used just to work out how often a plain byte repeats; for a text or the half-block pattern the
  // length comes from the bytes themselves.
  int from;
  int to;
  unsigned char byte;
  // When not empty it wins over the byte, which such stretches leave at 0.
  std::string_view text = {};
};

constexpr unsigned char kBlank = 0x20;
constexpr unsigned char kPattern = 0;  // stands for the nine half-block bytes

// The empty header as the layout table draws it, independent of how the code writes it.
const std::vector<std::vector<Stretch>>& TemplateTable() {
  // The stretches of a row must follow one another from column 1 without a gap or an overlap,
  // because Draw only appends. In row 0, 1 to 4, 5 and 6 to 16 give 4, 1 and 11 bytes, so the next
  // stretch starts at 17.
  static const std::vector<std::vector<Stretch>> table = {
      {{1, 4, kBlank},
       {5, 5, 0xDA},
       {6, 16, 0xC4},
       {17, 17, 0xC2},
       {18, 69, 0xC4},
       {70, 70, 0xC2},
       {71, 81, 0xC4},
       {82, 82, 0xBF}},
      {{1, 1, 0xB3},
       {2, 6, kBlank},
       {7, 15, kPattern},
       {16, 20, kBlank},
       {21, 21, 0xB3},
       {22, 81, kBlank},
       {82, 82, 0xB3},
       {83, 87, kBlank},
       {88, 96, kPattern},
       {97, 101, kBlank},
       {102, 102, 0xB3}},
      {{1, 1, 0xB3},
       {2, 6, kBlank},
       {7, 15, kPattern},
       {16, 20, kBlank},
       {21, 21, 0xC3},
       {22, 73, 0xC4},
       {74, 74, 0xB4},
       {75, 79, kBlank},
       {80, 88, kPattern},
       {89, 93, kBlank},
       {94, 94, 0xB3}},
      {{1, 1, 0xB3},
       {2, 6, kBlank},
       {7, 15, kPattern},
       {16, 20, kBlank},
       {21, 21, 0xB3},
       {22, 26, kBlank},
       {27, 35, 0, "Directory"},
       {36, 85, kBlank},
       {86, 86, 0xB3},
       {87, 91, kBlank},
       {92, 100, kPattern},
       {101, 105, kBlank},
       {106, 106, 0xB3}},
      {{1, 1, 0xB3},
       {2, 6, kBlank},
       {7, 15, kPattern},
       {16, 20, kBlank},
       {21, 21, 0xC3},
       {22, 34, 0xC4},
       {35, 35, 0xC2},
       {36, 52, 0xC4},
       {53, 53, 0xC2},
       {54, 73, 0xC4},
       {74, 74, 0xB4},
       {75, 79, kBlank},
       {80, 88, kPattern},
       {89, 93, kBlank},
       {94, 94, 0xB3}},
      {{1, 1, 0xB3},     {2, 6, kBlank},     {7, 15, kPattern},      {16, 20, kBlank},
       {21, 21, 0xB3},   {22, 26, kBlank},   {27, 31, 0, "Files"},   {32, 46, kBlank},
       {47, 47, 0xB3},   {48, 52, kBlank},   {53, 59, 0, "K-Bytes"}, {60, 76, kBlank},
       {77, 77, 0xB3},   {78, 82, kBlank},   {83, 89, 0, "Updated"}, {90, 109, kBlank},
       {110, 110, 0xB3}, {111, 115, kBlank}, {116, 124, kPattern},   {125, 129, kBlank},
       {130, 130, 0xB3}},
      {{1, 1, 0xC0},
       {2, 12, 0xC4},
       {13, 13, 0xC1},
       {14, 26, 0xC4},
       {27, 27, 0xC1},
       {28, 44, 0xC4},
       {45, 45, 0xC1},
       {46, 65, 0xC4},
       {66, 66, 0xC1},
       {67, 77, 0xC4},
       {78, 78, 0xD9},
       {79, 82, kBlank}},
  };
  return table;
}

std::string Draw(const std::vector<Stretch>& row) {
  static constexpr std::string_view kHalfBlocks = "\xDC\xDF\xDC\xDF\xDC\xDF\xDC\xDF\xDC";
  std::string drawn;
  for (const Stretch& stretch : row) {
    // The text has to be tested before the pattern: text stretches carry byte 0, which equals
    // kPattern, and would otherwise be drawn as half blocks.
    if (!stretch.text.empty()) {
      drawn += stretch.text;
    } else if (stretch.byte == kPattern) {
      drawn += kHalfBlocks;
    } else {
      // Both ends count, hence the + 1: columns 6 to 16 are 11 bytes.
      drawn.append(static_cast<std::size_t>(stretch.to - stretch.from + 1),
                   static_cast<char>(stretch.byte));
    }
    // Checked after every stretch, so that a slip in the table is reported where it happens. It
    // also catches a text or pattern whose length does not match its columns: "Directory" after 26
    // bytes must end at 35.
    EXPECT_EQ(drawn.size(), static_cast<std::size_t>(stretch.to))
        << "stretch ending " << stretch.to;
  }
  return drawn;
}

TEST(HeaderTemplates, MatchTheLayoutTable) {
  const auto& templates = kHeaderTemplates;
  // The lengths are stated apart from the table, so a row changed in the same wrong way in both
  // template and table still fails. This array and TemplateTable() are indexed by template row
  // without a bounds check, so another template row needs an entry in each.
  constexpr std::size_t kLengths[] = {82, 102, 94, 106, 94, 130, 82};
  for (std::size_t row = 0; row < templates.size(); ++row) {
    EXPECT_EQ(templates[row].size(), kLengths[row]) << "row " << row;
    EXPECT_EQ(testing::ShownWhole(templates[row]), testing::ShownWhole(Draw(TemplateTable()[row])))
        << "row " << row;
  }
}

// A configuration of one directory with its colour lines, and the counts, ready for
// BuildHeader of directory 1.
class BuildHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    configuration_.directory_count = 1;
    // The highest line used is 10, the last of the five colour lines that start at 6. The tables
    // must be made before any entry is set.
    configuration_.lines = CreateTextTable(10);
    configuration_.directory_number_text = CreateTextTable(1);
    configuration_.directory_title = CreateTextTable(1);
    configuration_.directory_number_text[1] = Text("1");
    SetColours({"@X1F", "@X0E", "@X1E", "@X0A", "@X0C"});
    // The counts come padded on the left, six characters for the files and seven for the
    // kilobytes; tests that replace them rely on that leading blank.
    counts_.files = Text("     0");
    counts_.kilobytes = Text("      0");
  }

  void SetColours(std::initializer_list<std::string_view> codes) {
    int line = 6;  // N + 5 with N = 1
    for (const auto code : codes) configuration_.lines[line++] = Text(code);
  }

  // Leaves its result in rows_, which Row reads, so a test may drop the returned string. Changes
  // to the configuration or counts show only after another call.
  std::string Build() {
    BuildHeader(configuration_, 1, counts_, date_, rows_);
    std::string rows;
    for (const Text& row : rows_) rows += std::string(row.view()) + "|";
    return rows;
  }

  std::string Row(int row) const {
    return std::string(rows_[static_cast<std::size_t>(row)].view());
  }

  Configuration configuration_;
  CountTexts counts_;
  std::string date_ = "03-07-1994";
  HeaderRows rows_;
};

// The rows with every code four characters long and every text filling its field.
TEST_F(BuildHeaderTest, PlacesEveryFieldAndCodeWhereTheResultingRowsSayTheyGo) {
  configuration_.title = Text(std::string(34, 'T'));
  configuration_.subtitle = Text(std::string(14, 'S'));
  configuration_.directory_number_text[1] = Text("123");
  configuration_.directory_title[1] = Text(std::string(35, 'D'));
  counts_.files = Text(" 1,234");
  counts_.kilobytes = Text("999,999");
  (void)Build();

  struct Expect {
    int row;
    int column;
    std::string_view bytes;
  };
  // Each entry is compared over its own length, so it can span neighbouring fields and show that
  // none runs into the next. In row 3 the label colour takes columns 23 to 26, "Directory" 27 to
  // 35, the number 37 to 39, the value colour 41 to 44, and the directory title starts at 46.
  const Expect expected[] = {
      {0, 1, "@X1F\xDA"},
      {1, 1, "\xB3 @X0E\xDC"},
      {1, 16, " @X1F\xB3 @X1E"},
      {1, 27, std::string_view("TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT  SSSSSSSSSSSSSS @X1F\xB3 @X0E")},
      {1, 97, " @X1F\xB3"},
      {2, 1, "\xB3 @X0E"},
      {2, 16, " @X1F\xC3"},
      {2, 74, "\xB4 @X0E\xDC"},
      {2, 89, " @X1F\xB3"},
      {3, 16, " @X1F\xB3 @X0CDirectory 123 @X0A DDD"},
      {3, 78, "DDD @X1F\xB3 @X0E\xDC"},
      {3, 101, " @X1F\xB3"},
      {4, 16, " @X1F\xC3\xC4"},
      {4, 75, " @X0E\xDC"},
      {4, 89, " @X1F\xB3"},
      {5, 16, " @X1F\xB3 @X0CFiles @X0A1,234 @X1F\xB3 @X0CK-Bytes@X0A 999,999 @X1F\xB3"},
      {5, 78, " @X0CUpdated @X0A03-07-1994 @X1F\xB3 @X0E\xDC"},
      {5, 125, " @X1F\xB3"},
      {6, 77, "\xC4\xD9@X07"},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(testing::ShownWhole(
                  Row(e.row).substr(static_cast<std::size_t>(e.column - 1), e.bytes.size())),
              testing::ShownWhole(e.bytes))
        << "row " << e.row << " column " << e.column;
  }
}

TEST_F(BuildHeaderTest, EmptyTextsAndColourLinesLeaveTheTemplatesButTheDateAndTheEnd) {
  SetColours({"", "", "", "", ""});
  // SetUp has put "1" here, so it must be cleared for the field to stay as the template has it.
  configuration_.directory_number_text[1] = Text();
  counts_.files = Text();
  counts_.kilobytes = Text();
  (void)Build();
  const auto& templates = kHeaderTemplates;
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(Row(row), templates[static_cast<std::size_t>(row)]) << "row " << row;
  }
  std::string row5(templates[5]);
  // Offset 94 is column 95, inside the blanks that follow "Updated"; the date is written even when
  // no colour or text is.
  row5.replace(94, 10, "03-07-1994");
  EXPECT_EQ(Row(5), row5);
  std::string row6(templates[6]);
  row6.replace(78, 4, "@X07");
  EXPECT_EQ(Row(6), row6);
}

// Each text shows only as much as its field holds; a shorter one leaves the template.
TEST_F(BuildHeaderTest, TextsAreCutToTheirFields) {
  configuration_.title = Text(std::string(40, 'T'));
  configuration_.subtitle = Text("Sub");
  configuration_.directory_number_text[1] = Text("1000");
  configuration_.directory_title[1] = Text(std::string(50, 'D'));
  counts_.kilobytes = Text("%1,000,000");
  (void)Build();
  // The title's field is columns 27 to 60, so 34 of the 40 characters stay and the two blanks
  // before the subtitle at column 63 survive.
  EXPECT_EQ(Row(1).substr(26, 36), std::string(34, 'T') + "  ");
  EXPECT_EQ(Row(1).substr(62, 15), "Sub            ");
  EXPECT_EQ(Row(3).substr(36, 4), "100 ");
  EXPECT_EQ(Row(3).substr(45, 36), std::string(35, 'D') + " ");
  // Seven characters fit in columns 65 to 71, so "%1,000,000" ends after its second comma and
  // column 72 stays blank.
  EXPECT_EQ(Row(5).substr(64, 8), "%1,000, ");
  // Fields overwrite the template in place, so even texts that are too long must not lengthen a
  // row.
  for (std::size_t row = 0; row < kHeaderRowCount; ++row) {
    EXPECT_EQ(rows_[row].size(), kHeaderTemplates[row].size());
  }
}

// Only the first four characters of a colour line are a code; a shorter code covers only
// its own characters of the four blanks.
TEST_F(BuildHeaderTest, ColourCodesOfEveryLength) {
  struct Case {
    std::string_view line;
    std::string_view placed;  // the four columns of the frame code in row 0
  };
  constexpr Case kCases[] = {
      {"", "    "}, {"@", "@   "}, {"@X", "@X  "}, {"@X1F", "@X1F"}, {"@X1F extra", "@X1F"}};
  for (const auto& c : kCases) {
    SetColours({c.line, "@X0E", "@X1E", "@X0A", "@X0C"});
    (void)Build();
    EXPECT_EQ(Row(0).substr(0, 4), c.placed) << "colour line '" << c.line << "'";
    EXPECT_EQ(Row(0).size(), 82u);
  }
}

// The value colour in front of the count covers column 36: a count whose first character
// is not a blank moves one column right, so every digit shows.
TEST_F(BuildHeaderTest, CountsShowWholeOnBothSidesOfTenThousand) {
  struct Case {
    std::string_view count_text;
    std::string_view value_colour;
    std::string_view cell;  // columns 33 to 42 of row 5
  };
  // The count's field starts at column 36, where the value colour's fourth character lands. "
  // 9,999" loses just its blank there and its digits stand in 37 to 41; "10,000" is moved to 37 to
  // 42; "%100,000" is moved too and cut to six characters. The rows are built again for each case,
  // and the short code after a full one passes only if BuildHeader starts from the template each
  // time.
  constexpr Case kCases[] = {
      {"     5", "@X0A", "@X0A    5 "},
      {" 9,999", "@X0A", "@X0A9,999 "},
      {"10,000", "@X0A", "@X0A10,000"},
      {"99,999", "@X0A", "@X0A99,999"},
      {"%100,000", "@X0A", "@X0A%100,0"},
      {" 9,999", "@X", "@X  9,999 "},  // a short code leaves the count's blank showing
      {"12,345", "@X", "@X  12,345"},  // and the moved count keeps column 36 blank
  };
  for (const auto& c : kCases) {
    SetColours({"@X1F", "@X0E", "@X1E", c.value_colour, "@X0C"});
    counts_.files = Text(c.count_text);
    (void)Build();
    EXPECT_EQ(Row(5).substr(32, 10), c.cell) << "count '" << c.count_text << "'";
    // The frame colour begins at column 43, directly after the widest count, and must not be
    // overwritten by a moved one.
    EXPECT_EQ(Row(5).substr(42, 4), "@X1F") << "count '" << c.count_text << "'";
  }
}

}  // namespace
}  // namespace zul
