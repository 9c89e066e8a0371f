// The pairs of a MultiGraph edge store grouped by the row a walk in node order meets each in first,
// against a definition of our own read straight off the store: for each slot, the pairs whose end
// earlier in node order (a self-loop's one end) is that slot, in store order, with their other end
// and position. Seeded stores with self-loops, parallel edges, removed nodes and reused slots (so
// slot order is not node order), and removed edges (so store order is not insertion order).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "classes/detail/pair_walk_buckets.hpp"
#include "multigraph_store_test_util.hpp"

namespace {

using mg_test::add;
using mg_test::MultiGraph;

MultiGraph random_store(std::uint32_t seed) {
  std::mt19937 rng(seed);
  MultiGraph g = mg_test::fresh();
  const int n = 2 + static_cast<int>(rng() % 40);
  for (int i = 0; i < n; ++i) g.add_node("n" + std::to_string(rng() % 1000), {});
  const int edges = static_cast<int>(rng() % (4 * n));
  for (int e = 0; e < edges; ++e) {
    const std::string u = "n" + std::to_string(rng() % 1000), v = rng() % 8 == 0 ? u : "n" + std::to_string(rng() % 1000);
    for (unsigned k = 0, parallel = rng() % 4 == 0 ? 1 + rng() % 3 : 1; k < parallel; ++k) add(g, u, v);
  }
  const auto nodes = mg_test::names(g.nodes_ordered());
  for (unsigned r = 0, gone = static_cast<unsigned>(rng() % 4); r < gone && r < nodes.size(); ++r)
    g.remove_node(nodes[rng() % nodes.size()]);
  for (int i = 0; i < 5; ++i) add(g, "new" + std::to_string(i), nodes[rng() % nodes.size()]);
  for (int e = 0; e < 3; ++e) {
    const auto left = mg_test::names(g.nodes_ordered());
    const auto& u = left[rng() % left.size()];
    if (const auto row = g.neighbors(u); row && !row->empty()) {
      const std::string v((*row)[0]);
      for (std::uint64_t k : g.edge_keys_or_empty(u, v)) g.remove_edge(u, v, k);
    }
  }
  return g;
}

TEST(PairWalkBuckets, GroupsEachPairUnderItsEarlierEndInStoreOrder) {
  using qvx_classes::detail::PairWalkBuckets;
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    const MultiGraph g = random_store(seed);
    const auto& store = g.edge_store();
    const std::vector<std::uint64_t> dense = g.slot_dense_map();
    std::vector<std::vector<std::pair<std::uint64_t, std::size_t>>> want(dense.size());
    for (std::size_t p = 0; p < store.size(); ++p) {
      const auto [a, b] = store.at_position(p).first;
      if (dense[a] <= dense[b])
        want[a].emplace_back(b, p);
      else
        want[b].emplace_back(a, p);
    }
    PairWalkBuckets buckets(store, dense);
    for (std::size_t s = 0; s < dense.size(); ++s) {
      std::vector<std::pair<std::uint64_t, std::size_t>> got;
      for (const auto& [b, p] : buckets.bucket(s)) got.emplace_back(b, p);
      ASSERT_EQ(got, want[s]) << "seed " << seed << " slot " << s;
      // The open row answers by slot for its own pairs only.
      buckets.open(s);
      for (const auto& [b, p] : want[s]) ASSERT_EQ(buckets.position_of(b), p) << "seed " << seed;
      for (std::size_t b = 0; b < dense.size(); ++b) {
        bool own = false;
        for (const auto& w : want[s]) own = own || w.first == b;
        if (!own) {
          ASSERT_EQ(buckets.position_of(b), PairWalkBuckets::kNone) << "seed " << seed;
        }
      }
      buckets.close(s);
    }
  }
}

// A walk of some rows: the pairs with both ends kept only, each under its end with the smaller place
// (places rise in node order over the kept slots), in store order; every other pair is unknown.
TEST(PairWalkBuckets, KeptHalfGroupsOnlyPairsWithBothEndsKept) {
  using qvx_classes::detail::PairWalkBuckets;
  using qvx_classes::kNoSlot;
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    const MultiGraph g = random_store(seed);
    const auto& store = g.edge_store();
    const std::vector<std::uint64_t> dense = g.slot_dense_map();
    std::mt19937 rng(seed + 1000);
    // Kept by dense index, then places in node order; every few seeds keep all or none.
    std::vector<std::uint64_t> slot_of_dense(dense.size(), kNoSlot);
    for (std::size_t s = 0; s < dense.size(); ++s)
      if (dense[s] != kNoSlot) slot_of_dense[dense[s]] = s;
    std::vector<std::uint64_t> place(dense.size(), kNoSlot);
    std::uint64_t next = 0;
    for (std::uint64_t s : slot_of_dense) {
      if (s == kNoSlot) continue;
      const bool keep = seed % 10 == 0 ? true : seed % 10 == 1 ? false : rng() % 2 == 0;
      if (keep) place[s] = next++;
    }
    std::vector<std::vector<std::pair<std::uint64_t, std::size_t>>> want(dense.size());
    for (std::size_t p = 0; p < store.size(); ++p) {
      const auto [a, b] = store.at_position(p).first;
      if (place[a] == kNoSlot || place[b] == kNoSlot) continue;
      if (place[a] <= place[b])
        want[a].emplace_back(b, p);
      else
        want[b].emplace_back(a, p);
    }
    PairWalkBuckets buckets(store, dense, &place);
    for (std::size_t s = 0; s < dense.size(); ++s) {
      std::vector<std::pair<std::uint64_t, std::size_t>> got;
      for (const auto& [b, p] : buckets.bucket(s)) got.emplace_back(b, p);
      ASSERT_EQ(got, want[s]) << "seed " << seed << " slot " << s;
      buckets.open(s);
      for (std::size_t b = 0; b < dense.size(); ++b) {
        std::size_t expected = PairWalkBuckets::kNone;
        for (const auto& w : want[s])
          if (w.first == b) expected = w.second;
        ASSERT_EQ(buckets.position_of(b), expected) << "seed " << seed << " slot " << s << " other " << b;
      }
      buckets.close(s);
    }
  }
}

}  // namespace
