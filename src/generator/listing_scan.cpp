#include "generator/listing_scan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "conventions/number_conversion.h"
#include "conventions/run_time_condition.h"

namespace zul {
namespace {

constexpr int kSizeColumn = 15;
constexpr int kSizeWidth = 7;

// Columns 15 to 21 as most listings write them: blanks, then an optional sign, then digits
// and blanks. For such a field the general reading gives exactly the integer of its digits
// (blanks are ignored wherever they stand, and a size of no digit other than 0 is positive
// zero, whatever its sign), so it is read directly; false sends every other field to the
// general reading.
bool ReadPlainSize(std::string_view field, std::int32_t& size) {
  std::size_t k = 0;
  while (k < field.size() && field[k] == ' ') ++k;
  bool negative = false;
  if (k < field.size() && (field[k] == '-' || field[k] == '+')) {
    negative = field[k] == '-';
    ++k;
  }
  std::int32_t value = 0;
  for (; k < field.size(); ++k) {
    const char c = field[k];
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    } else if (c != ' ') {
      return false;
    }
  }
  size = negative ? -value : value;
  return true;
}

// The whole field as nearly every entry writes it, blanks and then digits, read in one
// 64-bit word without a branch on its bytes: byte k of the field is byte k of the word.
// Leading blanks read as zero digits, which gives the same integer; a field with an inner
// blank, a sign or anything else goes to the reading byte by byte.
//
// The word is loaded whole from the column before the field, which a line reaching column 21
// has, and shifted: a load of seven bytes would be put together from smaller ones. The size,
// or -1 for any other field.
[[gnu::always_inline]] inline std::int32_t RightAlignedSize(const char* before_field) {
  std::uint64_t word = 0;
  std::memcpy(&word, before_field, sizeof word);
  word >>= 8;
  const std::uint64_t t = word ^ 0x0030303030303030;  // digits are 0 to 9
  // 80h in every byte above 9: no carry leaves a byte, as its top bit is added apart.
  const std::uint64_t not_digit =
      (((t & 0x007F7F7F7F7F7F7F) + 0x0076767676767676) | t) & 0x0080808080808080;
  // FFh in every byte that is not a digit; they must come first, and be blanks.
  const std::uint64_t before = (not_digit >> 7) * 0xFF;
  if (((before & (before + 1)) | ((word ^ 0x0020202020202020) & before)) != 0) return -1;
  // Eight digits, a 0 in front: pairs, then fours, then all eight.
  std::uint64_t v = (t & ~before & 0x000F0F0F0F0F0F0F) << 8;
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFF;
  return static_cast<std::int32_t>(v);
}

// Columns 15 to 21 of the line, or as many of them as it reaches.
std::string_view SizeField(std::string_view line) {
  if (line.size() < kSizeColumn) return {};
  return {line.data() + (kSizeColumn - 1),
          std::min(line.size() - (kSizeColumn - 1), std::size_t{kSizeWidth})};
}

// The size of a file entry, read once for the scan and for EntrySize alike: a plain field
// handed on as its integer, any other as the general reading gives it.
template <typename Whole, typename Other>
[[gnu::always_inline]] inline void ReadSize(std::string_view line, Whole&& whole, Other&& other) {
  if constexpr (std::endian::native == std::endian::little) {
    if (line.size() >= kSizeColumn - 1 + kSizeWidth) {
      if (const std::int32_t size = RightAlignedSize(line.data() + (kSizeColumn - 2)); size >= 0) {
        whole(size);
        return;
      }
    }
  }
  std::int32_t size = 0;
  const std::string_view field = SizeField(line);
  if (ReadPlainSize(field, size)) {
    whole(size);
  } else {
    other(NumericValue(field));
  }
}

// The running total of the sizes. The rules round every sum to a double as it is made; while
// the total and every size so far are whole numbers within 2^53 of zero, each such sum is
// exact, so the total is kept as an integer there, which is the same number without a
// rounding step. Any other size or total takes the rounding path from then on, and the
// integer path again once the total is back to a small whole number.
class ByteTotal {
 public:
  explicit ByteTotal(double start) : total_(start) { TryWhole(); }

  // A plain size: at most seven digits, so it never carries a small total past the bound.
  void AddWhole(std::int32_t size) {
    // One comparison: a total kept as a double stands outside the bounds.
    if (static_cast<std::uint64_t>(whole_total_ + kBound) <= std::uint64_t{2} * kBound) {
      whole_total_ += size;
      return;
    }
    Add(static_cast<double>(size));
  }

  void Add(double size) {
    if (whole()) total_ = static_cast<double>(whole_total_);
    whole_total_ = kNotWhole;
    total_ = StoreDouble(static_cast<Intermediate>(total_) + size);
    TryWhole();
  }

