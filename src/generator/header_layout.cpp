#include "generator/header_layout.h"

namespace zul {
namespace {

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

void BuildHeader(const Configuration& configuration, int i, const CountTexts& counts,
                 std::string_view date, HeaderRows& rows) {
  for (std::size_t row = 0; row < kHeaderRowCount; ++row) rows[row].Assign(kHeaderTemplates[row]);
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
