// A MultiDiGraph store without arcs or holes (new, or holding nodes), given plain pairs by index, is built aside in one
// pass; it must equal the indexed keyed batch given the same names and the pairs as keyless items:
// nodes, arcs and keys in order, both rows of every node with their keys, the node table's name
// index, revision, count, the keys handed back and the record.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "multidigraph_store_test_util.hpp"

namespace {

using namespace multidigraph_store_test;
using Item = MultiDiGraph::IndexKeyedEdgeItem;

Keys succ_keys(const MultiDiGraph& g, std::string_view u, std::string_view v) {
  const auto us = g.node_table().slot_of(u), vs = g.node_table().slot_of(v);
  const qvx_classes::KeySet* ks = us && vs ? g.succ_rows()[*us].get(*vs) : nullptr;
  return ks ? ks->keys() : Keys{};
}

auto contents(const MultiDiGraph& g) {
  std::vector<std::tuple<std::string, Names, Names, std::vector<Keys>, std::vector<Keys>, std::int64_t>> nodes;
  for (const std::string& n : node_names(g)) {
    std::vector<Keys> out_keys, in_keys;
    for (const std::string& t : succ(g, n)) out_keys.push_back(succ_keys(g, n, t));
    for (const std::string& s : pred(g, n)) in_keys.push_back(pred_keys(g, n, s));
    const AttrMap* map = g.node_attrs(n);
    nodes.emplace_back(n, succ(g, n), pred(g, n), out_keys, in_keys, map != nullptr && !map->empty() ? map->get("x")->as_int() : -1);
  }
  std::vector<std::string> ops;
  for (const auto& r : g.runtime_policy().decision_log().records()) {
    ops.push_back(op_of(r));
    for (const auto& [k, v] : evidence(r)) ops.push_back(k + "=" + v);
  }
  return std::tuple(nodes, walk(g), store_order(g), g.revision(), g.edge_count(), ops,
                    g.node_table().identity_prefix(), g.node_table().indexed_count());
}

TEST(MultiDiGraphFreshPairs, SeededPairsMatchTheIndexedKeyedBatch) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    std::mt19937 rng(seed);
    // Few nodes (many parallel arcs both ways), or enough for rows past the index threshold.
    const std::uint32_t n = seed % 3 == 0 ? 1 + rng() % 4 : seed % 3 == 1 ? 40 + rng() % 30 : 200 + rng() % 300;
    const std::size_t m = rng() % (seed % 5 == 0 ? 3000 : 300);
    std::vector<std::string> owned;
    for (std::uint32_t i = 0; i < n; ++i)
      owned.push_back(seed % 4 == 0 ? std::to_string(i) : seed % 2 ? std::to_string((i * 7919) % 100003) : "n" + std::to_string(i));
    std::vector<MultiDiGraph::PlainIndexPair> pairs;
    std::vector<Item> items;
    for (std::size_t i = 0; i < m; ++i) {
      std::uint32_t u = rng() % n, v = rng() % 8 == 0 ? u : rng() % n;
      if (seed % 4 == 1 && i < 60) u = 0;  // a hub
      pairs.emplace_back(u, v);
      Item it{u, v, 0, {}};
      it.rule = MultiDiGraph::KeyRule::Choose;
      items.push_back(std::move(it));
    }
    MultiDiGraph want(CompatibilityMode::strict), got(CompatibilityMode::strict);
    // Every other seed the first nodes are held already (some with a map), the rest new.
    const std::uint32_t held = seed % 2 ? rng() % n : 0;
    for (MultiDiGraph* g : {&want, &got})
      for (std::uint32_t i = 0; i < held; ++i)
        g->add_node(owned[i], i % 3 ? AttrMap() : attrs({{"x", CgseValue::from_int(i)}}));
    const std::vector<std::string> fresh_names(owned.begin() + held, owned.end());
    std::vector<std::uint64_t> want_keys, got_keys;
    want.extend_keyed_edges_by_index_unrecorded(std::vector<std::string>(fresh_names), std::move(items), want_keys);
    const std::vector<std::string_view> views(fresh_names.begin(), fresh_names.end());
    EXPECT_EQ(got.extend_fresh_plain_index_pairs_unrecorded(views, pairs, &got_keys), m) << seed;
    EXPECT_EQ(got_keys, want_keys) << seed;
    EXPECT_EQ(contents(got), contents(want)) << seed;
    expect_consistent(got);
    // Both go on alike: a keyless arc on a pair held, a new node, a node removed.
    for (MultiDiGraph* g : {&want, &got}) {
      add(*g, owned[pairs.empty() ? 0 : pairs[0].first], owned[pairs.empty() ? 0 : pairs[0].second]);
      add(*g, owned[0], "later");
      EXPECT_TRUE(g->remove_node(owned[n / 2]));
    }
    EXPECT_EQ(contents(got), contents(want)) << seed;
  }
}

TEST(MultiDiGraphFreshPairs, RefusesAStoreWithHolesOrArcs) {
  const std::vector<std::string_view> names{"b"};
  const std::vector<MultiDiGraph::PlainIndexPair> pairs{{0, 0}};
  // A node removed leaves a hole in its slot.
  MultiDiGraph holed(CompatibilityMode::strict);
  add(holed, "a", "a");
  add(holed, "c", "c");
  EXPECT_TRUE(holed.remove_node("a"));
  holed.clear_edges();
  EXPECT_ANY_THROW(holed.extend_fresh_plain_index_pairs_unrecorded(names, pairs, nullptr));
  MultiDiGraph arcs(CompatibilityMode::strict);
  add(arcs, "a", "c");
  const auto before = contents(arcs);
  EXPECT_ANY_THROW(arcs.extend_fresh_plain_index_pairs_unrecorded(names, pairs, nullptr));
  EXPECT_EQ(contents(arcs), before);
}

}  // namespace
