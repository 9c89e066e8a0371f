// The readers' token interning: indices by first appearance, each distinct text once, whether its
// bytes are held in the table's word (short tokens) or compared as text (long ones).

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "readwrite/token_table.hpp"

namespace {

TEST(TokenTable, InternsByFirstAppearanceAgainstAMap) {
  // Texts that share prefixes, differ only in length, hold NUL bytes or the length byte's values, and
  // straddle the short-word limit.
  std::vector<std::string> pool = {"", "0", "00", "1", "10", "100", "1000000", "10000000", "100000000", "abcdefg",
                                   "abcdefgh", "abcdefg\x07", std::string("a\0", 2), std::string("\0", 1),
                                   std::string("\x07", 1), "\xff\xff", "ab", "ba"};
  for (int i = 0; i < 300; ++i) pool.push_back(std::to_string(i * 7919));
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) texts.push_back(pool[rng() % pool.size()]);
    qvx::io::TokenTable table;
    std::map<std::string, std::uint64_t> first;
    for (const std::string& t : texts) {
      const auto expected = first.try_emplace(t, first.size()).first->second;
      ASSERT_EQ(table.intern(t), expected) << "seed " << seed;
    }
    ASSERT_EQ(table.tokens().size(), first.size());
    for (const auto& [t, i] : first) {
      ASSERT_EQ(table.tokens()[i], t);
      ASSERT_EQ(table.find(t), i);
    }
    EXPECT_FALSE(table.find("not interned"));
    EXPECT_FALSE(table.find("9999999"));
  }
}

}  // namespace
