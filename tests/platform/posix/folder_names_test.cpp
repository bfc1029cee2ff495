// A folder's index keys each name by its letters in upper case: names that differ only in the
// case of the letters a to z share a key, and names that differ in any other byte do not, bytes
// of 80h and more (whose low seven bits may be those of a letter) and the ASCII signs beside
// the letters among them.

#include "platform/posix/folder_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zul {
namespace {

using std::string_view_literals::operator""sv;

std::string AsciiUpper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

TEST(FolderNames, NamesEqualIgnoringCaseShareAKey) {
  constexpr std::string_view kNames[] = {"a",
                                         "dir1",
                                         "dir1.hed",
                                         "count",
                                         "Mixed.Case",
                                         "abcdefgh",  // one whole piece
                                         "abcdefghi",
                                         "abcdefghijklmnopqrstuvwxyz",
                                         "dir1234567.hed",
                                         "z",
                                         "q@[`{",
                                         "caf\xE9.txt",
                                         "\xE1\xFA\xE9",
                                         "a b\tc",
                                         "longer than sixteen bytes.txt"};
  for (const std::string_view name : kNames) {
    EXPECT_EQ(FolderNames::KeyOf(name), FolderNames::KeyOf(AsciiUpper(name))) << name;
  }
}

TEST(FolderNames, NamesThatDifferOtherThanInCaseHaveTheirOwnKeys) {
  struct Pair {
    std::string_view one;
    std::string_view other;
  };
  constexpr Pair kPairs[] = {
      {"\xE1", "\xC1"},           // a byte of 80h and more is no letter: E1h is not E1h - 20h
      {"x\xFA", "x\xDA"},         // the same after the first byte
      {"`", "@"},                 // the signs just before a and A
      {"{", "["},                 // and just after z and Z
      {"dir1", "dir2"},           // one byte
      {"dir1", "dir1\0"sv},       // a NUL more
      {"abcdefgh", "abcdefghi"},  // one byte past a whole piece
      {"abcdefghX", "abcdefghY"},
      {"ab", "ba"},
      {"", "\0"sv},
  };
  for (const Pair& pair : kPairs) {
    EXPECT_NE(FolderNames::KeyOf(pair.one), FolderNames::KeyOf(pair.other))
        << pair.one << " and " << pair.other;
  }
}

}  // namespace
}  // namespace zul
