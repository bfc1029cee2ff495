#include "conventions/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fake_platform.h"
#include "platform/terminal_vt.h"

namespace zul {
namespace {

constexpr std::string_view kProgress = "Creating & Updating  ";

std::string NameOf(std::size_t length) {
  std::string name;
  for (std::size_t k = 0; k < length; ++k) name.push_back(static_cast<char>('A' + k % 26));
  return name;
}

// Standard output is a file: no screen, no width but the fit rule's.
class RedirectedConsoleTest : public ::testing::Test {
 protected:
  RedirectedConsoleTest() { console_.StartRedirected(); }

  FakePlatform fake_;
  Console console_{fake_};
};

TEST_F(RedirectedConsoleTest, AProgressLineOfEightyCharactersIsOneLine) {
  const std::string name = NameOf(59);
  console_.Write(kProgress);
  console_.Write(name);
  console_.EndLine();
  EXPECT_EQ(fake_.Output(), std::string(kProgress) + name + "\r\n");
  EXPECT_EQ(fake_.Output().size(), 82u);
}

TEST_F(RedirectedConsoleTest, ANameThatDoesNotFitStartsTheNextLine) {
  const std::string name = NameOf(60);
  console_.Write(kProgress);
  console_.Write(name);
  console_.EndLine();
  console_.Write(kProgress);
  console_.Write(NameOf(8));
  console_.EndLine();
  EXPECT_EQ(fake_.Output(), std::string(kProgress) + "\r\n" + name + "\r\n" +
                                std::string(kProgress) + NameOf(8) + "\r\n");
}

TEST_F(RedirectedConsoleTest, TheFitRule) {
  struct Case {
    std::string_view what;
    std::vector<std::string> texts;  // written in turn
    std::string expected;
  };
  const std::string t79 = NameOf(79);
  const Case kCases[] = {
      {"exactly the rest of the line", {"A", t79}, "A" + t79},
      {"one past it", {"A", t79 + "B"}, "A\r\n" + t79 + "B"},
      {"then one more", {"A", t79, "B"}, "A" + t79 + "\r\nB"},
      {"a long text at column 1", {std::string(300, 'x')}, std::string(300, 'x')},
      {"a long text at column 2", {"A", std::string(256, 'x')}, "A\r\n" + std::string(256, 'x')},
      {"beyond the width, even nothing",
       {std::string(100, 'x'), ""},
       std::string(100, 'x') + "\r\n"},
      {"at the width, nothing", {std::string(80, 'x'), ""}, std::string(80, 'x')},
      {"nothing at column 1", {"", ""}, ""},
      {"blanks count", {"   ", std::string(77, 'y')}, "   " + std::string(77, 'y')},
  };
  for (const auto& c : kCases) {
    FakePlatform fake;
    Console console(fake);
    console.StartRedirected();
    for (const auto& text : c.texts) console.Write(text);
    console.Finish();  // hands on what waits for a line end
    EXPECT_EQ(fake.Output(), c.expected) << c.what;
  }
}

TEST_F(RedirectedConsoleTest, ClearingWritesNothing) {
  console_.ClearScreen();
  console_.Finish();
  EXPECT_EQ(fake_.Output(), "");
  EXPECT_EQ(fake_.SignalRestore(), "");
}

// Standard output as the system's keeps it: in a room of a few bytes, written out in pieces
// when it fills and when asked. The room may be offered to the console to add to itself, or
// not, so that the lines come through KeepStandardOutput.
class RoomStreams final : public StandardStreams {
 public:
  RoomStreams(std::size_t size, bool offered)
      : bytes_(size), room_{bytes_.data(), size, &used_}, offered_(offered) {}

