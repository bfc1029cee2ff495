// A terminal that TERM says is dumb (an editor's shell window, a log of a session) takes
// plain text: colour only when asked for.

#include <gtest/gtest.h>

#include "companion/view_command.h"

namespace zul {
namespace {

TEST(ChooseColourMode, ADumbTerminalGetsColourOnlyWhenAskedFor) {
  const struct {
    ColourChoice choice;
    std::optional<std::string> term;
    ColourMode expected;
  } cases[] = {
      {ColourChoice::kAuto, "dumb", ColourMode::kNone},
      {ColourChoice::kAuto, "", ColourMode::kNone},
      {ColourChoice::kAlways, "dumb", ColourMode::kSixteen},
      {ColourChoice::kAuto, "xterm-256color", ColourMode::kSixteen},
      {ColourChoice::kAuto, std::nullopt, ColourMode::kSixteen},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseColourMode(c.choice, {true, std::nullopt, std::nullopt, c.term}), c.expected)
        << "TERM " << c.term.value_or("(unset)");
  }
}

}  // namespace
}  // namespace zul
