/*
 * Checks how the arguments of zul watch become a WatchRequest, a HelpRequest or a UsageError. Two
 * tables drive the first two tests: accepted rows carry the expected folder, switch and settle
 * time, refused rows a piece of the expected message. Every row is parsed afresh by
 * ParseCommandLine, so a new case needs only a new row. The help is tested last, without a table.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "companion/command_line.h"

namespace zul {
namespace {

using std::chrono::milliseconds;

struct WatchCase {
  std::vector<std::string_view> arguments;
  // Without -C it holds no value, so a folder not given stays distinct from one that was named.
  std::optional<std::string> folder;
  bool zul70x;
  milliseconds settle;
};

// Seconds go in and milliseconds come out: .25, with no leading digit, gives 250. Rows without
// --settle expect the default of 3000. Where the option comes twice the later one wins, so 1 and
// then 5 give 5000.
const WatchCase kWatchCases[] = {
    {{"watch"}, std::nullopt, false, milliseconds(3000)},
    {{"watch", "-C", "/srv/bbs"}, "/srv/bbs", false, milliseconds(3000)},
    {{"watch", "-C/srv/bbs", "--zul70x"}, "/srv/bbs", true, milliseconds(3000)},
    {{"watch", "--settle", "0.3"}, std::nullopt, false, milliseconds(300)},
    {{"watch", "--settle=2"}, std::nullopt, false, milliseconds(2000)},
    {{"watch", "--settle", ".25"}, std::nullopt, false, milliseconds(250)},
    {{"watch", "--settle", "0.125"}, std::nullopt, false, milliseconds(125)},     // exact
    {{"watch", "--settle", "0.1"}, std::nullopt, false, milliseconds(100)},       // the least
    {{"watch", "--settle", "3600"}, std::nullopt, false, milliseconds(3600000)},  // the most
    {{"watch", "--settle", "1", "--settle", "5"}, std::nullopt, false, milliseconds(5000)},
};

TEST(ParseWatch, TakesItsOptionsAndAnExactSettleTime) {
  for (const WatchCase& c : kWatchCases) {
    const CommandLine parsed = ParseCommandLine(c.arguments);
    // Ends the test on any other alternative, since std::get below would throw on it.
    ASSERT_TRUE(std::holds_alternative<WatchRequest>(parsed)) << c.arguments.back();
    const auto& watch = std::get<WatchRequest>(parsed);
    EXPECT_EQ(watch.folder, c.folder) << c.arguments.back();
    EXPECT_EQ(watch.zul70x, c.zul70x) << c.arguments.back();
    EXPECT_EQ(watch.settle, c.settle) << c.arguments.back();
  }
}

struct RefusedCase {
  std::vector<std::string_view> arguments;
  // Sought anywhere in the message, so a row may give just the part that marks its refusal.
  std::string_view says;
};

const RefusedCase kRefused[] = {
    {{"watch", "--settle", "0"}, "--settle takes seconds from 0.1 to 3600, not '0'"},
    {{"watch", "--settle", "0.09"}, "not '0.09'"},          // below the least
    {{"watch", "--settle", "3600.001"}, "not '3600.001'"},  // above the most
    {{"watch", "--settle", "0.0001"}, "not '0.0001'"},      // finer than a millisecond
    {{"watch", "--settle", "1."}, "not '1.'"},
    {{"watch", "--settle", "."}, "not '.'"},
    {{"watch", "--settle", "-1"}, "not '-1'"},
    {{"watch", "--settle", "1e3"}, "not '1e3'"},
    {{"watch", "--settle", ""}, "not ''"},
    {{"watch", "--settle"}, "--settle needs a value"},
    {{"watch", "-C"}, "-C needs a value"},
    {{"watch", "-C", ""}, "-C needs a folder"},
    {{"watch", "--zul70"}, "unknown option '--zul70'"},
    {{"watch", "DIR1"}, "takes no file"},
};

TEST(ParseWatch, RefusesWhatItDoesNotTake) {
  for (const RefusedCase& c : kRefused) {
    // Stays empty when nothing is thrown, so a row that is wrongly accepted fails both checks
    // below.
    std::string message;
    try {
      (void)ParseCommandLine(c.arguments);
    } catch (const UsageError& error) {
      message = error.what();
    }
    EXPECT_NE(message.find(c.says), std::string::npos)
        << c.arguments.back() << " gave: " << message;
    EXPECT_TRUE(message.starts_with("watch: ")) << message;
  }
}

TEST(ParseWatch, HasItsHelp) {
  const CommandLine parsed = ParseCommandLine(std::vector<std::string_view>{"watch", "--help"});
  ASSERT_TRUE(std::holds_alternative<HelpRequest>(parsed));
  EXPECT_EQ(std::get<HelpRequest>(parsed).command, "watch");
  EXPECT_TRUE(HelpText("watch").starts_with("Usage: zul watch [OPTION]..."));
  // The spaces around the name keep a longer word containing it from matching.
  EXPECT_NE(HelpText("").find("  watch "), std::string::npos);
}

}  // namespace
}  // namespace zul
