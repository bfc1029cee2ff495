#include "conventions/file_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/run_time_condition.h"
#include "fake_platform.h"
#include "test_support.h"

namespace zul {
namespace {

using testing::Shown;

using namespace std::string_literals;
using namespace std::string_view_literals;

// The full name, or "#n" for the condition n that refused the name.
std::string Expanded(std::string_view name, Platform& platform) {
  try {
    return ExpandFileName(name, platform).full_name;
  } catch (const RunTimeCondition& raised) {
    return "#" + std::to_string(raised.number());
  }
}

// A relative name of exactly n characters that the rules take as it stands: components of
// seven letters, each with its separator.
std::string RelativeNameOfLength(std::size_t n) {
  std::string name;
  while (name.size() < n) name += (name.size() % 8 == 7) ? '\\' : 'A';
  return name;
}

struct NameCase {
  std::string_view name;
  std::string_view expected;  // the full name, or "#n" for condition n
};

// The working directory is C:\WORK.
const NameCase kNameCases[] = {
    {"c:\\lists\\dir3", "C:\\LISTS\\DIR3"},
    {"ZUL.CFG", "C:\\WORK\\ZUL.CFG"},
    {"zul.cfg", "C:\\WORK\\ZUL.CFG"},
    {"..\\X", "C:\\X"},
    {"C:\\LISTSDIR3", "C:\\LISTSDIR.3"},  // a ninth character starts the extension
    {"C:\\LISTSDIR3.HED", "#64"},         // ...so the written dot is a second one
    {"ABCDEFGHIJ", "C:\\WORK\\ABCDEFGH.IJ"},
    {"ABCDEFGH", "C:\\WORK\\ABCDEFGH"},
    {"ABCDEFGH.IJKLMNOPQ", "C:\\WORK\\ABCDEFGH.IJKLMNOPQ"},  // an extension of any length
    {"ABCDEFGHI.", "#64"},
    {"A.B.C", "#64"},
    {"A.", "C:\\WORK\\A."},
    {".X", "C:\\WORK\\.X"},  // an extension with an empty name part
    {".X.Y", "#64"},
    {"A B", "C:\\WORK\\A B"},  // blanks are ordinary characters
    {" ", "C:\\WORK\\ "},
    {"A+B", "#64"},
    {"A\xE9", "#64"},
    {"", "#52"},
    // Drives and the start of the path.
    {"C:", "C:\\WORK\\"},
    {"c:x", "C:\\WORK\\X"},
    {"C:\\", "C:\\"},
    {"\\X", "C:\\X"},
    {"/X", "C:/X"},
    {"C:/LISTS/DIR3", "C:/LISTS/DIR3"},  // separators stay as written
    {"C:\\A\\\\B", "C:\\A\\\\B"},
    {"D:X", "#68"},  // no current directory on another drive
    {"d:", "#68"},
    {"D:\\X", "D:\\X"},  // the system finds no such path
    // "." and ".." components, inside the name and at its end.
    {".\\X", "C:\\WORK\\X"},
    {"X\\.\\Y", "C:\\WORK\\X\\Y"},
    {"X\\..\\Y", "C:\\WORK\\Y"},
    {"X/../Y", "C:\\WORK\\Y"},
    {"X\\.", "C:\\WORK\\X"},
    {"X\\..", "C:\\WORK"},
    {".", "C:\\WORK"},
    {"..", "C:\\"},  // the root keeps its separator
    {"C:\\A\\..", "C:\\"},
    {"C:\\.", "C:\\"},
    {"C:\\A\\.\\..\\B", "C:\\B"},
    {"C:\\A\\B\\..\\..\\C", "C:\\C"},
    {"..\\..", "#64"},  // above the root
    {"..\\..\\X", "#64"},
    {"C:\\..", "#64"},
    {"\\..\\X", "#64"},
    {"C:..\\..", "#64"},
    {"...", "#64"},
    {"..X", "#64"},
    {"X\\...\\Y", "#64"},
    {".. ", "#64"},
    // Wildcards are names like any other here; the caller refuses them.
    {"*.CFG", "C:\\WORK\\*.CFG"},
    {"DIR?.HED", "C:\\WORK\\DIR?.HED"},
    // Device words.
    {"LPT1:", "#64"},
    {"lpt1:", "#64"},
    {"Cons:X", "#64"},
    {"KYBD:", "#64"},
    {"SCRN:", "#64"},
    {"COM1:", "#64"},
    {"COM2:", "#64"},
    {"LPT2:", "#64"},
    {"LPT3:", "#64"},
    {"PIPE:", "#64"},
    {"LPT1", "C:\\WORK\\LPT1"},
    {"LPT1X", "C:\\WORK\\LPT1X"},
};

TEST(ExpandFileName, FormsNamesByTheRules) {
  FakePlatform fake;
  for (const auto& c : kNameCases) {
    EXPECT_EQ(Expanded(c.name, fake), c.expected) << Shown(c.name);
  }
}

TEST(ExpandFileName, MarksWildcards) {
  FakePlatform fake;
  EXPECT_TRUE(ExpandFileName("*.CFG", fake).wildcard);
  EXPECT_TRUE(ExpandFileName("C:\\LISTS\\DIR?", fake).wildcard);
  EXPECT_TRUE(ExpandFileName("A*\\B", fake).wildcard);
  EXPECT_FALSE(ExpandFileName("C:\\LISTS\\DIR3", fake).wildcard);
}

// A device word is known before the drive or the directory is asked for.
TEST(ExpandFileName, DeviceWordsAskNothing) {
  FakePlatform fake;
  EXPECT_EQ(Expanded("lpt1:x", fake), "#64");
  EXPECT_EQ(fake.Log(), std::vector<std::string>{});
}

TEST(ExpandFileName, RefusesEveryByteTheRulesRefuse) {
  FakePlatform fake;
  constexpr std::string_view kRefused = "\"+,:;<=>[]|";
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const bool refused = byte < 0x20 || byte >= 0x7F || kRefused.find(c) != std::string_view::npos;
    const std::string name = "AB"s + c + "D";
    const std::string result = Expanded(name, fake);
    if (refused) {
      EXPECT_EQ(result, "#64") << "byte " << byte;
    } else {
      EXPECT_NE(result.front(), '#') << "byte " << byte;
    }
  }
}

TEST(ExpandFileName, HoldsAtMost129Characters) {
  FakePlatform fake;
  const std::string absolute = "C:\\" + RelativeNameOfLength(126);
  ASSERT_EQ(absolute.size(), 129u);
  EXPECT_EQ(Expanded(absolute, fake), absolute);
  EXPECT_EQ(Expanded(absolute + "B", fake), "#64");

  const std::string relative = RelativeNameOfLength(129 - 8);  // after "C:\WORK\"
  EXPECT_EQ(Expanded(relative, fake), "C:\\WORK\\" + relative);
  EXPECT_EQ(Expanded(relative + "B", fake), "#64");
  // The same for a name of one component, an extension of any length making it long.
  const std::string one = "dir1." + std::string(129 - 8 - 5, 'h');
  EXPECT_EQ(Expanded(one, fake), "C:\\WORK\\DIR1." + std::string(129 - 8 - 5, 'H'));
  EXPECT_EQ(Expanded(one + "h", fake), "#64");

  // A ninth character's dot counts too.
  const std::string eight = "C:\\" + RelativeNameOfLength(116) + "\\ABCDEFGH";
  ASSERT_EQ(eight.size(), 128u);
  EXPECT_EQ(Expanded(eight, fake), eight);
  EXPECT_EQ(Expanded(eight + "I", fake), "#64");
  const std::string seven = "C:\\" + RelativeNameOfLength(115) + "\\ABCDEFGH";
  EXPECT_EQ(Expanded(seven + "I", fake), seven + ".I");

  // The limit holds for every character taken, even one that a ".." later removes.
  const std::string deep = "C:\\" + RelativeNameOfLength(120);
  ASSERT_EQ(deep.back(), '\\');
  EXPECT_EQ(Expanded(deep + "ABC\\..", fake), deep.substr(0, deep.size() - 1));
  EXPECT_EQ(Expanded(deep + "ABCDE\\..", fake), "#64");
}

// A deep working directory would leave a relative name no room at all: the full name gets
// the room the directory takes beyond what a reported one could have.
TEST(ExpandFileName, ADeepWorkingDirectoryLeavesRoomForTheName) {
  FakePlatform fake;
  std::string directory;
  while (directory.size() < 100) directory += directory.size() % 10 == 9 ? '\\' : 'd';
  directory.back() = 'd';
  ASSERT_EQ(directory.size(), 100u);
  fake.SetWorkingDirectory(directory);

  // "C:\" + 100 + "\" is 104 characters; 129 + 37 leaves 62 for the name.
  const std::string name = RelativeNameOfLength(62);
  EXPECT_EQ(Expanded(name, fake), "C:\\" + directory + "\\" + name);
  EXPECT_EQ(Expanded(name + "B", fake), "#64");
  // The working directory keeps its case.
  EXPECT_EQ(Expanded("zul.cfg", fake), "C:\\" + directory + "\\ZUL.CFG");
  EXPECT_EQ(Expanded("..\\X", fake),
            "C:\\" + directory.substr(0, directory.find_last_of('\\')) + "\\X");
  // A name from the root gets no more than its own 129.
  const std::string absolute = "C:\\" + RelativeNameOfLength(126);
  EXPECT_EQ(Expanded(absolute, fake), absolute);
  EXPECT_EQ(Expanded(absolute + "B", fake), "#64");
}

TEST(ExpandFileName, WorksFromTheRootAndKeepsTheDirectorysCase) {
  FakePlatform fake;
  fake.SetWorkingDirectory("");
  EXPECT_EQ(Expanded("X", fake), "C:\\X");
  EXPECT_EQ(Expanded("..", fake), "#64");
  EXPECT_EQ(Expanded(".", fake), "C:\\");
  fake.SetWorkingDirectory("home\\Ann");
  EXPECT_EQ(Expanded("x", fake), "C:\\home\\Ann\\X");
  EXPECT_EQ(Expanded("..\\..\\x", fake), "C:\\X");
}

// The generator forms its names from a configured prefix and "DIR" and a number. Whatever
// the prefix, the name handed to the system is one the rules allow: it cannot climb out
// with "..", carry a control byte, or run past the limit.
void ExpectHarmless(std::string_view name, Platform& platform) {
  ExpandedName expanded;
  try {
    expanded = ExpandFileName(name, platform);
  } catch (const RunTimeCondition& raised) {
    EXPECT_TRUE(raised.number() == 52 || raised.number() == 64 || raised.number() == 68)
        << Shown(name) << " raised " << raised.number();
    return;
  }
  const std::string& full = expanded.full_name;
  ASSERT_GE(full.size(), 3u) << Shown(name);
  EXPECT_LE(full.size(), kFullNameLimit) << Shown(name);
  EXPECT_EQ(full[1], ':') << Shown(name);
  EXPECT_TRUE(full[2] == '\\' || full[2] == '/') << Shown(name) << " -> " << Shown(full);
  constexpr std::string_view kRefused = "\"+,:;<=>[]|";
  std::string component;
  const std::string path = full.substr(2) + "\\";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '/') {
      EXPECT_NE(component, ".") << Shown(name) << " -> " << Shown(full);
      EXPECT_NE(component, "..") << Shown(name) << " -> " << Shown(full);
      EXPECT_LE(std::count(component.begin(), component.end(), '.'), 1)
          << Shown(name) << " -> " << Shown(full);
      component.clear();
      continue;
    }
    EXPECT_TRUE(byte >= 0x20 && byte < 0x7F && kRefused.find(c) == std::string_view::npos)
        << Shown(name) << " -> " << Shown(full);
    EXPECT_FALSE(c >= 'a' && c <= 'z') << Shown(name) << " -> " << Shown(full);
    if ((c == '*' || c == '?') && !expanded.wildcard) {
      ADD_FAILURE() << Shown(name) << " holds a wildcard not marked as one";
    }
    component.push_back(c);
  }
}

