#include "generator/header_layout.h"

namespace zul {
namespace {

// Lower and upper half blocks, alternating, starting and ending with the lower one.
#define ZUL_PATTERN "\xDC\xDF\xDC\xDF\xDC\xDF\xDC\xDF\xDC"

// Code page 437: B3 vertical line, C4 horizontal line, DA BF C0 D9 corners, C2 C1 C3 B4 tees.
constexpr std::array<std::string_view, kHeaderRowCount> kTemplates = {
    // Row 0, 82 bytes: the top edge.
    "    "                                          // 4 blanks
    "\xDA"                                          // top-left corner
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"  // 11 lines
    "\xC2"                                          // tee down
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4"                      // 52 lines
    "\xC2"                                          // tee down
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"  // 11 lines
    "\xBF",                                         // top-right corner
    // Row 1, 102 bytes: the title row.
    "\xB3     " ZUL_PATTERN
    "     \xB3"
    "                                                            "  // 60 blanks: title and subtitle
    "\xB3     " ZUL_PATTERN "     \xB3",
    // Row 2, 94 bytes: the rule under the title.
    "\xB3     " ZUL_PATTERN
    "     \xC3"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4"  // 52 lines
    "\xB4     " ZUL_PATTERN "     \xB3",
    // Row 3, 106 bytes: the directory row.
    "\xB3     " ZUL_PATTERN
    "     \xB3"
    "     Directory"
    "                                                  "  // 50 blanks: number and description
    "\xB3     " ZUL_PATTERN "     \xB3",
    // Row 4, 94 bytes: the rule above the values.
    "\xB3     " ZUL_PATTERN
    "     \xC3"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"  // 13 lines
    "\xC2"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"  // 17 lines
    "\xC2"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"  // 20 lines
    "\xB4     " ZUL_PATTERN "     \xB3",
    // Row 5, 130 bytes: the values row.
    "\xB3     " ZUL_PATTERN
    "     \xB3"
    "     Files               "
    "\xB3     K-Bytes                 "
    "\xB3     Updated                    "
    "\xB3     " ZUL_PATTERN "     \xB3",
    // Row 6, 82 bytes: the bottom edge.
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"  // bottom-left corner, 11 lines
    "\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xD9    ",  // bottom-right corner, 4 blanks
};

#undef ZUL_PATTERN

// Every colour code takes four columns in front of the stretch it colours.
constexpr int kCodeWidth = 4;
// Closes the header: back to the plain colour.
constexpr std::string_view kPlainColour = "@X07";

struct Place {
  int row;
  int column;
};

// Where each colour code goes.
constexpr Place kFramePlaces[] = {{0, 1},  {1, 17}, {1, 78},  {1, 98}, {2, 17}, {2, 90},
                                  {3, 17}, {3, 82}, {3, 102}, {4, 17}, {4, 90}, {5, 17},
                                  {5, 43}, {5, 73}, {5, 106}, {5, 126}};
constexpr Place kPatternPlaces[] = {{1, 3},  {1, 84}, {2, 3},  {2, 76}, {3, 3},
                                    {3, 88}, {4, 3},  {4, 76}, {5, 3},  {5, 112}};
constexpr Place kLabelPlaces[] = {{3, 23}, {5, 23}, {5, 49}, {5, 79}};
constexpr Place kTitlePlaces[] = {{1, 23}};
constexpr Place kValuePlaces[] = {{3, 41}, {5, 33}, {5, 60}, {5, 91}};

// The count sits one column to the right when its first character would be covered by the
// value colour in front of it: counts of 10,000 and more, and the "%" forms, show whole.
constexpr int kCountColumn = 36;
constexpr int kWideCountColumn = 37;

template <std::size_t N>
void PlaceCode(HeaderRows& rows, const Place (&places)[N], std::string_view code) {
  for (const Place& place : places) {
    Overlay(rows[static_cast<std::size_t>(place.row)], place.column, kCodeWidth, code);
  }
}

}  // namespace

const std::array<std::string_view, kHeaderRowCount>& HeaderTemplates() { return kTemplates; }

void BuildHeader(const Configuration& configuration, int i, const CountTexts& counts,
                 std::string_view date, HeaderRows& rows) {
  for (std::size_t row = 0; row < kHeaderRowCount; ++row) rows[row].Assign(kTemplates[row]);
  Overlay(rows[1], 27, 34, configuration.title);
  Overlay(rows[1], 63, 14, configuration.subtitle);
  Overlay(rows[3], 37, 3, configuration.directory_number_text[i]);
  Overlay(rows[3], 46, 35, configuration.directory_title[i]);
  const bool wide_count = !counts.files.empty() && counts.files.view().front() != ' ';
  Overlay(rows[5], wide_count ? kWideCountColumn : kCountColumn, 6, counts.files);
  Overlay(rows[5], 65, 7, counts.kilobytes);
  Overlay(rows[5], 95, 10, date);

  // The first four characters of each colour line, taken anew for every header.
  const Text frame_colour = LeftPart(configuration.frame_colour(), kCodeWidth);
  const Text pattern_colour = LeftPart(configuration.pattern_colour(), kCodeWidth);
  const Text title_colour = LeftPart(configuration.title_colour(), kCodeWidth);
  const Text value_colour = LeftPart(configuration.value_colour(), kCodeWidth);
  const Text label_colour = LeftPart(configuration.label_colour(), kCodeWidth);

  PlaceCode(rows, kFramePlaces, frame_colour);
  Overlay(rows[6], 79, kCodeWidth, kPlainColour);
  PlaceCode(rows, kPatternPlaces, pattern_colour);
  PlaceCode(rows, kLabelPlaces, label_colour);
  PlaceCode(rows, kTitlePlaces, title_colour);
  PlaceCode(rows, kValuePlaces, value_colour);
}

}  // namespace zul
