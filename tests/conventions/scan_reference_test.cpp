// The fast reading of listings checked against a slow one written straight from the reading
// rules: one byte at a time, no blocks, no views, no shortcuts for plain size fields, every
// sum rounded to a double as it is made. Both read the same random listings, full of the
// cases the fast path must hand to the general one (NUL, Ctrl-Z, LF before CR, CR at a read's
// end, fields with inner blanks, signs, "&H" forms, exponents and type marks), through a
// platform whose reads stop after a few bytes or after many, that tell the end of the file
// or leave it to a read of nothing as a pipe does, or that hands the bytes out as views.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/line_reader.h"
#include "conventions/number_conversion.h"
#include "conventions/run_time_condition.h"
#include "conventions/runtime.h"
#include "conventions/size_field.h"
#include "conventions/text_file.h"
#include "fake_platform.h"
#include "generator/listing_scan.h"
#include "generator/run_driver.h"
#include "kernel_printer.h"
#include "kernels/listing_format.h"
#include "kernels/scan_kernel.h"
#include "test_support.h"

namespace zul {
namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kNul = 0x00;
constexpr unsigned char kCtrlZ = 0x1A;
constexpr std::size_t kLongestLine = 32766;

// ---------------------------------------------------------------------------------------
// The reference: the rules, one step each.

// A disk file's bytes handed out one at a time: a Ctrl-Z stays unread and ends the data for
// good, and a byte can be given back right after it was taken.
class RuleReader {
 public:
  explicit RuleReader(std::string bytes) : bytes_(std::move(bytes)) {}

  bool AtEnd() {
    unsigned char byte = 0;
    if (!ReadByte(byte)) return true;
    GiveBack();
    return false;
  }

  // The next line, or the condition reading it raises (62 with no byte left, 5 for a line
  // of 32,767 bytes or more).
  std::string ReadLine(int& condition) {
    condition = 0;
    unsigned char byte = 0;
    if (!ReadByte(byte)) {
      condition = Number(Condition::kInputPastEndOfFile);
      return {};
    }
    std::string line;
    bool before_is_lf = false;  // the byte read just before, in this line, was an LF
    while (true) {
      if (byte == kCr && !before_is_lf) {
        unsigned char next = 0;
        if (ReadByte(next) && next != kLf) GiveBack();
        return line;
      }
      if (byte != kNul) {
        line.push_back(static_cast<char>(byte));
        if (line.size() > kLongestLine) {
          condition = Number(Condition::kIllegalFunctionCall);
          return {};
        }
      }
      before_is_lf = byte == kLf;
      if (!ReadByte(byte)) return line;
    }
  }

 private:
  bool ReadByte(unsigned char& byte) {
    if (!more_data_) return false;
    if (position_ == bytes_.size()) {
      more_data_ = false;
      return false;
    }
    byte = static_cast<unsigned char>(bytes_[position_++]);
    if (byte == kCtrlZ) {
      --position_;
      more_data_ = false;
      return false;
    }
    return true;
  }
  void GiveBack() { --position_; }

 public:
  // Where the next byte would be taken: the bytes before it have been read.
  [[nodiscard]] std::size_t position() const { return position_; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
  bool more_data_ = true;
};

std::string LeftOne(const std::string& line) { return line.substr(0, 1); }

// Skipped when its first byte is "%", when it is empty, or when its first byte is a blank.
bool RuleIsEntry(const std::string& line) {
  return !(LeftOne(line) == "%" || line.empty() || LeftOne(line) == " ");
}

// The middle part from column 15 for 7 bytes: empty when the line ends before column 15.
std::string RuleSizeField(const std::string& line) {
  return line.size() < 15 ? std::string() : line.substr(14, 7);
}

// ---------------------------------------------------------------------------------------
// Random listings.

class ListingMaker {
 public:
  // Every third listing is like most real ones, nearly all of its sizes plain digits, so that
  // whole runs of entries take the quickest way; the others are full of odd fields.
  explicit ListingMaker(std::uint64_t seed)
      : random_(seed), plain_share_(seed % 3 == 2 ? 97 : 55) {}

