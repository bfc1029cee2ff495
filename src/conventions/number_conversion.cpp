#include "conventions/number_conversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <system_error>

#include "conventions/run_time_condition.h"

namespace zul {
namespace {

// A number is read from at most this many bytes; the rest of the text counts as its end.
constexpr std::size_t kExaminedBytes = 255;
// A number's text keeps this many significant digits, cut off, as it is read; digits past
// them only move the decimal point. Not the 16 a value keeps when it is shown.
constexpr int kReadSignificantDigits = 18;
// The written exponent stops growing here, so no text can overflow the count.
constexpr int kExponentLimit = 32767;
constexpr int kEnd = -1;

// The bytes skipped before a number of either form.
bool IsLeadingFiller(int c) { return c == ' ' || c == '\t' || c == '\n'; }

// The bytes the decimal form passes over wherever they stand: "1 2" is 12.
bool IsDecimalFiller(int c) { return IsLeadingFiller(c) || c == '\r'; }

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

bool IsTypeMark(int c) { return c == '#' || c == '!' || c == '%' || c == '&'; }

// The examined bytes of a number, read one at a time. In the decimal form the filler
// bytes are passed over as if they were not there.
class NumberBytes {
 public:
  NumberBytes(std::string_view bytes, bool skip_filler)
      : bytes_(bytes.substr(0, kExaminedBytes)), skip_filler_(skip_filler) {}

  // The next byte that counts, or kEnd.
  int Peek() {
    while (skip_filler_ && pos_ < bytes_.size() && IsDecimalFiller(Byte(pos_))) ++pos_;
    return pos_ < bytes_.size() ? Byte(pos_) : kEnd;
  }
  void Take() { ++pos_; }
  // Takes the next byte when it is the letter, in either case.
  bool TakeIf(char upper, char lower) {
    const int c = Peek();
    if (c != upper && c != lower) return false;
    Take();
    return true;
  }

 private:
  int Byte(std::size_t i) const { return static_cast<unsigned char>(bytes_[i]); }