  bool StandardInputIsTerminal() override { return false; }
  bool StandardOutputIsTerminal() override { return false; }
  void WriteStandardOutput(std::string_view bytes) override {
    WriteOutKept();
    written_.append(bytes);
  }
  void KeepStandardOutput(std::string_view bytes) override {
    if (bytes.size() > room_.size - used_) WriteOutKept();
    if (bytes.size() > room_.size) {
      written_.append(bytes);
      return;
    }
    std::memcpy(bytes_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void WriteOutKept() override {
    written_.append(bytes_.data(), used_);
    used_ = 0;
  }
  const KeptRoom* StandardOutputRoom() override { return offered_ ? &room_ : nullptr; }
  void WriteStandardError(std::string_view) override {}
  TerminalSize TerminalDimensions() override { return {}; }
  const TerminalControls* TerminalScreen() override { return nullptr; }
  void PauseBriefly() override {}
  void WaitForKey() override {}
  void SetSignalRestore(std::string_view) override {}

  // What has reached standard output, and what is still kept.
  [[nodiscard]] const std::string& written() const { return written_; }
  [[nodiscard]] std::size_t kept() const { return used_; }

 private:
  std::vector<char> bytes_;
  std::atomic<std::size_t> used_{0};
  KeptRoom room_;
  bool offered_;
  std::string written_;
};

// The console adds to the room itself where it is offered one: the bytes that reach standard
// output are those of the lines handed on one by one, and of a console that writes each at
// once, for texts that fill the room exactly, pass its end, or are larger than all of it, and
// for a report written after kept lines.
TEST(RedirectedConsoleRoom, GivesTheBytesOfTheLinesHandedOn) {
  struct Step {
    enum Kind { kWrite, kEndLine, kRaw } kind;
    std::string text;
  };
  using S = Step;
  const std::string progress(kProgress);
  const std::vector<std::vector<Step>> kRuns = {
      {{S::kWrite, progress}, {S::kWrite, "DIR1.HED"}, {S::kEndLine, ""}},
      {{S::kWrite, progress},
       {S::kWrite, NameOf(59)},
       {S::kEndLine, ""},
       {S::kWrite, progress},
       {S::kWrite, NameOf(60)},
       {S::kEndLine, ""},
       {S::kWrite, progress},
       {S::kWrite, NameOf(300)},
       {S::kEndLine, ""}},
      {{S::kWrite, "A"},
       {S::kWrite, NameOf(79)},
       {S::kWrite, "B"},
       {S::kEndLine, ""},
       {S::kWrite, std::string(100, 'x')},
       {S::kWrite, ""},
       {S::kEndLine, ""}},
      {{S::kWrite, progress},
       {S::kWrite, "DIR1.HED"},
       {S::kEndLine, ""},
       {S::kWrite, progress},
       {S::kWrite, "DIR2.HED"},
       {S::kEndLine, ""},
       {S::kRaw, "\r\nFile not found in module ZUL70    at address 0000:0001\r\n"}},
      {{S::kWrite, progress},
       {S::kWrite, "DIR1.HED"},
       {S::kEndLine, ""},
       {S::kWrite, progress},
       {S::kWrite, "DIR2.HED"}},
  };
  const auto play = [](Console& console, const std::vector<Step>& run) {
    console.StartRedirected();
    for (const Step& step : run) {
      if (step.kind == Step::kWrite) console.Write(step.text);
      if (step.kind == Step::kEndLine) console.EndLine();
      if (step.kind == Step::kRaw) console.WriteRaw(step.text);
    }
    console.Finish();
  };
  for (std::size_t r = 0; r < kRuns.size(); ++r) {
    FakePlatform at_once;
    Console plain(at_once);
    play(plain, kRuns[r]);
    // The room sizes: smaller than a line end, than the progress words, a line exactly, and
    // roomier than the whole run.
    for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{20}, std::size_t{31},
                                   std::size_t{82}, std::size_t{4096}}) {
      for (const bool offered : {false, true}) {
        RoomStreams streams(size, offered);
        Console console(streams);
        play(console, kRuns[r]);
        EXPECT_EQ(streams.written(), at_once.Output())
            << "run " << r << ", room " << size << (offered ? ", added to" : ", handed on");
        EXPECT_EQ(streams.kept(), 0u) << "run " << r << ": the end writes out what is kept";
      }
    }
  }
}

// A whole line in one step leaves standard output, and what is still kept, as its three
// steps do: from column 1 and past it, with texts at the edges of the line and of the fit
// rule, and with a room that has space to spare, space for the line exactly, a byte less,
// or less than the lead alone.
TEST(RedirectedConsoleRoom, AWholeLineInOneStepIsItsThreeSteps) {
  const std::string progress(kProgress);
  struct Line {
    std::string before;  // written first, without a line end
    std::string lead;
    std::string text;
  };
  const std::vector<Line> kLines = {
      {"", progress, "DIR1.HED"},
      {"", progress, NameOf(59)},  // the line's last column
      {"", progress, NameOf(60)},  // one past it: the name starts the next line
      {"", progress, NameOf(255)},
      {"", progress, NameOf(256)},  // a row of its own
      {"", progress, ""},
      {"", "", NameOf(80)},
      {"", "", NameOf(300)},
      {"", NameOf(80), "A"},
      {"", NameOf(81), ""},
      {"A", progress, "DIR1.HED"},  // not at column 1
      {NameOf(60), progress, "DIR1.HED"},
      {NameOf(80), progress, "DIR1.HED"},
  };
  for (std::size_t l = 0; l < kLines.size(); ++l) {
    const Line& line = kLines[l];
    const std::size_t bytes = line.lead.size() + line.text.size() + 2;
    for (const std::size_t first : {std::size_t{0}, std::size_t{5}}) {
      for (const std::size_t size :
           {std::size_t{4096}, bytes + first, bytes + first - 1, std::size_t{3}}) {
        for (const bool offered : {false, true}) {
          RoomStreams by_steps(size, offered);
          RoomStreams at_once(size, offered);
          Console stepped(by_steps);
          Console whole(at_once);
          for (Console* console : {&stepped, &whole}) {
            console->StartRedirected();
            if (first > 0) {
              console->Write(NameOf(first - 2));
              console->EndLine();
            }
            if (!line.before.empty()) console->Write(line.before);
          }
          stepped.Write(line.lead);
          stepped.Write(line.text);
          stepped.EndLine();
          whole.WriteLine(line.lead, line.text);
          const std::string what = "line " + std::to_string(l) + ", " + std::to_string(first) +
                                   " bytes kept first, room " + std::to_string(size) +
                                   (offered ? ", added to" : ", handed on");
          EXPECT_EQ(at_once.written(), by_steps.written()) << what;
          EXPECT_EQ(at_once.kept(), by_steps.kept()) << what;
          EXPECT_EQ(whole.column(), stepped.column()) << what;
          stepped.Write("B");
          whole.Write("B");
          stepped.Finish();
          whole.Finish();
          EXPECT_EQ(at_once.written(), by_steps.written()) << what << ", at the end";
        }
      }
    }
  }
}

// A terminal as far as the console drives it: cells, a cursor with the pending wrap of the
// last column, a scroll region, a saved cursor, and a rendition that is the terminal's
// default or another an earlier program left set. Anything else it is sent is a fault.
class Terminal {
 public:
  static constexpr char kDefault = '.';
  static constexpr char kLeftOver = '*';

