#include "conventions/format_number.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "conventions/run_time_condition.h"
#include "conventions/text.h"

namespace zul {
namespace {

constexpr int kMaxFieldWidth = 24;  // the widest field a pattern may describe

// The significant digits a value keeps when it is shown, before it is rounded to a whole
// number: every whole number below 10^16 shows as it is, a larger one as its first 16
// digits, rounded, and zeros. Not the 18 a number's text keeps when it is read.
constexpr int kShownSignificantDigits = 16;

constexpr int kMaxWholeDigits = 309;  // before the largest double's point; no carry goes past

// What a pattern says about the field. Every character from the first "#" on is a position,
// a "," as well, which also switches on the separators. Only "#" and "," occur in patterns:
// any other character in the field counts as a "#"; what stands before the first "#" leads.
struct Field {
  std::string_view lead;  // the commas before the first "#"
  int width = 0;
  bool separators = false;
};

inline Field ReadPattern(std::string_view pattern) {
  if (pattern == "##,###") return {{}, 6, true};  // the count's and the thousands' patterns
  if (pattern == "###,###") return {{}, 7, true};
  std::size_t first = 0;  // patterns are a few bytes long: plain scans, here and below
  while (first < pattern.size() && pattern[first] != '#') ++first;
  if (first == pattern.size()) RaiseCondition(Condition::kIllegalFunctionCall);
  const std::string_view positions = pattern.substr(first);
  if (positions.size() > static_cast<std::size_t>(kMaxFieldWidth)) {
    RaiseCondition(Condition::kIllegalFunctionCall);
  }
  return Field{pattern.substr(0, first), static_cast<int>(positions.size()),
               std::find(positions.begin(), positions.end(), ',') != positions.end()};
}

// A magnitude as d.ddddddddddddddd x 10^exponent: its sixteen significant digits, the
// first of them not 0 unless the magnitude is 0.
struct SixteenDigits {
  std::array<char, kShownSignificantDigits> digits{};
  int exponent = 0;
};

// The one step that reads the double. The scientific form with 15 digits after the point
// is the exact binary value rounded correctly to 16 significant digits (an exact tie, which
// no whole number meets, goes to the even digit), so every whole number below 10^16 comes
// through unchanged and 2.4999999999999996 becomes 2.5 here, before any rounding to a
// whole number. From here on only digits are handled.
SixteenDigits ToSixteenDigits(double magnitude) {
  // "d." + 15 digits + "e" + sign + at most three exponent digits.
  std::array<char, 32> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                     std::chars_format::scientific, kShownSignificantDigits - 1);
  SixteenDigits result;
  result.digits[0] = text[0];
  for (int i = 1; i < kShownSignificantDigits; ++i) result.digits[i] = text[i + 1];
  // to_chars writes the exponent as 'e', a sign and at least two digits; from_chars
  // takes the sign only as '-', so skip a '+'.
  const char* exponent = text.data() + kShownSignificantDigits + 2;
  if (*exponent == '+') ++exponent;
  std::from_chars(exponent, written.ptr, result.exponent);
  return result;
}

// A whole number in decimal, most significant digit first, without leading zeros: no
// digits at all for 0. Only the first `size` digits are ever set or read: the rest is left
// as it is, as every count shown would clear 309 bytes for the few digits it has.
struct WholeNumber {
  std::array<char, kMaxWholeDigits> digits;
  int size = 0;