TEST(ExpandFileName, NoPrefixLeadsOutsideTheRules) {
  FakePlatform fake;
  const std::string hostile[] = {
      "..\\..\\..\\etc\\",
      "..\\..\\..\\..\\..\\..\\..\\..\\etc\\",
      "\\..\\x\\",
      "C:\\a\\..\\..\\b\\",
      "C:/a/../../b/",
      "../../",
      "..\\",
      ".\\..\\.\\..\\",
      "...\\",
      "....\\",
      ". .\\",
      ".. \\",
      " ..\\",
      "..\t\\",
      "..\0\\"s,
      "\0"s,
      "A\0B\\"s,
      "A\rB\\",
      "A\nB\\",
      "\r\n",
      "A\x1b[2J\\",
      "A\x7f\\",
      "\xff\\",
      "A:B\\",
      "C:\\A:\\",
      "C::\\",
      ":\\",
      "\\\\server\\share\\",
      "//server/share/",
      "*",
      "?",
      "*\\..\\",
      "\\:\\",
      ".:\\",
      "\x01:\\",
      "\x01:",
      std::string(200, '\\'),
      std::string(200, 'A'),
      std::string(126, 'A') + "\\",
      "C:\\" + std::string(120, 'A') + "\\..\\..\\",
      "C:\\" + RelativeNameOfLength(122),
  };
  for (const auto& prefix : hostile) {
    ExpectHarmless(prefix + "DIR1", fake);
    ExpectHarmless(prefix + "DIR1.HED", fake);
    ExpectHarmless(prefix, fake);
  }
}

