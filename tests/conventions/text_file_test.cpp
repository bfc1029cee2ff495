#include "conventions/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conventions/run_time_condition.h"
#include "conventions/text.h"
#include "fake_platform.h"
#include "fault_platform.h"
#include "os_error_meanings.h"
#include "test_support.h"

namespace zul {
namespace {

using testing::ConditionOf;
using testing::Shown;
constexpr auto kOnce = FaultPlatform::Persistence::kOnce;

using namespace std::string_literals;
using namespace std::string_view_literals;

// The text with an LF for its first byte, which sends the reader the slow way through the
// line. Not "\n" + text.substr(1): there GCC 12 at -O3 reports -Wrestrict inside the string's
// insert, a false overlap, since the literal never lies in the temporary's own buffer.
std::string WithLeadingLf(std::string text) {
  text.front() = '\n';
  return text;
}

class TextFilesTest : public ::testing::Test {
 protected:
  // Every line of a file holding the bytes, read as the generator reads a whole file.
  std::vector<std::string> ReadAll(std::string_view bytes) {
    fake_.AddFile("IN", bytes);
    files_.OpenForReading(1, "IN");
    std::vector<std::string> lines;
    while (!files_.AtEnd(1)) lines.emplace_back(files_.ReadLine(1).view());
    EXPECT_TRUE(files_.AtEnd(1)) << "the end test must stay true";
    EXPECT_EQ(ConditionOf([&] { (void)files_.ReadLine(1); }), 62);
    files_.CloseFile(1);
    return lines;
  }

  // Writes through the calls and closes; the file's bytes afterwards.
  template <typename Writes>
  std::string Written(Writes&& writes) {
    files_.CreateForWriting(2, "OUT");
    std::forward<Writes>(writes)();
    files_.CloseFile(2);
    return fake_.Contents("OUT");
  }

  // The writes and cuts the system was asked for, in order.
  std::vector<std::string> Transfers() const {
    std::vector<std::string> transfers;
    for (const auto& entry : fake_.Log()) {
      const std::string call = entry.substr(0, entry.find(' '));
      if (call == "write" || call == "cut") transfers.push_back(call);
    }
    return transfers;
  }

  // How many times the system was asked to open, create, read, write or close a file.
  std::size_t FileCalls() const {
    return static_cast<std::size_t>(
        std::count_if(fake_.Log().begin(), fake_.Log().end(),
                      [](const std::string& entry) { return entry.rfind("directory ", 0) != 0; }));
  }

