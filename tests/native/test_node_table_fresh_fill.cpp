// A table built from a list of names at once against the same names inserted one by one: the
// same slots, identity prefix and index, and the two stay alike through removals, re-adds,
// compaction and growth afterwards.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "classes/node_table.hpp"

namespace {

using qvx_classes::NodeTable;

// Distinct names of many kinds: an optional run "0", "1", ... at the start, then tuple texts,
// decimals out of place or with a leading zero, the empty text, and names past the inline room.
std::vector<std::string> random_names(std::mt19937_64& rng, std::size_t n) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  auto add = [&](std::string s) {
    if (seen.insert(s).second) names.push_back(std::move(s));
  };
  const std::size_t prefix = rng() % 3 == 0 ? rng() % (n + 1) : 0;
  for (std::size_t i = 0; i < prefix; ++i) add(std::to_string(i));
  while (names.size() < n) {
    const std::uint64_t v = rng() % (4 * n + 8);
    switch (rng() % 6) {
      case 0: add(std::to_string(v)); break;
      case 1: add("0" + std::to_string(v)); break;
      case 2: add(std::string(16 + rng() % 30, static_cast<char>('a' + v % 26)) + std::to_string(v)); break;
      case 3: add(""); break;
      default: add("(" + std::to_string(v % 97) + ", " + std::to_string(v / 97) + ")"); break;
    }
  }
  return names;
}

NodeTable one_by_one(const std::vector<std::string>& names) {
  NodeTable t;
  t.reserve(names.size());
  for (const std::string& s : names) t.insert_slot(s);
  return t;
}

void expect_alike(const NodeTable& fresh, const NodeTable& model, const std::unordered_map<std::string, std::uint64_t>& live,
                  const std::vector<std::string>& absent) {
  ASSERT_EQ(fresh.slot_count(), model.slot_count());
  ASSERT_EQ(fresh.live_count(), model.live_count());
  ASSERT_EQ(fresh.identity_prefix(), model.identity_prefix());
  ASSERT_EQ(fresh.indexed_count(), model.indexed_count());
  for (std::uint64_t s = 0; s < model.slot_count(); ++s) ASSERT_EQ(fresh.name_in_slot(s), model.name_in_slot(s)) << s;
  for (const auto& [name, slot] : live) {
    ASSERT_EQ(fresh.slot_of(name), std::optional<std::uint64_t>(slot)) << name;
    ASSERT_EQ(model.slot_of(name), std::optional<std::uint64_t>(slot)) << name;
    ASSERT_EQ(fresh.index_of(name), model.index_of(name)) << name;
  }
  for (const std::string& name : absent) ASSERT_FALSE(fresh.slot_of(name).has_value()) << name;
}

// Sizes on both sides of the grouped fill (tables of 2^14 buckets and more), many seeds of the small.
TEST(NodeTableFreshFill, MatchesInsertsOneByOneThroughLaterEdits) {
  std::mt19937_64 rng(20261217);
  std::vector<std::size_t> sizes;
  for (int i = 0; i < 300; ++i) sizes.push_back(rng() % 60);
  for (std::size_t n : {12287u, 12288u, 12289u, 30000u, 100000u}) sizes.push_back(n);
  for (const std::size_t n : sizes) {
    SCOPED_TRACE(n);
    std::vector<std::string> names = random_names(rng, n);
    NodeTable fresh = NodeTable::from_names(names);
    NodeTable model = one_by_one(names);
    std::unordered_map<std::string, std::uint64_t> live;
    for (std::size_t i = 0; i < names.size(); ++i) live[names[i]] = i;
    std::vector<std::string> absent = {"x", "(1, 2", std::to_string(5 * n + 9), std::to_string(5 * n + 10), std::string(40, 'x')};
    for (const auto& a : absent) ASSERT_FALSE(live.count(a)) << a;
    expect_alike(fresh, model, live, absent);
    // Removals shift buckets back over the fill's layout; re-adds and new names probe it.
    const std::size_t edits = n / 3 + 5;
    for (std::size_t e = 0; e < edits && !names.empty(); ++e) {
      const std::string& gone = names[rng() % names.size()];
      const auto a = fresh.remove(gone), b = model.remove(gone);
      ASSERT_EQ(a.has_value(), b.has_value());
      if (a) {
        ASSERT_EQ(a->slot, b->slot);
        ASSERT_EQ(a->popped, b->popped);
        live.erase(gone);
      }
      if (e % 4 == 0) {
        const std::string back = e % 8 == 0 ? gone : "new " + std::to_string(e);
        if (!live.count(back)) {
          const std::uint64_t s = fresh.insert_slot(back);
          ASSERT_EQ(model.insert_slot(back), s);
          live[back] = s;
        }
      }
    }
    for (const auto& [name, slot] : live) ASSERT_EQ(fresh.slot_of(name), std::optional<std::uint64_t>(slot)) << name;
    for (const auto& name : names)
      if (!live.count(name)) ASSERT_FALSE(fresh.slot_of(name).has_value()) << name;
    ASSERT_EQ(fresh.compact(), model.compact());
    live.clear();
    for (std::uint64_t s = 0; s < model.slot_count(); ++s) live[std::string(*model.name_in_slot(s))] = s;
    expect_alike(fresh, model, live, absent);
    // Growth past the fill's room rehashes its buckets.
    for (std::size_t i = 0; i < n + 20; ++i) {
      const std::string s = "grown " + std::to_string(i);
      const std::uint64_t slot = fresh.insert_slot(s);
      ASSERT_EQ(model.insert_slot(s), slot);
      live[s] = slot;
    }
    expect_alike(fresh, model, live, absent);
  }
}

}  // namespace
