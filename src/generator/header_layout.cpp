#include "generator/header_layout.h"

#include <algorithm>
#include <atomic>
#include <cstring>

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

// The two rows that differ from one directory to the next.
constexpr std::size_t kDirectoryRow = 3;
constexpr std::size_t kValuesRow = 5;

// The count sits one column to the right when its first character would be covered by the
// value colour in front of it: counts of 10,000 and more, and the "%" forms, show whole.
constexpr int kCountColumn = 36;
constexpr int kWideCountColumn = 37;
// The value colour in front of the count: the one code that a directory's text can reach.
constexpr int kCountCodeColumn = 33;

static_assert(std::all_of(kHeaderTemplates.begin(), kHeaderTemplates.end(),
                          [](std::string_view row) { return row.size() <= kWidestHeaderRow; }));

// The bytes from `column` on take as many bytes of the source as the smallest of `count`,
// the source's length and the bytes left in the row; the row keeps its length.
void Put(HeaderRowBytes& rows, std::size_t row, int column, int count, std::string_view source) {
  const auto from = static_cast<std::size_t>(column) - 1;
  const std::size_t n = std::min(
      {static_cast<std::size_t>(count), source.size(), kHeaderTemplates[row].size() - from});
  std::memcpy(rows[row].data() + from, source.data(), n);
}

// Put of a directory's text into its field, which lies within the row: a text that fills the
// field, as the counts and the date always do, is copied as a block of the field's size.
template <std::size_t kRow, int kColumn, int kCount>
void PutField(HeaderRowBytes& rows, std::string_view source) {
  static_assert(kColumn >= 1 && kColumn - 1 + kCount <= kHeaderTemplates[kRow].size());
  char* const to = rows[kRow].data() + (kColumn - 1);
  if (source.size() >= static_cast<std::size_t>(kCount)) {
    std::memcpy(to, source.data(), kCount);
  } else {
    std::memcpy(to, source.data(), source.size());
  }
}

template <std::size_t N>
void PlaceCode(HeaderRowBytes& rows, const Place (&places)[N], std::string_view code) {
  for (const Place& place : places) {
    Put(rows, static_cast<std::size_t>(place.row), place.column, kCodeWidth, code);
  }
}

// The first four characters of a colour line.
std::string_view Code(const Text& line) { return line.view().substr(0, kCodeWidth); }

std::atomic<std::uint64_t> last_layout_id{0};

}  // namespace

void HeaderRows::GiveBackRowByRow() noexcept {
  for (std::size_t r = 0; r < kHeaderRowCount; ++r) {
    if (space_[r] != nullptr) space_[r]->Give(kHeaderTemplates[r].size());
  }
}

void HeaderRows::Hold(std::size_t r, TextSpace& space) {
  const std::size_t n = kHeaderTemplates[r].size();
  space.Take(n);
  if (space_[r] != nullptr) space_[r]->Give(n);
  space_[r] = &space;
  held_ = Held::kRowByRow;
}

HeaderLayout::HeaderLayout(const Configuration& configuration)
    : configuration_(configuration), id_(++last_layout_id), prepared_{} {
  for (std::size_t r = 0; r < kHeaderRowCount; ++r) {
    std::memcpy(prepared_[r].data(), kHeaderTemplates[r].data(), kHeaderTemplates[r].size());
  }
  Put(prepared_, 1, 27, 34, configuration.title);
  Put(prepared_, 1, 63, 14, configuration.subtitle);

  const std::string_view frame_colour = Code(configuration.frame_colour());
  const std::string_view pattern_colour = Code(configuration.pattern_colour());
  const std::string_view title_colour = Code(configuration.title_colour());
  const std::string_view value_colour = Code(configuration.value_colour());
  const std::string_view label_colour = Code(configuration.label_colour());
  // In the order a header takes them as texts of their own.
  code_sizes_ = {frame_colour.size(), pattern_colour.size(), title_colour.size(),
                 value_colour.size(), label_colour.size()};
  codes_room_ = 0;
  for (const std::size_t n : code_sizes_) codes_room_ += n;

  PlaceCode(prepared_, kFramePlaces, frame_colour);
  Put(prepared_, 6, 79, kCodeWidth, kPlainColour);
  PlaceCode(prepared_, kPatternPlaces, pattern_colour);
  PlaceCode(prepared_, kLabelPlaces, label_colour);
  PlaceCode(prepared_, kTitlePlaces, title_colour);
  PlaceCode(prepared_, kValuePlaces, value_colour);
}

void HeaderLayout::Build(int i, const CountTexts& counts, std::string_view date,
                         HeaderRows& rows) const {
  // Each row is charged as its template stored into it would be, row by row, and each colour
  // code as a short text taken from its line. When the space has room for all of them at
  // once, no step can run out of it, and together they come to the rows' room alone: the
  // rows then take it in one step. Otherwise every step is made as it comes, so that 14 is
  // raised at the step that finds no room. The bytes of the rows no directory changes are
  // copied only when the rows come from elsewhere.
  TextSpace& space = ActiveTextSpace();
  const bool ample = space.Fits(kRowsRoom + codes_room_);
  const bool whole = rows.made_by_ != id_;
  if (whole) rows.made_by_ = 0;  // until every row holds this layout's bytes
  if (ample) rows.HoldAll(space);
  for (std::size_t r = 0; r < kHeaderRowCount; ++r) {
    if (!ample) rows.Hold(r, space);
    if (whole || r == kDirectoryRow || r == kValuesRow) {
      std::memcpy(rows.bytes_[r].data(), prepared_[r].data(), kHeaderTemplates[r].size());
    }
  }
  rows.made_by_ = id_;
  rows.whole_ = true;

  HeaderRowBytes& bytes = rows.bytes_;
  PutField<kDirectoryRow, 37, 3>(bytes, configuration_.directory_number_text[i]);
  PutField<kDirectoryRow, 46, 35>(bytes, configuration_.directory_title[i]);
  const bool wide_count = !counts.files.empty() && counts.files.view().front() != ' ';
  if (wide_count) {
    PutField<kValuesRow, kWideCountColumn, 6>(bytes, counts.files);
  } else {
    PutField<kValuesRow, kCountColumn, 6>(bytes, counts.files);
  }
  PutField<kValuesRow, 65, 7>(bytes, counts.kilobytes);
  PutField<kValuesRow, 95, 10>(bytes, date);
  // The value colour is placed after the count, and so covers what the count put under it.
  PutField<kValuesRow, kCountCodeColumn, kCodeWidth>(
      bytes, std::string_view(prepared_[kValuesRow].data() + kCountCodeColumn - 1, code_sizes_[3]));

  // Each colour code is taken anew for every header as a short text of its own, held until
  // the rows are done: its room is taken and given back as that text's would be.
  if (ample) return;
  std::size_t taken = 0;
  try {
    for (const std::size_t n : code_sizes_) {
      if (n == 0) continue;
      space.Take(n);
      taken += n;
    }
  } catch (...) {
    space.Give(taken);
    throw;
  }
  space.Give(taken);
}

}  // namespace zul