  FakePlatform fake_;
  TextFiles files_{fake_};
};

TEST_F(TextFilesTest, LineEndsReadAsTheyShould) {
  struct Case {
    std::string_view bytes;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\nB", {"A", "B"}},    // a last line without a line end is whole
      {"A\r\nB\r", {"A", "B"}},  // and one ended by a lone CR
      {"", {}},
      {"\r\n\r\n", {"", ""}},
      {"\r", {""}},
      {"A\r\r\nB", {"A", "", "B"}},
      {"A\rB\r", {"A", "B"}},          // a lone CR ends a line
      {"A\nB\n", {"A\nB\n"}},          // an LF never does
      {"A\r\n\nB\r\n", {"A", "\nB"}},  // only the LF right after the CR goes with it
      {"A\n\rB\r\n", {"A\n\rB"}},      // a CR right after an LF belongs to the line
      {"A\n\r\rB", {"A\n\r", "B"}},    // ...but the CR after that ends it
      {"\n\r\r\n", {"\n\r"}},          // also at the start of a line
      {"A\r\n\r\nB\r\n", {"A", "", "B"}},
      {"A\0B\r\n"sv, {"AB"}},        // NUL bytes are dropped
      {"\0\0\0"sv, {""}},            // a line of NULs is an empty line
      {"A\n\0\rB"sv, {"A\n", "B"}},  // the NUL was read between the LF and the CR
      {"\0\r\nB"sv, {"", "B"}},
      {"A\r\n\x1a"
       "B\r\n",
       {"A"}},  // Ctrl-Z ends the data for good
      {"\x1a"
       "A\r\n",
       {}},
      {"A\x1a"
       "B",
       {"A"}},
      {"A\r\x1a"
       "\n",
       {"A"}},  // even in place of the LF of a line end
      {"\tA\x80\xfe\xff\r\n\x1b\x7f", {"\tA\x80\xfe\xff", "\x1b\x7f"}},  // bytes pass unchanged
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ReadAll(c.bytes), c.lines) << Shown(c.bytes);
  }
}

TEST_F(TextFilesTest, AnEmptyFileIsAtItsEndAtOnce) {
  fake_.AddFile("EMPTY", "");
  files_.OpenForReading(1, "EMPTY");
  EXPECT_TRUE(files_.AtEnd(1));
  EXPECT_EQ(ConditionOf([&] { (void)files_.ReadLine(1); }), 62);
  EXPECT_EQ(ConditionOf([&] { (void)files_.ReadLine(1); }), 62);
  EXPECT_TRUE(files_.AtEnd(1));
  // 62 leaves the number open until it is closed.
  EXPECT_EQ(ConditionOf([&] { files_.OpenForReading(1, "EMPTY"); }), 55);
  files_.CloseFile(1);
  files_.OpenForReading(1, "EMPTY");
}

// The scratch file is read back with no end test between the two lines.
TEST_F(TextFilesTest, ReadsWithoutAnEndTest) {
  fake_.AddFile("COUNT", "    12\r\n   345\r\n");
  files_.OpenForReading(1, "COUNT");
  EXPECT_EQ(files_.ReadLine(1).view(), "    12");
  EXPECT_EQ(files_.ReadLine(1).view(), "   345");
  EXPECT_EQ(ConditionOf([&] { (void)files_.ReadLine(1); }), 62);
}

TEST_F(TextFilesTest, LongLinesAreReadWhole) {
  const std::string six_hundred(600, 'x');
  EXPECT_EQ(ReadAll(six_hundred + "\r\nB\r\n"), (std::vector<std::string>{six_hundred, "B"}));

  const std::string longest(kMaxTextLength - 1, 'y');
  EXPECT_EQ(ReadAll(longest + "\r\n"), std::vector<std::string>{longest});
  EXPECT_EQ(ReadAll(longest), std::vector<std::string>{longest});  // no line end
  EXPECT_EQ(ReadAll(longest + "\0\0"s + "\r\n"), std::vector<std::string>{longest});
  EXPECT_EQ(ReadAll(WithLeadingLf(longest) + "\r\n"),
            std::vector<std::string>{WithLeadingLf(longest)});
}

TEST_F(TextFilesTest, ALineOfTheLongestTextOrMoreIsFive) {
  const std::string too_long(kMaxTextLength, 'z');
  const std::string inputs[] = {
      too_long + "\r\n",
      too_long,
      too_long + "\0\r\n"s,
      WithLeadingLf(too_long) + "\r\n",
      std::string(40000, 'z') + "\r\n",
  };
  int k = 0;
  for (const auto& bytes : inputs) {
    const std::string name = "LONG" + std::to_string(++k);
    fake_.AddFile(name, bytes);
    files_.OpenForReading(1, name);
    ASSERT_FALSE(files_.AtEnd(1));
    EXPECT_EQ(ConditionOf([&] { (void)files_.ReadLine(1); }), 5) << "input " << k;
    files_.CloseFile(1);
  }
}

TEST_F(TextFilesTest, ALineWithoutRoomInTheTextSpaceIsFourteen) {
  TextSpace space(100);
  ScopedTextSpace scope(space);
  fake_.AddFile("IN", std::string(200, 'x') + "\r\nshort\r\n");
  files_.OpenForReading(1, "IN");
  EXPECT_EQ(ConditionOf([&] { (void)files_.ReadLine(1); }), 14);
  EXPECT_EQ(space.used(), 0u);
}

// Builds a file whose bytes put the given tail at the offset of the first block's last byte:
// lines of 98 bytes, then one padding line that fills up to there.
std::string AtBlockEnd(std::string_view tail, std::vector<std::string>* lines) {
  constexpr std::size_t kEnd = TextFiles::kReadBlock - 1;
  std::string bytes;
  const std::string filler(98, 'f');
  while (bytes.size() + 100 + 50 < kEnd) {
    bytes += filler + "\r\n";
    lines->push_back(filler);
  }
  const std::string pad(kEnd - bytes.size(), 'p');
  bytes += pad;
  lines->push_back(pad);
  bytes += tail;
  return bytes;
}

TEST_F(TextFilesTest, LinesAcrossReadBlocks) {
  struct Case {
    std::string_view name;
    std::string_view tail;                // from the first block's last byte on
    std::vector<std::string> last_lines;  // appended to the padding line's text
  };
  const Case kCases[] = {
      {"CR LF split at the boundary", "\r\nNEXT\r\n", {"", "NEXT"}},
      {"lone CR at the boundary", "\rNEXT\r\n", {"", "NEXT"}},
      {"CR at the boundary, then the end", "\r", {""}},
      {"CR CR split", "\r\rNEXT", {"", "", "NEXT"}},
      {"LF at the boundary, CR after it", "\n\rX\r\n", {"\n\rX"}},
      {"line crossing the boundary", "ABCDEFGH\r\nNEXT", {"ABCDEFGH", "NEXT"}},
      {"NUL at the boundary", "\0AB\r\n"sv, {"AB"}},
      {"Ctrl-Z at the boundary",
       "\x1a"
       "AB\r\n",
       {""}},
      {"Ctrl-Z just after it",
       "\r\x1a"
       "AB\r\n",
       {""}},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> lines;
    const std::string bytes = AtBlockEnd(c.tail, &lines);
    // The padding line and the tail's first line are one line.
    lines.back() += c.last_lines.front();
    lines.insert(lines.end(), c.last_lines.begin() + 1, c.last_lines.end());
    const std::vector<std::string> read = ReadAll(bytes);
    EXPECT_EQ(read.size(), lines.size()) << c.name;
    EXPECT_EQ(read, lines) << c.name;
  }
}

TEST_F(TextFilesTest, LinesAcrossManyBlocks) {
  std::string bytes;
  std::vector<std::string> lines;
  for (int k = 0; bytes.size() < 3 * TextFiles::kReadBlock; ++k) {
    // Lengths that fall on every offset against the block size over the run.
    std::string line(static_cast<std::size_t>(k % 1000 * 7 % 3001),
                     static_cast<char>('a' + k % 26));
    bytes += line + "\r\n";
    lines.push_back(std::move(line));
  }
  EXPECT_EQ(ReadAll(bytes), lines);
}

TEST_F(TextFilesTest, ForEachLineGivesTheSameLines) {
  std::vector<std::string> expected;
  const std::string bytes = AtBlockEnd("\r\nEND", &expected);
  expected.push_back("END");
  fake_.AddFile("IN", bytes);
  files_.OpenForReading(1, "IN");
  std::vector<std::string> read;
  files_.ForEachLine(1, [&](std::string_view line) { read.emplace_back(line); });
  EXPECT_EQ(read, expected);
}

// A file read a line at a time takes its short lines a quicker way than a whole file's
// lines are taken: both give the same lines, the same end and the same count of line ends,
// on files of the bytes a reading judges, however the reads hand the bytes out.
TEST(TextFiles, LinesReadOneByOneAreTheLinesOfTheWholeFile) {
  // The bytes a reading judges, ordinary ones, and a line longer than a short one.
  const std::vector<std::string> pieces = {"A",   "BC",   "DEFGHIJ", "KLMNOPQRSTUVW",
                                           "\r",  "\n",   "\r\n",    "\n\r",
                                           "\0"s, "\x1a", "\xE9",    std::string(300, 'x')};
  std::uint32_t seed = 1994;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int file = 0; file < 400; ++file) {
    std::string bytes;
    const std::size_t count = next() % 24;
    for (std::size_t k = 0; k < count; ++k) bytes += pieces[next() % pieces.size()];
    for (const std::size_t read_size :
         {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{64}, TextFiles::kReadBlock}) {
      const std::string where = Shown(bytes) + ", reads of " + std::to_string(read_size);
      FakePlatform fake;
      fake.LimitReads(read_size);
      fake.AddFile("IN", bytes);
      TextFiles files(fake);

      files.OpenForReading(1, "IN");
      std::vector<std::string> whole;
      files.ForEachLine(1, [&](std::string_view line) { whole.emplace_back(line); });
      const TextFiles::FileNotes whole_notes = files.CloseFile(1);
      LineEndCount whole_ends;

      files.OpenForReading(1, "IN");
      std::vector<std::string> one_by_one;
      while (!files.AtEnd(1)) one_by_one.emplace_back(files.ReadLine(1).view());
      const TextFiles::FileNotes notes = files.CloseFile(1);
      EXPECT_EQ(one_by_one, whole) << where;
      EXPECT_EQ(notes.lf_lines, whole_notes.lf_lines) << where;

      // The line ends counted for the notices, as each way of reading counts them.
      for (const bool one_by_one_reading : {false, true}) {
        const OpenResult opened = fake.OpenExisting("C:\\WORK\\IN", Access::kRead);
        ASSERT_EQ(opened.error, OsError::kNone);
        LineReader reader;
        reader.Attach(fake, opened.handle, false, opened.size);
        if (one_by_one_reading) {
          while (!reader.AtEnd()) (void)reader.ReadLine();
        } else {
          reader.ForEachLine([](std::string_view) {});
        }
        const LineEndCount counted = reader.line_ends();
        (void)fake.Close(opened.handle);
        ASSERT_EQ(counted.lines, whole.size()) << where;
        if (one_by_one_reading) {
          EXPECT_EQ(counted.lone_lfs, whole_ends.lone_lfs) << where;
          EXPECT_EQ(counted.cr_lf_pairs, whole_ends.cr_lf_pairs) << where;
        } else {
          whole_ends = counted;
        }
      }

      // Without an end test, as the scratch file is read back: the same lines, then 62.
      files.OpenForReading(1, "IN");
      std::vector<std::string> untested;
      int raised = 0;
      while (raised == 0 && untested.size() <= whole.size()) {
        raised = ConditionOf([&] { untested.emplace_back(files.ReadLine(1).view()); });
      }
      files.CloseFile(1);
      EXPECT_EQ(raised, 62) << where;
      EXPECT_EQ(untested, whole) << where;
    }
  }
}

