/*
 * Runs the whole generator against a fake platform and compares its exit status, its standard
 * output and the files it leaves with exact expectations. A test puts a configuration and listings
 * into the fake, calls RunProgram, directly or through the fixture, and then reads the fake back.
 * For each directory the run scans the listing, rewrites COUNT, opens the header, shows the
 * progress line and writes the header. The failure tests place a fault at one of these steps and
 * check what the earlier ones left behind. A recording observer checks the order of the steps, and
 * one test calls the count formatting on its own.
 */
#include "generator/run_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "conventions/format_number.h"
#include "conventions/runtime.h"
#include "fake_platform.h"
#include "generator/configuration.h"
#include "generator/count_formatting.h"
#include "generator/header_layout.h"
#include "generator/program.h"
#include "generator/run_observer.h"
#include "generator_fixture.h"
#include "test_support.h"

namespace zul {
namespace {

using testing::ReportCount;

using testing::Entry;
using testing::Lines;
using testing::ShownWhole;

namespace fs = std::filesystem;

// Gives the start of the report a stopped run prints, and ends just before the address, so a test
// can match it without knowing that number. The module name is padded with blanks to eight
// characters, and the blanks are part of the expected text.
std::string ReportLine(std::string_view text, std::string_view module = "ZUL70   ") {
  return "\r\n" + std::string(text) + " in module " + std::string(module) + " at address ";
}

class RunDriverTest : public ::testing::Test {
 protected:
  // Works on the fixture's own platform, so a second call in the same test starts with the files
  // and the output that the first one left.
  int Run(const ProgramVariant& variant = kZul70) { return RunProgram(fake_, variant); }

  // Adds the listings only; a test must add ZUL.CFG itself. They give 2 files and 3 thousands, 1
  // file of 500 bytes, and a line that counts as no entry, so the three directories can be told
  // apart by their figures.
  void AddThreeListings() {
    fake_.AddFile("DIR1", Lines({Entry("A.ZIP", "1000"), Entry("B.ZIP", "2000")}));
    fake_.AddFile("DIR2", Lines({Entry("C.ZIP", "500")}));
    fake_.AddFile("DIR3", Lines({"% nothing here"}));
  }