  std::string_view bytes_;
  bool skip_filler_;
  std::size_t pos_ = 0;
};

// Takes a type mark when one comes next; 0 when none does.
char TakeTypeMark(NumberBytes& in) {
  const int c = in.Peek();
  if (!IsTypeMark(c)) return 0;
  in.Take();
  return static_cast<char>(c);
}

// "%" and "&" promise an integer of their size. `is_integer` says the number had digits,
// and neither a point nor an exponent letter; `fits` is false when the written value is
// beyond what any mark allows, and `value` is then left unused.
void CheckTypeMark(char mark, bool is_integer, bool fits, std::int64_t value,
                   std::int64_t percent_high) {
  if (mark != '%' && mark != '&') return;
  const std::int64_t low = mark == '%' ? -32768 : -2147483648LL;
  const std::int64_t high = mark == '%' ? percent_high : 2147483647LL;
  if (!is_integer || !fits || value < low || value > high) {
    RaiseCondition(Condition::kTypeMismatch);
  }
}

// The significant digits of a decimal number and where its point goes, as written.
struct DecimalDigits {
  char digits[kReadSignificantDigits];
  int count = 0;              // significant digits kept, at most 18
  bool dropped = false;       // significant digits came after the 18th
  int point_shift = 0;        // the power of ten the kept digits are to be multiplied by
  std::uint64_t integer = 0;  // the kept digits as an integer
};

void AddDigit(DecimalDigits& d, char digit, bool after_point) {
  if (d.count == 0 && digit == '0') {
    // A leading zero carries no digit, only the place of the point.
    if (after_point) --d.point_shift;
    return;
  }
  if (d.count < kReadSignificantDigits) {
    d.digits[d.count++] = digit;
    d.integer = d.integer * 10 + static_cast<unsigned>(digit - '0');
    if (after_point) --d.point_shift;
    return;
  }
  // Cut off without rounding, but a dropped digit before the point still moves it.
  d.dropped = true;
  if (!after_point) ++d.point_shift;
}

// The truncated value, rounded once to the nearest double, halves to even. The digits and
// the power of ten go to the standard reader as "<digits>e<power>", which rounds
// correctly and knows no locale.
double RoundedMagnitude(const DecimalDigits& d, int power) {
  char text[kReadSignificantDigits + 8];
  char* end = std::copy(d.digits, d.digits + d.count, text);
  *end++ = 'e';
  end = std::to_chars(end, std::end(text), power).ptr;
  double value = 0;
  if (std::from_chars(text, end, value).ec == std::errc::result_out_of_range) {
    // Refused as rounding to infinity or to zero; the place of the leading digit says which.
    if (power + d.count - 1 > 0) RaiseCondition(Condition::kOverflow);
    return 0;
  }
  return value;
}

double ReadDecimal(std::string_view bytes) {
  NumberBytes in(bytes, /*skip_filler=*/true);
  bool negative = false;
  if (in.Peek() == '+' || in.Peek() == '-') {
    negative = in.Peek() == '-';
    in.Take();
  }

  DecimalDigits d;
  bool any_digit = false;
  bool point = false;
  for (int c = in.Peek();; c = in.Peek()) {
    if (IsDigit(c)) {
      any_digit = true;
      AddDigit(d, static_cast<char>(c), point);
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    in.Take();
  }

  bool exponent_letter = false;
  int exponent = 0;
  if (in.TakeIf('E', 'e') || in.TakeIf('D', 'd')) {
    exponent_letter = true;
    bool exponent_negative = false;
    if (in.Peek() == '+' || in.Peek() == '-') {
      exponent_negative = in.Peek() == '-';
      in.Take();
    }
    for (int c = in.Peek(); IsDigit(c); c = in.Peek()) {
      exponent = std::min(exponent * 10 + (c - '0'), kExponentLimit);
      in.Take();
    }
    if (exponent_negative) exponent = -exponent;
  }

  const char mark = TakeTypeMark(in);
  const auto integer = static_cast<std::int64_t>(d.integer);
  CheckTypeMark(mark, any_digit && !point && !exponent_letter, !d.dropped,
                negative ? -integer : integer, 32767);

  // No digit but zeros: positive zero, even when a "-" was written.
  if (d.count == 0) return 0;
  const double magnitude = RoundedMagnitude(d, d.point_shift + exponent);
  return negative ? -magnitude : magnitude;
}

int DigitValue(int c, int base) {
  int v = kEnd;
  if (IsDigit(c)) v = c - '0';
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v < base ? v : kEnd;
}

// `bytes` starts after the "&".
double ReadHexOrOctal(std::string_view bytes) {
  int base = 8;
  if (!bytes.empty() && (bytes[0] == 'H' || bytes[0] == 'h')) {
    base = 16;
    bytes.remove_prefix(1);
  } else if (!bytes.empty() && (bytes[0] == 'O' || bytes[0] == 'o')) {
    bytes.remove_prefix(1);
  }

  NumberBytes in(bytes, /*skip_filler=*/false);
  bool negative = false;
  if (in.Peek() == '+' || in.Peek() == '-') {
    negative = in.Peek() == '-';
    in.Take();
  }

  // The 32 bits wrap as the digits come; the exact value, up to where it passes 32 bits,
  // is kept apart for the type mark check.
  std::uint32_t bits = 0;
  std::uint64_t exact = 0;
  bool fits = true;
  bool any_digit = false;
  for (int v = DigitValue(in.Peek(), base); v != kEnd; v = DigitValue(in.Peek(), base)) {
    any_digit = true;
    bits = bits * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(v);
    if (fits) {
      exact = exact * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(v);
      fits = exact <= 0xFFFFFFFFu;
    }
    in.Take();
  }
  if (negative) bits = 0u - bits;

  const char mark = TakeTypeMark(in);
  const auto value = static_cast<std::int64_t>(exact);
  CheckTypeMark(mark, any_digit, fits, negative ? -value : value, 65535);

  // A value within 16 bits is a 16-bit integer, so "&HFFFF" is -1, unless a "&" asks for
  // all 32 bits.
  if ((bits >> 16) == 0 && mark != '&') {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
  }
  return static_cast<std::int32_t>(bits);
}

}  // namespace

Text IntegerText(int value) {
  char text[12];
  text[0] = value < 0 ? '-' : ' ';
  const unsigned magnitude =
      value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  const char* end = std::to_chars(text + 1, std::end(text), magnitude).ptr;
  return Text(std::string_view(text, static_cast<std::size_t>(end - text)));
}

double NumericValue(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsLeadingFiller(static_cast<unsigned char>(text[start]))) {
    ++start;
  }
  text.remove_prefix(start);
  if (!text.empty() && text[0] == '&') return ReadHexOrOctal(text.substr(1));
  return ReadDecimal(text);
}

int RoundToInteger(SoftwareIntermediate x) {
  std::int32_t rounded = 0;
  if (!x.RoundToInt32(rounded) || rounded < -32768 || rounded > 32767) {
    RaiseCondition(Condition::kOverflow);
  }
  return rounded;
}

SoftwareIntermediate Floor(SoftwareIntermediate x) { return x.Floor(); }

double StoreDouble(SoftwareIntermediate x) {
  double stored = 0;
  if (!x.ToDouble(stored)) RaiseCondition(Condition::kOverflow);
  return stored;
}

#ifdef ZUL_HARDWARE_INTERMEDIATE
int RoundToInteger(long double x) {
  // -32768.5 goes to the even -32768 and 32767.5 to 32768; a NaN fails both tests.
  if (!(x >= -32768.5L && x < 32767.5L)) RaiseCondition(Condition::kOverflow);
  long double whole = std::floor(x);
  const long double fraction = x - whole;  // exact: it needs only the bits x has below 1
  if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0)) whole += 1;
  return static_cast<int>(whole);
}

long double Floor(long double x) { return std::floor(x); }

double StoreDouble(long double x) {
  const auto stored = static_cast<double>(x);
  if (std::isinf(stored)) RaiseCondition(Condition::kOverflow);
  return stored;
}
#endif

}  // namespace zul
