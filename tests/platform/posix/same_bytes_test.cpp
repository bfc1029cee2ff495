// Paths and names compared a word at a time agree with a comparison byte by byte: every
// length around the eight and four bytes read at once, a difference at every place, in the
// lowest and the highest bit of a byte, and bytes read at any alignment.

#include "platform/posix/same_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zul {
namespace {

TEST(SameBytes, AgreesWithAByteByByteComparison) {
  int compared = 0;
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t size = 0; size <= 40; ++size) {
      std::string a(offset + size + 8, 'x');
      for (std::size_t k = 0; k < size; ++k) a[offset + k] = static_cast<char>('A' + k % 26);
      std::string b = a;
      const char* left = a.data() + offset;
      const char* right = b.data() + offset;
      EXPECT_TRUE(SameBytes(left, right, size)) << size;
      for (std::size_t at = 0; at < size; ++at) {
        for (const char bit : {'\x01', '\x80'}) {
          b[offset + at] = static_cast<char>(a[offset + at] ^ bit);
          EXPECT_EQ(SameBytes(left, right, size), std::memcmp(left, right, size) == 0);
          EXPECT_FALSE(SameBytes(left, right, size)) << size << " at " << at;
          b[offset + at] = a[offset + at];
          ++compared;
        }
      }
      // The bytes after the size are no part of it.
      b[offset + size] = 'y';
      EXPECT_TRUE(SameBytes(left, right, size)) << size;
    }
  }
  EXPECT_GT(compared, 8 * 40 * 20);
}

}  // namespace
}  // namespace zul