TEST_F(TextFilesTest, WriteLineAddsTheLineEndOnly) {
  std::string text;
  for (int k = 0; k < 130; ++k) text.push_back(static_cast<char>(k % 2 == 0 ? 0x80 + k : '\t'));
  ASSERT_EQ(text.size(), 130u);
  const std::string written = Written([&] { files_.WriteLine(2, text); });
  EXPECT_EQ(written.size(), 132u);
  EXPECT_EQ(written, text + "\r\n");
  EXPECT_EQ(Written([&] { files_.WriteLine(2, ""); }), "\r\n");
}

TEST_F(TextFilesTest, AFileEndsWithTheLastByteWritten) {
  const std::string written = Written([&] {
    for (int k = 1; k <= 6; ++k) files_.WriteLine(2, "row " + std::to_string(k));
    files_.WriteText(2, "last row");
  });
  EXPECT_EQ(written, "row 1\r\nrow 2\r\nrow 3\r\nrow 4\r\nrow 5\r\nrow 6\r\nlast row");
  EXPECT_EQ(Written([&] { files_.WriteText(2, "A"); }), "A");
  EXPECT_EQ(Written([&] {
              files_.WriteText(2, "A");
              files_.WriteText(2, "");
              files_.WriteText(2, "B");
            }),
            "AB");
}

TEST_F(TextFilesTest, AnExistingFileIsReplacedWhole) {
  fake_.AddFile("OUT", std::string(2000, 'o'));
  const std::string new_bytes(800, 'n');
  EXPECT_EQ(Written([&] { files_.WriteText(2, new_bytes); }), new_bytes);

  fake_.AddFile("OUT", std::string(2000, 'o'));
  EXPECT_EQ(Written([] {}), "");
  EXPECT_TRUE(fake_.Exists("OUT"));
}

TEST_F(TextFilesTest, CreatingMakesTheFileAtOnce) {
  files_.CreateForWriting(2, "NEW.HED");
  EXPECT_TRUE(fake_.Exists("C:\\WORK\\NEW.HED"));
  EXPECT_EQ(fake_.Contents("NEW.HED"), "");
  files_.CloseFile(2);
  EXPECT_EQ(fake_.Contents("NEW.HED"), "");
}

