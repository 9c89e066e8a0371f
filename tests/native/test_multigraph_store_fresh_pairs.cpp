// A store without edges (with no nodes, or with nodes in the slots of their positions) given plain
// pairs by index is built aside in one pass; it must equal the indexed keyed batch given the same
// new names and the pairs as keyless items: nodes, cells and keys in order, pair orientation, rows,
// node maps, the node table's name index, revision, counts, the keys handed back and the one record.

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

// The held nodes' maps and how the node table finds every name (by the decimal prefix or the index).
auto node_side(const MultiGraph& g) {
  std::vector<std::pair<std::string, std::int64_t>> maps;
  for (std::string_view name : g.nodes_ordered()) {
    const AttrMap* a = g.node_attrs(name);
    maps.emplace_back(std::string(name), a == nullptr ? -1 : a->empty() ? 0 : a->get("x")->as_int());
  }
  return std::tuple(maps, g.nodes().identity_slots(), g.nodes().indexed_count(), g.nodes().slot_count());
}

TEST(MultiGraphFreshPairs, HeldNodesKeepTheirSlotsMapsAndNames) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    std::mt19937 rng(seed);
    const std::uint32_t held = 1 + rng() % 40, fresh_count = rng() % 30;
    // Held names "0", "1", ... (the decimal prefix), then other texts; new names may continue the
    // decimals or not.
    const std::uint32_t decimals = seed % 3 == 0 ? held : rng() % (held + 1);
    std::vector<std::string> held_names, new_names;
    for (std::uint32_t i = 0; i < held; ++i) held_names.push_back(i < decimals ? std::to_string(i) : "h" + std::to_string(i));
    for (std::uint32_t i = 0; i < fresh_count; ++i)
      new_names.push_back(seed % 2 && decimals == held ? std::to_string(held + i) : "f" + std::to_string(i));
    const std::uint32_t n = held + fresh_count;
    const std::size_t m = 1 + rng() % 400;
    std::vector<MultiGraph::PlainIndexPair> pairs;
    std::vector<Item> items;
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint32_t u = rng() % n, v = rng() % 8 == 0 ? u : rng() % n;
      pairs.emplace_back(u, v);
      items.push_back({u, v, 0, MultiGraph::KeyRule::Choose, {}});
    }
    MultiGraph want = fresh(), got = fresh();
    for (MultiGraph* g : {&want, &got}) {
      for (std::uint32_t i = 0; i < held; ++i) g->add_node(held_names[i], i % 3 == 0 ? ints({{"x", i + 1}}) : AttrMap());
      if (seed % 5 == 4) {  // the last node freed and taken again: its slot is reused, in order
        EXPECT_TRUE(g->remove_node(held_names.back()));
        g->add_node(held_names.back(), {});
      }
    }
    std::vector<std::uint64_t> want_keys, got_keys;
    want.extend_keyed_edges_by_index_unrecorded(std::vector<std::string>(new_names), std::move(items), want_keys);
    const std::vector<std::string_view> views(new_names.begin(), new_names.end());
    EXPECT_EQ(got.extend_fresh_plain_index_pairs_unrecorded(views, pairs, &got_keys), m) << seed;
    EXPECT_EQ(got_keys, want_keys) << seed;
    EXPECT_EQ(contents(got), contents(want)) << seed;
    EXPECT_EQ(node_side(got), node_side(want)) << seed;
    expect_consistent(got);
    // Both go on alike: a new node, an edge between held nodes, a held node removed.
    for (MultiGraph* g : {&want, &got}) {
      add(*g, held_names[0], "later");
      add(*g, held_names[0], held_names[held - 1]);
      EXPECT_TRUE(g->remove_node(held_names[held / 2]));
    }
    EXPECT_EQ(contents(got), contents(want)) << seed;
    EXPECT_EQ(node_side(got), node_side(want)) << seed;
  }
}

TEST(MultiGraphFreshPairs, RefusesAStoreWithFreedSlotsEdgesOrNodesOutOfTheirSlots) {
  const std::vector<std::string_view> names{"b"};
  const std::vector<MultiGraph::PlainIndexPair> pairs{{0, 0}};
  MultiGraph freed = fresh();
  freed.add_node("a", {});
  EXPECT_TRUE(freed.remove_node("a"));
  EXPECT_ANY_THROW(freed.extend_fresh_plain_index_pairs_unrecorded(names, pairs, nullptr));
  MultiGraph edged = fresh();
  add(edged, "a", "c");
  EXPECT_ANY_THROW(edged.extend_fresh_plain_index_pairs_unrecorded(names, pairs, nullptr));
  // Slots 0 and 1 freed (their tombstones compacted away) and taken again: every slot is live and
  // no tombstone is left, but node order is c, d, e in slots 2, 1, 0.
  MultiGraph moved = fresh();
  for (const char* name : {"a", "b", "c"}) moved.add_node(name, {});
  EXPECT_TRUE(moved.remove_node("a"));
  EXPECT_TRUE(moved.remove_node("b"));
  moved.add_node("d", {});
  moved.add_node("e", {});
  ASSERT_EQ(moved.nodes().slot_count(), 3u);
  ASSERT_FALSE(moved.nodes().has_tombstones());
  ASSERT_NE(moved.nodes().order()[0], 0u);
  const auto before = contents(moved);
  EXPECT_ANY_THROW(moved.extend_fresh_plain_index_pairs_unrecorded(names, pairs, nullptr));
  EXPECT_EQ(contents(moved), before);
}

}  // namespace
