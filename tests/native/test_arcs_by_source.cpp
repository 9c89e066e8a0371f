// Items bucketed by first slot (arcs_by_source.hpp) against a stable sort by first slot, counted and
// with the sizes given, and its refusals; then its users: a batch's pair numbering against numbering
// by a hash of the pairs, and the keyed store's edge walk against its walk by pair lookups.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/arcs_by_source.hpp"
#include "classes/detail/batch_pair_positions.hpp"
#include "classes/multidigraph_store.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx::runtime::RuntimePolicy;
using qvx_classes::detail::SlotBuckets;
using Items = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Bucket s as a stable sort by first slot lays it out.
std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> sorted_buckets(const Items& items, std::size_t slots) {
  // Each entry is (second slot, item index). Items (0,1), (2,0), (0,2) over 3 slots give bucket 0
  // = (1,0), (2,2), bucket 1 empty and bucket 2 = (0,1). First slots index the result unchecked,
  // so they must be below slots.
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> out(slots);
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Indices are sorted instead of items so that the original position survives, and stability
  // keeps items of one slot in input order, which the comparison relies on.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return items[a].first < items[b].first; });
  for (std::size_t i : order)
    out[items[i].first].emplace_back(static_cast<std::uint32_t>(items[i].second), static_cast<std::uint32_t>(i));
  return out;
}

Items seeded_items(std::mt19937_64& rng, std::size_t slots) {
  // The count runs from 0 to 6 * slots + 1, so empty tables occur as well as tables full of
  // repeated pairs.
  Items items(rng() % (6 * slots + 2));
  // Some tables come ordered by first slot (the one-pass numbering), most shuffled.
  for (auto& [a, b] : items) a = rng() % slots, b = rng() % slots;
  if (rng() % 4 == 0) std::sort(items.begin(), items.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  return items;
}

TEST(ArcsBySource, BucketsMatchAStableSortCountedOrSized) {
  std::mt19937_64 rng(9);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const std::size_t slots = 1 + rng() % 30;
    const Items items = seeded_items(rng, slots);
    const auto want = sorted_buckets(items, slots);
    const auto pair_at = [&](std::size_t i) { return items[i]; };
    // The sized variant gets its bucket sizes from the reference, so they are right by
    // construction; wrong sizes have their own test below.
    std::vector<std::size_t> sizes(slots);
    for (std::size_t s = 0; s < slots; ++s) sizes[s] = want[s].size();
    const auto size_of = [&](std::size_t s) { return sizes[s]; };
    for (const bool sized : {false, true}) {
      SlotBuckets got;
      ASSERT_TRUE(sized ? qvx_classes::detail::bucket_by_first_slot(items.size(), slots, pair_at, &size_of, got)
                        : qvx_classes::detail::bucket_by_first_slot(items.size(), slots, pair_at, got));
      for (std::size_t s = 0; s < slots; ++s) {
        const auto b = got.bucket(s);
        EXPECT_EQ(std::vector(b.begin(), b.end()), want[s]) << s;
      }
    }
  }
}

TEST(ArcsBySource, RefusesSlotsOutOfRangeAndSizesThatAreNotTheItems) {
  const Items items{{0, 1}, {2, 0}, {0, 2}};
  const auto pair_at = [&](std::size_t i) { return items[i]; };
  SlotBuckets out;
  EXPECT_FALSE(qvx_classes::detail::bucket_by_first_slot(items.size(), 2, pair_at, out));  // slot 2 of 2
  // The true sizes are 2, 0, 1. The first set adds up to 2 for three items; the other two have the
  // right total of 3 but spread it wrongly, so checking the sum alone would not refuse them.
  for (const std::vector<std::size_t>& sizes : {std::vector<std::size_t>{2, 0, 0}, {1, 0, 2}, {3, 0, 0}}) {
    const auto size_of = [&](std::size_t s) { return sizes[s]; };
    EXPECT_FALSE(qvx_classes::detail::bucket_by_first_slot(items.size(), 3, pair_at, &size_of, out));
  }
  const std::vector<std::size_t> right{2, 0, 1};
  const auto size_of = [&](std::size_t s) { return right[s]; };
  // The same out object went through four refusals before this call, so a refusal must not spoil
  // it for later use.
  EXPECT_TRUE(qvx_classes::detail::bucket_by_first_slot(items.size(), 3, pair_at, &size_of, out));
}