// Until the first block goes out, a run that stops early leaves the old file as it was.
TEST_F(TextFilesTest, OldContentsStayUntilTheFirstBlockOrTheClose) {
  const std::string old(2000, 'o');
  fake_.AddFile("OUT", old);
  files_.CreateForWriting(2, "OUT");
  EXPECT_EQ(fake_.Contents("OUT"), old);
  files_.WriteText(2, std::string(TextFiles::kWriteBlock, 'a'));
  EXPECT_EQ(fake_.Contents("OUT"), old) << "a full block waits for the next byte";
  files_.WriteText(2, "b");
  EXPECT_EQ(fake_.Contents("OUT"), std::string(TextFiles::kWriteBlock, 'a'));
  files_.CloseFile(2);
  EXPECT_EQ(fake_.Contents("OUT"), std::string(TextFiles::kWriteBlock, 'a') + "b");

  fake_.AddFile("OUT", old);
  files_.CreateForWriting(2, "OUT");
  files_.WriteLine(2, "short");
  EXPECT_EQ(fake_.Contents("OUT"), old);
  files_.CloseFile(2);
  EXPECT_EQ(fake_.Contents("OUT"), "short\r\n");
}

// A file that was there is cut before its first block; a file just made has nothing to cut.
TEST_F(TextFilesTest, WritesReachTheSystemInWholeBlocks) {
  fake_.AddFile("OLD", std::string(5000, 'o'));
  for (const std::string_view name : {"OLD", "NEW"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> cut =
        name == "OLD" ? std::vector<std::string>{"cut"} : std::vector<std::string>{};
    const auto then = [&](std::initializer_list<std::string> writes) {
      std::vector<std::string> transfers = cut;
      transfers.insert(transfers.end(), writes);
      return transfers;
    };
    const std::size_t before = Transfers().size();
    const auto since = [&] {
      const std::vector<std::string> all = Transfers();
      return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    };
    files_.CreateForWriting(2, std::string(name));
    for (int k = 0; k < 13; ++k) files_.WriteLine(2, std::string(98, 'x'));  // 1,300 bytes
    EXPECT_EQ(since(), then({"write", "write"}));
    files_.CloseFile(2);
    EXPECT_EQ(since(), then({"write", "write", "write"}));
    EXPECT_EQ(fake_.Contents(std::string(name)).size(), 1300u) << "the old bytes are gone";
  }
}

// Texts of every length against the block's room: a text that fits goes straight into the
// block, any other byte by byte as the block fills. Either way each block is handed on whole
// when a byte comes to a full one, the rest at the close, and the file holds every byte.
TEST_F(TextFilesTest, WritesOfEveryLengthReachTheSystemInWholeBlocks) {
  std::uint32_t seed = 7;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  files_.CreateForWriting(2, "OUT");
  std::string written;
  std::size_t blocks = 0;
  std::size_t waiting = 0;
  for (int k = 0; k < 600; ++k) {
    // Lengths near the room the block has left and near whole blocks, and any other.
    const std::size_t room = TextFiles::kWriteBlock - waiting;
    const std::size_t choices[] = {room,      room - 1,      room + 1, room - 2,
                                   room + 2,  next() % 1100, 0,        TextFiles::kWriteBlock,
                                   next() % 8};
    const std::size_t length = choices[next() % std::size(choices)] % 1200;
    const std::string text(length, static_cast<char>('a' + k % 26));
    const bool line = next() % 2 == 0;
    if (line) {
      files_.WriteLine(2, text);
    } else {
      files_.WriteText(2, text);
    }
    for (const char c : text + (line ? "\r\n" : "")) {
      if (waiting == TextFiles::kWriteBlock) {
        ++blocks;
        waiting = 0;
      }
      ++waiting;
      written.push_back(c);
    }
    ASSERT_EQ(Transfers().size(), blocks) << "write " << k << " of " << length;
    ASSERT_EQ(fake_.Contents("OUT"), written.substr(0, blocks * TextFiles::kWriteBlock))
        << "write " << k << " of " << length;
  }
  files_.CloseFile(2);
  EXPECT_EQ(Transfers().size(), blocks + (waiting > 0 ? 1 : 0));
  EXPECT_EQ(fake_.Contents("OUT"), written);
}

// Lines written together go out as the same lines written one by one: the same bytes, the
// same blocks handed on at the same moments, from every place in a block and with lines that
// fit its room, fill it or run past it; and a misused number is the same condition.
TEST_F(TextFilesTest, LinesWrittenTogetherAreTheLinesWrittenOneByOne) {
  const std::size_t starts[] = {0, 100, 505, 509, 510, 511, 512, 1023};
  const std::vector<std::vector<std::size_t>> row_sets = {{0},
                                                          {10},
                                                          {509},
                                                          {510},
                                                          {511},
                                                          {512},
                                                          {80, 80, 80, 80, 80, 80, 80},
                                                          {0, 0},
                                                          {500, 10, 1200, 0, 3},
                                                          {509, 1, 0, 511}};
  for (const std::size_t start : starts) {
    for (const auto& rows : row_sets) {
      for (const bool end_last : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "from " << start << ", " << rows.size()
                                          << " rows, the last ended: " << end_last);
        std::vector<std::string> texts;
        for (std::size_t k = 0; k < rows.size(); ++k) {
          texts.emplace_back(rows[k], static_cast<char>('a' + k));
        }
        const std::vector<std::string_view> lines(texts.begin(), texts.end());
        const auto run = [&](std::string name, bool together) {
          const std::size_t before = fake_.Log().size();
          files_.CreateForWriting(2, name);
          files_.WriteText(2, std::string(start, 's'));
          if (together) {
            files_.WriteLines(2, lines, end_last);
          } else {
            for (std::size_t k = 0; k + 1 < lines.size(); ++k) files_.WriteLine(2, lines[k]);
            if (end_last) {
              files_.WriteLine(2, lines.back());
            } else {
              files_.WriteText(2, lines.back());
            }
          }
          std::vector<std::string> calls;  // the writes before the close, then the close's
          for (std::size_t k = before; k < fake_.Log().size(); ++k) {
            calls.push_back(fake_.Log()[k].substr(0, fake_.Log()[k].find(' ')));
          }
          files_.CloseFile(2);
          return std::make_pair(calls, fake_.Contents(name));
        };
        EXPECT_EQ(run("TOGETHER", true), run("ONE", false));
      }
    }
  }
  const std::vector<std::string_view> lines = {"x", "y"};
  for (const int number : {0, 3, 256}) {
    EXPECT_EQ(ConditionOf([&] { files_.WriteLines(number, lines, true); }),
              ConditionOf([&] { files_.WriteLine(number, "x"); }))
        << number;
  }
  fake_.AddFile("IN", "x\r\n");
  files_.OpenForReading(1, "IN");
  EXPECT_EQ(ConditionOf([&] { files_.WriteLines(1, lines, false); }),
            ConditionOf([&] { files_.WriteLine(1, "x"); }));
  files_.CloseFile(1);
}

