// The text table: one value a key, whatever the keys' lengths, and the same values after it grows past
// the keys it was made for.
#include <gtest/gtest.h>

#include <string>

#include "base/text_table.hpp"

namespace tcg {
namespace {

TEST(TextTable, KeepsOneValueAKeyAcrossGrowth) {
  TextTable<int> table(1);
  // Keys that are prefixes of one another, the empty key among them, are all different keys.
  EXPECT_EQ(table.insert("", 1), 1);
  EXPECT_EQ(table.insert("a", 2), 2);
  EXPECT_EQ(table.insert("ab", 3), 3);
  EXPECT_EQ(table.insert("a", 99), 2);  // a known key keeps its value
  // Far more keys than the table was made for: each keeps its value through every growth.
  for (int i = 0; i < 5000; ++i) table.insert("key " + std::to_string(i), i);
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(table.insert("key " + std::to_string(i), -1), i) << i;
  EXPECT_EQ(table.insert("", 99), 1);
  EXPECT_EQ(table.insert("ab", 99), 3);
  // The value returned is the stored one.
  table.insert("counted", 0) += 5;
  EXPECT_EQ(table.insert("counted", 0), 5);
}

}  // namespace
}  // namespace tcg
