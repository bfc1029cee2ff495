// The scan kernels on their own, below the line reader: every kernel this processor runs
// finds the same usual lines in the same blocks, tallies the same LFs, and counts the same
// entries and plain sizes, handing the same lines to the general reading, as the portable
// kernel does. The lanes form of the entry count, which only a wide vector unit takes, is held
// to the portable kernel as well, over lanes made of plain integers, so that it is tried on
// every machine.

#include "kernels/scan_kernel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kernel_printer.h"
#include "kernels/listing_line.h"
#include "kernels/portable_window.h"

namespace zul::kernels {

namespace lanes_check {
namespace {

// Eight lanes of plain integers, to run the generic lanes form anywhere.
using Window = PortableWindow;

struct Lanes {
  static constexpr int kCount = 8;
  std::uint64_t v[kCount] = {};

  Lanes() = default;
  explicit Lanes(std::uint64_t value) {
    for (auto& lane : v) lane = value;
  }
  static Lanes Load(const std::uint64_t* words, unsigned lanes) {
    Lanes loaded;
    for (int k = 0; k < kCount; ++k) loaded.v[k] = (lanes >> k & 1) != 0 ? words[k] : 0;
    return loaded;
  }
  [[nodiscard]] unsigned ZeroLanes() const {
    unsigned zero = 0;
    for (int k = 0; k < kCount; ++k) zero |= unsigned{v[k] == 0} << k;
    return zero;
  }
  [[nodiscard]] std::int64_t Sum(unsigned lanes) const {
    std::int64_t sum = 0;
    for (int k = 0; k < kCount; ++k) {
      if ((lanes >> k & 1) != 0) sum += static_cast<std::int64_t>(v[k]);
    }
    return sum;
  }
};

template <typename Operation>
Lanes EachLane(const Lanes& a, const Lanes& b, Operation operation) {
  Lanes result;
  for (int k = 0; k < Lanes::kCount; ++k) result.v[k] = operation(a.v[k], b.v[k]);
  return result;
}
Lanes operator^(Lanes a, Lanes b) {
  return EachLane(a, b, [](auto x, auto y) { return x ^ y; });
}
Lanes operator&(Lanes a, Lanes b) {
  return EachLane(a, b, [](auto x, auto y) { return x & y; });
}
Lanes operator|(Lanes a, Lanes b) {
  return EachLane(a, b, [](auto x, auto y) { return x | y; });
}
Lanes operator+(Lanes a, Lanes b) {
  return EachLane(a, b, [](auto x, auto y) { return x + y; });
}
Lanes operator-(Lanes a, Lanes b) {
  return EachLane(a, b, [](auto x, auto y) { return x - y; });
}
Lanes operator~(Lanes a) { return a ^ Lanes(~std::uint64_t{0}); }
Lanes operator<<(Lanes a, unsigned bits) {
  return EachLane(a, a, [bits](auto x, auto) { return x << bits; });
}
Lanes operator>>(Lanes a, unsigned bits) {
  return EachLane(a, a, [bits](auto x, auto) { return x >> bits; });
}
Lanes MulLow32(Lanes a, std::uint64_t factor) {
  return EachLane(a, a, [factor](auto x, auto) { return (x & 0xFFFFFFFF) * factor; });
}

// In this order: each takes what the one before it defines.
// clang-format off
#include "kernels/generic/size_digits.h"
#include "kernels/generic/usual_lines.h"
#include "kernels/generic/entry_lanes.h"
// clang-format on

}  // namespace
}  // namespace lanes_check

namespace {

// Random blocks full of what the kernels must judge: CR, LF, NUL and Ctrl-Z, lines with and
// without a plain size field, lines too long, and a last byte that is a CR now and then.
std::string Block(std::mt19937_64& random) {
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string block;
  const int size = below(4) == 0 ? below(130) : below(6000);
  static constexpr std::string_view kFields[] = {"  12345", "1234567", "      0", " 1 234 ",
                                                 "   -12",  "12E3",    "  &H10",  "9999999"};
  while (static_cast<int>(block.size()) < size) {
    const int kind = below(100);
    if (kind < 60) {
      std::string line(1, "AZ9 %\t"[below(6)]);
      line.resize(13, 'n');
      line += below(6) == 0 ? '7' : 'n';  // a size from column 14 runs past its columns
      line += kFields[below(std::size(kFields))];
      if (below(2) == 0) line += below(6) == 0 ? "5 03-07-94 text" : " 03-07-94 text";
      block += line;
    } else if (kind < 70) {
      block += std::string(static_cast<std::size_t>(below(40)), 'x');
    } else if (kind < 72) {
      block += std::string(static_cast<std::size_t>(70 + below(100)), 'L');  // past the limit
    } else {
      block.push_back("\r\n\0\x1A\r\n"[below(6)]);
    }
    block += below(10) < 8 ? "\r\n" : below(2) == 0 ? "\r" : "\n\r";
  }
  block.resize(static_cast<std::size_t>(size));
  if (below(5) == 0 && !block.empty()) block.back() = '\r';
  return block;
}

LineBlock Prepared(const std::string& bytes, std::size_t start, bool ctrl_z_ends,
                   std::uint64_t cr_before) {
  LineBlock block;
  block.bytes = reinterpret_cast<const unsigned char*>(bytes.data());
  block.count = bytes.size();
  block.start = start;
  block.ctrl_z_ends = ctrl_z_ends;
  block.text_limit = 100;  // small, so that lines too long come often
  block.cr_before = cr_before;
  return block;
}

// What a pass left of the block.
std::vector<std::uint64_t> Left(const LineBlock& block) {
  return {block.start, block.lines, block.tallied, block.lfs, block.cr_lf_pairs, block.cr_before};
}

// What the entry count made: the tally, and the lines it handed to the general reading.
struct Counted {
  std::uint64_t files = 0;
  std::int64_t plain_bytes = 0;
  std::vector<std::string> others;
  std::vector<std::uint64_t> left;
  // The sizes that run past their columns, and the first one's line and size as written.
  std::uint64_t wide_sizes = 0;
  std::uint64_t first_wide_line = 0;
  std::string first_wide_shown;
  bool operator==(const Counted&) const = default;
};

template <typename CountEntries>
Counted Count(const std::string& bytes, std::size_t start, bool ctrl_z_ends, std::int64_t room,
              CountEntries count_entries, std::uint64_t cr_before = 0) {
  Counted counted;
  LineBlock block = Prepared(bytes, start, ctrl_z_ends, cr_before);
  EntryTally tally;
  WideSize first_wide;
  tally.room = room;
  tally.context = &counted;
  tally.first_wide = &first_wide;
  tally.other = [](EntryTally& at, std::string_view line) {
    auto& into = *static_cast<Counted*>(at.context);
    into.others.emplace_back(line);
    // The pending sum taken, as the scan's total takes it; the room stays.
    into.plain_bytes += at.plain_bytes;
    at.plain_bytes = 0;
  };
  count_entries(block, tally);
  counted.files = tally.files;
  counted.plain_bytes += tally.plain_bytes;
  counted.left = Left(block);
  counted.wide_sizes = tally.wide_sizes;
  counted.first_wide_line = first_wide.line;
  counted.first_wide_shown.assign(first_wide.shown, first_wide.shown_length);
  return counted;
}

class ScanKernelTest : public ::testing::TestWithParam<const ScanKernel*> {};

INSTANTIATE_TEST_SUITE_P(EveryKernel, ScanKernelTest,
                         ::testing::ValuesIn(ProcessorScanKernels().begin(),
                                             ProcessorScanKernels().end()),
                         [](const ::testing::TestParamInfo<const ScanKernel*>& info) {
                           return std::string(info.param->name);
                         });

const ScanKernel& Portable() { return *ProcessorScanKernels().back(); }

TEST(ScanKernels, ThePortableKernelIsAlwaysThereAndLast) {
  ASSERT_FALSE(ProcessorScanKernels().empty());
  EXPECT_EQ(Portable().name, "portable");
  EXPECT_EQ(ChosenScanKernel().name, ProcessorScanKernels().front()->name);
  EXPECT_FALSE(UseScanKernel("no such kernel"));
  EXPECT_EQ(ChosenScanKernel().name, ProcessorScanKernels().front()->name);
}

// The portable kernel's tally of a whole block against a count of its bytes.
TEST(ScanKernels, AWholeBlockTalliesItsLineFeeds) {
  std::mt19937_64 random(17);
  for (int round = 0; round < 300; ++round) {
    const std::string bytes = Block(random);
    const std::uint64_t cr_before = random() % 2;
    LineBlock block = Prepared(bytes, bytes.size(), true, cr_before);
    LineSpan found[1];
    LineSpans spans{found, 1};
    Portable().find_lines(block, spans);
    std::uint64_t lfs = 0;
    std::uint64_t pairs = 0;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      if (bytes[k] != '\n') continue;
      ++lfs;
      if (k == 0 ? cr_before != 0 : bytes[k - 1] == '\r') ++pairs;
    }
    EXPECT_EQ(block.tallied, block.windows()) << "round " << round;
    EXPECT_EQ(block.lfs, lfs) << "round " << round;
    EXPECT_EQ(block.cr_lf_pairs, pairs) << "round " << round;
  }
}

TEST_P(ScanKernelTest, FindsTheLinesThePortableKernelFinds) {
  std::mt19937_64 random(1);
  for (int round = 0; round < 2000; ++round) {
    const std::string bytes = Block(random);
    const std::size_t start =
        bytes.empty() ? 0 : static_cast<std::size_t>(random() % (bytes.size() + 1));
    const bool ctrl_z_ends = random() % 4 != 0;
    const std::uint64_t cr_before = random() % 2;
    const std::size_t capacity = 1 + static_cast<std::size_t>(random() % 40);
    std::vector<LineSpan> expected(capacity);
    std::vector<LineSpan> got(capacity);
    LineBlock expected_block = Prepared(bytes, start, ctrl_z_ends, cr_before);
    LineBlock got_block = expected_block;
    LineSpans expected_spans{expected.data(), capacity};
    LineSpans got_spans{got.data(), capacity};
    Portable().find_lines(expected_block, expected_spans);
    GetParam()->find_lines(got_block, got_spans);
    ASSERT_EQ(got_spans.count, expected_spans.count) << "round " << round;
    for (std::size_t k = 0; k < got_spans.count; ++k) {
      ASSERT_EQ(got[k].start, expected[k].start) << "round " << round << ", line " << k;
      ASSERT_EQ(got[k].length, expected[k].length) << "round " << round << ", line " << k;
    }
    ASSERT_EQ(Left(got_block), Left(expected_block)) << "round " << round;
  }
}

TEST_P(ScanKernelTest, CountsTheEntriesThePortableKernelCounts) {
  std::mt19937_64 random(2);
  int with_others = 0;
  int with_wide = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::string bytes = Block(random);
    const std::size_t start =
        random() % 3 == 0 && !bytes.empty() ? static_cast<std::size_t>(random() % bytes.size()) : 0;
    const bool ctrl_z_ends = random() % 4 != 0;
    // Now and then too little room for every plain size, or none at all.
    const std::int64_t room =
        random() % 4 == 0 ? static_cast<std::int64_t>(random() % 30000) - 1 : std::int64_t{1} << 52;
    const std::uint64_t cr_before = random() % 2;
    const Counted expected =
        Count(bytes, start, ctrl_z_ends, room, Portable().count_entries, cr_before);
    ASSERT_EQ(Count(bytes, start, ctrl_z_ends, room, GetParam()->count_entries, cr_before),
              expected)
        << "round " << round;
    ASSERT_EQ(Count(bytes, start, ctrl_z_ends, room,
                    lanes_check::CountEntries<lanes_check::Window,
                                              lanes_check::EntryLanesWork<lanes_check::Lanes>>,
                    cr_before),
              expected)
        << "round " << round << ", in lanes";
    if (!expected.others.empty()) ++with_others;
    if (expected.wide_sizes > 0) ++with_wide;
  }
  EXPECT_GT(with_others, 500);
  EXPECT_GT(with_wide, 100);
}