  FakePlatform fake_;
};

// The worked run of three directories, every byte of every file and of standard output.
TEST_F(RunDriverTest, TheWorkedRunGivesEveryExpectedByte) {
  for (const auto* variant : {&kZul70, &kZul70X}) {
    // A platform for each variant: on a shared one the second run would find the headers, COUNT
    // and output of the first.
    FakePlatform fake;
    const fs::path golden = ZUL_GOLDEN_DIR;
    for (const auto& entry : fs::directory_iterator(golden / "input")) {
      fake.AddFile(entry.path().filename().string(), testing::ReadFile(entry.path().string()));
    }
    EXPECT_EQ(RunProgram(fake, *variant), 0);
    const fs::path expected =
        golden / (variant->end_last_row ? "expected-ZUL70X" : "expected-ZUL70");
    for (const auto& entry : fs::directory_iterator(expected)) {
      const std::string name = entry.path().filename().string();
      const std::string want = testing::ReadFile(entry.path().string());
      // The expected folder keeps standard output as a file named "stdout", which the run itself
      // never writes, so that one name is compared with the captured output.
      const std::string got = name == "stdout" ? fake.Output() : fake.Contents(name);
      EXPECT_EQ(ShownWhole(got), ShownWhole(want)) << name << " of " << variant->module_name;
    }
    // Four inputs, three headers and one COUNT make eight. The loop above looks only at expected
    // names, so this is what catches an extra file.
    EXPECT_EQ(fake.Files().size(), 8u) << "nothing else is written";
  }
}

TEST_F(RunDriverTest, WritesOneHeaderPerDirectoryAndShowsItsProgressLine) {
  fake_.AddFile("ZUL.CFG", testing::ThreeDirectoryConfig());
  AddThreeListings();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fake_.Output(),
            "Creating & Updating  DIR1.HED\r\nCreating & Updating  DIR2.HED\r\n"
            "Creating & Updating  DIR3.HED\r\n");
  for (const char* name : {"DIR1.HED", "DIR2.HED", "DIR3.HED"}) {
    // The header's size does not depend on the figures in it: the empty third directory gives 702
    // bytes like the others.
    EXPECT_EQ(fake_.Contents(name).size(), 702u) << name;
  }
  EXPECT_EQ(fake_.Contents("COUNT"), "     0\r\n      0\r\n");  // the third directory's
  EXPECT_NE(fake_.Contents("DIR1.HED").find("Files @X0A    2"), std::string::npos);
  EXPECT_NE(fake_.Contents("DIR1.HED").find("@X0A       3"), std::string::npos);
  EXPECT_EQ(fake_.OpenHandles(), 0);
}

TEST_F(RunDriverTest, TheTwoProgramsDifferOnlyInTheLastLineEnd) {
  fake_.AddFile("ZUL.CFG", testing::ThreeDirectoryConfig());
  AddThreeListings();
  ASSERT_EQ(Run(kZul70), 0);
  // Copied before the second run, which writes its own header over the same name.
  const std::string plain = fake_.Contents("DIR2.HED");
  ASSERT_EQ(Run(kZul70X), 0);
  EXPECT_EQ(fake_.Contents("DIR2.HED"), plain + "\r\n");
  EXPECT_EQ(plain.substr(plain.size() - 4), "@X07");
}

// The first line gives the number of directories: rounded halves to even, anything
// without digits is none.
TEST_F(RunDriverTest, TheFirstLineGivesTheDirectoryCount) {
  // One first line with the exit status it leads to and the number of headers that must then
  // exist.
  struct Case {
    std::string_view first_line;
    int status;
    int headers;
  };
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A "%" after a whole number is
  // accepted, but after a fraction it stops the run with 13. A negative count is an error of its
  // own, 9, and is not taken as none.
  constexpr Case kCases[] = {
      {"2.5", 0, 2}, {"3.5", 0, 4},   {"abc", 0, 0}, {"", 0, 0},   {"0", 0, 0},
      {" 1", 0, 1},  {"40000", 6, 0}, {"-1", 9, 0},  {"1%", 0, 1}, {"1.5%", 13, 0},
  };
  for (const auto& c : kCases) {
    FakePlatform fake;
    std::string config = Lines({c.first_line});
    // Twelve lines are what four directories need: four descriptions, the path prefix, two titles
    // and five colour codes. As all of them are alike, the prefix is "line" whichever count the
    // first line gives, and the listings are named to match.
    for (int k = 0; k < 12; ++k) config += Lines({"line"});
    fake.AddFile("ZUL.CFG", config);
    // All four listings exist in every case, so the number of headers depends on the first line
    // alone and never on a missing listing.
    for (int i = 1; i <= 4; ++i) fake.AddFile("lineDIR" + std::to_string(i), Lines({"X"}));
    EXPECT_EQ(RunProgram(fake, kZul70), c.status) << "first line '" << c.first_line << "'";
    int headers = 0;
    for (int i = 1; i <= 4; ++i) headers += fake.Exists("lineDIR" + std::to_string(i) + ".HED");
    EXPECT_EQ(headers, c.headers) << "first line '" << c.first_line << "'";
  }
}

TEST_F(RunDriverTest, AnEmptyConfigurationWritesNothing) {
  fake_.AddFile("ZUL.CFG", "");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fake_.Output(), "");
  // The one file is the configuration itself: with no directories not even COUNT is made.
  EXPECT_EQ(fake_.Files().size(), 1u);
}

TEST_F(RunDriverTest, AMissingConfigurationIsFileNotFoundAndWritesNothing) {
  EXPECT_EQ(Run(), 53);
  // Searching backwards from position 0 can match only at the start, so this also shows that no
  // progress line came before the report.
  EXPECT_EQ(fake_.Output().rfind(ReportLine("File not found"), 0), 0u)
      << ShownWhole(fake_.Output());
  EXPECT_TRUE(fake_.Files().empty());
}