TEST_F(TextFilesTest, ANumberIsOpenedUsedAndClosedAgain) {
  fake_.AddFile("A", "line\r\n");
  files_.OpenForReading(7, "A");
  EXPECT_EQ(files_.ReadLine(7).view(), "line");
  files_.CloseFile(7);
  files_.CreateForWriting(7, "A");
  files_.WriteLine(7, "other");
  files_.CloseFile(7);
  files_.OpenForReading(7, "A");
  EXPECT_EQ(files_.ReadLine(7).view(), "other");
  files_.CloseFile(7);
  EXPECT_EQ(fake_.OpenHandles(), 0);
}

TEST_F(TextFilesTest, ClosingANumberThatIsNotOpenDoesNothing) {
  fake_.AddFile("A", "x");
  files_.OpenForReading(3, "A");
  const auto log = fake_.Log();
  for (const int number : {-1, 0, 1, 2, 4, 255, 256}) files_.CloseFile(number);
  EXPECT_EQ(fake_.Log(), log);
  files_.CloseFile(3);
  files_.CloseFile(3);
  EXPECT_EQ(fake_.Log().size(), log.size() + 1);
  EXPECT_EQ(fake_.OpenHandles(), 0);
}

TEST_F(TextFilesTest, CloseAllWritesWhatIsWaiting) {
  fake_.AddFile("IN", "x\r\n");
  files_.OpenForReading(1, "IN");
  files_.CreateForWriting(2, "OUT1");
  files_.CreateForWriting(255, "OUT2");
  files_.WriteText(2, "first");
  files_.WriteLine(255, "second");
  files_.CloseAll();
  EXPECT_EQ(fake_.Contents("OUT1"), "first");
  EXPECT_EQ(fake_.Contents("OUT2"), "second\r\n");
  EXPECT_EQ(fake_.OpenHandles(), 0);
  EXPECT_EQ(files_.FirstOpen(), 0);
}

TEST_F(TextFilesTest, MisusedNumbersAndNames) {
  fake_.AddFile("IN", "x\r\n");
  fake_.AddFile("C:\\LISTS\\DIR1", "x\r\n");
  files_.OpenForReading(1, "IN");
  files_.CreateForWriting(2, "OUT");
  struct Case {
    std::string_view what;
    std::function<void()> call;
    int condition;
  };
  const Case kCases[] = {
      {"empty name", [&] { files_.OpenForReading(3, ""); }, 52},
      {"number 0", [&] { files_.OpenForReading(0, "IN"); }, 52},
      {"number 256", [&] { files_.CreateForWriting(256, "X"); }, 52},
      {"end test of a number not open", [&] { (void)files_.AtEnd(3); }, 52},
      {"read of a number not open", [&] { (void)files_.ReadLine(3); }, 52},
      {"write of a number not open", [&] { files_.WriteText(3, "x"); }, 52},
      {"line to number 0", [&] { files_.WriteLine(0, "x"); }, 52},
      {"end test while writing", [&] { (void)files_.AtEnd(2); }, 54},
      {"text while reading", [&] { files_.WriteText(1, "x"); }, 54},
      {"line while reading", [&] { files_.WriteLine(1, "x"); }, 54},
      {"read while writing", [&] { (void)files_.ReadLine(2); }, 62},
      {"number open for reading", [&] { files_.OpenForReading(1, "C:\\LISTS\\DIR1"); }, 55},
      {"number open for writing", [&] { files_.CreateForWriting(2, "OTHER"); }, 55},
      {"name open under another number", [&] { files_.CreateForWriting(3, "c:\\work\\in"); }, 55},
      {"same name while writing", [&] { files_.CreateForWriting(4, "OUT"); }, 55},
      {"wildcard to read", [&] { files_.OpenForReading(3, "*.CFG"); }, 64},
      {"wildcard to write", [&] { files_.CreateForWriting(3, "DIR?.HED"); }, 64},
      {"wildcard before the number", [&] { files_.OpenForReading(300, "*"); }, 64},
      {"refused name", [&] { files_.CreateForWriting(3, "A+B"); }, 64},
      {"missing file", [&] { files_.OpenForReading(3, "NOSUCH"); }, 53},
      {"missing directory", [&] { files_.OpenForReading(3, "C:\\NODIR\\X"); }, 76},
      {"missing directory to write", [&] { files_.CreateForWriting(3, "C:\\NODIR\\X"); }, 76},
      {"another drive, relative", [&] { files_.OpenForReading(3, "D:X"); }, 68},
      {"another drive, absolute", [&] { files_.OpenForReading(3, "D:\\X"); }, 76},
      {"a directory to read", [&] { files_.OpenForReading(3, "C:\\LISTS"); }, 75},
      {"a directory to write", [&] { files_.CreateForWriting(3, "C:\\LISTS"); }, 75},
  };
  for (const auto& c : kCases) {
    const auto file_calls = FileCalls();
    const int handles = fake_.OpenHandles();
    EXPECT_EQ(ConditionOf(c.call), c.condition) << c.what;
    EXPECT_EQ(fake_.OpenHandles(), handles) << c.what << " leaves no handle behind";
    EXPECT_FALSE(fake_.Exists("OTHER") || fake_.Exists("X") || fake_.Exists("C:\\NODIR\\X"))
        << c.what << " creates nothing";
    if (c.condition == 52 || c.condition == 54 || c.condition == 64 || c.condition == 68) {
      EXPECT_EQ(FileCalls(), file_calls) << c.what << " asks the system for no file";
    }
  }
  // The files that were open stay usable.
  EXPECT_EQ(files_.ReadLine(1).view(), "x");
  files_.WriteText(2, "y");
  files_.CloseAll();
  EXPECT_EQ(fake_.Contents("OUT"), "y");
}

