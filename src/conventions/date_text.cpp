#include "conventions/date_text.h"

#include <array>

namespace zul {
namespace {

void PutDigits(char* at, int value, int digits) {
  for (int k = digits - 1; k >= 0; --k) {
    at[k] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

Text DateText(FileSystem& platform) {
  const CalendarDate today = platform.Today();
  std::array<char, 10> text{};
  PutDigits(&text[0], today.month, 2);
  text[2] = '-';
  PutDigits(&text[3], today.day, 2);
  text[5] = '-';
  PutDigits(&text[6], today.year, 4);
  return Text(std::string_view(text.data(), text.size()));
}

}  // namespace zul