// Every short string of troublesome pieces, as a prefix to "DIR12".
TEST(ExpandFileName, NoMixOfTroublesomePiecesLeadsOutsideTheRules) {
  FakePlatform fake;
  fake.SetWorkingDirectory("WORK\\SUB");
  const std::string pieces[] = {"..", ".", "\\", "/",   "C:", ":",    "A", "ABCDEFGHI",
                                "*",  "?", " ",  "\0"s, "\r", "\xE9", "+"};
  std::vector<std::string> prefixes = {""};
  for (int depth = 0; depth < 4; ++depth) {
    std::vector<std::string> longer;
    for (const auto& prefix : prefixes) {
      for (const auto& piece : pieces) longer.push_back(prefix + piece);
    }
    for (const auto& prefix : longer) ExpectHarmless(prefix + "DIR12", fake);
    prefixes = std::move(longer);
  }
}

// The full name, the wildcard mark, or "#n" for the condition n, by the quick form and by
// the rules alone; each expands into memory that held the name before, as a run's files do.
std::string Outcome(std::string_view name, Platform& platform, bool by_rules, ExpandedName& into) {
  try {
    if (by_rules) {
      ExpandFileNameByRules(name, platform, into);
    } else {
      ExpandFileName(name, platform, into);
    }
    return into.full_name + (into.wildcard ? " (wildcard)" : "");
  } catch (const RunTimeCondition& raised) {
    return "#" + std::to_string(raised.number());
  }
}