  [[nodiscard]] std::string_view view() const {
    return {digits.data(), static_cast<std::size_t>(size)};
  }
};

// Rounds the sixteen digits to a whole number, a fraction of one half or more going up.
// The sign stands apart, so on the value this is halves away from zero.
WholeNumber RoundToWhole(const SixteenDigits& d) {
  WholeNumber n;
  const int whole_digits = d.exponent + 1;  // digits before the point; 0 or less below 1
  if (whole_digits <= 0) {
    // Below 1: only 0.5 to 0.9999999999999999 round up, to 1.
    if (whole_digits == 0 && d.digits[0] >= '5') n.digits[n.size++] = '1';
    return n;
  }
  if (whole_digits >= kShownSignificantDigits) {
    for (const char c : d.digits) n.digits[n.size++] = c;
    while (n.size < whole_digits) n.digits[n.size++] = '0';
    return n;
  }
  for (int i = 0; i < whole_digits; ++i) n.digits[n.size++] = d.digits[i];
  if (d.digits[whole_digits] < '5') {
    if (n.digits[0] == '0') n.size = 0;  // the magnitude 0 itself
    return n;
  }
  int i = n.size - 1;
  while (i >= 0 && n.digits[i] == '9') n.digits[i--] = '0';
  if (i >= 0) {
    ++n.digits[i];
  } else {  // 9...9.5 carries into a new first digit
    n.digits[0] = '1';
    n.digits[n.size++] = '0';
  }
  return n;
}

// The whole number a magnitude shows as. A whole magnitude below 10^16, as every count and
// size is, shows as it is: its digits are written straight from the integer, which is what
// the rounding through sixteen digits gives it.
WholeNumber ShownWhole(double magnitude) {
  constexpr double kShownAsItIs = 1e16;
  if (magnitude < kShownAsItIs && std::floor(magnitude) == magnitude) {
    const auto whole = static_cast<std::uint64_t>(magnitude);
    WholeNumber n;  // the magnitude 0 shows no digit
    if (whole != 0) {
      char* const first = n.digits.data();
      n.size = static_cast<int>(std::to_chars(first, first + n.digits.size(), whole).ptr - first);
    }
    return n;
  }
  return RoundToWhole(ToSixteenDigits(magnitude));
}

// The length of the digits with a "," before every group of three counted from the right,
// none in front of the first digit.
int GroupedLength(int digit_count, bool separators) {
  if (!separators || digit_count == 0) return digit_count;
  return digit_count + (digit_count - 1) / 3;
}

void AppendGrouped(std::string& out, std::string_view digits, bool separators) {
  if (!separators) {
    out.append(digits);
    return;
  }
  const std::size_t first_group = (digits.size() - 1) % 3 + 1;
  out.append(digits.substr(0, first_group));
  for (std::size_t i = first_group; i < digits.size(); i += 3) {
    out.push_back(',');
    out.append(digits.substr(i, 3));
  }
}

// The value fits: exactly width bytes, blanks first, the last digit in the last position.
// A zero shows as "0" when there is room for it; a negative value rounded to zero keeps
// its "-" even when that leaves no room for the "0".
void AppendInField(std::string& out, const WholeNumber& n, bool negative, const Field& field,
                   int needed) {
  const bool lone_zero = n.size == 0 && needed < field.width;
  if (lone_zero) ++needed;
  out.append(static_cast<std::size_t>(field.width - needed), ' ');
  if (negative) out.push_back('-');
  if (lone_zero) {
    out.push_back('0');
  } else {
    AppendGrouped(out, n.view(), field.separators);
  }
}

// One to four positions too wide: "%" and every digit, with no blank.
void AppendOverflowing(std::string& out, const WholeNumber& n, bool negative, const Field& field) {
  out.push_back('%');
  if (negative) out.push_back('-');
  AppendGrouped(out, n.view(), field.separators);
}

// N as D x 10^exponent, D of exactly `count` digits with a first digit other than 0.
struct Mantissa {
  std::array<char, kMaxFieldWidth> digits{};
  int count = 0;
  int exponent = 0;
};

// Rounds N to `count` significant digits, a first dropped digit of 5 or more going up. N
// shorter than that is padded with zeros and gets a negative exponent.
Mantissa RoundToSignificant(const WholeNumber& n, int count) {
  Mantissa m;
  m.count = count;
  m.exponent = n.size - count;
  for (int i = 0; i < count; ++i) m.digits[i] = i < n.size ? n.digits[i] : '0';
  if (n.size <= count || n.digits[count] < '5') return m;
  int i = count - 1;
  while (i >= 0 && m.digits[i] == '9') m.digits[i--] = '0';
  if (i >= 0) {
    ++m.digits[i];
  } else {  // 9...9 carries to 10...0: one more power of ten, D stays `count` digits
    m.digits[0] = '1';
    ++m.exponent;
  }
  return m;
}

// Too wide by more than four positions: "%", the sign position, D, "D" and the exponent.
// A one-position field has no sign position; a negative value marks it with a second "%".
void AppendExponentForm(std::string& out, const WholeNumber& n, bool negative, const Field& field) {
  const Mantissa m = RoundToSignificant(n, field.width == 1 ? 1 : field.width - 1);
  out.push_back('%');
  if (field.width == 1) {
    if (negative) out.append("%-");
  } else {
    out.push_back(negative ? '-' : ' ');
  }
  out.append(m.digits.data(), static_cast<std::size_t>(m.count));
  out.push_back('D');
  out.push_back(m.exponent < 0 ? '-' : '+');
  const int e = std::abs(m.exponent);
  // Three-digit exponents keep two positions: "%" and the last digit.
  out.push_back(e >= 100 ? '%' : static_cast<char>('0' + e / 10));
  out.push_back(static_cast<char>('0' + e % 10));
}

}  // namespace

