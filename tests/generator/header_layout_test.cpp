#include "generator/header_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/run_time_condition.h"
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
// the header of directory 1.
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

  std::string Build() {
    const HeaderLayout layout(configuration_);
    layout.Build(1, counts_, date_, rows_);
    std::string rows;
    for (std::size_t row = 0; row < rows_.size(); ++row) rows += std::string(rows_[row]) + "|";
    return rows;
  }

  std::string Row(int row) const { return std::string(rows_[static_cast<std::size_t>(row)]); }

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

// The rows made step by step from the layout tables alone: each row stored from its template,
// every text overlaid in turn, and each colour code taken as a text of its own from the first
// four characters of its line. The layout that prepares a run's rows once must give the same
// bytes, take the same room of the text space in the same order and run out of it at the same
// step.
using StepByStepRows = std::array<Text, kHeaderRowCount>;

struct ReferencePlace {
  std::size_t row;
  int column;
};

void BuildStepByStep(const Configuration& configuration, int i, const CountTexts& counts,
                     std::string_view date, StepByStepRows& rows) {
  for (std::size_t row = 0; row < kHeaderRowCount; ++row) rows[row].Assign(kHeaderTemplates[row]);
  Overlay(rows[1], 27, 34, configuration.title);
  Overlay(rows[1], 63, 14, configuration.subtitle);
  Overlay(rows[3], 37, 3, configuration.directory_number_text[i]);
  Overlay(rows[3], 46, 35, configuration.directory_title[i]);
  const bool wide_count = !counts.files.empty() && counts.files.view().front() != ' ';
  Overlay(rows[5], wide_count ? 37 : 36, 6, counts.files);
  Overlay(rows[5], 65, 7, counts.kilobytes);
  Overlay(rows[5], 95, 10, date);
  const Text frame = LeftPart(configuration.frame_colour(), 4);
  const Text pattern = LeftPart(configuration.pattern_colour(), 4);
  const Text title = LeftPart(configuration.title_colour(), 4);
  const Text value = LeftPart(configuration.value_colour(), 4);
  const Text label = LeftPart(configuration.label_colour(), 4);
  const auto place = [&](std::initializer_list<ReferencePlace> places, std::string_view code) {
    for (const auto& p : places) Overlay(rows[p.row], p.column, 4, code);
  };
  place({{0, 1},
         {1, 17},
         {1, 78},
         {1, 98},
         {2, 17},
         {2, 90},
         {3, 17},
         {3, 82},
         {3, 102},
         {4, 17},
         {4, 90},
         {5, 17},
         {5, 43},
         {5, 73},
         {5, 106},
         {5, 126}},
        frame);
  Overlay(rows[6], 79, 4, "@X07");
  place({{1, 3}, {1, 84}, {2, 3}, {2, 76}, {3, 3}, {3, 88}, {4, 3}, {4, 76}, {5, 3}, {5, 112}},
        pattern);
  place({{3, 23}, {5, 23}, {5, 49}, {5, 79}}, label);
  place({{1, 23}}, title);
  place({{3, 41}, {5, 33}, {5, 60}, {5, 91}}, value);
}

struct LayoutCase {
  std::string_view name;
  std::string title;
  std::string subtitle;
  std::string number;
  std::string description;
  std::string files;
  std::string kilobytes;
  std::array<std::string_view, 5> colours;  // frame, pattern, title, value, label
};

