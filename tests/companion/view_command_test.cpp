#include "companion/view_command.h"

#include <gtest/gtest.h>

namespace zul {
namespace {

struct ModeCase {
  ColourChoice choice;
  bool terminal;
  std::optional<std::string> no_color;
  std::optional<std::string> colorterm;
  ColourMode expected;
};

const ModeCase kModeCases[] = {
    // auto: a terminal only.
    {ColourChoice::kAuto, true, {}, {}, ColourMode::kSixteen},
    {ColourChoice::kAuto, false, {}, {}, ColourMode::kNone},
    {ColourChoice::kAuto, false, {}, "truecolor", ColourMode::kNone},
    // NO_COLOR set to anything but the empty text turns auto off, not always.
    {ColourChoice::kAuto, true, "1", {}, ColourMode::kNone},
    {ColourChoice::kAuto, true, "", {}, ColourMode::kSixteen},
    {ColourChoice::kAlways, true, "1", {}, ColourMode::kSixteen},
    {ColourChoice::kAlways, false, {}, {}, ColourMode::kSixteen},
    {ColourChoice::kNever, true, {}, "truecolor", ColourMode::kNone},
    // COLORTERM says 24-bit in one of two words; anything else is 16 colours.
    {ColourChoice::kAuto, true, {}, "truecolor", ColourMode::kTrueColour},
    {ColourChoice::kAuto, true, {}, "24bit", ColourMode::kTrueColour},
    {ColourChoice::kAlways, false, {}, "24bit", ColourMode::kTrueColour},
    {ColourChoice::kAuto, true, {}, "yes", ColourMode::kSixteen},
    {ColourChoice::kAuto, true, {}, "", ColourMode::kSixteen},
};

TEST(ChooseColourMode, FollowsTheChoiceTheTerminalAndTheVariables) {
  for (const auto& c : kModeCases) {
    EXPECT_EQ(ChooseColourMode(c.choice, {c.terminal, c.no_color, c.colorterm}), c.expected)
        << "choice " << static_cast<int>(c.choice) << " terminal " << c.terminal << " NO_COLOR "
        << c.no_color.value_or("(unset)") << " COLORTERM " << c.colorterm.value_or("(unset)");
  }
}

}  // namespace
}  // namespace zul
