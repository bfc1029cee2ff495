#include "conventions/run_lifecycle.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "fake_platform.h"
#include "generator/program.h"
#include "generator_fixture.h"
#include "platform/forwarding_streams.h"

namespace zul {
namespace {

using testing::Lines;
using testing::ShownWhole;

TEST(ReportCondition, WritesOneLineWithThePaddedModuleNameAndAnAddress) {
  for (const auto* variant : {&kZul70, &kZul70X}) {
    FakePlatform fake;
    EXPECT_EQ(RunProgram(fake, *variant), 53);
    const std::regex line(variant->end_last_row
                              ? "\r\nFile not found in module ZUL70X   at address "
                                "[0-9A-F]{4}:[0-9A-F]{4}\r\n"
                              : "\r\nFile not found in module ZUL70    at address "
                                "[0-9A-F]{4}:[0-9A-F]{4}\r\n");
    EXPECT_TRUE(std::regex_match(fake.Output(), line)) << ShownWhole(fake.Output());
  }
}

TEST(ReportCondition, TellsFailingOperationsApartByTheirAddress) {
  FakePlatform missing_config;
  (void)RunProgram(missing_config, kZul70);
  FakePlatform bad_count;
  bad_count.AddFile("ZUL.CFG", Lines({"40000"}));
  (void)RunProgram(bad_count, kZul70);
  const auto address = [](const std::string& output) { return output.substr(output.size() - 11); };
  EXPECT_NE(address(missing_config.Output()), address(bad_count.Output()));
}

TEST(ConditionText, UnknownNumbersAreUnprintable) {
  EXPECT_EQ(ConditionText(61), "Disk full");
  EXPECT_EQ(ConditionText(75), "Path/File access error");
  EXPECT_EQ(ConditionText(200), "Unprintable error");
}

// The prompt waits for a key only when a person can see it and answer it.
TEST(EndRun, PromptsForAKeyOnlyWhenInputAndOutputAreBothTheTerminal) {
  struct Case {
    bool input;
    bool output;
    bool prompt;
  };
  constexpr Case kCases[] = {
      {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const auto& c : kCases) {
    FakePlatform fake;
    fake.SetTerminal(c.input, c.output, {80, 25});
    EXPECT_EQ(RunProgram(fake, kZul70), 53);
    const bool prompted =
        fake.Output().find("at address") != std::string::npos &&
        fake.Output().find("\r\n\r\nHit any key to return to system\r\n") != std::string::npos;
    EXPECT_EQ(prompted, c.prompt) << c.input << c.output << ": " << ShownWhole(fake.Output());
    EXPECT_EQ(fake.KeyWaits(), c.prompt ? 1 : 0);
  }
}

TEST(EndRun, ANormalRunNeitherReportsNorWaits) {
  FakePlatform fake;
  fake.SetTerminal(true, true, {80, 25});
  fake.AddFile("ZUL.CFG", Lines({"1", "Area"}));
  fake.AddFile("DIR1", "");
  EXPECT_EQ(RunProgram(fake, kZul70), 0);
  EXPECT_EQ(fake.KeyWaits(), 0);
  EXPECT_EQ(fake.Output().find("Hit any key"), std::string::npos);
}

// A header whose writes and close fail: the write's failure is reported, and the run's
// end, closing the header, meets a second. Both are reported, the prompt comes once, and the
// exit status is the first condition's.
TEST(EndRun, AFailureWhileClosingIsReportedTooWithOnePrompt) {
  FakePlatform fake;
  fake.SetTerminal(true, true, {80, 25});
  fake.AddFile("ZUL.CFG", Lines({"1", "Area"}));
  fake.AddFile("DIR1", "");
  fake.FailWritesTo("DIR1.HED", OsError::kIo);
  fake.FailClosesOf("DIR1.HED", OsError::kNoSpace);
  EXPECT_EQ(RunProgram(fake, kZul70), 57);
  const std::string& output = fake.Output();
  const auto first = output.find("Device I/O error in module");
  ASSERT_NE(first, std::string::npos) << ShownWhole(output);
  const auto second = output.find("Disk full in module", first + 1);
  ASSERT_NE(second, std::string::npos) << ShownWhole(output);
  const auto prompt = output.find("Hit any key");
  EXPECT_GT(prompt, second);
  EXPECT_EQ(output.find("Hit any key", prompt + 1), std::string::npos);
  EXPECT_EQ(fake.KeyWaits(), 1);
  EXPECT_EQ(fake.OpenHandles(), 0);
}

// On the terminal the run starts in the terminal's default rendition, whatever an earlier
// program left set, scrolls only the rows above the bottom one, and gives the whole screen
// back at its end in the default rendition, also should a signal end it first.
TEST(EndRun, GivesTheTerminalBackAsItWasFound) {
  FakePlatform fake;
  fake.SetTerminal(true, true, {100, 40});
  fake.AddFile("ZUL.CFG", Lines({"1", "Area"}));
  fake.AddFile("DIR1", "");
  EXPECT_EQ(RunProgram(fake, kZul70), 0);
  const std::string& output = fake.Output();
  EXPECT_EQ(output.rfind("\x1b[m\x1b[1;39r\x1b[H\x1b[2J", 0), 0u) << ShownWhole(output);
  EXPECT_NE(output.find("Creating & Updating  DIR1.HED\r\n"), std::string::npos);
  EXPECT_EQ(output.substr(output.size() - 10),
            "\x1b"
            "7\x1b[r\x1b"
            "8\x1b[m");
  EXPECT_EQ(fake.SignalRestore(), "") << "nothing left to restore";
}

// A terminal that takes plain text alone gets the bytes a redirected output gets, and, being
// still a terminal with a person at it, the key prompt after them.
TEST(EndRun, APlainTextTerminalGetsTheRedirectedBytesAndThePrompt) {
  FakePlatform redirected;
  redirected.SetTerminal(true, false);
  EXPECT_EQ(RunProgram(redirected, kZul70), 53);
  FakePlatform plain;
  plain.SetTerminal(true, true, {80, 25});
  plain.SetTerminalScreen(nullptr);
  EXPECT_EQ(RunProgram(plain, kZul70), 53);
  EXPECT_EQ(plain.Output(), redirected.Output() + "\r\nHit any key to return to system\r\n")
      << ShownWhole(plain.Output());
  EXPECT_EQ(plain.KeyWaits(), 1);
  EXPECT_EQ(plain.SignalRestore(), "");
}

// The streams' calls as the run makes them: the lines handed on to be kept, the bytes
// written at once, the writing out of what is kept, and standard error.
class RecordedStreams final : public ForwardingStreams {
 public:
  using ForwardingStreams::ForwardingStreams;
  void KeepStandardOutput(std::string_view bytes) override { Add("keep", bytes); }
  void WriteStandardOutput(std::string_view bytes) override { Add("write", bytes); }
  void WriteOutKept() override { Add("write out", {}); }
  void WriteStandardError(std::string_view) override { Add("notice", {}); }
  [[nodiscard]] const std::vector<std::string>& calls() const { return calls_; }

 private:
  void Add(std::string_view call, std::string_view bytes) {
    // Of a report, its words: the address is the run's own.
    if (const auto at = bytes.find(" at address"); at != std::string_view::npos) {
      bytes = bytes.substr(0, at);
    }
    std::string text(call);
    if (!bytes.empty()) text += " " + ShownWhole(bytes);
    calls_.push_back(text);
  }
  std::vector<std::string> calls_;
};

// Where nobody watches standard output, the progress lines are handed on to be kept and
// written out at the end, after the report and before the notices; on a terminal each is
// written as it ends, the report and the prompt after them.
TEST(EndRun, KeepsTheLinesOnlyWhereStandardOutputIsNoTerminal) {
  struct Case {
    std::string_view what;
    bool terminal;
    bool listing_two;
    std::vector<std::string> calls;
  };
  const std::string one = ShownWhole("Creating & Updating  DIR1.HED\r\n");
  const std::string two = ShownWhole("Creating & Updating  DIR2.HED\r\n");
  const std::string report = ShownWhole("\r\nFile not found in module ZUL70   ");
  const Case kCases[] = {
      {"redirected, a whole run", false, true, {"keep " + one, "keep " + two, "write out"}},
      {"redirected, a listing missing",
       false,
       false,
       {"keep " + one, "write " + report, "write out", "notice"}},
      {"a plain terminal, a whole run", true, true, {"write " + one, "write " + two, "write out"}},
      {"a plain terminal, a listing missing",
       true,
       false,
       {"write " + one, "write " + report, "notice",
        "write " + ShownWhole("\r\nHit any key to return to system"), "write " + ShownWhole("\r\n"),
        "write out"}},
  };
  for (const Case& c : kCases) {
    FakePlatform fake;
    fake.SetTerminal(c.terminal, c.terminal, {80, 25});
    fake.SetTerminalScreen(nullptr);  // plain text: the same bytes as redirected
    fake.AddFile("ZUL.CFG", Lines({"2", "One", "Two", "", "T", "S"}));
    fake.AddFile("DIR1", "");
    if (c.listing_two) fake.AddFile("DIR2", "");
    RecordedStreams streams(fake);
    EXPECT_EQ(RunProgram(fake, streams, kZul70), c.listing_two ? 0 : 53) << c.what;
    EXPECT_EQ(streams.calls(), c.calls) << c.what;
  }
}

}  // namespace
}  // namespace zul
