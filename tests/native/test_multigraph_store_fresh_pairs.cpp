// A store without nodes given plain pairs by index is built aside in one pass; it must equal the
// indexed keyed batch given the same names and the pairs as keyless items: nodes, cells and keys in
// order, pair orientation, rows, revision, counts, the keys handed back and the one record.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "multigraph_store_test_util.hpp"

namespace {

using namespace mg_test;
using Item = MultiGraph::IndexKeyedEdgeItem;

auto contents(const MultiGraph& g) {
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::size_t>> edges;
  for (const auto& [pair, cell] : g.edge_store())
    cell.for_each([&](std::uint64_t k, const AttrMap& a) { edges.emplace_back(pair.first, pair.second, k, a.size()); });
  std::vector<std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>> rows;
  for (const auto& row : g.adjacency()) {
    auto& out = rows.emplace_back();
    for (const auto& [nb, keys] : row) out.emplace_back(nb, keys.keys());
  }
  const auto& recs = g.runtime_policy().decision_log().records();
  std::vector<std::string> ops;
  for (const auto& r : recs) {
    ops.emplace_back(r.operation.view());
    for (const auto& e : r.evidence) ops.push_back(std::string(e.signal.view()) + "=" + std::string(e.observed_value.view()));
  }
  return std::tuple(names(g.nodes_ordered()), edges, rows, g.revision(), g.edge_count(), g.key_total(), ops);
}

TEST(MultiGraphFreshPairs, SeededPairsMatchTheIndexedKeyedBatch) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    std::mt19937 rng(seed);
    // Few nodes (many parallel edges), or enough for rows past the index threshold, or sparse.
    const std::uint32_t n = seed % 3 == 0 ? 1 + rng() % 4 : seed % 3 == 1 ? 40 + rng() % 30 : 200 + rng() % 300;
    const std::size_t m = 1 + rng() % (seed % 5 == 0 ? 3000 : 300);
    std::vector<std::string> owned;
    for (std::uint32_t i = 0; i < n; ++i) owned.push_back(seed % 2 ? std::to_string((i * 7919) % 100003) : "n" + std::to_string(i));
    std::vector<MultiGraph::PlainIndexPair> pairs;
    std::vector<Item> items;
    for (std::size_t i = 0; i < m; ++i) {
      std::uint32_t u = rng() % n, v = rng() % 8 == 0 ? u : rng() % n;
      if (seed % 4 == 1 && i < 60) u = 0;  // a hub
      pairs.emplace_back(u, v);
      items.push_back({u, v, 0, MultiGraph::KeyRule::Choose, {}});
    }
    MultiGraph want = fresh(), got = fresh();
    std::vector<std::uint64_t> want_keys, got_keys;
    want.extend_keyed_edges_by_index_unrecorded(std::vector<std::string>(owned), std::move(items), want_keys);
    const std::vector<std::string_view> views(owned.begin(), owned.end());
    EXPECT_EQ(got.extend_fresh_plain_index_pairs_unrecorded(views, pairs, &got_keys), m) << seed;
    EXPECT_EQ(got_keys, want_keys) << seed;
    EXPECT_EQ(contents(got), contents(want)) << seed;
    expect_consistent(got);
    // Both go on alike: lookups through the rows' and the store's indexes, and later edges.
    for (std::size_t i = 0; i < m; i += 7)
      EXPECT_EQ(row_keys(got, owned[pairs[i].second], owned[pairs[i].first]),
                row_keys(want, owned[pairs[i].second], owned[pairs[i].first]))
          << seed;
    add(got, owned[0], owned[n - 1]);
    add(want, owned[0], owned[n - 1]);
    EXPECT_EQ(contents(got), contents(want)) << seed;
  }
}

TEST(MultiGraphFreshPairs, RefusesAStoreThatHeldNodes) {
  MultiGraph g = fresh();
  g.add_node("a", {});
  EXPECT_TRUE(g.remove_node("a"));
  const std::vector<std::string_view> names{"b"};
  const std::vector<MultiGraph::PlainIndexPair> pairs{{0, 0}};
  EXPECT_ANY_THROW(g.extend_fresh_plain_index_pairs_unrecorded(names, pairs, nullptr));
}

}  // namespace