  std::string Listing() {
    std::string listing;
    const int lines = Below(4) == 0 ? Below(5) : Below(120);
    for (int k = 0; k < lines; ++k) {
      listing += Line();
      listing += LineEnd();
    }
    if (Below(40) == 0) {  // the longest line there can be, or one byte more
      listing += std::string(kLongestLine - 20 + static_cast<std::size_t>(Below(2)) * 20, 'L');
      listing += "\r\n";
    }
    if (Below(8) == 0) listing += Line();                     // no line end after the last line
    if (Below(10) == 0) listing += "\x1A" + Line() + "\r\n";  // never read
    return listing;
  }

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

 private:
  char Byte(std::string_view from) {
    return from[static_cast<std::size_t>(Below(static_cast<int>(from.size())))];
  }

  std::string Digits(int count) {
    std::string digits;
    for (int k = 0; k < count; ++k) digits.push_back(Byte("0123456789"));
    return digits;
  }

  // What columns 15 to 21 hold, or start to hold.
  std::string Field() {
    static constexpr std::string_view kOdd[] = {
        "1 234",
        " 12 3 4",
        "- 5",
        "  -  12",
        "+1500",
        "-500",
        "     -0",
        "0000000",
        "&H10",
        "&HFFFF",
        "&h1f",
        "&O17",
        "&17",
        "&H",
        "&H 1F",
        "&HFFFF&",
        "&H-1",
        "&X",
        "12E3",
        "1.5E3",
        "1d2",
        ".5",
        "5.",
        "12E",
        "1E-5",
        "-1.5",
        "12E+2",
        "1e2",
        "12%",
        "12 %",
        "40000&",
        "12#",
        "12!",
        "&H10%",
        "7&",
        "1,234",
        "abc",
        "5-3",
        "12..3",
        "\t123",
        "1\n2",
        "\x0D"
        "12",
        "9\xE9"
        "9",
        "12345678",
        "  1 2 3",
        "   ",
        "+",
        "-",
        "+ 0",
    };
    static constexpr std::string_view kRaising[] = {"1.5%", "40000%", "1E400", "1.5&", "1E%"};
    const int kind = Below(100);
    if (kind < plain_share_) {
      std::string field = Digits(1 + Below(7));
      return std::string(7 - field.size(), ' ') + field;
    }
    if (kind < plain_share_ + (plain_share_ > 90 ? 1 : 5)) {
      std::string field = std::string(1, Byte("+-")) + Digits(1 + Below(6));
      return std::string(7 - field.size(), ' ') + field;
    }
    if (kind < 99) {
      std::string field(kOdd[static_cast<std::size_t>(Below(std::size(kOdd)))]);
      if (field.size() < 7 && Below(2) == 0) field.insert(0, 7 - field.size(), ' ');
      return field;
    }
    return std::string(kRaising[static_cast<std::size_t>(Below(std::size(kRaising)))]);
  }

  std::string Line() {
    const int kind = Below(100);
    std::string line;
    if (kind < 70) {  // an entry, or a line that looks like one
      line.push_back(Byte("ABCXYZ019\t&%  \x96\xFF"));
      const int name = Below(14);
      for (int k = 0; k < name; ++k) line.push_back(Byte("ABCDEFGHIJ.-_ "));
      line.resize(14, ' ');
      line += Field();
      if (Below(3) != 0) line += " 03-07-94 A file of the area";
    } else if (kind < 80) {  // short, down to nothing
      const int length = Below(22);
      for (int k = 0; k < length; ++k) line.push_back(Byte("AZ 9%.-\t"));
    } else if (kind < 88) {
      line = Below(2) == 0 ? "% Area title" : "                              | more text";
    } else {  // anything at all
      const int length = Below(40);
      for (int k = 0; k < length; ++k) {
        line.push_back(static_cast<char>(Below(4) == 0 ? Below(256) : 'a' + Below(26)));
      }
    }
    if (Below(30) == 0) {  // a NUL somewhere in it
      line.insert(static_cast<std::size_t>(Below(static_cast<int>(line.size()) + 1)), 1, '\0');
    }
    return line;
  }

