/*
 * Runs the listing scan over small in-memory listings and checks what it counts, which sizes it
 * reports as too wide for their columns, and which run-time condition stops it. Most tests go
 * through Scan, which puts the text on a fake platform as DIR1, runs ListingScan's entry point and
 * flattens either the figures or the condition number into a Scanned. The tables then compare that
 * result case by case. The kernel chosen for scanning is state shared by the whole process, so the
 * test that switches it selects one again at its end. EntrySize is tested directly, without a
 * listing.
 */
#include "generator/listing_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "conventions/line_reader.h"
#include "conventions/run_time_condition.h"
#include "conventions/size_field.h"
#include "fake_platform.h"
#include "generator_fixture.h"
#include "kernels/scan_kernel.h"

namespace zul {
namespace {

using testing::Entry;
using testing::Lines;

// What one scan gave: either the figures, or a condition with the figures left at zero.
struct Scanned {
  double files = 0;
  double thousands = 0;
  // Empty when the scan ran to its end; otherwise the number of the condition that stopped it.
  std::optional<int> condition;
  std::uint64_t wide_sizes = 0;
  // Counted from 1 over all lines of the listing, so 0 can stand for no wide size.
  std::uint64_t first_wide_line = 0;
  std::string first_wide_shown;
  std::string first_wide_field;
};

// Each call builds its own platform and runtime, so nothing but the selected kernel carries over
// between cases. The default text space of 1 MiB leaves ample room for the longest line; tests of
// short space pass their own.
Scanned Scan(std::string_view listing, std::size_t text_space = 1 << 20) {
  FakePlatform fake;
  fake.AddFile("DIR1", listing);
  Runtime run(fake, "ZUL70   ", text_space);
  Scanned result;
  try {
    const ListingFigures figures = ScanListing(run, Text("DIR1")).figures;
    // The figures are copied only once ScanListing has returned, so a condition raised midway
    // leaves no partial counts in the result.
    result.files = figures.files;
    result.thousands = figures.thousands;
    result.wide_sizes = figures.wide_sizes;
    result.first_wide_line = figures.first_wide.line;
    // The characters come with a length, not a terminator to rely on, and are copied into strings
    // that outlive the figures.
    result.first_wide_shown.assign(figures.first_wide.shown, figures.first_wide.shown_length);
    result.first_wide_field.assign(figures.first_wide.field, figures.first_wide.field_length);
  } catch (const RunTimeCondition& condition) {
    result.condition = condition.number();
  }
  return result;
}

struct ScanCase {
  std::string_view name;
  // A std::string rather than a view or a C string, since listings are put together at run time
  // and one holds NUL bytes, for which its length is given explicitly.
  std::string listing;
  double files;
  double thousands;
};

// The expected thousands are floor(sum / 1000 + 0.5), taken once on the total and not for each
// entry: 250 + 250 gives 1, though each alone would give 0. For -600 it is floor(-0.1) = -1, and
// for -1500 floor(-1.0) = -1.
TEST(ScanListing, CountsEntriesAndRoundsTheirSizesToThousands) {
  const ScanCase kCases[] = {
      {"no lines", "", 0, 0},
      {"only lines that are not entries", Lines({"", "% comment", " continued", "   "}), 0, 0},
      {"a tab starts an entry", Lines({"\tTABBED.ZIP    1000"}), 1, 1},
      {"digits and high bytes start entries", Lines({"1FILE", "\x96NAME", "\xFF"}), 3, 0},
      {"a short line is an entry of size 0", Lines({"X"}), 1, 0},
      {"a plain size", Lines({Entry("A.ZIP", "12345")}), 1, 12},
      {"a size filling the field", Lines({Entry("A.ZIP", "1234567")}), 1, 1235},
      {"only columns 15 to 21 are read", Lines({"ABCDEFGHIJKLM12345678 x"}), 1, 2346},
      {"inner blanks are ignored", Lines({Entry("A.ZIP", "1 234")}), 1, 1},
      {"a comma ends the number", Lines({Entry("A.ZIP", "1,234")}), 1, 0},
      {"an exponent", Lines({Entry("A.ZIP", "12E3")}), 1, 12},
      {"a hexadecimal size", Lines({Entry("A.ZIP", "&H10")}), 1, 0},
      {"no digits", Lines({Entry("A.ZIP", "abc")}), 1, 0},
      {"499 bytes are 0 thousands", Lines({Entry("A", "499")}), 1, 0},
      {"500 bytes are 1", Lines({Entry("A", "250"), Entry("B", "250")}), 2, 1},
      {"1,499 bytes are 1", Lines({Entry("A", "1499")}), 1, 1},
      {"1,500 bytes are 2", Lines({Entry("A", "1500")}), 1, 2},
      {"a million bytes", Lines({Entry("A", "1000000")}), 1, 1000},
      {"a negative size lowers the total", Lines({Entry("A", "1000"), Entry("B", "-500")}), 2, 1},
      {"floor goes toward minus infinity", Lines({Entry("A", "-600")}), 1, -1},
      {"a signed size with a blank", Lines({Entry("A", "- 1500")}), 1, -1},
      {"a plus sign", Lines({Entry("A", "+1500")}), 1, 2},
      {"LF inside a line", "A.ZIP\n        1500\r\nB\r\n", 2, 2},  // the LF is column 6
      {"lines of NUL bytes only are empty lines", std::string("\0\0\0\r\n\0\r\n", 8), 0, 0},
      {"nothing after a Ctrl-Z", Lines({Entry("A", "1000")}) + "\x1A" + Lines({Entry("B", "9000")}),
       1, 1},
      {"a last line without a line end", Entry("A", "2000"), 1, 2},
  };
  for (const auto& c : kCases) {
    const Scanned scanned = Scan(c.listing);
    EXPECT_FALSE(scanned.condition) << c.name << ": condition " << scanned.condition.value_or(0);
    EXPECT_EQ(scanned.files, c.files) << c.name;
    // Exact comparison is sound here: the expected values are whole numbers that a double holds
    // exactly.
    EXPECT_EQ(scanned.thousands, c.thousands) << c.name;
  }
}

// A size wider than its columns is cut to them without a word from the count itself; the
// scan tells how many entries had one, and which line was the first and what it held. Both
// ways of reading are held to it: the kernel's, and line by line where the text space is
// short.
TEST(ScanListing, TellsTheSizesThatRunPastTheirColumns) {
  // A size is wide when its digits run unbroken over an edge of columns 15 to 21. In "BIGSET.ZIP
  // 123456789" the digits start in column 13, so "12" falls outside and "3456789" is counted. A
  // digit in column 14 or 22 with a blank between it and the number does not make it wide. At most
  // 24 characters of the size are kept as shown.
  const struct {
    std::string_view name;
    std::string listing;
    std::uint64_t wide_sizes;
    std::uint64_t first_line;
    std::string_view shown;  // the size as written
    std::string_view field;  // what is counted
  } kCases[] = {
      {"within the columns", Lines({Entry("A.ZIP", "1234567"), Entry("B", "1")}), 0, 0, "", ""},
      {"from column 13", Lines({"BIGSET.ZIP  123456789 12-01-26 big"}), 1, 1, "123456789",
       "3456789"},
      {"on into column 22", Lines({"A.ZIP            123456 x"}), 1, 1, "123456", "   1234"},
      {"a lone digit in column 14", Lines({"ABCDEFGHIJKLM1   1234 x"}), 0, 0, "", ""},
      {"a lone digit in column 22", Lines({"A.ZIP            123 4 x"}), 0, 0, "", ""},
      {"a line that ends in column 15", Lines({"ABCDEFGHIJKLM12"}), 1, 1, "12", "2"},
      {"not an entry: not read", Lines({" CONTINUED   123456789", "%  DONE     123456789"}), 0, 0,
       "", ""},
      {"every line counts for the number, entries or not",
       Lines({"% area", " more", Entry("A", "1"), "B.ZIP        12345678", "C                  123",
              "D.ZIP      1234567890123456789012345678901"}),
       3, 4, "12345678", "2345678"},
      {"a size longer than is kept", Lines({"A      12345678901234567890123456789 x"}), 1, 1,
       "123456789012345678901234", "8901234"},
  };
  for (const auto& c : kCases) {
    for (const std::size_t text_space : {std::size_t{1} << 20, std::size_t{3000}}) {
      const Scanned scanned = Scan(c.listing, text_space);
      const std::string which = std::string(c.name) + (text_space < 10000 ? ", short space" : "");
      EXPECT_FALSE(scanned.condition) << which;
      EXPECT_EQ(scanned.wide_sizes, c.wide_sizes) << which;
      EXPECT_EQ(scanned.first_wide_line, c.first_line) << which;
      EXPECT_EQ(scanned.first_wide_shown, c.shown) << which;
      EXPECT_EQ(scanned.first_wide_field, c.field) << which;
    }
  }
}

// Two cases sit just past a limit: 9E307 + 9E307 is 1.8E308, above the largest double of about
// 1.797E308, though each term fits; and 32,767 bytes is one more than the longest line that can be
// read.
TEST(ScanListing, RaisesTheConditionsOfItsValues) {
  struct Case {
    std::string_view name;
    std::string listing;
    int condition;
  };
  const Case kCases[] = {
      {"a type mark that does not fit", Lines({Entry("A", "1.5%")}),
       Number(Condition::kTypeMismatch)},
      {"a size too large for a double", Lines({Entry("A", "1E400")}), Number(Condition::kOverflow)},
      {"a sum past the double range", Lines({Entry("A", "9E307"), Entry("B", "9E307")}),
       Number(Condition::kOverflow)},
      {"a line of 32,767 bytes", std::string(32767, 'A') + "\r\n",
       Number(Condition::kIllegalFunctionCall)},
      // The lines before the one that is too long may be read in a batch still to be
      // counted when the reader stops: the earlier line's condition is the one reported.
      {"a size too large before a line too long",
       Lines({Entry("A", "1000"), Entry("B", "1E400")}) + std::string(32767, 'A') + "\r\n",
       Number(Condition::kOverflow)},
  };
  // The order in which conditions surface could depend on how a kernel batches lines, so the whole
  // table is repeated with each kernel this processor can run.
  for (const kernels::ScanKernel* kernel : kernels::ProcessorScanKernels()) {
    ASSERT_TRUE(kernels::UseScanKernel(kernel->name));
    for (const auto& c : kCases) {
      // An empty optional equals no number, so a scan that raises nothing fails here too.
      EXPECT_EQ(Scan(c.listing).condition, c.condition) << c.name << ", kernel " << kernel->name;
    }
  }
  // The selection outlasts this test; without this, later tests would run with whichever kernel
  // the loop tried last.
  kernels::UseScanKernel(kernels::ProcessorScanKernels().front()->name);
}

TEST(ScanListing, ReadsTheLongestLineThereCanBe) {
  std::string line = Entry("A", "3000");
  // The padding is not digits, so the size stays 3000 while the line reaches 32,766 bytes, one
  // short of the length that raises a condition.
  line.resize(32766, 'x');
  const Scanned scanned = Scan(line + "\r\n");
  EXPECT_FALSE(scanned.condition);
  EXPECT_EQ(scanned.files, 1);
  EXPECT_EQ(scanned.thousands, 3);
}

// The current line must have room in the text space beside everything else.
TEST(ScanListing, ALineThatDoesNotFitTheTextSpaceIsOutOfStringSpace) {
  EXPECT_EQ(Scan(Lines({std::string(3000, 'A')}), 2000).condition,
            Number(Condition::kOutOfStringSpace));
  // Together the two lines would take all 2,000 bytes, so this passes only if the room of the
  // first is free again when the second is read.
  EXPECT_FALSE(Scan(Lines({std::string(1000, 'A'), std::string(1000, 'B')}), 2000).condition);
}

// Every addition is rounded to a double at once, in the order of the lines: at 10^16 a
// double steps by 2, so each added byte is lost again, where a running total kept wider
// would gather them into 2,000 bytes.
TEST(ScanListing, EachSumIsStoredAsADouble) {
  std::string listing = Lines({Entry("BIG", "1E16")});
  for (int k = 0; k < 2000; ++k) listing += Lines({Entry("ONE", "1")});
  const Scanned scanned = Scan(listing);
  EXPECT_EQ(scanned.files, 2001);
  // A total that gathered the 2,000 added bytes would give 10,000,000,000,002 here, so the exact
  // comparison tells the two apart.
  EXPECT_EQ(scanned.thousands, 1e13);
}

TEST(EntrySize, ReadsOnlyColumnsFifteenToTwentyOne) {
  EXPECT_EQ(EntrySize("ABCDEFGHIJKLMN1234567890"), 1234567);
  EXPECT_EQ(EntrySize("SHORT"), 0);
  // Fourteen characters end just before the first column read, the longest line that still has no
  // size.
  EXPECT_EQ(EntrySize("ABCDEFGHIJKLMN"), 0);
  // The sign bit is tested because -0.0 == 0.0 holds: a comparison with 0 would not notice a
  // negative zero.
  EXPECT_FALSE(std::signbit(EntrySize("ABCDEFGHIJKLMN     -0")));
}

}  // namespace
}  // namespace zul
