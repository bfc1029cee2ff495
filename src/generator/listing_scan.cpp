#include "generator/listing_scan.h"

#include "conventions/number_conversion.h"
#include "conventions/run_time_condition.h"

namespace zul {
namespace {

// The room a stored line takes in the text space while it is the current line: the next
// line must fit beside it before it takes its place, as storing a text requires.
class LineRoom {
 public:
  explicit LineRoom(TextSpace& space) : space_(space) {}
  LineRoom(const LineRoom&) = delete;
  LineRoom& operator=(const LineRoom&) = delete;
  ~LineRoom() { space_.Give(held_); }

  void Hold(std::size_t length) {
    space_.Take(length);
    space_.Give(held_);
    held_ = length;
  }

 private:
  TextSpace& space_;
  std::size_t held_ = 0;
};

// Columns 15 to 21 as most listings write them: blanks, then an optional sign, then digits
// and blanks. For such a field the general reading gives exactly the integer of its digits,
// so it is read directly; false sends every other field to the general reading.
bool ReadPlainSize(std::string_view field, double& size) {
  std::size_t k = 0;
  while (k < field.size() && field[k] == ' ') ++k;
  bool negative = false;
  if (k < field.size() && (field[k] == '-' || field[k] == '+')) {
    negative = field[k] == '-';
    ++k;
  }
  long value = 0;
  for (; k < field.size(); ++k) {
    const char c = field[k];
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    } else if (c != ' ') {
      return false;
    }
  }
  // A size of no digit other than 0 is positive zero, whatever its sign.
  size = negative && value != 0 ? -static_cast<double>(value) : static_cast<double>(value);
  return true;
}

constexpr int kSizeColumn = 15;
constexpr int kSizeWidth = 7;

}  // namespace

double EntrySize(std::string_view line) {
  const std::string_view field = MiddleView(line, kSizeColumn, kSizeWidth);
  // The general reading makes a text of the field; its room must be there either way.
  if (!ActiveTextSpace().Fits(field.size())) RaiseCondition(condition::kOutOfStringSpace);
  double size = 0;
  if (ReadPlainSize(field, size)) return size;
  return NumericValue(field);
}

void ScanListing(Runtime& run, GeneratorState& state) {
  LineRoom line_room(run.text_space);
  while (!run.files.AtEnd(kReadFile)) {
    const std::string_view line = run.files.ReadLineView(kReadFile);
    line_room.Hold(line.size());
    // The entry tests take the line's first byte as a text of its own: it needs room too.
    if (!line.empty() && !run.text_space.Fits(1)) RaiseCondition(condition::kOutOfStringSpace);
    if (!IsFileEntry(line)) continue;
    state.file_count = StoreDouble(static_cast<Intermediate>(state.file_count) + 1);
    const double size = EntrySize(line);
    state.byte_total = StoreDouble(static_cast<Intermediate>(state.byte_total) + size);
  }
  run.files.CloseFile(kReadFile);
  // Whole thousands, half a thousand up; the sum and the quotient keep their full precision
  // until the floor is taken.
  state.byte_total =
      StoreDouble(Floor((static_cast<Intermediate>(state.byte_total) + 500) / 1000));
}

}  // namespace zul
