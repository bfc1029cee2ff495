#include "platform/key_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

namespace zul {
namespace {

// The set against std::set on keys that make open addressing work: repeats, 0 (the empty
// slot's mark), keys that share their high bits and so their home slot, and enough of them to
// grow the table many times.
TEST(KeySet, HoldsWhatWasInsertedAndNothingElseThroughEveryGrowth) {
  std::mt19937_64 random(1994);
  KeySet keys;
  std::set<std::uint64_t> reference;
  const auto insert = [&](std::uint64_t key) {
    keys.Insert(key);
    reference.insert(key);
  };
  for (int k = 0; k < 20000; ++k) {
    const std::uint64_t key = random();
    switch (k % 5) {
      case 0:
        insert(key);
        break;
      case 1:
        insert(key & 0xFFFF);
        break;  // the high bits all 0
      case 2:
        insert(key | 0xFFFF'0000'0000'0000);
        break;  // the high bits all 1
      case 3:
        insert(k % 7 == 0 ? 0 : key >> 40);
        break;
      case 4:
        insert(*reference.begin());
        break;  // a repeat
    }
    ASSERT_EQ(keys.size(), reference.size()) << "after " << k + 1 << " inserts";
  }
  for (const std::uint64_t key : reference) ASSERT_TRUE(keys.Contains(key)) << key;
  int absent = 0;
  for (int k = 0; k < 20000; ++k) {
    const std::uint64_t key = k % 2 == 0 ? random() : random() & 0xFFFFF;
    if (reference.count(key) == 0) {
      ++absent;
      ASSERT_FALSE(keys.Contains(key)) << key;
    }
  }
  EXPECT_GT(absent, 10000);
}

TEST(KeySet, AnEmptySetHoldsNoKeyNotEvenZero) {
  KeySet keys;
  EXPECT_FALSE(keys.Contains(0));
  EXPECT_FALSE(keys.Contains(42));
  EXPECT_EQ(keys.size(), 0u);
}

}  // namespace
}  // namespace zul