  Terminal(int columns, int rows)
      : columns_(columns),
        rows_(rows),
        bottom_(rows),
        cells_(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(columns), '#')),
        renditions_(cells_.size(), std::string(static_cast<std::size_t>(columns), kLeftOver)) {}

  // An earlier program left bold yellow on red set.
  void LeaveRenditionSet() { default_rendition_ = false; }

  void Feed(std::string_view bytes) {
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      const char c = bytes[k];
      if (c == '\r') {
        column_ = 1;
        pending_ = false;
      } else if (c == '\n') {
        LineFeed();
      } else if (c == '\x1b') {
        k = Escape(bytes, k + 1);
      } else if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
        ADD_FAILURE() << "control byte " << int{c} << " sent to the terminal";
      } else {
        Print(c);
      }
    }
  }

  // Row r, from 1, without its trailing blanks.
  [[nodiscard]] std::string Row(int r) const {
    std::string row = cells_[static_cast<std::size_t>(r - 1)];
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  }
  // Row r's cells: kDefault where drawn in the default rendition, kLeftOver where not.
  [[nodiscard]] const std::string& Renditions(int r) const {
    return renditions_[static_cast<std::size_t>(r - 1)];
  }
  [[nodiscard]] bool default_rendition() const { return default_rendition_; }
  [[nodiscard]] int row() const { return row_; }
  [[nodiscard]] int column() const { return column_; }
  [[nodiscard]] bool pending() const { return pending_; }
  [[nodiscard]] int top() const { return top_; }
  [[nodiscard]] int bottom() const { return bottom_; }
  [[nodiscard]] int autowraps() const { return autowraps_; }

 private:
  void LineFeed() {
    pending_ = false;
    if (row_ == bottom_) {
      cells_.erase(cells_.begin() + (top_ - 1));
      cells_.insert(cells_.begin() + (bottom_ - 1),
                    std::string(static_cast<std::size_t>(columns_), ' '));
      renditions_.erase(renditions_.begin() + (top_ - 1));
      renditions_.insert(renditions_.begin() + (bottom_ - 1), BlankRenditions());
    } else if (row_ < rows_) {
      ++row_;
    }
  }

  void Print(char c) {
    if (pending_) {  // the terminal wraps by itself
      ++autowraps_;
      column_ = 1;
      LineFeed();
    }
    cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] = c;
    renditions_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] =
        Current();
    if (column_ == columns_) {
      pending_ = true;
    } else {
      ++column_;
    }
  }

  // An escape sequence from just after ESC; the index of its last byte.
  std::size_t Escape(std::string_view bytes, std::size_t k) {
    if (k >= bytes.size()) {
      ADD_FAILURE() << "ESC at the end of the output";
      return k;
    }
    if (bytes[k] == '7') {
      saved_ = {row_, column_, pending_};
      return k;
    }
    if (bytes[k] == '8') {
      row_ = saved_.row;
      column_ = saved_.column;
      pending_ = saved_.pending;
      return k;
    }
    if (bytes[k] != '[') {
      ADD_FAILURE() << "unknown sequence ESC " << bytes[k];
      return k;
    }
    std::vector<int> parameters;
    std::string number;
    for (++k; k < bytes.size(); ++k) {
      const char c = bytes[k];
      if (c >= '0' && c <= '9') {
        number.push_back(c);
      } else if (c == ';') {
        parameters.push_back(number.empty() ? 0 : std::stoi(number));
        number.clear();
      } else {
        if (!number.empty()) parameters.push_back(std::stoi(number));
        Control(c, parameters);
        return k;
      }
    }
    ADD_FAILURE() << "unfinished control sequence";
    return k;
  }

  void Control(char final_byte, const std::vector<int>& parameters) {
    const auto parameter = [&](std::size_t i, int otherwise) {
      return i < parameters.size() && parameters[i] != 0 ? parameters[i] : otherwise;
    };
    switch (final_byte) {
      case 'r': {  // the scroll region; the cursor goes home
        const int top = parameter(0, 1);
        const int bottom = parameter(1, rows_);
        EXPECT_LT(top, bottom);
        EXPECT_LE(bottom, rows_);
        top_ = top;
        bottom_ = bottom;
        Home();
        break;
      }
      case 'H':  // the cursor to a row and column; none given: home
        EXPECT_LE(parameters.size(), 2u);
        Home();
        row_ = std::min(parameter(0, 1), rows_);
        column_ = std::min(parameter(1, 1), columns_);
        break;
      case 'J':
        EXPECT_EQ(parameter(0, 0), 2) << "only the whole screen is expected to be erased";
        for (auto& row : cells_) row.assign(static_cast<std::size_t>(columns_), ' ');
        for (auto& row : renditions_) row = BlankRenditions();
        break;
      case 'm':  // nothing or 0: the default rendition; anything else is not
        default_rendition_ =
            std::all_of(parameters.begin(), parameters.end(), [](int p) { return p == 0; });
        break;
      default:
        ADD_FAILURE() << "unknown control sequence ending in " << final_byte;
    }
  }

  [[nodiscard]] char Current() const { return default_rendition_ ? kDefault : kLeftOver; }
  // Blanked cells take the rendition in force, as terminals that erase in colour do.
  [[nodiscard]] std::string BlankRenditions() const {
    return std::string(static_cast<std::size_t>(columns_), Current());
  }

  void Home() {
    row_ = 1;
    column_ = 1;
    pending_ = false;
  }

  struct Saved {
    int row = 1;
    int column = 1;
    bool pending = false;
  };

  int columns_;
  int rows_;
  int top_ = 1;
  int bottom_;
  int row_ = 1;
  int column_ = 1;
  bool pending_ = false;
  Saved saved_;
  int autowraps_ = 0;
  bool default_rendition_ = true;
  std::vector<std::string> cells_;
  std::vector<std::string> renditions_;
};

