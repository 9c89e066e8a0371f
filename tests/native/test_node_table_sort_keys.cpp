// Name sort keys: for tables of short names, keys[s] <= keys[t] must agree with the table's own name
// order (slot_name_sorts_at_or_before) for every pair, whichever way the names were inserted
// (identity prefix, texts with NUL and high bytes, proper prefixes); tables they cannot serve
// (a long name, holes) must say so and leave the output alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "classes/node_table.hpp"

namespace {

using qvx_classes::NodeTable;

NodeTable table_of(const std::vector<std::string>& names) {
  NodeTable t;
  for (const std::string& n : names) t.insert_slot_hashed(n, NodeTable::name_hash(n));
  return t;
}

void expect_keys_follow_name_order(const NodeTable& table) {
  std::vector<std::uint64_t> keys;
  ASSERT_TRUE(table.name_sort_keys(keys));
  ASSERT_EQ(keys.size(), table.slot_count());
  for (std::uint64_t s = 0; s < table.slot_count(); ++s)
    for (std::uint64_t t = 0; t < table.slot_count(); ++t)
      ASSERT_EQ(keys[s] <= keys[t], table.slot_name_sorts_at_or_before(s, t))
          << "'" << *table.name_in_slot(s) << "' vs '" << *table.name_in_slot(t) << "'";
}

TEST(NodeTableSortKeys, AgreeWithNameOrderOnAwkwardTexts) {
  const std::vector<std::string> names = {
      std::string("5"),        std::string("50"),       std::string("500"),     std::string("-5"),
      std::string("-50"),      std::string("-"),        std::string(),          std::string("0"),
      std::string("00"),       std::string("9999999"),  std::string("1000000"), std::string("a\0", 2),
      std::string("a\0\0", 3), std::string("a"),        std::string("\xff"),    std::string("\x7f\xff"),
      std::string("\x80\x01"), std::string("abcdefg"),  std::string("abcdefh"), std::string("\0", 1),
  };
  expect_keys_follow_name_order(table_of(names));
}

TEST(NodeTableSortKeys, AgreeAcrossIdentityPrefixAndOtherSlots) {
  // "0" ... "99" form the identity prefix (compared by value); the rest are indexed names.
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back(std::to_string(i));
  std::mt19937_64 rnd(7);
  for (int i = 0; i < 150; ++i) {
    const std::int64_t v = static_cast<std::int64_t>(rnd() % 2000000) - 1000000;
    const std::string n = std::to_string(v);
    bool seen = false;
    for (const std::string& m : names) seen = seen || m == n;
    if (!seen) names.push_back(n);
  }
  const NodeTable table = table_of(names);
  ASSERT_EQ(table.identity_prefix(), 100u);
  expect_keys_follow_name_order(table);
}

TEST(NodeTableSortKeys, RefusedForLongNamesAndHoles) {
  std::vector<std::uint64_t> keys = {42};
  EXPECT_FALSE(table_of({"1", "12345678", "2"}).name_sort_keys(keys));  // eight bytes
  EXPECT_EQ(keys, std::vector<std::uint64_t>{42});
  NodeTable holed = table_of({"x", "y", "z"});
  ASSERT_TRUE(holed.remove("y").has_value());
  EXPECT_FALSE(holed.name_sort_keys(keys));
  EXPECT_EQ(keys, std::vector<std::uint64_t>{42});
  EXPECT_TRUE(table_of({}).name_sort_keys(keys));
  EXPECT_TRUE(keys.empty());
}

}  // namespace