  std::string LineEnd() {
    static constexpr std::string_view kEnds[] = {
        "\r",        // a lone CR
        "\n",        // an LF never ends a line
        "\n\r",      // nor does a CR right after one
        "\r\r\n",    // an empty line between
        "",          // the next line runs on
        "\0\r\n",    // a NUL just before the CR
        "\n\0\r",    // a NUL between LF and CR: the CR ends the line
        "\r\n\n",    // the next line starts with an LF
        "\n\r\r\n",  // LF CR in the line, then the end
        "\x1A",      // the end of the data
    };
    if (Below(100) < 80) return "\r\n";
    const auto& end = kEnds[static_cast<std::size_t>(Below(std::size(kEnds)))];
    return std::string(end.data(), end.size());
  }

  std::mt19937_64 random_;
  int plain_share_;  // out of 100 fields
};

// The bytes with control and high bytes made visible, for a failure message.

// The read sizes the listings are fed through: byte by byte, odd sizes, the old 512-byte
// blocks, the whole read block and more.
constexpr std::size_t kReadLimits[] = {1, 2, 3, 7, 64, 100, 511, 512, 4096, 1 << 20};

// How the platform hands the listing over.
enum class Feed { kReads, kPipeReads, kViews };

std::string FeedName(Feed feed) {
  switch (feed) {
    case Feed::kReads:
      return "reads";
    case Feed::kPipeReads:
      return "reads that never tell the end";
    case Feed::kViews:
      break;
  }
  return "views";
}

// The feed for a seed, in turn with the read sizes rather than with them.
Feed FeedOf(std::uint64_t seed) { return static_cast<Feed>(seed / std::size(kReadLimits) % 3); }

void Prepare(FakePlatform& fake, std::size_t read_limit, Feed feed) {
  fake.LimitReads(read_limit);
  if (feed == Feed::kPipeReads) fake.HideEnds();
  if (feed == Feed::kViews) fake.ViewFiles();
}

using testing::ConditionOf;
using testing::Shown;

bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---------------------------------------------------------------------------------------
// What each reading saw of a listing: its lines, whether each is an entry and its size.

struct SeenLine {
  std::string bytes;
  bool entry = false;
  double size = 0;
  int size_condition = 0;
};

struct Reading {
  std::vector<SeenLine> lines;
  int condition = 0;  // what ended the reading early, or 0
};

Reading ReadByTheRules(const std::string& listing) {
  RuleReader reader(listing);
  Reading reading;
  while (!reader.AtEnd()) {
    SeenLine seen;
    seen.bytes = reader.ReadLine(reading.condition);
    if (reading.condition != 0) return reading;
    seen.entry = RuleIsEntry(seen.bytes);
    if (seen.entry) {
      const std::string field = RuleSizeField(seen.bytes);
      seen.size_condition = ConditionOf([&] { seen.size = NumericValue(field); });
    }
    reading.lines.push_back(std::move(seen));
  }
  return reading;
}

// A line as the scan sees it.
SeenLine Seen(std::string_view line) {
  SeenLine seen;
  seen.bytes = std::string(line);
  seen.entry = IsFileEntry(line);
  if (seen.entry) seen.size_condition = ConditionOf([&] { seen.size = EntrySize(line); });
  return seen;
}

// The fast reading of the listing: line by line with ReadLine when `run_length` is 0,
// else through ForEachLine, broken off by the visitor every `run_length` lines and then
// started again, each time going on from the line after the last one handed.
Reading ReadFast(const std::string& listing, std::size_t read_limit, Feed feed,
                 std::size_t run_length, bool device = false) {
  FakePlatform fake;
  Prepare(fake, read_limit, feed);
  fake.AddFile("DIR1", listing);
  if (device) fake.MakeCharacterDevice("DIR1");
  TextFiles files(fake);
  files.OpenForReading(1, "DIR1");
  Reading reading;
  if (run_length == 0) {
    while (!files.AtEnd(1)) {
      std::string line;
      reading.condition = ConditionOf([&] { line = files.ReadLine(1).view(); });
      if (reading.condition != 0) return reading;
      reading.lines.push_back(Seen(line));
    }
  } else {
    struct BreakOff {};
    for (bool done = false; !done;) {
      try {
        reading.condition = ConditionOf([&] {
          files.ForEachLine(1, [&](std::string_view line) {
            reading.lines.push_back(Seen(line));
            if (reading.lines.size() % run_length == 0) throw BreakOff{};
          });
        });
        done = true;
      } catch (const BreakOff&) {
      }
    }
    if (reading.condition != 0) return reading;
  }
  // The end stays the end.
  EXPECT_TRUE(files.AtEnd(1));
  EXPECT_EQ(ConditionOf([&] { (void)files.ReadLine(1); }), Number(Condition::kInputPastEndOfFile));
  files.CloseAll();
  return reading;
}

// Each scan kernel this processor runs, in turn.
class ScanReferenceByPath : public ::testing::TestWithParam<const kernels::ScanKernel*> {
 protected:
  void SetUp() override { ASSERT_TRUE(kernels::UseScanKernel(GetParam()->name)); }
  void TearDown() override {
    kernels::UseScanKernel(kernels::ProcessorScanKernels().front()->name);
  }
};

INSTANTIATE_TEST_SUITE_P(EveryKernel, ScanReferenceByPath,
                         ::testing::ValuesIn(kernels::ProcessorScanKernels().begin(),
                                             kernels::ProcessorScanKernels().end()),
                         [](const ::testing::TestParamInfo<const kernels::ScanKernel*>& info) {
                           return std::string(info.param->name);
                         });

TEST_P(ScanReferenceByPath, LinesEntriesAndSizesMatchTheRulesAtEveryReadSize) {
  int lines_compared = 0;
  for (std::uint64_t seed = 1; seed <= 600; ++seed) {
    ListingMaker maker(seed);
    const std::string listing = maker.Listing();
    const std::size_t limit = kReadLimits[seed % std::size(kReadLimits)];
    const Reading expected = ReadByTheRules(listing);
    // Line by line, and through ForEachLine in one go or broken off now and then.
    const std::size_t run_length = seed % 2 == 0   ? 0
                                   : seed % 3 == 0 ? static_cast<std::size_t>(1 + seed % 17)
                                                   : SIZE_MAX;
    const Reading read = ReadFast(listing, limit, FeedOf(seed), run_length);
    const std::string where =
        "seed " + std::to_string(seed) + ", " + FeedName(FeedOf(seed)) + " of " +
        std::to_string(limit) + " bytes, " +
        (seed % 2 == 0 ? "line by line" : "runs of " + std::to_string(run_length) + " lines");
    ASSERT_EQ(read.condition, expected.condition) << where;
    ASSERT_EQ(read.lines.size(), expected.lines.size()) << where;
    for (std::size_t k = 0; k < read.lines.size(); ++k) {
      const SeenLine& got = read.lines[k];
      const SeenLine& want = expected.lines[k];
      const std::string line = where + ", line " + std::to_string(k + 1) + " " + Shown(want.bytes);
      ASSERT_EQ(got.bytes, want.bytes) << line << " read as " << Shown(got.bytes);
      ASSERT_EQ(got.entry, want.entry) << line;
      ASSERT_EQ(got.size_condition, want.size_condition) << line;
      ASSERT_TRUE(SameDouble(got.size, want.size))
          << line << ": size " << got.size << ", the rules give " << want.size;
    }
    lines_compared += static_cast<int>(read.lines.size());
  }
  EXPECT_GT(lines_compared, 10000);  // the listings were not all empty
}

// A device's Ctrl-Z is a byte like any other: the lines ForEachLine hands out in runs are
// the ones ReadLine gives one by one, the Ctrl-Zs inside them, NULs and LFs before CRs
// judged the same way, at every read size.
TEST_P(ScanReferenceByPath, ADevicesLinesAreTheSameInRunsAndOneByOne) {
  const auto bytes_of = [](const Reading& reading) {
    std::vector<std::string> lines;
    for (const SeenLine& line : reading.lines) lines.push_back(line.bytes);
    return lines;
  };
  int lines_with_ctrl_z = 0;
  for (std::uint64_t seed = 4001; seed <= 4200; ++seed) {
    ListingMaker maker(seed);
    const std::string listing = maker.Listing();
    const std::size_t limit = kReadLimits[seed % std::size(kReadLimits)];
    const Feed feed = seed % 2 == 0 ? Feed::kReads : Feed::kPipeReads;
    const Reading one_by_one = ReadFast(listing, limit, feed, 0, true);
    const Reading in_runs = ReadFast(listing, limit, feed, SIZE_MAX, true);
    const std::string where =
        "seed " + std::to_string(seed) + ", reads of " + std::to_string(limit);
    ASSERT_EQ(in_runs.condition, one_by_one.condition) << where;
    ASSERT_EQ(bytes_of(in_runs), bytes_of(one_by_one)) << where;
    for (const SeenLine& line : one_by_one.lines) {
      if (line.bytes.find('\x1A') != std::string::npos) ++lines_with_ctrl_z;
    }
  }
  EXPECT_GT(lines_with_ctrl_z, 10);
}

// The line ends of the bytes read so far, for the notice that tells a file of LF line ends:
// the LFs with a CR right before them and those without, counted over exactly the bytes the
// lines took (never past a Ctrl-Z, nor past where a reading stopped early), and the lines.
TEST_P(ScanReferenceByPath, LineEndCountsMatchTheBytesRead) {
  int files_of_lf_line_ends = 0;
  for (std::uint64_t seed = 2001; seed <= 2600; ++seed) {
    ListingMaker maker(seed);
    std::string listing = maker.Listing();
    if (seed % 4 == 0) {  // saved with LF line ends
      std::string lf_ended;
      for (std::size_t k = 0; k < listing.size(); ++k) {
        if (listing[k] == '\r' && k + 1 < listing.size() && listing[k + 1] == '\n') continue;
        lf_ended.push_back(listing[k]);
      }
      listing = std::move(lf_ended);
    }
    const std::size_t limit = kReadLimits[seed % std::size(kReadLimits)];
    // Now and then the reading stops after a few lines, as the count file's is.
    const std::size_t most_lines =
        seed % 5 == 0 ? static_cast<std::size_t>(maker.Below(6)) : SIZE_MAX;
    RuleReader rules(listing);
    std::uint64_t lines = 0;
    int condition = 0;
    while (lines < most_lines && !rules.AtEnd()) {
      (void)rules.ReadLine(condition);
      if (condition != 0) break;
      ++lines;
    }
    if (condition != 0) continue;  // a line too long: the run ends there
    LineEndCount expected;
    expected.lines = lines;
    for (std::size_t k = 0; k < rules.position(); ++k) {
      if (listing[k] != '\n') continue;
      ++(k > 0 && listing[k - 1] == '\r' ? expected.cr_lf_pairs : expected.lone_lfs);
    }

    FakePlatform fake;
    Prepare(fake, limit, FeedOf(seed));
    fake.AddFile("DIR1", listing);
    const OpenResult opened = fake.OpenExisting("C:\\WORK\\DIR1", Access::kRead);
    ASSERT_EQ(opened.error, OsError::kNone);
    LineReader reader;
    reader.Attach(fake, opened.handle, false);
    if (most_lines == SIZE_MAX && seed % 2 == 1) {
      reader.ForEachLine([](std::string_view) {});
    } else {
      for (std::size_t k = 0; k < most_lines && !reader.AtEnd(); ++k) (void)reader.ReadLine();
    }
    const LineEndCount got = reader.line_ends();
    const std::string where = "seed " + std::to_string(seed) + ", " + FeedName(FeedOf(seed)) +
                              " of " + std::to_string(limit) + " bytes, " + std::to_string(lines) +
                              " lines";
    EXPECT_EQ(got.lone_lfs, expected.lone_lfs) << where;
    EXPECT_EQ(got.cr_lf_pairs, expected.cr_lf_pairs) << where;
    EXPECT_EQ(got.lines, expected.lines) << where;
    if (HasLfLineEnds(expected)) ++files_of_lf_line_ends;
  }
  EXPECT_GT(files_of_lf_line_ends, 50);
}

// ---------------------------------------------------------------------------------------
// The whole scan: the count, the total and where the text space runs out.

struct ScanResult {
  int condition = 0;
  double files = 0;
  double total = 0;
};

// The scan as the rules state it, over the reference reader. `room` is what the text space
// has free when the scan starts; the current line holds its length of it, the next line must
// fit beside it, and each test's one-byte left part and the size field need room beside the
// line for as long as they live.
ScanResult ScanByTheRules(const std::string& listing, std::size_t room) {
  RuleReader reader(listing);
  ScanResult result;
  std::size_t held = 0;
  auto fits = [&](std::size_t n) { return n <= room - held; };
  while (!reader.AtEnd()) {
    const std::string line = reader.ReadLine(result.condition);
    if (result.condition != 0) return result;
    if (line.size() > room - held) {  // stored beside the line before it
      result.condition = Number(Condition::kOutOfStringSpace);
      return result;
    }
    held = line.size();
    if (!line.empty() && !fits(1)) {  // LeftPart(L, 1)
      result.condition = Number(Condition::kOutOfStringSpace);
      return result;
    }
    if (!RuleIsEntry(line)) continue;
    result.files = StoreDouble(static_cast<Intermediate>(result.files) + 1);
    const std::string field = RuleSizeField(line);
    if (!fits(field.size())) {
      result.condition = Number(Condition::kOutOfStringSpace);
      return result;
    }
    double size = 0;
    result.condition = ConditionOf([&] { size = NumericValue(field); });
    if (result.condition != 0) return result;
    result.condition = ConditionOf(
        [&] { result.total = StoreDouble(static_cast<Intermediate>(result.total) + size); });
    if (result.condition != 0) return result;
  }
  result.total = StoreDouble(Floor((static_cast<Intermediate>(result.total) + 500) / 1000));
  return result;
}

ScanResult ScanFast(const std::string& listing, std::size_t read_limit, Feed feed,
                    std::size_t capacity) {
  FakePlatform fake;
  Prepare(fake, read_limit, feed);
  fake.AddFile("DIR1", listing);
  Runtime run(fake, "ZUL70   ", capacity);
  ScanResult result;
  result.condition = ConditionOf([&] {
    const ListingFigures figures = ScanListing(run, Text("DIR1")).figures;
    result.files = figures.files;
    result.total = figures.thousands;
  });
  return result;
}

TEST_P(ScanReferenceByPath, TotalsAndTheTextSpaceMatchTheRules) {
  int scans_with_room_run_out = 0;
  for (std::uint64_t seed = 1001; seed <= 1600; ++seed) {
    ListingMaker maker(seed);
    const std::string listing = maker.Listing();
    const std::size_t limit = kReadLimits[seed % std::size(kReadLimits)];
    // Mostly room to spare; now and then just about as much as the longest line needs.
    std::size_t capacity = 1 << 20;
    if (seed % 3 == 0) capacity = static_cast<std::size_t>(maker.Below(100) + maker.Below(2) * 60);
    const ScanResult expected = ScanByTheRules(listing, capacity);
    const ScanResult got = ScanFast(listing, limit, FeedOf(seed), capacity);
    const std::string where = "seed " + std::to_string(seed) + ", " + FeedName(FeedOf(seed)) +
                              " of " + std::to_string(limit) + " bytes, text space " +
                              std::to_string(capacity);
    ASSERT_EQ(got.condition, expected.condition) << where;
    if (got.condition == Number(Condition::kOutOfStringSpace)) ++scans_with_room_run_out;
    // After a condition the run ends, and the scan gives no figures.
    if (got.condition != 0) continue;
    ASSERT_TRUE(SameDouble(got.files, expected.files))
        << where << ": " << got.files << " files, the rules give " << expected.files;
    ASSERT_TRUE(SameDouble(got.total, expected.total))
        << where << ": total " << got.total << ", the rules give " << expected.total;
  }
  EXPECT_GT(scans_with_room_run_out, 20);
}

// Totals that leave the range where every sum is a whole number held exactly: past 2^53 a
// double steps by 2 and more, and the scan must round each sum there as the rules do, then
// keep exact sums again once the total is back among small whole numbers.
// A sign is put in front by appending to "-", not as "-" + text: there GCC 12 at -O3 reports
// -Wrestrict inside the string's insert, a false overlap, as the literal never lies in the
// temporary's own buffer.
TEST(ScanReference, TotalsPastExactWholeNumbersRoundAsTheRulesDo) {
  std::mt19937_64 random(7);
  auto line = [](std::string_view field) {
    std::string padded(field);
    padded.insert(0, 7 - padded.size(), ' ');
    return "FILE.ZIP      " + padded + " 03-07-94 x\r\n";
  };
  for (int listing_number = 0; listing_number < 20; ++listing_number) {
    // 9,007,199,200,000,000, 54,740,992 below 2^53, or as far above -2^53, in three fields
    // of seven columns.
    const bool negative = listing_number % 2 == 1;
    std::string listing;
    for (const std::string_view part : {"9E15", "7199E9", "2E8"}) {
      listing += line(negative ? std::string("-").append(part) : std::string(part));
    }
    // Then mostly sizes of a byte or two, which the rules lose again where a double steps by
    // 2 or 4, so that a total kept exact too long ends thousands of bytes away; among them
    // large sizes of both signs and general fields that send the total far off or back.
    for (int k = 0; k < 3000; ++k) {
      static constexpr std::string_view kGeneral[] = {"-9E15", "0.5",   "9E15", "-907E13",
                                                      "1E20",  "-1E20", "-0.5", "12E3"};
      const auto kind = random() % 100;
      std::string field;
      if (kind < 2) {
        field = kGeneral[random() % std::size(kGeneral)];
      } else if (kind < 80) {
        field = std::to_string(1 + random() % 3);
      } else {
        field = std::to_string(random() % 10000000);
        if ((random() % 4 == 0) != negative) field = std::string("-").append(field, 0, 6);
      }
      listing += line(field);
    }
    const ScanResult expected = ScanByTheRules(listing, 1 << 20);
    const ScanResult got = ScanFast(listing, 1 << 20, Feed::kReads, 1 << 20);
    ASSERT_EQ(got.condition, expected.condition) << "listing " << listing_number;
    EXPECT_TRUE(SameDouble(got.files, expected.files)) << "listing " << listing_number;
    EXPECT_TRUE(SameDouble(got.total, expected.total))
        << "listing " << listing_number << ": " << got.total << " against " << expected.total;
  }
}

}  // namespace
}  // namespace zul
