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

// Wide keys: where two slots' keys differ they must order as the names do; where they tie the
// names decide (the hooks compare them then).
void expect_wide_keys_follow_name_order(const NodeTable& table, std::size_t* ties = nullptr) {
  std::vector<NodeTable::WideSortKey> keys;
  ASSERT_TRUE(table.name_wide_sort_keys(keys));
  ASSERT_EQ(keys.size(), table.slot_count());
  for (std::uint64_t s = 0; s < table.slot_count(); ++s)
    for (std::uint64_t t = 0; t < table.slot_count(); ++t) {
      const int o = NodeTable::wide_order(keys[s], keys[t]);
      if (o == 0) {
        if (ties != nullptr && s != t) ++*ties;
        continue;
      }
      ASSERT_EQ(o < 0, table.slot_name_sorts_at_or_before(s, t))
          << "'" << *table.name_in_slot(s) << "' vs '" << *table.name_in_slot(t) << "'";
    }
}

TEST(NodeTableSortKeys, WideKeysAgreeWithNameOrder) {
  std::vector<std::string> awkward = {
      std::string("5"),        std::string("50"),        std::string("-5"),      std::string(),
      std::string("a\0", 2),   std::string("a\0\0", 3),  std::string("a"),       std::string("\xff"),
      std::string("\x80\x01"), std::string("abcdefgh"),  std::string("abcdefghijklmnop"),
      std::string("abcdefghijklmnopq"), std::string("abcdefghijklmnopr"), std::string("abcdefghijklmno\xff"),
      std::string("abcdefghijklmnop\0", 17), std::string("\0", 1),
  };
  expect_wide_keys_follow_name_order(table_of(awkward));
  // Names sharing a long start, of lengths both sides of 16 past it, with NUL and high bytes; the
  // start itself ending inside some of them.
  std::mt19937_64 rnd(11);
  for (const std::string& start : {std::string("str:"), std::string("node_with_a_long_shared_start_"), std::string()}) {
    std::vector<std::string> names = {start};
    const char alphabet[] = {'\0', '0', '1', '9', 'a', 'z', '\x7f', '\x80', '\xff'};
    for (int i = 0; i < 160; ++i) {
      // A stem of its own, or one that many names share up to, across and past each key word.
      const std::string stems[] = {"", "abc", "abcdefgh", "abcdefghij", "abcdefghijklmno", "abcdefghijklmnopqr"};
      std::string n = start + stems[rnd() % 6];
      const std::size_t len = rnd() % 10;
      for (std::size_t k = 0; k < len; ++k) n.push_back(alphabet[rnd() % sizeof alphabet]);
      bool seen = false;
      for (const std::string& m : names) seen = seen || m == n;
      if (!seen) names.push_back(n);
    }
    std::size_t ties = 0;
    expect_wide_keys_follow_name_order(table_of(names), &ties);
  }
  // Decimal names in their own slots beside others.
  std::vector<std::string> mixed;
  for (int i = 0; i < 40; ++i) mixed.push_back(std::to_string(i));
  for (int i = 0; i < 40; ++i) mixed.push_back("n" + std::to_string(i * 7919));
  const NodeTable table = table_of(mixed);
  ASSERT_EQ(table.identity_prefix(), 40u);
  expect_wide_keys_follow_name_order(table);
}

