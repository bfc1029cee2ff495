/*
 * Turns lists of arguments into requests and checks each against what it should hold. An accepted
 * list gives a variant holding a view, colours, help or version request; a refused one gives a
 * UsageError whose whole message is compared. Tables of cases drive most of the tests, through
 * Parse for accepted lists and UsageErrorOf for refused ones. The help tests go one step further
 * and pass the parsed command on to HelpText, so the two must agree on the names they use.
 */
#include "companion/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zul {
namespace {

CommandLine Parse(const std::vector<std::string_view>& arguments) {
  return ParseCommandLine(arguments);
}

// The message of the usage error the arguments give, or "" when they give none.
std::string UsageErrorOf(const std::vector<std::string_view>& arguments) {
  // Only a UsageError counts as a refusal: any other exception leaves here and fails the test. The
  // message is copied into the returned string before the error object is gone.
  try {
    (void)Parse(arguments);
  } catch (const UsageError& error) {
    return error.what();
  }
  // No row of kUsageCases expects an empty message, so arguments that are wrongly accepted show up
  // there as a mismatch.
  return "";
}

struct ViewCase {
  std::vector<std::string_view> arguments;
  ColourChoice colour;
  bool html;
  bool blink;
  std::vector<std::string> files;
};

// The last colour option counts, in either spelling: --colour=never and then --color=always gives
// kAlways. A bare --color means always and leaves the next word alone, so A is still a file. After
// "--" even "--html" is a file name, and html stays false.
const ViewCase kViewCases[] = {
    {{"view", "A"}, ColourChoice::kAuto, false, false, {"A"}},
    {{"view", "-"}, ColourChoice::kAuto, false, false, {"-"}},
    {{"view", "--color=never", "A", "B"}, ColourChoice::kNever, false, false, {"A", "B"}},
    {{"view", "--color=always", "A"}, ColourChoice::kAlways, false, false, {"A"}},
    {{"view", "--color", "A"}, ColourChoice::kAlways, false, false, {"A"}},
    {{"view", "--color=never", "--color=auto", "A"}, ColourChoice::kAuto, false, false, {"A"}},
    {{"view", "--colour=never", "A"}, ColourChoice::kNever, false, false, {"A"}},
    {{"view", "--colour", "--html", "A"}, ColourChoice::kAlways, true, false, {"A"}},
    {{"view", "--colour=never", "--color=always", "A"}, ColourChoice::kAlways, false, false, {"A"}},
    {{"view", "A", "--html", "--blink", "B"}, ColourChoice::kAuto, true, true, {"A", "B"}},
    {{"view", "--", "--html", "-"}, ColourChoice::kAuto, false, false, {"--html", "-"}},
};

TEST(ParseCommandLine, ViewTakesOptionsAnywhereAndFilesInOrder) {
  for (const auto& c : kViewCases) {
    const CommandLine parsed = Parse(c.arguments);
    // This must stop the test on a wrong kind of request, as std::get would throw on the next
    // line.
    ASSERT_TRUE(std::holds_alternative<ViewRequest>(parsed)) << c.arguments.back();
    const auto& view = std::get<ViewRequest>(parsed);
    // The failure text reads arguments[1], so every row of kViewCases needs a word after the
    // command.
    EXPECT_EQ(view.colour, c.colour) << c.arguments[1];
    EXPECT_EQ(view.html, c.html) << c.arguments[1];
    EXPECT_EQ(view.blink, c.blink) << c.arguments[1];
    EXPECT_EQ(view.files, c.files) << c.arguments[1];
  }
}

// zul colours, spelt either way, takes view's colour options and no file.
TEST(ParseCommandLine, ColoursTakesViewsColourOptions) {
  struct ColoursCase {
    std::vector<std::string_view> arguments;
    ColourChoice colour;
    bool html;
    bool blink;
  };
  const ColoursCase kCases[] = {
      {{"colours"}, ColourChoice::kAuto, false, false},
      {{"colors"}, ColourChoice::kAuto, false, false},
      {{"colours", "--color=never"}, ColourChoice::kNever, false, false},
      {{"colors", "--color", "--blink"}, ColourChoice::kAlways, false, true},
      {{"colours", "--html", "--blink"}, ColourChoice::kAuto, true, true},
      {{"colours", "--colour=always"}, ColourChoice::kAlways, false, false},
      {{"colors", "--colour"}, ColourChoice::kAlways, false, false},
  };
  for (const auto& c : kCases) {
    const CommandLine parsed = Parse(c.arguments);
    ASSERT_TRUE(std::holds_alternative<ColoursRequest>(parsed)) << c.arguments.size();
    const auto& colours = std::get<ColoursRequest>(parsed);
    // Here back() names the case, because {"colours"} alone has no second argument.
    EXPECT_EQ(colours.colour, c.colour) << c.arguments.back();
    EXPECT_EQ(colours.html, c.html) << c.arguments.back();
    EXPECT_EQ(colours.blink, c.blink) << c.arguments.back();
  }
  // Either spelling must lead to the same help, headed "zul colours". The text is checked rather
  // than the stored command name.
  for (const std::string_view name : {"colours", "colors"}) {
    const CommandLine parsed = Parse({name, "--help"});
    ASSERT_TRUE(std::holds_alternative<HelpRequest>(parsed));
    EXPECT_TRUE(HelpText(std::get<HelpRequest>(parsed).command)
                    .starts_with("Usage: zul colours [OPTION]..."));
  }
}

TEST(ParseCommandLine, HelpAndVersion) {
  // Help asked for before a command is the general one: in {"--help", "view"} the later word does
  // not choose view's help.
  for (const auto& arguments :
       std::vector<std::vector<std::string_view>>{{"--help"}, {"-h"}, {"--help", "view"}}) {
    const CommandLine parsed = Parse(arguments);
    ASSERT_TRUE(std::holds_alternative<HelpRequest>(parsed)) << arguments[0];
    EXPECT_EQ(std::get<HelpRequest>(parsed).command, "");
  }
  // After view, help is found at any place and comes before the check for files: {"view",
  // "--help"} names no file and is still no error.
  for (const auto& arguments :
       std::vector<std::vector<std::string_view>>{{"view", "--help"}, {"view", "A", "-h"}}) {
    const CommandLine parsed = Parse(arguments);
    ASSERT_TRUE(std::holds_alternative<HelpRequest>(parsed));
    EXPECT_EQ(std::get<HelpRequest>(parsed).command, "view");
  }
  EXPECT_TRUE(std::holds_alternative<VersionRequest>(Parse({"--version"})));
  EXPECT_TRUE(std::holds_alternative<VersionRequest>(Parse({"-V"})));
  EXPECT_TRUE(HelpText("").starts_with("Usage: zul COMMAND"));
  EXPECT_TRUE(HelpText("view").starts_with("Usage: zul view [OPTION]... FILE..."));
}

struct UsageCase {
  std::vector<std::string_view> arguments;
  std::string_view message;
};

// An option must match as a whole, so --colorful and --colours=never are unknown although they
// begin like known ones. A bad value is reported under the spelling that was typed, --color or
// --colour, but the command is named colours even when typed colors.
const UsageCase kUsageCases[] = {
    {{}, "no command given (see 'zul --help')"},
    {{"show"}, "unknown command 'show' (see 'zul --help')"},
    {{"--verbose"}, "unknown option '--verbose' (see 'zul --help')"},
    {{"view"}, "view: no file given; name one, or - for standard input"},
    {{"view", "--html"}, "view: no file given; name one, or - for standard input"},
    {{"view", "--colours=never", "A"},
     "view: unknown option '--colours=never' (see 'zul view --help')"},
    {{"view", "--colour=yes", "A"}, "view: --colour takes auto, always or never, not 'yes'"},
    {{"view", "-x", "A"}, "view: unknown option '-x' (see 'zul view --help')"},
    {{"view", "--color=", "A"}, "view: --color takes auto, always or never, not ''"},
    {{"view", "--color=yes", "A"}, "view: --color takes auto, always or never, not 'yes'"},
    {{"view", "--colorful", "A"}, "view: unknown option '--colorful' (see 'zul view --help')"},
    {{"colours", "DIR1.HED"},
     "colours: takes no file; 'DIR1.HED' is not an option (see 'zul colours --help')"},
    {{"colors", "--color=yes"}, "colours: --color takes auto, always or never, not 'yes'"},
    {{"colours", "-x"}, "colours: unknown option '-x' (see 'zul colours --help')"},
};

TEST(ParseCommandLine, UsageErrorsSayWhatIsWrong) {
  for (const auto& c : kUsageCases) {
    EXPECT_EQ(UsageErrorOf(c.arguments), c.message);
  }
}

}  // namespace
}  // namespace zul