  [[nodiscard]] double value() const {
    return whole() ? static_cast<double>(whole_total_) : total_;
  }

 private:
  static constexpr std::int64_t kExact = std::int64_t{1} << 53;
  static constexpr std::int64_t kBound = kExact - 10'000'000;
  static constexpr std::int64_t kNotWhole = -(std::int64_t{1} << 62);

  [[nodiscard]] bool whole() const { return whole_total_ != kNotWhole; }

  void TryWhole() {
    // Minus zero stays a double: the integer 0 stands for plus zero only.
    if (std::floor(total_) == total_ && std::fabs(total_) <= static_cast<double>(kBound) &&
        !(total_ == 0 && std::signbit(total_))) {
      whole_total_ = static_cast<std::int64_t>(total_);
    }
  }

  std::int64_t whole_total_ = kNotWhole;
  double total_;
};

// The generator's two figures, kept in local form while the scan runs and handed back to
// the state however it ends, so that a condition leaves them as far as the scan had come.
class Figures {
 public:
  explicit Figures(GeneratorState& state)
      : state_(state), files_(state.file_count), bytes_(state.byte_total) {}
  Figures(const Figures&) = delete;
  Figures& operator=(const Figures&) = delete;
  ~Figures() {
    state_.file_count = FileCount();
    state_.byte_total = bytes_.value();
  }

  void CountFile() { ++counted_; }
  ByteTotal& bytes() { return bytes_; }
  void SetBytes(double total) { bytes_ = ByteTotal(total); }

 private:
  // The count the files make one by one, each addition rounded to a double. From a whole
  // number below 2^52 every addition below 2^53 is exact, so the files counted are added at
  // once; any other start takes them one at a time.
  [[nodiscard]] double FileCount() const {
    if (std::floor(files_) == files_ && std::fabs(files_) < 0x1p52 && counted_ < (1ULL << 52)) {
      return files_ + static_cast<double>(counted_);
    }
    double files = files_;
    for (std::uint64_t k = 0; k < counted_; ++k) {
      files = StoreDouble(static_cast<Intermediate>(files) + 1);
    }
    return files;
  }

  GeneratorState& state_;
  const double files_;
  std::uint64_t counted_ = 0;
  ByteTotal bytes_;
};

}  // namespace

double EntrySize(std::string_view line) {
  const std::string_view field = SizeField(line);
  // The general reading makes a text of the field; its room must be there either way.
  if (!ActiveTextSpace().Fits(field.size())) RaiseCondition(condition::kOutOfStringSpace);
  double size = 0;
  ReadSize(
      line, [&](std::int32_t whole) { size = whole; }, [&](double other) { size = other; });
  return size;
}

void ScanListing(Runtime& run, GeneratorState& state) {
  // Nothing but the current line and the texts the entry tests make take from the text space
  // while the scan runs (reading a size takes nothing): its free room is worked out here
  // once, and each line's needs are compared with it.
  const std::size_t room = run.text_space.capacity() - run.text_space.used();
  // With room for two of the longest lines and a byte more, none of the checks below can
  // fail: they are skipped.
  const bool ample = room > 2 * kMaxTextLength;
  std::size_t held = 0;  // the current line's length
  Figures figures(state);
  const auto scan = [&](auto ample_room) {
    run.files.ForEachLine(kReadFile, [&](std::string_view line) {
      // Stored as the current line, it needs room beside the one it replaces; each entry
      // test's one-byte left part needs room beside it.
      if (!ample_room) {
        if (line.size() > room - held) RaiseCondition(condition::kOutOfStringSpace);
        held = line.size();
        if (!line.empty() && held == room) RaiseCondition(condition::kOutOfStringSpace);
      }
      if (!IsFileEntry(line)) return;
      figures.CountFile();
      if (!ample_room && SizeField(line).size() > room - held) {
        RaiseCondition(condition::kOutOfStringSpace);
      }
      ReadSize(
          line, [&](std::int32_t whole) { figures.bytes().AddWhole(whole); },
          [&](double other) { figures.bytes().Add(other); });
    });
  };
  // The usual case, with room to spare, in a loop of its own without the checks.
  if (ample) {
    scan(std::true_type());
  } else {
    scan(std::false_type());
  }
  run.files.CloseFile(kReadFile);
  // Whole thousands, half a thousand up; the sum and the quotient keep their full precision
  // until the floor is taken.
  const double total = figures.bytes().value();
  figures.SetBytes(StoreDouble(Floor((static_cast<Intermediate>(total) + 500) / 1000)));
}

}  // namespace zul