TEST(NodeTableSortKeys, WideKeysSkipSharedRunsPastTheStart) {
  // Store keys of text nodes whose names share a long stem after a length that varies: the stem's
  // positions are skipped, so the keys reach the digits past it and no two tie.
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    const std::string n = "some_node_name_" + std::to_string(i * 104729 % 100003);
    names.push_back("str:" + std::to_string(n.size()) + ":" + n);
  }
  std::size_t ties = 0;
  expect_wide_keys_follow_name_order(table_of(names), &ties);
  EXPECT_EQ(ties, 0u);
  // Varying and shared runs in turn, names ending inside a shared run or continuing past it with
  // NUL and high bytes, more than 16 varying positions before the last of them.
  std::mt19937_64 rnd(5);
  const char alphabet[] = {'\0', '0', '1', 'a', '\x7f', '\x80', '\xff'};
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> shared;
    for (int r = 0; r < 6; ++r) shared.push_back(std::string(rnd() % 7, static_cast<char>('m' + r)));
    std::vector<std::string> mixed;
    for (int i = 0; i < 60; ++i) {
      std::string n;
      for (const std::string& run : shared) {
        const std::size_t vary = rnd() % 5;
        for (std::size_t k = 0; k < vary; ++k) n.push_back(alphabet[rnd() % sizeof alphabet]);
        n += run.substr(0, rnd() % 8 == 0 ? rnd() % (run.size() + 1) : run.size());
        if (rnd() % 10 == 0) break;
      }
      bool seen = false;
      for (const std::string& m : mixed) seen = seen || m == n;
      if (!seen) mixed.push_back(n);
    }
    expect_wide_keys_follow_name_order(table_of(mixed));
  }
}

TEST(NodeTableSortKeys, WideKeysOfNamesDifferingInColumnsFoundLateAndEarly) {
  // The first names differ from one another in many columns late in a long shared run, later
  // ones in columns ever nearer the start (and some end inside the run): the columns the keys
  // take move forward name by name, each name read only up to the columns still to be taken.
  // The second name takes columns 20..34 and 40; the third differs first at 37, which takes the
  // place of 40 and orders it before the first.
  const std::string a(64, 'a');
  std::string b = a, c = a;
  for (std::size_t k = 20; k < 35; ++k) b[k] = 'b';
  b[40] = 'b';
  c[37] = '\x01';
  c[40] = 'z';
  expect_wide_keys_follow_name_order(table_of({a, b, c}));
  std::mt19937_64 rnd(17);
  const char alphabet[] = {'\0', '1', 'b', '\x80', '\xff'};
  for (int round = 0; round < 30; ++round) {
    const std::size_t length = 40 + rnd() % 400;
    const std::string base(length, 'a');
    std::vector<std::string> names;
    const auto add = [&](std::string n) {
      for (const std::string& m : names)
        if (m == n) return;
      names.push_back(std::move(n));
    };
    add(base);
    for (int i = 0; i < 40; ++i) {
      std::string n = base;
      // Later names change columns nearer the start, a run of them or a few scattered.
      const std::size_t from = length - 1 - std::min<std::size_t>(length - 1, i * length / 40 + rnd() % 8);
      const std::size_t count = rnd() % 3 == 0 ? length - from : 1 + rnd() % 3;
      for (std::size_t c = 0; c < count && from + c < length; ++c)
        if (rnd() % 2 == 0) n[from + c] = alphabet[rnd() % sizeof alphabet];
      if (rnd() % 6 == 0) n.resize(from + rnd() % (length - from + 1));
      add(n);
    }
    expect_wide_keys_follow_name_order(table_of(names));
  }
}

TEST(NodeTableSortKeys, WideKeysSkipTheSharedStart) {
  // Every name is "str:" then a length, as the store's keys of text nodes are: past the shared
  // start "str:", 16 bytes tell these apart, so no two keys tie.
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    const std::string n = "node" + std::to_string(i * 104729 % 1000003);
    names.push_back("str:" + std::to_string(n.size()) + ":" + n);
  }
  std::size_t ties = 0;
  expect_wide_keys_follow_name_order(table_of(names), &ties);
  EXPECT_EQ(ties, 0u);
  std::vector<NodeTable::WideSortKey> keys = {{1, 2}};
  NodeTable holed = table_of({"x", "y", "z"});
  ASSERT_TRUE(holed.remove("y").has_value());
  EXPECT_FALSE(holed.name_wide_sort_keys(keys));
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].hi, 1u);
  EXPECT_TRUE(table_of({}).name_wide_sort_keys(keys));
  EXPECT_TRUE(keys.empty());
}

}  // namespace