// The console on a terminal, its output fed to the model as it comes.
class ScreenConsoleTest : public ::testing::Test {
 protected:
  void StartScreen(int columns, int rows) {
    columns_ = columns;
    terminal_ = Terminal(columns, rows);
    console_.StartOnTerminal({columns, rows}, &vt_);
  }

  void Sync() {
    terminal_.Feed(std::string_view(fake_.Output()).substr(fed_));
    fed_ = fake_.Output().size();
  }

  void Clear() {
    console_.ClearScreen();
    Sync();
  }
  // What a text leaves on its row reaches the terminal with the line end.
  void Write(std::string_view text) { console_.Write(text); }
  void EndLine() {
    console_.EndLine();
    Sync();
    ExpectCursorAgrees();
  }
  void Line(std::string_view text) {
    Write(text);
    EndLine();
  }

  // Where the console believes its cursor is, the terminal has it: on the last column while
  // a wrap is pending.
  void ExpectCursorAgrees() {
    EXPECT_EQ(terminal_.row(), console_.row());
    EXPECT_EQ(terminal_.column(), std::min(console_.column(), columns_));
    EXPECT_EQ(terminal_.pending(), console_.column() > columns_);
  }

  VtTerminalControls vt_;
  FakePlatform fake_;
  Console console_{fake_};
  int columns_ = 80;
  Terminal terminal_{80, 25};
  std::size_t fed_ = 0;
};

