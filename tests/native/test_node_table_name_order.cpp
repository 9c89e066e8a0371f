// The name order of two slots, computed by value inside the identity prefix, must be the byte-wise
// order of the names themselves, wherever the names live.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "classes/node_table.hpp"

namespace {

using qvx_classes::NodeTable;

bool text_order(const NodeTable& t, std::uint64_t s, std::uint64_t u) {
  return t.name_in_slot(s)->compare(*t.name_in_slot(u)) <= 0;
}

TEST(NodeTableNameOrder, IdentityPrefixAgreesWithTheTexts) {
  NodeTable t;
  for (std::uint64_t i = 0; i < 1200; ++i) t.insert_slot(std::to_string(i));
  ASSERT_EQ(t.identity_prefix(), 1200u);
  // Every pair below 130 (one, two and three digits, prefixes like 1 / 10 / 100 / 109), then
  // random pairs over the whole prefix.
  for (std::uint64_t s = 0; s < 130; ++s)
    for (std::uint64_t u = 0; u < 130; ++u) ASSERT_EQ(t.slot_name_sorts_at_or_before(s, u), text_order(t, s, u)) << s << " " << u;
  std::mt19937_64 rng(7);
  for (int k = 0; k < 20000; ++k) {
    const std::uint64_t s = rng() % 1200, u = rng() % 1200;
    ASSERT_EQ(t.slot_name_sorts_at_or_before(s, u), text_order(t, s, u)) << s << " " << u;
  }
}

TEST(NodeTableNameOrder, MixedSlotsAndHolesUseTheStoredNames) {
  // "0" ... "9" form the prefix; "10" after "x" lives in the index, as does a re-added "3".
  NodeTable t;
  for (int i = 0; i < 10; ++i) t.insert_slot(std::to_string(i));
  t.insert_slot("x");
  t.insert_slot("10");
  t.insert_slot("");
  t.remove("3");
  const std::uint64_t again = t.insert_slot("3");
  ASSERT_EQ(t.identity_prefix(), 10u);
  std::vector<std::uint64_t> live;
  for (std::uint64_t s = 0; s < t.slot_count(); ++s)
    if (t.is_live(s)) live.push_back(s);
  ASSERT_NE(std::find(live.begin(), live.end(), again), live.end());
  for (std::uint64_t s : live)
    for (std::uint64_t u : live) EXPECT_EQ(t.slot_name_sorts_at_or_before(s, u), text_order(t, s, u)) << s << " " << u;
}

}  // namespace