// A block that no pass has read yet is counted in one pass to its end where it can be; a
// byte that needs judging, an LF before a CR, a line the general reading takes or a CR as
// the last byte makes it stop, at the same line and with the same tally as a pass that
// tallies window by window. Each such byte at every place of a block of plain entries and
// other lines, starting at its first byte or past an LF before it, after a CR or not, on a
// disk file and on a device.
TEST_P(ScanKernelTest, AFreshBlockStopsWhereAWindowByWindowPassStops) {
  std::string plain;
  for (int k = 0; plain.size() < 300; ++k) {
    if (k % 4 == 3) {
      plain += "   continued text";
    } else {
      std::string line = "FILE" + std::to_string(k) + ".ZIP";
      const std::string size = std::to_string(1000 + 37 * k);
      line.resize(kSizeColumn - 1 + kSizeWidth - size.size(), ' ');
      plain += line + size + " 03-07-94";
    }
    plain += "\r\n";
  }
  struct Case {
    char byte;
    const char* what;
  };
  static constexpr Case kCases[] = {{'\0', "NUL"},  {'\x1A', "Ctrl-Z"}, {'\n', "LF"},
                                    {'\r', "CR"},   {'%', "%"},         {' ', "blank"},
                                    {'7', "digit"}, {',', "comma"}};
  int stopped = 0;
  int whole = 0;
  for (const Case& with : kCases) {
    for (std::size_t at = 0; at < plain.size(); ++at) {
      std::string bytes = plain;
      bytes[at] = with.byte;
      for (const std::size_t start : {std::size_t{0}, std::size_t{1}}) {
        for (const bool ctrl_z_ends : {true, false}) {
          for (const std::uint64_t cr_before : {std::uint64_t{0}, std::uint64_t{1}}) {
            const std::string block = start == 0 ? bytes : "\n" + bytes;
            const Counted expected = Count(block, start, ctrl_z_ends, std::int64_t{1} << 52,
                                           Portable().count_entries, cr_before);
            ASSERT_EQ(Count(block, start, ctrl_z_ends, std::int64_t{1} << 52,
                            GetParam()->count_entries, cr_before),
                      expected)
                << with.what << " at " << at << ", start " << start;
            ++(expected.left[2] == (block.size() + 63) / 64 ? whole : stopped);
          }
        }
      }
    }
  }
  EXPECT_GT(stopped, 500);
  EXPECT_GT(whole, 2000);
}