const std::vector<LayoutCase>& LayoutCases() {
  static const std::vector<LayoutCase> cases = {
      {"every field filled, four-character codes",
       std::string(34, 'T'),
       std::string(14, 'S'),
       "123",
       std::string(35, 'D'),
       " 1,234",
       "999,999",
       {"@X1F", "@X0E", "@X1E", "@X0A", "@X0C"}},
      {"texts longer than their fields",
       std::string(200, 't'),
       std::string(40, 's'),
       "1000",
       std::string(90, 'd'),
       "%1,234,567",
       "%1,000,000",
       {"@X1F", "@X0E", "@X1E", "@X0A", "@X0C"}},
      {"short texts",
       "T",
       "S",
       "7",
       "D",
       "     5",
       "      0",
       {"@X1F", "@X0E", "@X1E", "@X0A", "@X0C"}},
      {"empty texts and colour lines", "", "", "", "", "", "", {"", "", "", "", ""}},
      {"colour lines shorter than four",
       "Title",
       "Sub",
       "12",
       "Area",
       " 9,999",
       "     56",
       {"@", "@X", "@X1", "", "@X0C"}},
      {"colour lines longer than four",
       "Title",
       "Sub",
       "12",
       "Area",
       "     0",
       "     -5",
       {"@X1F and more", "@X0E\xDC", "@X1E\r", "@X0A    ", "@X0C@X0D"}},
      {"a wide count under a full value code",
       "Title",
       "Sub",
       "1",
       "Area",
       "12,345",
       " 12,345",
       {"@X1F", "@X0E", "@X1E", "@X0A", "@X0C"}},
      {"a wide count under a short value code",
       "Title",
       "Sub",
       "1",
       "Area",
       "%100,000",
       "%12,345,678",
       {"@X1F", "@X0E", "@X1E", "@X", "@X0C"}},
      {"a narrow count under a short value code",
       "Title",
       "Sub",
       "1",
       "Area",
       " 9,999",
       "% 12346D+04",
       {"@X1F", "@X0E", "@X1E", "@X0", "@X0C"}},
      {"a narrow count and no value code",
       "Title",
       "Sub",
       "1",
       "Area",
       "   999",
       "",
       {"@X1F", "@X0E", "@X1E", "", "@X0C"}},
      {"a count of one character",
       "Title",
       "Sub",
       "1",
       "Area",
       "9",
       "7",
       {"@X1F", "@X0E", "@X1E", "@X0A", "@X0C"}},
  };
  return cases;
}

// A configuration of one directory holding a case's texts, made outside any bounded space.
struct CaseInputs {
  explicit CaseInputs(const LayoutCase& c) {
    configuration.directory_count = 1;
    configuration.lines = CreateTextTable(10);
    configuration.directory_number_text = CreateTextTable(1);
    configuration.directory_title = CreateTextTable(1);
    configuration.title = Text(c.title);
    configuration.subtitle = Text(c.subtitle);
    configuration.directory_number_text[1] = Text(c.number);
    configuration.directory_title[1] = Text(c.description);
    for (std::size_t k = 0; k < c.colours.size(); ++k) {
      configuration.lines[6 + static_cast<int>(k)] = Text(c.colours[k]);
    }
    counts.files = Text(c.files);
    counts.kilobytes = Text(c.kilobytes);
  }
  Configuration configuration;
  CountTexts counts;
};

constexpr std::string_view kDate = "03-07-1994";

// What one build left: the condition it raised, if any, with its address, the room in use
// just after it, and the rows.
struct BuildOutcome {
  int condition = 0;
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  std::size_t used = 0;
  std::string rows;

  bool operator==(const BuildOutcome&) const = default;
};

template <typename Build>
BuildOutcome Outcome(TextSpace& space, Build&& build) {
  BuildOutcome outcome;
  try {
    build();
  } catch (const RunTimeCondition& condition) {
    outcome.condition = condition.number();
    outcome.segment = condition.segment();
    outcome.offset = condition.offset();
  }
  outcome.used = space.used();
  return outcome;
}

template <typename Rows>
std::string Shown(const Rows& rows) {
  std::string shown;
  for (std::size_t row = 0; row < kHeaderRowCount; ++row) {
    shown += testing::ShownWhole(std::string_view(rows[row])) + "|";
  }
  return shown;
}

std::ostream& operator<<(std::ostream& out, const BuildOutcome& o) {
  return out << "condition " << o.condition << " at " << o.segment << ":" << o.offset << ", used "
             << o.used << ", rows " << o.rows;
}