TEST_F(ScreenConsoleTest, ClearingBlanksEveryRowAndKeepsTheBottomOneOutOfTheText) {
  StartScreen(80, 25);
  Clear();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(terminal_.Row(r), "") << "row " << r;
  EXPECT_EQ(terminal_.row(), 1);
  EXPECT_EQ(terminal_.column(), 1);
  EXPECT_EQ(terminal_.top(), 1);
  EXPECT_EQ(terminal_.bottom(), 24);
  EXPECT_EQ(console_.row(), 1);
  EXPECT_EQ(console_.column(), 1);
}

TEST_F(ScreenConsoleTest, AFullRowThenALineEndLeavesNoEmptyRow) {
  StartScreen(80, 25);
  Clear();
  Line(std::string(80, 'A'));
  Line("B");
  Write(std::string(80, 'C'));
  Line("D");  // the fit rule's line end after a pending wrap is a single one too
  EXPECT_EQ(terminal_.Row(1), std::string(80, 'A'));
  EXPECT_EQ(terminal_.Row(2), "B");
  EXPECT_EQ(terminal_.Row(3), std::string(80, 'C'));
  EXPECT_EQ(terminal_.Row(4), "D");
  EXPECT_EQ(terminal_.Row(5), "");
  EXPECT_EQ(terminal_.row(), 5);
  EXPECT_EQ(terminal_.autowraps(), 0);
}

TEST_F(ScreenConsoleTest, ALongTextRunsOnOverTheRows) {
  StartScreen(80, 25);
  Clear();
  Write("AB");
  Line(std::string(180, 'x'));  // does not fit: a new row first, then three rows
  EXPECT_EQ(terminal_.Row(1), "AB");
  EXPECT_EQ(terminal_.Row(2), std::string(80, 'x'));
  EXPECT_EQ(terminal_.Row(3), std::string(80, 'x'));
  EXPECT_EQ(terminal_.Row(4), std::string(20, 'x'));
  EXPECT_EQ(terminal_.Row(5), "");
  EXPECT_EQ(terminal_.row(), 5);
  // At column 1 there is no line end first: the text starts right there.
  Line(std::string(100, 'y'));
  EXPECT_EQ(terminal_.Row(5), std::string(80, 'y'));
  EXPECT_EQ(terminal_.Row(6), std::string(20, 'y'));
  EXPECT_EQ(terminal_.row(), 7);
  EXPECT_EQ(terminal_.autowraps(), 0) << "the console ends its rows itself";
}

TEST_F(ScreenConsoleTest, TheLastTextRowScrollsAndTheBottomRowStaysBlank) {
  StartScreen(80, 25);
  Clear();
  for (int k = 1; k <= 30; ++k) Line("LINE " + std::to_string(k));
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(terminal_.Row(r), "LINE " + std::to_string(r + 7));
  EXPECT_EQ(terminal_.Row(24), "");
  EXPECT_EQ(terminal_.Row(25), "");
  EXPECT_EQ(terminal_.row(), 24);
  EXPECT_EQ(terminal_.column(), 1);

  // A full last row and its line end scroll once.
  Line(std::string(80, 'Z'));
  EXPECT_EQ(terminal_.Row(22), "LINE 30");
  EXPECT_EQ(terminal_.Row(23), std::string(80, 'Z'));
  EXPECT_EQ(terminal_.Row(24), "");
  // A text that runs over the last row scrolls as it goes.
  Line(std::string(100, 'W'));
  EXPECT_EQ(terminal_.Row(21), std::string(80, 'Z'));
  EXPECT_EQ(terminal_.Row(22), std::string(80, 'W'));
  EXPECT_EQ(terminal_.Row(23), std::string(20, 'W'));
  EXPECT_EQ(terminal_.Row(24), "");
  EXPECT_EQ(terminal_.Row(25), "");
  EXPECT_EQ(terminal_.autowraps(), 0);
}