// A block of every length from one window to a few, so that its last window holds each count
// of its own bytes, 1 to 64, with a CR, a NUL or a Ctrl-Z as its last byte or as the first of
// its own, or none: each kernel counts and tallies it as the portable kernel does.
TEST_P(ScanKernelTest, CountsABlockWhoseLastWindowHoldsAnyNumberOfItsBytes) {
  std::string lines;  // plain entries and comments, which a fresh pass takes to the end
  for (int k = 0; lines.size() < 300; ++k) {
    std::string line = k % 5 == 4 ? "% comment" : "F" + std::to_string(k) + ".ZIP";
    line.resize(kWholeField - 3, ' ');
    lines += line + std::to_string(100 + k) + "\r\n";
  }
  for (std::size_t length = 64; length <= 300; ++length) {
    const std::size_t own = length - 64 * ((length - 1) / 64);  // the last window's own bytes
    for (const char byte : {'x', '\r', '\0', '\x1A'}) {
      for (const std::size_t at : {length - 1, length - own}) {
        std::string block = lines.substr(0, length);
        if (byte != 'x') block[at] = byte;
        for (const bool ctrl_z_ends : {true, false}) {
          for (const std::uint64_t cr_before : {std::uint64_t{0}, std::uint64_t{1}}) {
            ASSERT_EQ(Count(block, 0, ctrl_z_ends, std::int64_t{1} << 52, GetParam()->count_entries,
                            cr_before),
                      Count(block, 0, ctrl_z_ends, std::int64_t{1} << 52, Portable().count_entries,
                            cr_before))
                << length << " bytes, byte " << static_cast<int>(byte) << " at " << at;
          }
        }
      }
    }
  }
}

