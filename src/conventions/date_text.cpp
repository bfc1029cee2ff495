#include "conventions/date_text.h"

#include <array>
#include <string_view>

namespace zul {
namespace {

using DateBytes = std::array<char, 10>;

// Fills from the right, so 7 in two digits gives "07"; higher digits that do not fit are dropped.
void PutDigits(char* at, int value, int digits) {
  for (int k = digits - 1; k >= 0; --k) {
    at[k] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

DateBytes DateBytesOf(const CalendarDate& date) {
  DateBytes text{};
  PutDigits(&text[0], date.month, 2);
  text[2] = '-';
  PutDigits(&text[3], date.day, 2);
  text[5] = '-';
  PutDigits(&text[6], date.year, 4);
  return text;
}

// The last date written out and its bytes: a run's headers nearly all fall on one day, and
// the bytes depend on the date alone.
struct LastDate {
  CalendarDate date;
  DateBytes text = DateBytesOf(date);
};

}  // namespace

Text DateText(FileSystem& platform) {
  const CalendarDate today = platform.Today();
  thread_local LastDate last;
  if (today.day != last.date.day || today.month != last.date.month ||
      today.year != last.date.year) {
    last.text = DateBytesOf(today);
    last.date = today;
  }
  return Text(std::string_view(last.text.data(), last.text.size()));
}

std::string DateTextBySteps(const CalendarDate& date) {
  const DateBytes text = DateBytesOf(date);
  return std::string(text.data(), text.size());
}

}  // namespace zul