// Missing lines count as empty: the listings come from the current folder and the
// template's blanks stay where the colour codes would go.
TEST_F(RunDriverTest, AShortConfigurationReadsItsMissingLinesAsEmpty) {
  // The second line describes directory 1. The third, the path prefix, is missing and so empty,
  // which makes the listing plain "DIR1".
  fake_.AddFile("ZUL.CFG", Lines({"1", "Only area"}));
  fake_.AddFile("DIR1", Lines({Entry("A", "1")}));
  EXPECT_EQ(Run(), 0);
  const std::string header = fake_.Contents("DIR1.HED");
  ASSERT_EQ(header.size(), 702u);
  EXPECT_EQ(header.substr(0, 5), "    \xDA");
  // The closing @X07 is there although the configuration gives no colour codes, so it belongs to
  // the template.
  EXPECT_EQ(header.substr(header.size() - 8), "\xC4\xC4\xC4\xD9@X07");
}

TEST_F(RunDriverTest, AMissingListingStopsTheRunAndKeepsTheHeadersBefore) {
  fake_.AddFile("ZUL.CFG", testing::ThreeDirectoryConfig());
  fake_.AddFile("DIR1", Lines({Entry("A.ZIP", "1000"), Entry("B.ZIP", "2000")}));
  // Directory 3 has its listing, so a run that skipped the missing one and went on would leave a
  // DIR3.HED and fail below.
  fake_.AddFile("DIR3", Lines({Entry("C.ZIP", "500")}));
  EXPECT_EQ(Run(), 53);
  EXPECT_EQ(fake_.Contents("DIR1.HED").size(), 702u);
  // Still directory 1's figures: a listing is opened before COUNT is rewritten, so a missing one
  // leaves the last count standing.
  EXPECT_EQ(fake_.Contents("COUNT"), "     2\r\n      3\r\n");
  EXPECT_FALSE(fake_.Exists("DIR2.HED"));
  EXPECT_FALSE(fake_.Exists("DIR3.HED"));
  EXPECT_EQ(ReportCount(fake_.Output()), 1);
  // The report follows directory 1's progress line at once; directory 2 never got one.
  EXPECT_NE(fake_.Output().find("DIR1.HED\r\n" + ReportLine("File not found")), std::string::npos);
}

TEST_F(RunDriverTest, ThePathPrefixIsUsedAsWritten) {
  fake_.AddFile("ZUL.CFG", Lines({"1", "Area", "lists\\", "T", "S"}));
  // The file is stored in capitals while the prefix is in small letters: the name must be found
  // regardless of case, yet shown as the configuration spells it.
  fake_.AddFile("LISTS\\DIR1", Lines({Entry("A", "1500")}));
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fake_.Contents("LISTS\\DIR1.HED").size(), 702u);
  EXPECT_EQ(fake_.Output(), "Creating & Updating  lists\\DIR1.HED\r\n");  // as written
}

TEST_F(RunDriverTest, APrefixIntoAMissingFolderIsPathNotFound) {
  fake_.AddFile("ZUL.CFG", Lines({"1", "Area", "NOWHERE\\"}));
  // A missing folder is 76, where a missing file in an existing folder is 53.
  EXPECT_EQ(Run(), 76);
}

// "C:\LISTS" and directory 3 name the listing "C:\LISTSDIR3", read as "C:\LISTSDIR.3"; the
// header name then has two dots and is refused, after the count file is written and
// before any progress line for it.
TEST_F(RunDriverTest, APrefixWithoutSeparatorReadsTheListingButRefusesTheHeader) {
  fake_.AddFile("ZUL.CFG", Lines({"1", "Area", "C:\\LISTS"}));
  // "LISTSDIR" fills the eight characters of a name, so the "1" after it becomes the extension.
  // With ".HED" added the header would be "LISTSDIR.1.HED", which has one dot too many.
  fake_.AddFile("C:\\LISTSDIR.1", Lines({Entry("A", "1500")}));
  EXPECT_EQ(Run(), 64);
  EXPECT_EQ(fake_.Contents("COUNT"), "     1\r\n      2\r\n");
  EXPECT_EQ(fake_.Output().find("Creating"), std::string::npos);
  EXPECT_NE(fake_.Output().find("Bad file name in module"), std::string::npos);
}

