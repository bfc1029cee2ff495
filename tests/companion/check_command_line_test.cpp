// zul check's command line: its options in both spellings, and every way it can be wrong.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "companion/command_line.h"

namespace zul {
namespace {

// Feeds argument lists, starting at the command's own name, to ParseCommandLine and looks at the
// two ways it can answer: a request held in a variant, or a thrown UsageError whose text the
// reader sees. The first test unpacks requests with std::get, which throws when the variant holds
// another kind, so a wrong kind fails the test too. The second walks a table of refused lines.
CommandLine Parse(std::vector<std::string_view> arguments) { return ParseCommandLine(arguments); }

TEST(CheckCommandLine, TakesAFolderADirectoryToShowAndTheColours) {
  const auto plain = std::get<CheckRequest>(Parse({"check"}));
  // No -C and no --show leave these unset, which is distinct from an empty or zero value.
  EXPECT_FALSE(plain.folder);
  EXPECT_FALSE(plain.show);
  EXPECT_EQ(plain.colour, ColourChoice::kAuto);
  EXPECT_FALSE(plain.strict);
  EXPECT_TRUE(std::get<CheckRequest>(Parse({"check", "--strict"})).strict);

  // The same request twice: values as separate arguments, then joined, where -C takes its value
  // with no equals sign and --show takes one.
  for (const auto& arguments : std::vector<std::vector<std::string_view>>{
           {"check", "-C", "/srv/bbs", "--show", "12", "--color=never"},
           {"check", "-C/srv/bbs", "--show=12", "--color=never"}}) {
    const auto request = std::get<CheckRequest>(Parse(arguments));
    EXPECT_EQ(request.folder, "/srv/bbs");
    EXPECT_EQ(request.show, 12);
    EXPECT_EQ(request.colour, ColourChoice::kNever);
  }
  // A bare --color means always, whereas leaving the option out means auto.
  EXPECT_EQ(std::get<CheckRequest>(Parse({"check", "--color"})).colour, ColourChoice::kAlways);
  EXPECT_EQ(std::get<CheckRequest>(Parse({"check", "--colour"})).colour, ColourChoice::kAlways);
  EXPECT_EQ(std::get<CheckRequest>(Parse({"check", "--colour=never"})).colour,
            ColourChoice::kNever);
  EXPECT_EQ(std::get<HelpRequest>(Parse({"check", "--help"})).command, "check");
  EXPECT_NE(HelpText("check").find("Usage: zul check"), std::string::npos);
  // The spaces on both sides look for an entry in the command list; "zul check" in a sentence
  // would not match.
  EXPECT_NE(HelpText("").find("  check "), std::string::npos);
}

TEST(CheckCommandLine, RefusesWhatItCannotDo) {
  // For --show, 0 and 32768 lie just outside the range at either end, and "2x" must not pass as 2.
  // Messages repeat the spelling typed, --color or --colour.
  const struct {
    std::vector<std::string_view> arguments;
    std::string_view message;
  } cases[] = {
      {{"check", "-C"}, "check: -C needs a value (see 'zul check --help')"},
      {{"check", "-C", ""}, "check: -C needs a folder (see 'zul check --help')"},
      {{"check", "--show"}, "check: --show needs a value (see 'zul check --help')"},
      {{"check", "--show", "0"}, "check: --show takes a directory number from 1 to 32767, not '0'"},
      {{"check", "--show=32768"},
       "check: --show takes a directory number from 1 to 32767, not '32768'"},
      {{"check", "--show", "2x"},
       "check: --show takes a directory number from 1 to 32767, not '2x'"},
      {{"check", "--show", "-1"},
       "check: --show takes a directory number from 1 to 32767, not '-1'"},
      {{"check", "--color=rainbow"}, "check: --color takes auto, always or never, not 'rainbow'"},
      {{"check", "--colour=rainbow"}, "check: --colour takes auto, always or never, not 'rainbow'"},
      {{"check", "--html"}, "check: unknown option '--html' (see 'zul check --help')"},
      {{"check", "--strict=yes"}, "check: unknown option '--strict=yes' (see 'zul check --help')"},
      {{"check", "ZUL.CFG"},
       "check: takes no file: the run reads ZUL.CFG in the folder; 'ZUL.CFG' is not an option "
       "(see 'zul check --help')"},
  };
  for (const auto& c : cases) {
    try {
      (void)Parse(c.arguments);
      // Reached only when nothing was thrown; the failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace zul