// Notices written to standard error on the same terminal, between the report and the key
// prompt: the console counts the rows they take, a long one as the terminal wraps it, so that
// where it believes its cursor is, the terminal has it, scrolled or not.
TEST_F(ScreenConsoleTest, LinesBesideOnStandardErrorLeaveTheCursorWhereTheTerminalHasIt) {
  StartScreen(80, 25);
  Clear();
  std::size_t told = 0;
  const auto beside = [&](const std::string& lines) {
    console_.WriteBeside(lines);
    Sync();
    // The terminal's line discipline sends each LF on as CR LF.
    for (const char c : std::string_view(fake_.Errors()).substr(told)) {
      terminal_.Feed(c == '\n' ? std::string_view("\r\n") : std::string_view(&c, 1));
    }
    told = fake_.Errors().size();
    ExpectCursorAgrees();
  };
  Line("REPORT");
  beside("a notice\n" + std::string(80, 'e') + "\n" + std::string(170, 'w') + "\n");
  EXPECT_EQ(terminal_.Row(2), "a notice");
  EXPECT_EQ(terminal_.Row(3), std::string(80, 'e'));
  EXPECT_EQ(terminal_.Row(6), std::string(10, 'w'));
  EXPECT_EQ(console_.row(), 7);
  console_.WriteRaw("\r\nPROMPT");
  Sync();
  ExpectCursorAgrees();
  EXPECT_EQ(terminal_.Row(8), "PROMPT");

  // At the foot of the text rows the notices scroll them, and the bottom row stays blank.
  for (int k = 0; k < 20; ++k) Line("LINE " + std::to_string(k));
  beside(std::string(200, 'n') + "\n");
  EXPECT_EQ(console_.row(), 24);
  EXPECT_EQ(terminal_.Row(23), std::string(40, 'n'));
  EXPECT_EQ(terminal_.Row(24), "");
  EXPECT_EQ(terminal_.Row(25), "");
}

TEST_F(ScreenConsoleTest, ATextOf256BytesStartsARowOfItsOwn) {
  StartScreen(300, 30);
  Clear();
  Write("A");
  Line(std::string(255, 'x'));  // fits the wide row
  // Appended, not "A" + std::string(255, 'x'): there GCC 12 at -O3 reports -Wrestrict inside
  // the string's insert, a false overlap, since the literal never lies in the temporary.
  EXPECT_EQ(terminal_.Row(1), std::string("A").append(255, 'x'));
  Write("A");
  Line(std::string(256, 'y'));  // fits as well, but is too long to join a row
  EXPECT_EQ(terminal_.Row(2), "A");
  EXPECT_EQ(terminal_.Row(3), std::string(256, 'y'));
  Line(std::string(256, 'z'));  // at column 1 it starts right there
  EXPECT_EQ(terminal_.Row(4), std::string(256, 'z'));
}

TEST_F(ScreenConsoleTest, TheScreenSizeIsTheTerminals) {
  StartScreen(132, 43);
  Clear();
  EXPECT_EQ(terminal_.bottom(), 42);
  Line(std::string(kProgress) + NameOf(111));  // 132 characters
  EXPECT_EQ(terminal_.Row(1), std::string(kProgress) + NameOf(111));
  EXPECT_EQ(terminal_.Row(2), "");
  for (int k = 0; k < 50; ++k) Line("row");
  EXPECT_EQ(terminal_.row(), 42);
  EXPECT_EQ(terminal_.Row(43), "");
}

TEST_F(ScreenConsoleTest, FinishGivesTheTerminalItsWholeScreenBack) {
  StartScreen(80, 25);
  Clear();
  Line("one");
  Write(std::string(80, 't'));  // the run ends with a wrap pending
  console_.Finish();
  Sync();
  EXPECT_EQ(terminal_.top(), 1);
  EXPECT_EQ(terminal_.bottom(), 25);
  EXPECT_EQ(terminal_.Row(1), "one");
  EXPECT_EQ(terminal_.Row(2), std::string(80, 't'));
  ExpectCursorAgrees();  // the cursor stays where the run left it
  EXPECT_TRUE(terminal_.pending());
  EXPECT_EQ(fake_.SignalRestore(), "");
  console_.Finish();  // once is enough
  EXPECT_EQ(fake_.Output().size(), fed_);
}