// A block of plain entries of 32 bytes each, whose LFs all fall in the same lanes of every
// window, two to a lane, and so many windows that a lane's count must be taken in parts:
// counted as the portable kernel counts it, whatever the windows before the last, and
// whatever the last window holds.
TEST_P(ScanKernelTest, CountsTheLineFeedsOfAFreshBlockLongerThanALanesCountHolds) {
  std::string line = "F.ZIP";
  line.resize(kWholeField - 3, ' ');
  line += "123 03-07-94\r\n";
  ASSERT_EQ(line.size(), 32U);
  for (const std::size_t windows : {125, 126, 127, 128, 129, 252, 253, 254, 255, 400}) {
    for (const std::size_t fresh : {1, 2, 31, 32, 33, 63, 64}) {
      std::string block;
      while (block.size() < 64 * windows) block += line;
      block.resize(64 * (windows - 1) + fresh);
      ASSERT_EQ(Count(block, 0, true, std::int64_t{1} << 52, GetParam()->count_entries),
                Count(block, 0, true, std::int64_t{1} << 52, Portable().count_entries))
          << windows << " windows, the last holding " << fresh << " bytes";
    }
  }
}

// What the size reading in one word must give, straight from the rule: a field of blanks and
// then digits, with no digit beside it in column 14 or 22, is its number; anything else goes
// to the general reading.
std::int64_t RulePlainSize(std::string_view field, char column_14, char column_22) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (digit(column_14) || digit(column_22)) return -1;
  std::size_t k = 0;
  while (k < field.size() && field[k] == ' ') ++k;
  std::int64_t value = 0;
  for (; k < field.size(); ++k) {
    if (!digit(field[k])) return -1;
    value = value * 10 + (field[k] - '0');
  }
  return value;
}

