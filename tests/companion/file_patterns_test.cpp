// The patterns zul expands where no shell does (Windows): which names fit, and what a list
// of file arguments becomes in a real folder. Names are the program's: on Windows code page
// 437 bytes, which is why the accented cases use 84h (ä) and 8Eh (Ä).

#include "companion/file_patterns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "companion/standard_error.h"
#include "platform/host_names.h"
#include "program_runner.h"

namespace zul {
namespace {

struct PatternCase {
  std::string_view pattern;
  std::string_view name;
  bool fits;
};

constexpr PatternCase kPatternCases[] = {
    {"DIR1.HED", "DIR1.HED", true},
    {"DIR*.HED", "DIR1.HED", true},
    {"dir*.hed", "Dir10.HED", true},  // letters in either case
    {"DIR*.HED", "DIR.HED", true},    // "*" takes nothing too
    {"DIR?.HED", "DIR1.HED", true},
    {"DIR?.HED", "DIR10.HED", false},  // "?" is one character, not two
    {"DIR?.HED", "DIR.HED", false},    // nor none
    {"*.HED", "DIR1.HEDX", false},
    {"*.HED", "DIR1", false},
    {"*", "ANYTHING", true},
    {"*", "", true},
    {"D*R*.H*", "DIR1.HED", true},
    {"*1*1", "A1B1C", false},
    {"a*b*c", "aXbYbZc", true},  // the first "b" is not the one: the match goes back
    {"\x84*.HED",
     "\x8E"
     "RGER.HED",
     true},                  // ä fits Ä
    {"\x94", "\x99", true},  // ö fits Ö
    {"\x8E", "A", false},
};

TEST(FilePatterns, NamesFitAsATable) {
  for (const auto& c : kPatternCases) {
    EXPECT_EQ(MatchesFilePattern(c.pattern, c.name), c.fits)
        << "\"" << c.pattern << "\" and \"" << c.name << "\"";
  }
}

class FilePatternsInAFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"dir1.hed", "DIR2.HED", "Dir10.HED", "DIR1", "NOTES.TXT",
                             "\x8E"
                             "RGER.HED"}) {
      std::ofstream(HostPath(In(name)), std::ios::binary) << "x";
    }
    std::filesystem::create_directory(HostPath(In("DIR9.HED")));  // a folder, not a file
  }
  [[nodiscard]] std::string In(std::string_view name) const {
    return folder_.path() + "/" + std::string(name);
  }
  program_runner::TempFolder folder_;
};

TEST_F(FilePatternsInAFolder, APatternBecomesItsFilesSortedIgnoringCase) {
  EXPECT_EQ(ExpandFilePatterns({In("DIR*.HED")}),
            (std::vector<std::string>{In("dir1.hed"), In("Dir10.HED"), In("DIR2.HED")}));
  EXPECT_EQ(ExpandFilePatterns({In("dir?.hed")}),
            (std::vector<std::string>{In("dir1.hed"), In("DIR2.HED")}));
  EXPECT_EQ(ExpandFilePatterns({In("\x84*")}), (std::vector<std::string>{In("\x8E"
                                                                            "RGER.HED")}));
}

TEST_F(FilePatternsInAFolder, OtherArgumentsStayAsTheyAreAndWhereTheyAre) {
  const std::vector<std::string> expanded =
      ExpandFilePatterns({"-", In("NOTES.TXT"), In("*2.HED"), In("MISSING.HED")});
  EXPECT_EQ(expanded,
            (std::vector<std::string>{"-", In("NOTES.TXT"), In("DIR2.HED"), In("MISSING.HED")}));
}

TEST_F(FilePatternsInAFolder, APatternThatFitsNoFileStaysForItsError) {
  for (const std::string& pattern :
       {In("X*.HED"), In("DIR9.H?D"), In("D*/DIR1.HED"), folder_.path() + "/nowhere/*.HED"}) {
    EXPECT_EQ(ExpandFilePatterns({pattern}), std::vector<std::string>{pattern}) << pattern;
  }
}

// A name in a message is written as the rest of the message: UTF-8 for a code page 437 name
// on Windows, the system's own bytes elsewhere, where a byte that is no UTF-8 is shown as
// \xNN like a control byte; control bytes are shown, never sent.
TEST(FilePatterns, NamesInMessagesAreWrittenAsTheRestOfTheText) {
  const std::string name = "M\x8ERZ\x01";
  if constexpr (kHostNamesInCodePage437) {
    EXPECT_EQ(ShownText(name), "M\xC3\x84RZ\\x01");
    EXPECT_EQ(ShownName(name), "M\xC3\x84RZ\x01");
  } else {
    EXPECT_EQ(ShownText(name), "M\\x8ERZ\\x01");
    EXPECT_EQ(ShownName(name), name);
  }
}

}  // namespace
}  // namespace zul