// Should a signal end the run while the region is set, the bytes it writes restore the screen.
TEST_F(ScreenConsoleTest, ASignalWhileTheRegionIsSetCanRestoreIt) {
  StartScreen(80, 25);
  EXPECT_EQ(fake_.SignalRestore(), "");
  Clear();
  Clear();
  for (int k = 0; k < 30; ++k) Line("x");
  Write("abc");
  Line("def");
  const std::string restore = fake_.SignalRestore();
  ASSERT_FALSE(restore.empty());
  Terminal after_signal = terminal_;
  after_signal.Feed(restore);
  EXPECT_EQ(after_signal.top(), 1);
  EXPECT_EQ(after_signal.bottom(), 25);
  EXPECT_EQ(after_signal.row(), terminal_.row());
  EXPECT_EQ(after_signal.column(), terminal_.column());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(after_signal.Row(r), terminal_.Row(r));
  console_.Finish();
  EXPECT_EQ(fake_.SignalRestore(), "");
}

TEST_F(ScreenConsoleTest, NothingToGiveBackWithoutAClear) {
  StartScreen(80, 25);
  console_.Finish();
  EXPECT_EQ(fake_.Output(), "");
  EXPECT_EQ(fake_.SignalRestore(), "");
}

// A terminal of 2 rows has a text area of row 1 alone, and of 1 row the one row: terminals
// refuse a scroll region of one row and would scroll the whole screen, putting text on the
// bottom row. The one text row is blanked at each line end instead.
TEST_F(ScreenConsoleTest, ATextAreaOfOneRowIsBlankedInsteadOfScrolled) {
  for (const int rows : {2, 1}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    fake_ = FakePlatform();
    fed_ = 0;
    StartScreen(80, rows);
    Clear();
    for (int r = 1; r <= rows; ++r) EXPECT_EQ(terminal_.Row(r), "");
    for (int k = 1; k <= 3; ++k) Line(std::string(kProgress) + "DIR" + std::to_string(k));
    EXPECT_EQ(terminal_.Row(1), "") << "the line scrolled out of the one text row";
    EXPECT_EQ(terminal_.row(), 1);
    EXPECT_EQ(terminal_.column(), 1);

    // What a run shows last stays on the text row, and the bottom row stays blank.
    console_.WriteRaw("\r\nFile not found in module ZUL70    at address 0000:0035\r\n");
    console_.WriteRaw("\r\nHit any key to return to system");
    Sync();
    ExpectCursorAgrees();
    EXPECT_EQ(terminal_.Row(1), "Hit any key to return to system");
    if (rows == 2) {
      EXPECT_EQ(terminal_.Row(2), "");
    }

    // A text longer than the row runs on over it, each new row in place of the last.
    console_.WriteRaw("\r\n");
    Write(std::string(80, 'a') + std::string(20, 'b'));
    console_.WriteRaw("");
    Sync();
    EXPECT_EQ(terminal_.Row(1), std::string(20, 'b'));
    if (rows == 2) {
      EXPECT_EQ(terminal_.Row(2), "");
    }
    ExpectCursorAgrees();
    EXPECT_EQ(terminal_.autowraps(), 0);

    console_.Finish();
    Sync();
    EXPECT_EQ(terminal_.top(), 1);
    EXPECT_EQ(terminal_.bottom(), rows);
    EXPECT_EQ(terminal_.Row(1), std::string(20, 'b'));
  }
}

// An earlier program left bold yellow on red set: neither the run's text nor the rows it
// blanks take it, and the run leaves the terminal in its default rendition.
TEST_F(ScreenConsoleTest, ColoursLeftSetByAnEarlierProgramAreNotInherited) {
  StartScreen(80, 25);
  terminal_.LeaveRenditionSet();
  Clear();
  Line(std::string(kProgress) + "DIR1.HED");
  for (int k = 0; k < 30; ++k) Line("scrolled");
  const std::string every_cell(80, Terminal::kDefault);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(terminal_.Renditions(r), every_cell) << "row " << r;
  console_.Finish();
  Sync();
  EXPECT_TRUE(terminal_.default_rendition());
}

// A report made before any clearing is not coloured by what an earlier program left either.
TEST_F(ScreenConsoleTest, TheFirstBytesOfTheRunSetTheDefaultRendition) {
  StartScreen(80, 25);
  terminal_.LeaveRenditionSet();
  console_.WriteRaw("\r\nDisk full");
  Sync();
  EXPECT_EQ(terminal_.Renditions(2).substr(0, 9), std::string(9, Terminal::kDefault));
  EXPECT_EQ(fake_.Output().rfind(vt_.DefaultRendition(), 0), 0u);
  console_.Finish();
  Sync();
  EXPECT_TRUE(terminal_.default_rendition());
}