// Every field of seven bytes drawn from blanks, digits and the bytes that lie next to them
// (the bytes just below and above the digits, a digit with its top bit set, a tab), beside a
// column 14 and a column 22 that are digits or not: read in one word, and by every kernel in
// blocks of such lines, as the rule reads it.
TEST_P(ScanKernelTest, ReadsEverySizeFieldOfBlanksDigitsAndTheirNeighboursAsTheRuleDoes) {
  static constexpr char kBytes[] = {' ', '0', '1', '9', '/', ':', '\xB5', '\t'};
  constexpr std::size_t kKinds = std::size(kBytes);
  std::size_t fields = 1;
  for (std::size_t k = 0; k < kSizeWidth; ++k) fields *= kKinds;
  // A line: column 1 an entry's, filler to column 13, then columns 14 to 22 and a date.
  const auto line_of = [](std::string_view field, char column_14, char column_22) {
    std::string line = "N.ZIP        ";
    line += column_14;
    line += field;
    line += column_22;
    line += "03-07-94";
    return line;
  };
  constexpr std::size_t kLinesPerBlock = 64;
  std::string bytes;
  Counted expected;
  int plain = 0;
  int blocks = 0;
  const auto check_block = [&] {
    expected.left = {};
    LineBlock shape = Prepared(bytes, 0, true, 0);
    Counted got = Count(bytes, 0, true, std::int64_t{1} << 52, GetParam()->count_entries);
    Counted in_lanes =
        Count(bytes, 0, true, std::int64_t{1} << 52,
              lanes_check::CountEntries<lanes_check::Window,
                                        lanes_check::EntryLanesWork<lanes_check::Lanes>>);
    got.left = in_lanes.left = {};
    // Not the figures of the sizes past their columns: those are the general reading's.
    got.wide_sizes = in_lanes.wide_sizes = expected.wide_sizes;
    got.first_wide_line = in_lanes.first_wide_line = expected.first_wide_line;
    got.first_wide_shown = in_lanes.first_wide_shown = expected.first_wide_shown;
    ASSERT_EQ(got, expected) << "block " << blocks << " of " << shape.count << " bytes";
    ASSERT_EQ(in_lanes, expected) << "block " << blocks << ", in lanes";
    bytes.clear();
    expected = {};
    ++blocks;
  };
  std::mt19937_64 random(7);
  for (std::size_t n = 0; n < fields; ++n) {
    std::string field;
    for (std::size_t rest = n, k = 0; k < kSizeWidth; ++k, rest /= kKinds) {
      field += kBytes[rest % kKinds];
    }
    const char column_14 = random() % 8 == 0 ? '4' : 'x';
    const char column_22 = random() % 8 == 0 ? '6' : ' ';
    const std::string line = line_of(field, column_14, column_22);
    const std::int64_t size = RulePlainSize(field, column_14, column_22);
    const char* const field_word =
        FieldWord(reinterpret_cast<const unsigned char*>(line.data()), line.size());
    ASSERT_EQ(ReadRightAligned<true>(field_word), size) << "field \"" << field << "\"";
    ASSERT_EQ(RightAlignedSize(field_word), RulePlainSize(field, 'x', ' '))
        << "field \"" << field << "\"";
    ++expected.files;
    if (size >= 0) {
      expected.plain_bytes += size;
      ++plain;
    } else {
      expected.others.push_back(line);
    }
    bytes += line;
    bytes += "\r\n";
    if ((n + 1) % kLinesPerBlock == 0) {
      check_block();
      if (HasFatalFailure()) return;
    }
  }
  bytes += "\r\n";  // the last line's end is read with the next block
  check_block();
  EXPECT_GT(plain, 2000);
}