void ExpectLinesAreTheRows(const HeaderRows& rows) {
  const std::array<std::string_view, kHeaderRowCount> lines = rows.Lines();
  for (std::size_t r = 0; r < kHeaderRowCount; ++r) {
    EXPECT_EQ(lines[r].data(), rows[r].data()) << "row " << r;
    EXPECT_EQ(lines[r].size(), rows[r].size()) << "row " << r;
  }
}

// Every case, one rows object after another: the rows come from another run's layout each
// time, and their bytes from the case before.
TEST(HeaderLayoutAgainstStepByStep, SameRowsForEveryCase) {
  HeaderRows rows;
  for (const LayoutCase& c : LayoutCases()) {
    CaseInputs inputs(c);
    StepByStepRows expected;
    BuildStepByStep(inputs.configuration, 1, inputs.counts, kDate, expected);
    const HeaderLayout layout(inputs.configuration);
    layout.Build(1, inputs.counts, kDate, rows);
    EXPECT_EQ(Shown(rows), Shown(expected)) << c.name;
    // A second header of the same run, with other texts of its own, on the rows as they are.
    inputs.configuration.directory_title[1].Assign("x");
    CountTexts second;
    second.files = Text("77,777");
    second.kilobytes = Text("1");
    BuildStepByStep(inputs.configuration, 1, second, "12-31-2099", expected);
    rows.Clear();
    layout.Build(1, second, "12-31-2099", rows);
    EXPECT_EQ(Shown(rows), Shown(expected)) << c.name << ", second header";
  }
}

// With the text space running out at each step of a header, both raise 14 at the same
// place, leave the same room in use and, when there is room, make the same rows: for rows
// that hold nothing yet, rows still holding the header before, and rows given back after it.
TEST(HeaderLayoutAgainstStepByStep, TextSpaceRunningOutAtEachStep) {
  enum class Before { kNothing, kHeldHeader, kClearedHeader };
  constexpr std::size_t kRowsRoom = 82 + 102 + 94 + 106 + 94 + 130 + 82;
  constexpr std::size_t kCodesRoom = 5 * 4;
  for (const LayoutCase& c : LayoutCases()) {
    const CaseInputs inputs(c);
    const HeaderLayout layout(inputs.configuration);
    for (const Before before : {Before::kNothing, Before::kHeldHeader, Before::kClearedHeader}) {
      const std::size_t base = before == Before::kNothing ? 0 : kRowsRoom + kCodesRoom;
      for (std::size_t room = 0; room <= kRowsRoom + kCodesRoom + 1; ++room) {
        const std::size_t capacity = base + room;
        SCOPED_TRACE(std::string(c.name) + ", before " + std::to_string(static_cast<int>(before)) +
                     ", room " + std::to_string(room));

        TextSpace reference_space(capacity);
        ScopedTextSpace reference_scope(reference_space);
        StepByStepRows expected;
        if (before != Before::kNothing) {
          BuildStepByStep(inputs.configuration, 1, inputs.counts, kDate, expected);
          if (before == Before::kClearedHeader) {
            for (Text& row : expected) row.Clear();
          }
        }
        BuildOutcome want = Outcome(reference_space, [&] {
          BuildStepByStep(inputs.configuration, 1, inputs.counts, kDate, expected);
        });

        TextSpace space(capacity);
        ScopedTextSpace scope(space);
        HeaderRows rows;
        if (before != Before::kNothing) {
          layout.Build(1, inputs.counts, kDate, rows);
          if (before == Before::kClearedHeader) rows.Clear();
        }
        BuildOutcome got = Outcome(space, [&] { layout.Build(1, inputs.counts, kDate, rows); });
        if (want.condition == 0) {
          want.rows = Shown(expected);
          got.rows = Shown(rows);
        }
        ASSERT_EQ(got, want);
        // The lines written out are the rows, whether the header was made whole or not.
        ExpectLinesAreTheRows(rows);

        // Both give every byte back.
        for (Text& row : expected) row.Clear();
        rows.Clear();
        ExpectLinesAreTheRows(rows);
        EXPECT_EQ(space.used(), 0u);
        EXPECT_EQ(reference_space.used(), 0u);
      }
    }
  }
}

}  // namespace
}  // namespace zul