std::string FormatNumber(std::string_view pattern, double value) {
  // Each call keeps its own copy of the pattern in the text space, in place of the last
  // call's; the result itself is written at once and takes no room.
  if (!ActiveTextSpace().Fits(pattern.size())) RaiseCondition(Condition::kOutOfStringSpace);
  const Field field = ReadPattern(pattern);
  // Every value that reaches here is finite: the arithmetic that made it raises 6 first.
  if (!std::isfinite(value)) RaiseCondition(Condition::kOverflow);

  const bool negative = value < 0;  // negative zero is zero
  const double magnitude = std::fabs(value);
  // The common case, a whole number below 10^16 as every count and size is, that fits the
  // field or is at most four positions too wide: written from the right end of the field in
  // one pass, with the bytes the steps below give it.
  constexpr double kShownAsItIs = 1e16;
  if (magnitude < kShownAsItIs &&
      static_cast<double>(static_cast<std::int64_t>(magnitude)) == magnitude) {
    // Sixteen digits, their five separators, the sign and the "%", or a field of 24.
    // Blanks from the start, so that the field's are in place.
    std::array<char, 32> text;
    text.fill(' ');
    char* const end = text.data() + text.size();
    char* first = end;
    // "00" to "99", two digits at a time.
    static constexpr auto kPairs = [] {
      std::array<char, 200> pairs{};
      for (int k = 0; k < 100; ++k) {
        pairs[2 * k] = static_cast<char>('0' + k / 10);
        pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
      }
      return pairs;
    }();
    const auto put_pair = [&first](unsigned k) {
      first -= 2;
      first[0] = kPairs[2 * k];
      first[1] = kPairs[2 * k + 1];
    };
    // The groups of three digits from the right, each but the first with its separator.
    auto whole = static_cast<std::uint64_t>(static_cast<std::int64_t>(magnitude));
    for (; whole >= 1000; whole /= 1000) {
      const auto group = static_cast<unsigned>(whole % 1000);
      put_pair(group % 100);
      *--first = static_cast<char>('0' + group / 100);
      if (field.separators) *--first = ',';
    }
    const auto group = static_cast<unsigned>(whole);  // without leading zeros
    if (group >= 10) {
      put_pair(group % 100);
      if (group >= 100) *--first = static_cast<char>('0' + group / 100);
    } else if (group != 0) {
      *--first = static_cast<char>('0' + group);
    }
    int needed = static_cast<int>(end - first) + (negative ? 1 : 0);
    if (needed <= field.width + 4) {
      if (needed <= field.width) {
        if (first == end) {  // the magnitude 0; there is always room for its "0"
          *--first = '0';
          ++needed;
        }
        if (negative) *--first = '-';
        first -= field.width - needed;
      } else {
        if (negative) *--first = '-';
        *--first = '%';
      }
      if (field.lead.empty()) return format_number_detail::FieldText(first, end);
      std::string out(field.lead);
      out.append(first, end);
      return out;
    }
  }
  return FormatNumberBySteps(pattern, value);
}

std::string FormatNumberBySteps(std::string_view pattern, double value) {
  if (!ActiveTextSpace().Fits(pattern.size())) RaiseCondition(Condition::kOutOfStringSpace);
  const Field field = ReadPattern(pattern);
  if (!std::isfinite(value)) RaiseCondition(Condition::kOverflow);

  const bool negative = value < 0;  // negative zero is zero
  const WholeNumber n = ShownWhole(std::fabs(value));
  const int needed = GroupedLength(n.size, field.separators) + (negative ? 1 : 0);

  std::string out;
  // The widest result, a negative value in the exponent form of a one-position field.
  out.reserve(field.lead.size() + static_cast<std::size_t>(field.width) + 7);
  out.append(field.lead);
  if (needed <= field.width) {
    AppendInField(out, n, negative, field, needed);
  } else if (needed <= field.width + 4) {
    AppendOverflowing(out, n, negative, field);
  } else {
    AppendExponentForm(out, n, negative, field);
  }
  return out;
}

}  // namespace zul
