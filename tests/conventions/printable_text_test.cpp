/*
 * Checks that text bound for a terminal has its control bytes and malformed UTF-8 spelled out as
 * visible escapes while readable text passes unchanged. The tests widen step by step: the escaping
 * function alone, then the notices that carry names, paths and reasons, then the built program run
 * on a hostile configuration with its error stream captured.
 */
#include "conventions/printable_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "conventions/notices.h"
#include "program_runner.h"

namespace zul {
namespace {

using namespace std::string_literals;

TEST(Printable, EscapesControlsMalformedUtf8AndC1ButKeepsWellFormedText) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // Each escaped byte becomes a backslash, x and two uppercase hex digits, so U+009B gives two
  // escapes, one per byte. Literals are split where a hex digit follows an escape, which would
  // otherwise absorb it; the s suffix keeps the NUL, where a plain literal would give an empty
  // string.
  const std::vector<Case> kCases = {
      {"DIR1.HED", "DIR1.HED"},
      {"\x1B[2J", "\\x1B[2J"},
      {"a\tb\r\n", "a\\x09b\\x0D\\x0A"},
      {"\x7F", "\\x7F"},
      {"\x9B"
       "2J",
       "\\x9B2J"},  // a lone C1 byte
      {"\xC2\x9B"
       "2J",
       "\\xC2\\x9B2J"},  // U+009B, well formed but a control
      {"\xC2\x80\xC2\x9F", "\\xC2\\x80\\xC2\\x9F"},
      {"\xC2\xA0", "\xC2\xA0"},  // U+00A0 is text
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},              // the euro sign
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},      // beyond the first plane
      {"\xE2\x82", "\\xE2\\x82"},                    // cut short
      {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},           // overlong
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xC4\xC4\xC4", "\\xC4\\xC4\\xC4"},           // code page 437 box bytes
      {"\0"s, "\\x00"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

TEST(Printable, NoticesShowNamesPathsAndReasonsEscaped) {
  // The closing line feed stays raw: it belongs to the notice, while the same kind of byte inside
  // an argument would be escaped.
  EXPECT_EQ(FailedFileNotice("ZUL70", "\x1B[2JDIR1",
                             "/srv/\x9B"
                             "bbs/DIR1",
                             "why\x07"),
            "ZUL70: \\x1B[2JDIR1 (/srv/\\x9Bbbs/DIR1): why\\x07\n");
  EXPECT_EQ(LfLineEndsNotice("ZUL70", "DIR1",
                             "/srv/b\xC3\xA9"
                             "b/DIR1",
                             1),
            "ZUL70: DIR1 (/srv/b\xC3\xA9"
            "b/DIR1): LF line ends; only CR ends a line here, so it "
            "was read as 1 line\n");
}

// The built program, with a path line that would clear the screen and begin a command.
TEST(Printable, TheProgramsNoticeSendsTheTerminalNoCommand) {
  program_runner::TempFolder folder;
  // Captured output goes to a second folder, so the program's own folder starts with ZUL.CFG
  // alone.
  program_runner::TempFolder outputs;
  std::vector<std::string> lines{"1", "ONE", "\x1B[2J\x9B", "T", "S"};
  for (int k = 0; k < 5; ++k) lines.emplace_back("@X07");
  program_runner::WriteFile(folder / "ZUL.CFG", program_runner::CrLfLines(lines));
  program_runner::Launch launch;
  launch.argv = {ZUL70_PATH};
  launch.folder = folder.path();
  launch.output = outputs / "out";
  launch.errors = outputs / "err";
  const program_runner::Outcome outcome = program_runner::RunToEnd(launch);
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 64);
  const std::string errors = program_runner::ReadFile(outputs / "err");
  // The path line comes back with DIR1 appended. Its 9B byte, followed by D, is malformed UTF-8
  // and so is escaped alone.
  EXPECT_TRUE(errors.starts_with("ZUL70: \\x1B[2J\\x9BDIR1: ")) << errors;
  // These searches cover the whole stream, including the reason after the prefix.
  EXPECT_EQ(errors.find('\x1B'), std::string::npos);
  EXPECT_EQ(errors.find('\x9B'), std::string::npos);
}

}  // namespace
}  // namespace zul