// Every byte a line may hold, in each of its columns 1 to 22 in turn, on a line that reaches
// past column 22, on one whose column 22 is its CR and on one that ends before the field's
// last column: each kernel counts the entries and takes the sizes as the rule does, whatever
// lies in the columns before the field, which a unit may load with it.
TEST_P(ScanKernelTest, ReadsTheSizeFieldWhateverByteLiesInAnyColumnUpToColumn22) {
  const std::string plain_line = "N.ZIP        x  12345 03-07-94";
  std::string bytes;
  Counted expected;
  const auto count_line = [&](const std::string& line) {
    bytes += line;
    bytes += "\r\n";
    if (line[0] == ' ' || line[0] == '%') return;
    ++expected.files;
    const std::int64_t size =
        line.size() < kWholeField
            ? -1
            : RulePlainSize(std::string_view(line).substr(kSizeColumn - 1, kSizeWidth),
                            line[kSizeColumn - 2],
                            line.size() > kWholeField ? line[kWholeField] : '\r');
    if (size >= 0) {
      expected.plain_bytes += size;
    } else {
      expected.others.push_back(line);
    }
  };
  int blocks = 0;
  const auto check_block = [&] {
    Counted got = Count(bytes, 0, true, std::int64_t{1} << 52, GetParam()->count_entries);
    got.left = {};
    got.wide_sizes = expected.wide_sizes;
    got.first_wide_line = expected.first_wide_line;
    got.first_wide_shown = expected.first_wide_shown;
    ASSERT_EQ(got, expected) << "block " << blocks;
    bytes.clear();
    expected = {};
    ++blocks;
  };
  for (std::size_t column = 0; column <= kWholeField; ++column) {
    for (int byte = 1; byte < 256; ++byte) {
      if (byte == '\r' || byte == '\n' || byte == 0x1A) continue;
      std::string line = plain_line;
      line[column] = static_cast<char>(byte);
      for (const std::size_t length : {line.size(), kWholeField, kWholeField - 1}) {
        if (column < length) count_line(line.substr(0, length));
      }
    }
    check_block();
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(blocks, static_cast<int>(kWholeField) + 1);
}

}  // namespace
}  // namespace zul::kernels
