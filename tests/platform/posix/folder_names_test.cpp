// A folder's index keys each name by its letters in upper case: names that differ only in the
// case of the letters a to z share a key, and names that differ in any other byte do not, bytes
// of 80h and more (whose low seven bits may be those of a letter) and the ASCII signs beside
// the letters among them.

#include "platform/posix/folder_names.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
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

// The key as defined, a byte at a time: pieces of eight bytes and a last shorter one, the
// first byte lowest, each letter a to z made upper case.
std::uint64_t KeyByteByByte(std::string_view name) {
  constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15;
  std::uint64_t key = 0xCBF29CE484222325;
  for (std::size_t at = 0; at < name.size(); at += 8) {
    std::uint64_t piece = 0;
    for (std::size_t k = 0; k < 8 && at + k < name.size(); ++k) {
      const auto c = static_cast<unsigned char>(AsciiUpper(name.substr(at + k, 1))[0]);
      piece |= std::uint64_t{c} << (8 * k);
    }
    key = std::rotl((key ^ piece) * kMix, 29);
  }
  return (key ^ name.size()) * kMix;
}

// Names of every length to five pieces, at every place in memory a name may start, in a
// buffer whose bytes around the name differ from its own: the word loads take the name's
// bytes, in their places, and none beside it.
TEST(FolderNames, KeysAreThoseOfTheNamesBytesWhateverTheirLengthAndPlace) {
  std::string buffer(64, '\xFF');
  for (std::size_t size = 0; size <= 40; ++size) {
    for (std::size_t start = 0; start < 8; ++start) {
      std::string name;
      for (std::size_t k = 0; k < size; ++k)
        name.push_back(static_cast<char>("aZ1.q_b\xE9"[k % 8] + (k / 8)));
      buffer.replace(start + 8, size, name);
      const std::string_view placed(buffer.data() + start + 8, size);
      EXPECT_EQ(FolderNames::KeyOf(placed), KeyByteByByte(name)) << size << " at " << start;
      buffer.assign(64, '\xFF');
    }
  }
}

}  // namespace
}  // namespace zul