TEST(ArcsBySource, BatchPairNumbersMatchNumberingByFirstItem) {
  std::mt19937_64 rng(10);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const std::size_t slots = 1 + rng() % 30;
    const Items items = seeded_items(rng, slots);
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> number;
    std::vector<std::uint32_t> want;
    // The map's size is read before the insertion, so a new pair gets the next free number and a
    // repeated one keeps its first: (0,1), (2,0), (0,1) are numbered 0, 1, 0.
    for (const auto& p : items) want.push_back(number.try_emplace(p, static_cast<std::uint32_t>(number.size())).first->second);
    std::vector<std::uint32_t> got;
    const auto made = qvx_classes::detail::number_batch_pairs(items.size(), slots, [&](std::size_t i) { return items[i]; }, got);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(*made, number.size());
    EXPECT_EQ(got, want);
  }
  std::vector<std::uint32_t> at;
  // Both first slots are valid here. Only the second slot 3, with 3 slots, is out of range, so the
  // numbering has to check both ends of a pair.
  const Items out_of_range{{1, 0}, {0, 3}};
  EXPECT_FALSE(qvx_classes::detail::number_batch_pairs(2, 3, [&](std::size_t i) { return out_of_range[i]; }, at));
}

// The edge walk through the buckets against the walk that looks each pair up: parallel keys,
// self-loops, reciprocal arcs, holes, arcs removed and added again (rows out of store order).
TEST(ArcsBySource, KeyedEdgeWalkMatchesTheWalkByPairLookups) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    auto g = qvx_classes::MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    const std::size_t n = 1 + rng() % 25;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back(rng() % 2 ? std::to_string(i) : "v" + std::to_string(i));
    for (const auto& x : names) g.add_node(x, {});
    for (std::size_t e = rng() % (5 * n + 1); e > 0; --e) {
      const std::string& u = names[rng() % n];
      const std::string& v = rng() % 8 == 0 ? u : names[rng() % n];
      AttrMap m;
      m.insert("w", CgseValue::from_int(static_cast<std::int64_t>(rng() % 9)));
      // About a third of the calls name a key from 0 to 3, so parallel edges mix given keys with
      // ones the store picks, and a given key may already be taken on that pair.
      g.add_edge(u, v, rng() % 3 == 0 ? std::optional<std::uint64_t>(rng() % 4) : std::nullopt, std::move(m));
      // Removes from v to u, the reverse of the arc just added. Often there is no such arc; when
      // there is, a later addition puts it back out of the original order.
      if (rng() % 6 == 0) g.remove_edge(v, u, std::nullopt);
    }
    // A name may be drawn twice, so this removes at most n / 6 nodes, and none when n is below 6.
    for (std::size_t i = 0; i < n / 6; ++i) g.remove_node(names[rng() % n]);
    const auto live = g.nodes_ordered();
    const auto by_buckets = g.edges_ordered();
    // An all-true mask with one flag per live node keeps every edge, so both walks must list the
    // same graph.
    const auto by_lookups = g.edges_ordered_within(std::vector<bool>(live.size(), true));
    ASSERT_EQ(by_buckets.size(), by_lookups.size());
    for (std::size_t i = 0; i < by_buckets.size(); ++i) {
      const auto& a = by_buckets[i];
      const auto& b = by_lookups[i];
      // Compared position by position, so the two walks must agree on order as well as on ends,
      // keys and attributes.
      EXPECT_EQ(std::tie(a.u, a.v, a.key, a.attrs), std::tie(b.u, b.v, b.key, b.attrs)) << i;
    }
  }
}

}  // namespace