// Each control the console sends, named, so that the order and the fallbacks show.
class NamedControls final : public TerminalControls {
 public:
  explicit NamedControls(bool keeps_cursor) : keeps_cursor_(keeps_cursor) {}
  [[nodiscard]] std::string DefaultRendition() const override { return "<default>"; }
  [[nodiscard]] std::string ScrollRegion(int top, int bottom) const override {
    return "<region " + std::to_string(top) + "-" + std::to_string(bottom) + ">";
  }
  [[nodiscard]] std::string WholeScreenScrolls(int rows) const override {
    return "<whole " + std::to_string(rows) + ">";
  }
  [[nodiscard]] std::string ClearScreen() const override { return "<clear>"; }
  [[nodiscard]] std::string CursorTo(int row, int column) const override {
    return "<to " + std::to_string(row) + "," + std::to_string(column) + ">";
  }
  [[nodiscard]] std::string SaveCursor() const override { return keeps_cursor_ ? "<save>" : ""; }
  [[nodiscard]] std::string RestoreCursor() const override {
    return keeps_cursor_ ? "<restore>" : "";
  }

 private:
  bool keeps_cursor_;
};

// The end gives back the whole screen as it is by then, a window resized during the run
// included; a terminal that cannot keep its cursor gets it put back by its position.
TEST(ConsoleControls, TheEndGivesBackTheScreenAsItIsThen) {
  for (const bool keeps_cursor : {true, false}) {
    const NamedControls controls(keeps_cursor);
    FakePlatform fake;
    fake.SetTerminal(true, true, {80, 25});
    Console console(fake);
    console.StartOnTerminal({80, 25}, &controls);
    console.ClearScreen();
    EXPECT_EQ(fake.Output(), "<default><region 1-24><clear>");
    EXPECT_EQ(fake.SignalRestore(),
              keeps_cursor ? "<save><whole 25><restore><default>" : "<whole 25><default>");
    console.Write("abc");
    console.EndLine();
    console.Write("de");
    fake.SetTerminal(true, true, {100, 30});  // the window grew
    console.Finish();
    EXPECT_EQ(fake.Output(),
              std::string("<default><region 1-24><clear>abc\r\nde") +
                  (keeps_cursor ? "<save><whole 30><restore>" : "<whole 30><to 2,3>") +
                  "<default>");
    EXPECT_EQ(fake.SignalRestore(), "");
  }
}

// A terminal that takes plain text alone ("dumb", or no cursor addressing or scroll region)
// gets what a redirected output gets, its lines fitted to its own width, and nothing else.
TEST(PlainTerminalConsole, GetsWhatARedirectedOutputGets) {
  const auto run = [](Console& console) {
    console.ClearScreen();
    for (int k = 1; k <= 30; ++k) {
      console.Write(kProgress);
      console.Write("DIR" + std::to_string(k) + ".HED");
      console.EndLine();
    }
    console.Write(std::string(120, 'x'));  // no width but the fit rule's
    console.Write("y");
    console.WriteRaw("\r\nDisk full in module ZUL70    at address 0000:0035\r\n");
    console.WriteRaw("\r\nHit any key to return to system");
    console.WriteRaw("\r\n");
    console.Finish();
  };
  FakePlatform redirected_platform;
  Console redirected(redirected_platform);
  redirected.StartRedirected();
  run(redirected);
  FakePlatform terminal_platform;
  Console terminal(terminal_platform);
  terminal.StartOnTerminal({80, 25}, nullptr);
  run(terminal);
  EXPECT_EQ(terminal_platform.Output(), redirected_platform.Output());
  EXPECT_EQ(terminal_platform.Output().find('\x1b'), std::string::npos);
  EXPECT_EQ(terminal_platform.SignalRestore(), "");
}

TEST(PlainTerminalConsole, FitsTheLinesToTheTerminalsWidth) {
  FakePlatform fake;
  Console console(fake);
  console.StartOnTerminal({40, 25}, nullptr);
  console.ClearScreen();
  console.Write(kProgress);
  console.Write(NameOf(19));  // 40 characters: one line
  console.EndLine();
  console.Write(kProgress);
  console.Write(NameOf(20));  // one too many: the name starts the next line
  console.EndLine();
  console.Write(std::string(50, 'x'));  // at column 1 it stays whole
  console.EndLine();
  console.Finish();
  EXPECT_EQ(fake.Output(), std::string(kProgress) + NameOf(19) + "\r\n" + std::string(kProgress) +
                               "\r\n" + NameOf(20) + "\r\n" + std::string(50, 'x') + "\r\n");
}

}  // namespace
}  // namespace zul