TEST_F(TextFilesTest, AReadOnlyFileIsRefusedForWritingAndKept) {
  fake_.AddFile("RO", "keep");
  fake_.SetReadOnly("RO");
  EXPECT_EQ(ConditionOf([&] { files_.CreateForWriting(2, "RO"); }), 75);
  EXPECT_EQ(fake_.Contents("RO"), "keep");
  files_.OpenForReading(2, "RO");  // the number is free and the file readable
  EXPECT_EQ(files_.ReadLine(2).view(), "keep");
}

// Each refusal of the system, by meaning, becomes the condition the user is shown.
TEST_F(TextFilesTest, RefusedOpensBecomeTheirConditions) {
  for (const auto& c : testing::kOsErrorMeanings) {
    const auto error = static_cast<int>(c.error);
    {
      FakePlatform fake;
      FaultPlatform faults(fake);
      TextFiles files(faults);
      fake.AddFile("C:\\WORK\\F", "old");
      faults.FailFrom(1, c.error, kOnce);  // the open
      EXPECT_EQ(ConditionOf([&] { files.OpenForReading(4, "C:\\WORK\\F"); }), c.reading)
          << "reading, error " << error;
      EXPECT_EQ(files.FirstOpen(), 0);
    }
    if (c.writing != 0) {
      FakePlatform fake;
      FaultPlatform faults(fake);
      TextFiles files(faults);
      fake.AddFile("C:\\WORK\\F", "old");
      faults.FailFrom(1, c.error, kOnce);
      EXPECT_EQ(ConditionOf([&] { files.CreateForWriting(4, "C:\\WORK\\F"); }), c.writing)
          << "writing, error " << error;
      EXPECT_EQ(files.FirstOpen(), 0);
      EXPECT_EQ(fake.Contents("F"), "old");
    }
    {
      FakePlatform fake;
      FaultPlatform faults(fake);
      TextFiles files(faults);
      faults.FailFrom(1, c.error, kOnce);  // the opening for writing, of a file it would make
      EXPECT_EQ(ConditionOf([&] { files.CreateForWriting(4, "C:\\WORK\\F"); }), c.creating)
          << "creating, error " << error;
      EXPECT_EQ(files.FirstOpen(), 0);
      EXPECT_EQ(fake.OpenHandles(), 0);
    }
  }
}

TEST_F(TextFilesTest, RefusedTransfersBecomeTheirConditions) {
  struct Case {
    OsError error;
    int condition;
    int on_device;  // the same failure of a character device
  };
  constexpr Case kCases[] = {
      {OsError::kIo, 57, 57},
      {OsError::kAccessDenied, 75, 75},
      {OsError::kSharingViolation, 70, 70},
      {OsError::kWriteProtected, 70, 70},
      {OsError::kUnknownUnit, 68, 68},
      {OsError::kNotReady, 71, 24},  // a drive is not ready; a device times out
      {OsError::kUnknownMedia, 72, 72},
      {OsError::kWriteFault, 25, 25},
      {OsError::kOutOfPaper, 27, 27},
  };
  for (const auto& c : kCases) {
    const auto error = static_cast<int>(c.error);
    {
      FakePlatform fake;
      FaultPlatform faults(fake);
      TextFiles files(faults);
      fake.AddFile("C:\\WORK\\PRN", "line\r\n");
      fake.MakeCharacterDevice("PRN");
      files.OpenForReading(1, "C:\\WORK\\PRN");
      faults.FailFrom(2, c.error, kOnce);
      EXPECT_EQ(ConditionOf([&] { (void)files.AtEnd(1); }), c.on_device)
          << "device read, " << error;
      fake.AddFile("C:\\WORK\\LPT", "");
      fake.MakeCharacterDevice("LPT");
      files.CreateForWriting(2, "C:\\WORK\\LPT");
      fake.FailWritesTo("LPT", c.error);
      EXPECT_EQ(ConditionOf([&] { files.WriteText(2, "x"); }), c.on_device)
          << "device write, " << error;
    }
    {
      FakePlatform fake;
      FaultPlatform faults(fake);
      TextFiles files(faults);
      fake.AddFile("C:\\WORK\\F", "line\r\n");
      files.OpenForReading(1, "C:\\WORK\\F");
      faults.FailFrom(2, c.error, kOnce);  // the first read
      EXPECT_EQ(ConditionOf([&] { (void)files.AtEnd(1); }), c.condition) << "read, " << error;
      EXPECT_EQ(files.FirstOpen(), 1) << "a failed read leaves the file open";
    }
    {
      FakePlatform fake;
      TextFiles files(fake);
      fake.AddFile("C:\\WORK\\F", "old");
      files.CreateForWriting(2, "C:\\WORK\\F");
      fake.FailWritesTo("F", c.error);
      files.WriteText(2, "new");
      EXPECT_EQ(ConditionOf([&] { files.CloseFile(2); }), c.condition) << "write, " << error;
      EXPECT_EQ(files.FirstOpen(), 0) << "a failed close leaves the file closed";
      EXPECT_EQ(fake.OpenHandles(), 0);
      EXPECT_EQ(fake.Contents("F"), "old");
    }
    {
      FakePlatform fake;
      TextFiles files(fake);
      files.CreateForWriting(2, "C:\\WORK\\F");
      fake.FailWritesTo("F", c.error);
      EXPECT_EQ(ConditionOf([&] { files.WriteText(2, std::string(600, 'x')); }), c.condition)
          << "write of the first block, " << error;
      EXPECT_EQ(fake.Contents("F"), "");
    }
  }
}