// The usual names go a quicker way than the rules taken character by character: both agree
// on the names where they could part (dots, ninth characters, drive letters, long names,
// refused bytes) from working directories of every kind, one changing between names.
TEST(ExpandFileName, TheQuickFormAgreesWithTheRules) {
  std::vector<std::string> names = {
      "DIR1",
      "dir1",
      "DIR12.HED",
      "COUNT",
      "ZUL.CFG",
      "ABCDEFGH",
      "ABCDEFGHI",
      "ABCDEFGH.I",
      "ABCDEFGHI.J",
      "ABCDEFGH.",
      "A.",
      ".A",
      ".",
      "..",
      "...",
      "A..B",
      "A.B.C",
      "A B",
      " ",
      "A-B.C-D",
      "!#$%&'()",
      "-",
      "A(1).TXT",
      "A-.B",
      "DIR1 ",
      "a*b",
      "A?",
      "A+B",
      "A,B",
      "A;B",
      "A=B",
      "A[B",
      "A]B",
      "A|B",
      "A<B",
      "A>B",
      "A\"B",
      "A\xE9",
      "A\x7F",
      "A\x1F",
      "A\tB",
      "C:",
      "c:",
      "C:X",
      "c:dir1.hed",
      "D:X",
      "C:\\X",
      "C:/X",
      "\\X",
      "/X",
      "X\\",
      "X/",
      "X\\Y",
      "X\\..",
      "X\\.",
      "LPT1:",
      "LPT1",
      "lpt1:x",
      "KYBD:",
      "A:B",
      ":",
      "::",
      "C::",
      "C:\\..",
      std::string(1, '\0'),
      "A"s + '\0' + "B",
  };
  // Long names: one under, at and over the limit, with and without a dot, a ninth character
  // or a separator, so that the quick form's own check of the limit meets the rules' one.
  for (const std::size_t length : {100u, 115u, 116u, 117u, 120u, 121u, 122u, 123u, 130u, 300u}) {
    names.push_back(std::string(length, 'a'));
    names.push_back("dir1." + std::string(length - 5, 'h'));
    names.push_back("ABCDEFGH." + std::string(length - 9, 'x'));
    names.push_back("C:\\" + std::string(length - 3, 'b'));
    names.push_back(RelativeNameOfLength(length));
  }
  const std::vector<std::string> directories = {
      "WORK",
      "",
      "home\\Ann",
      "WORK\\",
      "a.b\\c d",
      std::string(63, 'w'),
      std::string(64, 'w'),
      std::string(100, 'w') + "\\" + std::string(20, 'v')};

  FakePlatform fake;
  ExpandedName quick;
  ExpandedName by_rules;
  for (const auto& directory : directories) {
    fake.SetWorkingDirectory(directory);
    for (const auto& name : names) {
      for (const std::string& written : {name, name + "dir3", "C:" + name}) {
        EXPECT_EQ(Outcome(written, fake, false, quick), Outcome(written, fake, true, by_rules))
            << Shown(written) << " in " << Shown(directory);
      }
    }
  }
}

}  // namespace
}  // namespace zul