TEST_F(RunDriverTest, TwoDigitDirectoriesHaveNoBlankOrZero) {
  std::string config = Lines({"10"});
  // Only the count and the descriptions are given, so the prefix is empty and the empty listings
  // below are found in the current folder.
  for (int i = 1; i <= 10; ++i) config += Lines({"Area " + std::to_string(i)});
  fake_.AddFile("ZUL.CFG", config);
  for (int i = 1; i <= 10; ++i) fake_.AddFile("DIR" + std::to_string(i), "");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(fake_.Exists("DIR10.HED"));
  EXPECT_NE(fake_.Contents("DIR10.HED").find("Directory 10 "), std::string::npos);
  EXPECT_NE(fake_.Contents("DIR10.HED").find("Area 10"), std::string::npos);
}

TEST_F(RunDriverTest, AnExistingHeaderIsReplacedNotAppendedTo) {
  fake_.AddFile("ZUL.CFG", Lines({"1", "Area"}));
  fake_.AddFile("DIR1", "");
  // Longer than a header on purpose: writing over it without cutting it first would leave 5000
  // bytes, and appending would leave 5702.
  fake_.AddFile("DIR1.HED", std::string(5000, '~'));
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fake_.Contents("DIR1.HED").size(), 702u);
  EXPECT_EQ(fake_.Contents("DIR1.HED").find('~'), std::string::npos);
}

// A configuration may hold any number of lines; directories beyond the 250 lines of the
// old table still find their descriptions and colour codes.
TEST_F(RunDriverTest, LongConfigurationsAreReadWhole) {
  constexpr int kDirectories = 300;
  std::string config = Lines({std::to_string(kDirectories)});
  for (int i = 1; i <= kDirectories; ++i) config += Lines({"Area " + std::to_string(i)});
  config += Lines({"", "Title", "Sub", "@X1F", "@X0E", "@X1E", "@X0A", "@X0C"});
  fake_.AddFile("ZUL.CFG", config);
  for (int i = 1; i <= kDirectories; ++i) fake_.AddFile("DIR" + std::to_string(i), "");
  EXPECT_EQ(Run(), 0);
  const std::string last = fake_.Contents("DIR300.HED");
  EXPECT_NE(last.find("Directory 300 @X0A Area 300"), std::string::npos) << ShownWhole(last);
  EXPECT_EQ(last.substr(0, 4), "@X1F");
}

TEST_F(RunDriverTest, AReadOnlyHeaderIsAnAccessErrorAndStaysAsItWas) {
  fake_.AddFile("ZUL.CFG", testing::ThreeDirectoryConfig());
  AddThreeListings();
  fake_.AddFile("DIR2.HED", "old header");
  fake_.SetReadOnly("DIR2.HED");
  EXPECT_EQ(Run(), 75);
  EXPECT_EQ(fake_.Contents("DIR1.HED").size(), 702u);
  EXPECT_EQ(fake_.Contents("DIR2.HED"), "old header");
  // The header is opened before its progress line is shown, so a refused header is not announced.
  EXPECT_EQ(fake_.Output().find("DIR2.HED"), std::string::npos) << "no progress line";
}

TEST_F(RunDriverTest, AReadOnlyCountFileStopsTheRunBeforeTheHeader) {
  fake_.AddFile("ZUL.CFG", testing::ThreeDirectoryConfig());
  AddThreeListings();
  fake_.AddFile("COUNT", "old");
  fake_.SetReadOnly("COUNT");
  EXPECT_EQ(Run(), 75);
  // COUNT comes before the header of the same directory, so the fault shows before DIR1.HED is
  // created.
  EXPECT_FALSE(fake_.Exists("DIR1.HED"));
  EXPECT_EQ(fake_.Contents("COUNT"), "old");
}