TEST(TextFiles, AFailingCloseOfAFileReadIsNotAFailure) {
  FakePlatform fake;
  FaultPlatform faults(fake);
  TextFiles files(faults);
  fake.AddFile("C:\\WORK\\F", "x");
  files.OpenForReading(1, "C:\\WORK\\F");
  faults.FailFrom(2, OsError::kIo, kOnce);  // the close
  EXPECT_EQ(ConditionOf([&] { files.CloseFile(1); }), 0);
  EXPECT_EQ(files.FirstOpen(), 0);
}

// A full disk keeps the bytes that reached it, closes the file and frees its number.
// A first block that reaches past every old byte replaces the old contents without a cut;
// should the write store less than the old contents, the cut follows it. The file holds
// just what the system took, as when the cut comes first.
TEST_F(TextFilesTest, AFirstBlockThatReplacesEveryOldByteNeedsNoCut) {
  enum class Fault { kNone, kWriteFails, kWriteAndCutFail, kDiskFull };
  struct Case {
    std::string_view what;
    std::size_t old_size;
    Fault fault;
    std::vector<std::string> transfers;
    std::string_view expected;  // of the 18 new bytes "new contents\r\nxx\r\n"
    int condition;
  };
  const std::string fresh = "new contents\r\nxx\r\n";
  const Case kCases[] = {
      {"as long", 18, Fault::kNone, {"write"}, fresh, 0},
      {"shorter", 10, Fault::kNone, {"write"}, fresh, 0},
      {"longer", 19, Fault::kNone, {"cut", "write"}, fresh, 0},
      {"a failing write", 18, Fault::kWriteFails, {"write", "cut"}, "", 57},
      {"a failing write and cut",
       18,
       Fault::kWriteAndCutFail,
       {"write", "cut"},
       "oooooooooooooooooo",
       57},
      {"a full disk", 10, Fault::kDiskFull, {"write"}, "new contents\r", 61},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    FaultPlatform faults(fake);
    TextFiles files(faults);
    fake.AddFile("OUT", std::string(c.old_size, 'o'));
    files.CreateForWriting(2, "OUT");
    files.WriteLine(2, "new contents");
    files.WriteLine(2, "xx");
    if (c.fault == Fault::kWriteFails)
      faults.FailFrom(faults.FailableCalls() + 1, OsError::kIo, kOnce);
    if (c.fault == Fault::kWriteAndCutFail) fake.FailWritesTo("OUT", OsError::kIo);
    if (c.fault == Fault::kDiskFull) fake.LimitDisk(13);
    EXPECT_EQ(ConditionOf([&] { files.CloseFile(2); }), c.condition);
    // The calls as the files made them, the one made to fail among them.
    std::vector<std::string> transfers;
    for (const auto& entry : faults.Calls()) {
      const std::string call = entry.substr(0, entry.find(' '));
      if (call == "write" || call == "cut") transfers.push_back(call);
    }
    EXPECT_EQ(transfers, c.transfers);
    EXPECT_EQ(fake.Contents("OUT"), c.expected);
  }
}

TEST_F(TextFilesTest, DiskFullKeepsWhatTheDiskTook) {
  std::string text;
  for (int k = 0; k < 1200; ++k) text.push_back(static_cast<char>('A' + k % 26));
  fake_.LimitDisk(1000);
  files_.CreateForWriting(2, "OUT");
  EXPECT_EQ(ConditionOf([&] { files_.WriteText(2, text); }), 61);
  EXPECT_EQ(fake_.Contents("OUT"), text.substr(0, 1000));
  EXPECT_EQ(fake_.OpenHandles(), 0);
  EXPECT_EQ(files_.FirstOpen(), 0);
  EXPECT_EQ(ConditionOf([&] { files_.WriteText(2, "more"); }), 52);
  files_.CloseFile(2);  // nothing left to close
  EXPECT_EQ(fake_.Contents("OUT"), text.substr(0, 1000));
  fake_.AddFile("IN", "x");
  files_.OpenForReading(2, "IN");
}

TEST_F(TextFilesTest, DiskFullAtTheCloseKeepsWhatTheDiskTook) {
  fake_.AddFile("OTHER", std::string(40, 'o'));
  fake_.LimitDisk(100);
  files_.CreateForWriting(2, "OUT");
  files_.WriteLine(2, std::string(98, 'x'));
  EXPECT_EQ(ConditionOf([&] { files_.CloseFile(2); }), 61);
  EXPECT_EQ(fake_.Contents("OUT"), std::string(60, 'x'));
  EXPECT_EQ(fake_.OpenHandles(), 0);
  EXPECT_EQ(files_.FirstOpen(), 0);
}

