/*
 * Looks terminals up by name through DescribeTerminal and compares the kind and the control
 * strings it gives with expected bytes. The first two tests take their entries from the terminfo
 * database the system provides, so their results depend on what is installed. The others use a
 * fixture that compiles its own entries with tic and points TERMINFO at them before the lookup,
 * which makes missing capabilities testable one by one.
 */
#include "platform/terminal_terminfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "generator_fixture.h"
#include "platform/terminal_vt.h"
#include "program_runner.h"

namespace zul {
namespace {

using testing::ShownWhole;

// The entries of the terminals in use give the sequences written by hand for the VT family,
// or, where their bytes differ, ones that leave the same screen: erasing from the home
// position to the end is erasing the screen, and shifting in the first character set
// (SI, "ESC ( B") changes nothing for text in ASCII.
TEST(DescribeTerminal, CommonEntriesGiveWhatTheVtSequencesDo) {
  struct Case {
    const char* name;
    std::string_view clear;
    std::string_view rendition;
  };
  // A rendition is the entry's attribute reset followed by its reset of colours. vt100 has no
  // colours, so its string ends without "39;49".
  constexpr Case kCases[] = {
      {"xterm", "\x1b[H\x1b[2J", "\x1b(B\x1b[m\x1b[39;49m"},
      {"xterm-256color", "\x1b[H\x1b[2J", "\x1b(B\x1b[m\x1b[39;49m"},
      {"screen", "\x1b[H\x1b[J", "\x1b[m\x0f\x1b[39;49m"},
      {"tmux-256color", "\x1b[H\x1b[J", "\x1b[m\x0f\x1b[39;49m"},
      {"linux", "\x1b[H\x1b[J", "\x1b[m\x0f\x1b[39;49m"},
      {"vt100", "\x1b[H\x1b[J", "\x1b[m\x0f"},  // its padding is never sent
  };
  const VtTerminalControls vt;
  for (const auto& c : kCases) {
    const TerminalDescription found = DescribeTerminal(c.name, STDOUT_FILENO);
    ASSERT_EQ(found.kind, TerminalKind::kScreen) << c.name;
    // An ASSERT leaves the test at once, so the reference below is never bound through a null
    // pointer.
    ASSERT_NE(found.controls, nullptr) << c.name;
    const TerminalControls& entry = *found.controls;
    EXPECT_EQ(entry.ScrollRegion(1, 24), vt.ScrollRegion(1, 24)) << c.name;
    EXPECT_EQ(entry.WholeScreenScrolls(25), "\x1b[1;25r") << c.name;
    EXPECT_EQ(entry.CursorTo(5, 10), vt.CursorTo(5, 10)) << c.name;
    EXPECT_EQ(entry.SaveCursor(), vt.SaveCursor()) << c.name;
    EXPECT_EQ(entry.RestoreCursor(), vt.RestoreCursor()) << c.name;
    EXPECT_EQ(entry.ClearScreen(), c.clear) << c.name << ": " << ShownWhole(entry.ClearScreen());
    EXPECT_EQ(entry.DefaultRendition(), c.rendition)
        << c.name << ": " << ShownWhole(entry.DefaultRendition());
  }
}

TEST(DescribeTerminal, WithoutCursorAddressingOrAScrollRegionItTakesPlainText) {
  struct Case {
    const char* name;
    TerminalKind kind;
  };
  // A missing or empty name counts as plain text, while a name without an entry is told apart as
  // kUndescribed. None of these rows yields controls.
  const Case kCases[] = {
      {nullptr, TerminalKind::kPlainText},  // TERM unset
      {"", TerminalKind::kPlainText},
      {"dumb", TerminalKind::kPlainText},
      {"ansi", TerminalKind::kPlainText},  // cursor addressing, but no scroll region
      {"no-such-terminal", TerminalKind::kUndescribed},
  };
  for (const auto& c : kCases) {
    const char* shown = c.name == nullptr ? "(unset)" : c.name;
    const TerminalDescription found = DescribeTerminal(c.name, STDOUT_FILENO);
    EXPECT_EQ(found.kind, c.kind) << shown;
    EXPECT_EQ(found.controls, nullptr) << shown;
  }
}

// Entries made for the test, in a terminfo folder of its own: what is missing from each.
class MadeEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The doubled backslashes reach tic as \E, its escape character. Lines of one entry after the
    // first must begin with white space, hence the tabs.
    program_runner::WriteFile(folder_ / "entries",
                              "zul-nocup|a scroll region and no cursor addressing,\n"
                              "\tclear=\\E[H\\E[2J, csr=\\E[%i%p1%d;%p2%dr,\n"
                              "zul-nosave|cannot keep the cursor and has no colours,\n"
                              "\tclear=\\E[H\\E[2J, csr=\\E[%i%p1%d;%p2%dr,\n"
                              "\tcup=\\E[%i%p1%d;%p2%dH, sgr0=\\E[m,\n"
                              "zul-ed|clears by erasing below, with padding,\n"
                              "\tcsr=\\E[%i%p1%d;%p2%dr, cup=\\E[%i%p1%d;%p2%dH$<5>,\n"
                              "\ted=\\E[J$<50>, sc=\\E7, rc=\\E8,\n");
    program_runner::Launch tic;
    tic.argv = {"tic", "-o", folder_ / "db", folder_ / "entries"};
    tic.search_path = true;
    const auto made = program_runner::RunToEnd(tic);
    if (!made.exited || made.status != 0) GTEST_SKIP() << "tic could not make the entries";
    const char* before = std::getenv("TERMINFO");
    // Copied before setenv runs, since changing the environment may invalidate the pointer from
    // getenv.
    if (before != nullptr) before_ = before;
    setenv("TERMINFO", (folder_ / "db").c_str(), 1);
  }
  // The environment belongs to the whole process, so a TERMINFO left on this fixture's database
  // would carry over into later tests.
  void TearDown() override {
    if (before_) {
      setenv("TERMINFO", before_->c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
  }

  program_runner::TempFolder folder_;
  std::optional<std::string> before_;
};

TEST_F(MadeEntryTest, WithoutCursorAddressingItTakesPlainText) {
  // This entry has csr and clear, so the missing cup alone decides the result.
  const TerminalDescription found = DescribeTerminal("zul-nocup", STDOUT_FILENO);
  EXPECT_EQ(found.kind, TerminalKind::kPlainText);
}

// Saving the cursor and colours are optional: without them the terminal is still kScreen, and the
// lacking controls are empty strings.
TEST_F(MadeEntryTest, WhatAnEntryLacksIsLeftOut) {
  const TerminalDescription found = DescribeTerminal("zul-nosave", STDOUT_FILENO);
  ASSERT_EQ(found.kind, TerminalKind::kScreen);
  EXPECT_EQ(found.controls->SaveCursor(), "");
  EXPECT_EQ(found.controls->RestoreCursor(), "");
  EXPECT_EQ(found.controls->DefaultRendition(), "\x1b[m");
}

TEST_F(MadeEntryTest, WithoutAClearItErasesFromHome) {
  const TerminalDescription found = DescribeTerminal("zul-ed", STDOUT_FILENO);
  ASSERT_EQ(found.kind, TerminalKind::kScreen);
  // With no clear in the entry, cup for row 1, column 1 comes first, then ed, whose $<50> padding
  // is dropped.
  EXPECT_EQ(found.controls->ClearScreen(), "\x1b[1;1H\x1b[J");
  // Rows and columns count from 1 here but from 0 in terminfo, where %i adds one to each: 2 and 3
  // go in as 1 and 2 and come out as "2;3".
  EXPECT_EQ(found.controls->CursorTo(2, 3), "\x1b[2;3H");
}

}  // namespace
}  // namespace zul