// A full disk on the second header keeps the first whole and the second's whole blocks.
TEST_F(RunDriverTest, DiskFullOnTheSecondHeaderKeepsTheFirst) {
  fake_.AddFile("ZUL.CFG", testing::ThreeDirectoryConfig());
  AddThreeListings();
  std::size_t inputs = 0;
  // The inputs take up room on the fake disk too, so their bytes are added up first and the limit
  // is set above them.
  for (const auto& [name, bytes] : fake_.Files()) inputs += bytes.size();
  // COUNT is 17 bytes, 6 + 2 and 7 + 2 with the line ends, and counts once because directory 2
  // replaces it with the same length. The last 600 bytes are one block of 512 and 88 bytes of the
  // next.
  fake_.LimitDisk(inputs + 17 + 702 + 600);  // COUNT, the first header, part of the second
  EXPECT_EQ(Run(), 61);
  EXPECT_EQ(fake_.Contents("DIR1.HED").size(), 702u);
  // The second header's first block fits whole, its second only in part: the disk keeps
  // what it took, and nothing after it is written.
  EXPECT_EQ(fake_.Contents("DIR2.HED").size(), 600u);
  EXPECT_EQ(fake_.Contents("DIR2.HED").substr(0, 300), fake_.Contents("DIR1.HED").substr(0, 300));
  EXPECT_FALSE(fake_.Exists("DIR3.HED"));
  // Directory 2's count was written before its header failed. Its 500 bytes are half a thousand
  // and show as 1: these figures round halves up, unlike the directory count in the first line.
  EXPECT_EQ(fake_.Contents("COUNT"), "     1\r\n      1\r\n");
  EXPECT_EQ(ReportCount(fake_.Output()), 1);
  EXPECT_NE(fake_.Output().find(ReportLine("Disk full")), std::string::npos);
}

TEST_F(RunDriverTest, CountsOfTenThousandAndMoreShowWhole) {
  std::string listing;
  for (int k = 0; k < 12345; ++k) listing += Lines({Entry("F.ZIP", "100")});
  fake_.AddFile("ZUL.CFG", Lines({"1", "Big"}));
  fake_.AddFile("DIR1", listing);
  EXPECT_EQ(Run(), 0);
  // 12,345 entries of 100 bytes are 1,234,500 bytes; the 1,234.5 thousands round up to 1,235 and
  // are padded to seven characters.
  EXPECT_EQ(fake_.Contents("COUNT"), "12,345\r\n  1,235\r\n");
  const std::string header = fake_.Contents("DIR1.HED");
  EXPECT_NE(header.find("Files     12,345 "), std::string::npos) << ShownWhole(header);
}

// The count file holds each figure as the number formatter gives it, and the header takes
// those lines back: for figures that fill their patterns, are shorter, and run past them.
TEST(CountFormatting, TheCountFileHoldsTheFormattedFigures) {
  // The two figures as numbers, before formatting. They are doubles, so the cases can go far past
  // the patterns and include halves.
  struct Case {
    double files;
    double thousands;
  };
  // "##,###" has room for 99,999 and "###,###" for 999,999. Larger figures are written whole with
  // a "%" in front, which makes the line longer than its pattern, and the reading back must not
  // cut it.
  constexpr Case kCases[] = {
      {0, 0},        {12, 345},       {99999, 999999},     {-1, -1},
      {100000, 1e6}, {1e7, 1e8},      {123456789, 1e12},   {-99999, -999999},
      {1e15, 1e300}, {-100000, -1e6}, {12345.5, 999999.5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.files) + " files, " + std::to_string(c.thousands) + " thousands");
    FakePlatform fake;
    Runtime run(fake, "ZUL70   ", 1 << 20);
    ListingFigures figures;
    figures.files = c.files;
    figures.thousands = c.thousands;
    // Writes COUNT and returns the texts for the header, so the file and the returned values are
    // checked separately below.
    const CountTexts counts = FormatCounts(run, figures);
    // The expected texts come from the formatter itself, so this test shows that both places agree
    // with it, not that its rounding or padding is right.
    const std::string files = FormatNumber("##,###", c.files);
    const std::string thousands = FormatNumber("###,###", c.thousands);
    EXPECT_EQ(fake.Contents("COUNT"), files + "\r\n" + thousands + "\r\n");
    EXPECT_EQ(counts.files.view(), files);
    EXPECT_EQ(counts.kilobytes.view(), thousands);
  }
}