// A disk that refuses a write as full, even the first one that empties the old file, gives
// the number up like any other full disk.
TEST_F(TextFilesTest, ARefusedWriteOnAFullDiskFreesTheNumber) {
  fake_.AddFile("OUT", "old");
  files_.CreateForWriting(2, "OUT");
  fake_.FailWritesTo("OUT", OsError::kNoSpace);
  EXPECT_EQ(ConditionOf([&] { files_.WriteText(2, std::string(600, 'x')); }), 61);
  EXPECT_EQ(files_.FirstOpen(), 0);
  EXPECT_EQ(fake_.OpenHandles(), 0);
}

}  // namespace
}  // namespace zul

namespace zul {
namespace {

// Which files read as lines are told as having LF line ends, whatever the reads' sizes: the
// count of LFs with no CR before them runs across block ends and stops at a Ctrl-Z.
TEST(LfLineEnds, AreToldOnlyForFilesWhoseLineEndsAreLfAlone) {
  struct Case {
    std::string_view name;
    std::string bytes;
    bool told;
    std::uint64_t lines;
  };
  const Case kCases[] = {
      {"LF line ends", "one\ntwo\nthree\n", true, 1},
      {"a stray LF in a DOS file", "one\r\nA.ZIP\n 100\r\nthree\r\n", false, 3},
      {"two stray LFs in a DOS file of more pairs", "a\nb\r\nc\nd\r\ne\r\n", false, 3},
      {"as many lone LFs as pairs", "a\nb\nc\r\nd\r\n", false, 2},
      {"LF line ends after one DOS line", "DOS\r\none\ntwo\nthree\n", true, 2},
      {"a single LF", "one\ntwo", false, 1},
      {"CR LF pairs across every read", std::string(1000, 'x') + "\r\n" + "y\r\n", false, 2},
      {"LFs after a Ctrl-Z are not read",
       "one\r\n\x1A"
       "a\nb\nc\n",
       false, 1},
      {"CR LF with a NUL between", std::string("a\r\0\nb\r\0\nc\r\n", 11), true, 3},
  };
  for (const std::size_t read_size :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{64}, TextFiles::kReadBlock}) {
    for (const auto& c : kCases) {
      FakePlatform fake;
      fake.LimitReads(read_size);
      fake.AddFile("IN", c.bytes);
      TextFiles files(fake);
      files.OpenForReading(1, "IN");
      while (!files.AtEnd(1)) (void)files.ReadLine(1);
      const TextFiles::FileNotes notes = files.CloseFile(1);
      const std::string where = std::string(c.name) + ", reads of " + std::to_string(read_size);
      // The close tells what the notices after the run hold.
      EXPECT_EQ(notes.lf_lines, c.told ? std::optional(c.lines) : std::nullopt) << where;
      ASSERT_EQ(files.noted_files().size(), c.told ? 1u : 0u) << where;
      if (c.told) {
        EXPECT_EQ(files.noted_files()[0].name, "IN") << where;
        EXPECT_TRUE(files.noted_files()[0].lf_line_ends) << where;
        EXPECT_EQ(files.noted_files()[0].lines, c.lines) << where;
      }
    }
  }
}

}  // namespace
}  // namespace zul

namespace zul {
namespace {

// Which files read as lines are told as starting with a UTF-8 byte-order mark, whatever the
// reads' sizes: only the data's first three bytes count, and the lines keep the mark.
TEST(ByteOrderMark, IsToldOnlyForFilesThatStartWithIt) {
  struct Case {
    std::string_view name;
    std::string bytes;
    bool told;
  };
  const Case kCases[] = {
      {"the mark, then DOS lines",
       "\xEF\xBB\xBF"
       "3\r\nA\r\n",
       true},
      {"the mark alone", "\xEF\xBB\xBF", true},
      {"two bytes of it", "\xEF\xBB", false},
      {"the mark after a blank",
       " \xEF\xBB\xBF"
       "3\r\n",
       false},
      {"the mark in the second line",
       "3\r\n\xEF\xBB\xBF"
       "A\r\n",
       false},
      {"a start that differs in its last byte",
       "\xEF\xBB\xBE"
       "3\r\n",
       false},
      {"an empty file", "", false},
  };
  for (const std::size_t read_size :
       {std::size_t{1}, std::size_t{2}, std::size_t{64}, TextFiles::kReadBlock}) {
    for (const auto& c : kCases) {
      FakePlatform fake;
      fake.LimitReads(read_size);
      fake.AddFile("IN", c.bytes);
      TextFiles files(fake);
      files.OpenForReading(1, "IN");
      std::string first;
      if (!files.AtEnd(1)) first = std::string(files.ReadLine(1).view());
      while (!files.AtEnd(1)) (void)files.ReadLine(1);
      EXPECT_EQ(files.CloseFile(1).byte_order_mark, c.told);
      const std::string where = std::string(c.name) + ", reads of " + std::to_string(read_size);
      ASSERT_EQ(files.noted_files().size(), c.told ? 1u : 0u) << where;
      if (c.told) {
        EXPECT_EQ(files.noted_files()[0].name, "IN") << where;
        EXPECT_TRUE(files.noted_files()[0].byte_order_mark) << where;
        EXPECT_FALSE(files.noted_files()[0].lf_line_ends) << where;
        EXPECT_EQ(first.substr(0, 3), "\xEF\xBB\xBF") << where;  // the line as it always was
      }
    }
  }
}

}  // namespace
}  // namespace zul