// Writes down every call of the run, in order.
class RecordingObserver final : public RunObserver {
 public:
  void ConfigurationLinesRead(const TextTable& lines, const TextFiles::FileNotes& notes) override {
    // The last slot used equals the number of lines read: 12 for the three-directory
    // configuration, 1 for a single line.
    calls.push_back("lines " + std::to_string(lines.last_slot()) + Lf(notes.lf_lines));
  }
  void ConfigurationRead(const Configuration& configuration) override {
    // The name of directory 1's listing stands for the path prefix, which is part of it.
    calls.push_back("configuration " + std::to_string(configuration.directory_count) + " " +
                    std::string(ListingFileName(configuration, 1).view()));
  }
  void ListingScanned(int directory, const TextFiles::FileNotes& notes) override {
    calls.push_back("listing " + std::to_string(directory) + Lf(notes.lf_lines) +
                    (notes.byte_order_mark ? " (mark)" : ""));
  }
  void CountWritten(int directory, const CountTexts& counts) override {
    calls.push_back("count " + std::to_string(directory) + ": '" +
                    std::string(counts.files.view()) + "' '" +
                    std::string(counts.kilobytes.view()) + "'");
  }
  void HeaderWritten(int directory) override {
    calls.push_back("header " + std::to_string(directory));
  }
  // The file may be null when the stop belongs to none, and then only the number is noted. The
  // texts are joined into a new string, so nothing of the file is needed after the call.
  void Stopped(const RunTimeCondition& condition, const StoppedFile* file) override {
    calls.push_back("stopped " + std::to_string(condition.number()) +
                    (file != nullptr
                         ? " at " + file->name + " (" + file->disk_path + "): " + file->reason
                         : ""));
  }

  // Public so that a test can compare the whole list after the run, which checks the order and the
  // absence of further calls together.
  std::vector<std::string> calls;

 private:
  // Tests whether a number is present, not its value: an empty one means no LF line ends were
  // noted and adds nothing.
  static std::string Lf(std::optional<std::uint64_t> lines) {
    return lines ? " (LF, " + std::to_string(*lines) + " lines)" : "";
  }
};

// The observer hears each step as the run takes it, with the notes of each file read, and
// the stop with its file as the notice after the run tells of it.
TEST_F(RunDriverTest, TheObserverHearsEveryStepAndTheStop) {
  fake_.AddFile("ZUL.CFG", testing::ThreeDirectoryConfig());
  // LF line ends: one line, whose size field is the first entry's.
  fake_.AddFile("DIR1", Entry("A.ZIP", "1500") + "\n" + Entry("B.ZIP", "2000") + "\n");
  // The mark's three bytes push the entry to the right. It still counts as a file, but its size
  // field no longer holds the 500, so the thousands are 0 where they would otherwise round to 1.
  fake_.AddFile("DIR2", "\xEF\xBB\xBF" + Lines({Entry("C.ZIP", "500")}));
  fake_.AddFile("DIR2.HED", "an older header");
  RecordingObserver observer;
  // No DIR3 was added, so the run stops there with 53 after two complete directories.
  EXPECT_EQ(RunProgram(fake_, kZul70, observer), 53);
  const std::vector<std::string> expected = {
      "lines 12",
      "configuration 3 DIR1",
      "listing 1 (LF, 1 lines)",
      "count 1: '     1' '      2'",
      "header 1",
      "listing 2 (mark)",  // its size read three columns early
      "count 2: '     1' '      0'",
      "header 2",
      "stopped 53 at DIR3 (): Failed in the fake platform",
  };
  EXPECT_EQ(observer.calls, expected);

  // A first line the run cannot take: the lines are heard, then the stop.
  FakePlatform overflow;
  // The lines are read before the first one is turned into a number, so the overflow comes between
  // the two configuration calls and the second is never made.
  overflow.AddFile("ZUL.CFG", Lines({"40000"}));
  RecordingObserver heard;
  EXPECT_EQ(RunProgram(overflow, kZul70, heard), 6);
  EXPECT_EQ(heard.calls,
            (std::vector<std::string>{"lines 1",
                                      "stopped 6 at ZUL.CFG (C:\\WORK\\ZUL.CFG): Overflow in "
                                      "line 1, \"40000\", the number of directories"}));
}

}  // namespace
}  // namespace zul
