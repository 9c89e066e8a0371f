/*
 * Small graphs are built step by step and their rows, edge walks, index lookups, weights and
 * snapshots compared with answers worked out by hand. The order of the inserts matters, as it
 * fixes node order, row order and store order. Some cases remove a node first, so that slots and
 * dense indices differ. The revision counter links the mutating cases: it must rise when rows
 * change, stay when nothing does, and make cached weight answers stale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "graph_store_test_util.hpp"

namespace {

using namespace graph_store_test;
using qvx::runtime::WeightStatus;
using qvx_classes::DensePair;
using qvx_classes::Row;

Graph with_nodes(std::initializer_list<const char*> nodes) {
  Graph g(CompatibilityMode::strict);
  for (const char* n : nodes) g.add_node(n, {});
  return g;
}

TEST(GraphStoreQueries, CanonicalWalkFollowsNodeThenRowOrder) {
  Graph g = with_nodes({"a", "b", "c"});
  g.add_edge("c", "a", {});
  g.add_edge("b", "a", {});
  g.add_edge("b", "c", {});
  EXPECT_EQ(row(g, "a"), (Names{"c", "b"}));
  EXPECT_EQ(row(g, "b"), (Names{"a", "c"}));
  EXPECT_EQ(canonical(g), (Pairs{{"a", "c"}, {"a", "b"}, {"b", "c"}}));
  EXPECT_EQ(store_order(g), (Pairs{{"a", "c"}, {"a", "b"}, {"b", "c"}}));
  std::vector<DensePair> pairs = g.dense_edge_pairs();
  EXPECT_EQ(pairs, (std::vector<DensePair>{{0, 2}, {0, 1}, {1, 2}}));
  const auto dense = g.dense_edges_with_attrs();
  ASSERT_EQ(dense.size(), 3u);
  EXPECT_EQ(dense[0].u, 0u);
  EXPECT_EQ(dense[0].v, 2u);
  const auto owned = g.edges_ordered_owned();
  EXPECT_EQ(owned[2].u, "b");
  EXPECT_EQ(owned[2].v, "c");
}

TEST(GraphStoreQueries, CanonicalizeRowsGivesInsertionOrderOfTheCanonicalWalk) {
  Graph g = with_nodes({"a", "b", "c"});
  g.add_edge("b", "c", {});
  g.add_edge("a", "c", {});
  g.add_edge("a", "b", {});
  EXPECT_EQ(row(g, "a"), (Names{"c", "b"}));
  EXPECT_EQ(row(g, "b"), (Names{"c", "a"}));
  EXPECT_EQ(row(g, "c"), (Names{"b", "a"}));
  EXPECT_EQ(canonical(g), (Pairs{{"a", "c"}, {"a", "b"}, {"b", "c"}}));
  EXPECT_EQ(store_order(g), (Pairs{{"b", "c"}, {"a", "c"}, {"a", "b"}}));
  const std::uint64_t rev = g.revision();
  // Replaying the walk a-c, a-b, b-c appends to both ends: b gets a then c, and c gets a then b,
  // while a keeps [c, b]. There is no hole to compact, so the revision rises by one.
  g.canonicalize_rows();
  EXPECT_EQ(row(g, "a"), (Names{"c", "b"}));
  EXPECT_EQ(row(g, "b"), (Names{"a", "c"}));
  EXPECT_EQ(row(g, "c"), (Names{"a", "b"}));
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_EQ(canonical(g), (Pairs{{"a", "c"}, {"a", "b"}, {"b", "c"}}));
  g.canonicalize_rows();
  EXPECT_EQ(g.revision(), rev + 1);
}

TEST(GraphStoreQueries, HolesAreTranslatedToDenseIndices) {
  Graph g = with_nodes({"a", "b", "c"});
  g.add_edge("a", "c", {});
  g.add_edge("a", "b", {});
  g.add_edge("c", "c", {});
  ASSERT_TRUE(g.remove_node("b"));
  ASSERT_TRUE(g.node_table().has_holes());
  // After the hole at slot 1, c has slot 2 but dense index 1. Index 2 is a live slot yet past the
  // dense range, so it must read as no node: count 0, no edge, no row.
  EXPECT_EQ(g.neighbor_count_at(1), 2u);  // c: a and its loop
  EXPECT_EQ(g.neighbor_count_at(2), 0u);
  EXPECT_TRUE(g.has_edge_dense(0, 1));
  EXPECT_FALSE(g.has_edge_dense(0, 2));
  EXPECT_EQ(g.degree_at(1), 3u);
  EXPECT_EQ(g.dense_edge_pairs(), (std::vector<DensePair>{{0, 1}, {1, 1}}));
  EXPECT_EQ(canonical(g), (Pairs{{"a", "c"}, {"c", "c"}}));
  std::vector<DensePair> with_attrs;
  for (const auto& t : g.dense_edges_with_attrs()) with_attrs.push_back({t.u, t.v});
  EXPECT_EQ(with_attrs, (std::vector<DensePair>{{0, 1}, {1, 1}}));
  auto r = g.row_at_position(1);
  ASSERT_TRUE(r);
  EXPECT_EQ(std::vector<std::uint64_t>(r->begin(), r->end()), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_FALSE(g.row_at_position(2));
  auto cur = g.edge_store_iter();
  std::vector<DensePair> seen;
  while (auto t = cur.next()) seen.push_back({t->u, t->v});
  EXPECT_EQ(seen, (std::vector<DensePair>{{0, 1}, {1, 1}}));
}

TEST(GraphStoreQueries, NeighbourAccessors) {
  Graph g(CompatibilityMode::strict);
  g.add_edge("a", "b", {});
  g.add_edge("a", "a", {});
  EXPECT_FALSE(g.neighbors("zz"));
  EXPECT_EQ(*g.neighbors("a"), (std::vector<std::string_view>{"b", "a"}));
  EXPECT_EQ(g.neighbor_iter("zz"), nullptr);
  auto it = g.neighbor_iter("a");
  std::vector<std::string_view> lazy;
  while (auto n = it->next()) lazy.push_back(*n);
  EXPECT_EQ(lazy, (std::vector<std::string_view>{"b", "a"}));
  auto cur = g.adjacency_row_iter_with_slot("a");
  ASSERT_TRUE(cur);
  EXPECT_EQ(cur->slot, 0u);
  EXPECT_EQ(cur->row.size(), 2u);
  EXPECT_EQ(g.neighbor_count("zz"), 0u);
  // The loop stands once in the row but counts twice in the degree: row size 2, degree 1 + 2 = 3.
  EXPECT_EQ(g.degree("a"), 3u);
  EXPECT_TRUE(g.has_edge("b", "a"));
  EXPECT_FALSE(g.has_edge("b", "b"));
  EXPECT_FALSE(g.has_edge("b", "zz"));
}

TEST(GraphStoreQueries, WeightRuleKeepsValueAndReportsStatus) {
  struct Case {
    const char* label;
    CgseValue value;
    double weight;
    WeightStatus status;
  };
  // An unusable value weighs 1.0, the same as a missing one, so the status is what tells them
  // apart. Text goes by its parsed value: 1e-400 underflows to 0.0 and is accepted, 1e400
  // overflows and is not, and a leading space spoils an otherwise good number.
  const std::vector<Case> cases = {
      {"true", CgseValue::from_bool(true), 1.0, WeightStatus::Value},
      {"false", CgseValue::from_bool(false), 0.0, WeightStatus::Value},
      {"int", CgseValue::from_int(-4), -4.0, WeightStatus::Value},
      {"text 1e3", CgseValue::from_string("1e3"), 1000.0, WeightStatus::Value},
      {"text 1e-400", CgseValue::from_string("1e-400"), 0.0, WeightStatus::Value},
      {"text with a space", CgseValue::from_string(" 5"), 1.0, WeightStatus::Unusable},
      {"text nan", CgseValue::from_string("nan"), 1.0, WeightStatus::Unusable},
      {"text 1e400", CgseValue::from_string("1e400"), 1.0, WeightStatus::Unusable},
      {"float nan", CgseValue::from_float(std::nan("")), 1.0, WeightStatus::Unusable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Graph g(CompatibilityMode::strict);
    g.add_edge("a", "b", attrs({{"w", c.value}}));
    EXPECT_EQ(g.edge_weight("b", "a", "w"), c.weight);
    EXPECT_EQ(g.edge_weight_by_index(0, 1, "w"), c.weight);
    EXPECT_EQ(g.edge_weight_reading("a", "b", "w").status, c.status);
    EXPECT_EQ(g.edge_weight_reading_by_index(1, 0, "w").status, c.status);
    // No attribute name, an absent attribute and an absent edge all count as Default, not
    // Unusable.
    EXPECT_EQ(g.edge_weight("a", "b", std::nullopt), 1.0);
    EXPECT_EQ(g.edge_weight_reading("a", "b", std::nullopt).status, WeightStatus::Default);
    EXPECT_EQ(g.edge_weight_reading("a", "b", "other").status, WeightStatus::Default);
    EXPECT_EQ(g.edge_weight_reading("a", "zz", "w").status, WeightStatus::Default);
  }
}

TEST(GraphStoreQueries, AllIntAnswerFollowsTheRevision) {
  Graph g(CompatibilityMode::strict);
  EXPECT_TRUE(g.edge_weights_all_int_cached("w"));
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(2)}}));
  g.add_edge("b", "c", {});
  // b-c has no w, and a missing weight does not spoil the all-int answer. Asking twice at the same
  // revision must give the same result.
  EXPECT_TRUE(g.edge_weights_all_int_cached("w"));
  EXPECT_TRUE(g.edge_weights_all_int_cached("w"));
  // A whole number held as a float still isn't an int, so this one edge turns the answer for "w".
  // The answer belongs to one attribute: "other" stays true.
  g.add_edge("c", "d", attrs({{"w", CgseValue::from_float(2.0)}}));
  EXPECT_FALSE(g.edge_weights_all_int_cached("w"));
  EXPECT_TRUE(g.edge_weights_all_int_cached("other"));

  Graph b(CompatibilityMode::strict);
  b.add_edge("a", "b", attrs({{"w", CgseValue::from_bool(true)}}));
  EXPECT_FALSE(b.edge_weights_all_int_cached("w"));

  // A merge through a batch must also make the cached answer stale.
  Graph m(CompatibilityMode::strict);
  m.add_edge("a", "b", attrs({{"w", CgseValue::from_int(1)}}));
  EXPECT_TRUE(m.edge_weights_all_int_cached("w"));
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> items;
  // Indices 0 and 1 are the stored edge a-b, so this replaces its w without adding an edge; a
  // cache tied to the edge count would miss the change.
  items.emplace_back(0, 1, attrs({{"w", CgseValue::from_float(1.5)}}));
  m.extend_index_attr_edges_unrecorded(std::move(items));
  EXPECT_FALSE(m.edge_weights_all_int_cached("w"));
}

TEST(GraphStoreQueries, ConcurrentReadersAgree) {
  Graph g = Graph::complete_graph(CompatibilityMode::strict, 60);
  g.add_edge("0", "1", attrs({{"w", CgseValue::from_int(3)}}));
  ASSERT_TRUE(g.remove_node("30"));  // holes: the readers race to build the rank tree and dense rows
  const auto expected = g.dense_edge_pairs();
  std::vector<std::thread> threads;
  // Ints rather than bools: vector<bool> packs its elements into shared words, and threads writing
  // neighbouring ones would race.
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // 59 nodes remain, so the last dense index is 58 and a row has 58 entries. The edges without
      // w don't spoil the all-int answer given by the one that holds 3.
      bool good = g.dense_edge_pairs() == expected && g.edge_weights_all_int_cached("w") &&
                  g.row_at_position(40)->size() == 58 && g.has_edge_dense(0, 58);
      ok[t] = good ? 1 : 0;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok, std::vector<int>(8, 1));
}

TEST(GraphStoreQueries, NodeNamesAsIndexSequence) {
  struct Case {
    std::vector<std::string> names;
    bool expected;
  };
  // The name at position i must be the plain decimal form of i: "01" fails for its leading zero,
  // and 18446744073709551617 exceeds 64 bits. An empty graph passes.
  const std::vector<Case> cases = {
      {{}, true},          {{"0", "1", "2"}, true}, {{"0", "01"}, false},
      {{"1", "0"}, false}, {{"0", "x"}, false},     {{"0", "1", "18446744073709551617"}, false},
  };
  for (const Case& c : cases) {
    Graph g(CompatibilityMode::strict);
    for (const auto& n : c.names) g.add_node(n, {});
    EXPECT_EQ(g.node_names_are_index_sequence(), c.expected) << testing::PrintToString(c.names);
  }
  Graph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::uint64_t{3});
  g.remove_node("1");
  EXPECT_FALSE(g.node_names_are_index_sequence());
}

TEST(GraphStoreQueries, SnapshotPartsSortNodeMapsByName) {
  Graph g(CompatibilityMode::hardened);
  g.add_node("b", attrs({{"x", CgseValue::from_int(1)}}));
  g.add_node("ab", attrs({{"x", CgseValue::from_int(2)}}));
  g.add_node("a", {});
  g.add_node("a1", attrs({{"x", CgseValue::from_int(3)}}));
  g.add_edge("b", "a", {});
  const auto parts = g.attr_maps_to_sorted();
  EXPECT_EQ(parts.mode, CompatibilityMode::hardened);
  EXPECT_EQ(parts.names, (Names{"b", "ab", "a", "a1"}));
  // Node a has no attributes and is left out, while names keeps all four in node order. Sorting is
  // by character, so a1 comes before ab, as the digit sorts before the letter.
  ASSERT_EQ(parts.node_attrs.size(), 3u);
  EXPECT_EQ(parts.node_attrs[0].first, "a1");
  EXPECT_EQ(parts.node_attrs[1].first, "ab");
  EXPECT_EQ(parts.node_attrs[2].first, "b");
  ASSERT_EQ(parts.edges.size(), 1u);
  EXPECT_EQ(parts.edges[0].u, "b");
}

// a: [b, c, d] after three inserts; a fixture for the row-order operations.
Graph star() {
  // Dense indices are a 0, b 1, c 2, d 3, so the rows read [1, 2, 3], [0], [0], [0] in index form.
  Graph g(CompatibilityMode::strict);
  g.add_edge("a", "b", {});
  g.add_edge("a", "c", {});
  g.add_edge("a", "d", {});
  return g;
}

TEST(GraphStoreQueries, SetRowOrdersChecksEverythingFirst) {
  // The last case has a good first row and a bad fourth one: were rows written as they are
  // checked, a would already read d, c, b when the refusal comes.
  const std::vector<std::pair<const char*, std::vector<Row>>> rejected = {
      {"wrong row count", {{1, 2, 3}, {0}, {0}}},
      {"wrong length", {{1, 2}, {0}, {0}, {0}}},
      {"duplicate", {{1, 1, 3}, {0}, {0}, {0}}},
      {"non-member", {{1, 2, 0}, {0}, {0}, {0}}},
      {"index equal to the live count", {{1, 2, 4}, {0}, {0}, {0}}},
      {"bad later row", {{3, 2, 1}, {0}, {0}, {1}}},
  };
  for (const auto& [label, rows] : rejected) {
    Graph g = star();
    const std::uint64_t rev = g.revision();
    EXPECT_FALSE(g.set_row_orders(rows)) << label;
    EXPECT_EQ(row(g, "a"), (Names{"b", "c", "d"})) << label;
    EXPECT_EQ(g.revision(), rev) << label;
  }
  Graph g = star();
  const std::uint64_t rev = g.revision();
  EXPECT_TRUE(g.set_row_orders({{1, 2, 3}, {0}, {0}, {0}}));
  EXPECT_EQ(g.revision(), rev);
  EXPECT_TRUE(g.set_row_orders({{3, 1, 2}, {0}, {0}, {0}}));
  EXPECT_EQ(row(g, "a"), (Names{"d", "b", "c"}));
  EXPECT_EQ(g.revision(), rev + 1);
  Graph empty(CompatibilityMode::strict);
  EXPECT_TRUE(empty.set_row_orders({}));
}

TEST(GraphStoreQueries, ApplyRowOrdersAndReorderLike) {
  Graph g = star();
  const std::uint64_t rev = g.revision();
  g.apply_row_orders({{"a", {"b", "c", "d"}}});
  EXPECT_EQ(g.revision(), rev);
  // Names are handled leniently here: the unknown zz is skipped as a node and as an entry, the
  // second d is ignored, and c, which the list omits, goes after the listed ones.
  g.apply_row_orders({{"zz", {"a"}}, {"a", {"d", "zz", "b", "d"}}});
  EXPECT_EQ(row(g, "a"), (Names{"d", "b", "c"}));
  EXPECT_EQ(g.revision(), rev + 1);

  Graph other(CompatibilityMode::strict);
  other.add_edge("a", "c", {});
  other.add_edge("a", "x", {});
  other.add_edge("a", "b", {});
  Graph h = star();
  h.add_edge("e", "f", {});
  h.add_edge("e", "g", {});
  const std::uint64_t hrev = h.revision();
  // The other graph's row of a is c, x, b; x isn't in h and drops out. Node e isn't in the other
  // graph, so its row stays. The revision rises once for the whole call, and not at all on a
  // repeat.
  h.reorder_rows_like(other);
  EXPECT_EQ(row(h, "a"), (Names{"c", "b", "d"}));  // d is unknown to the other graph: it goes last
  EXPECT_EQ(row(h, "e"), (Names{"f", "g"}));
  EXPECT_EQ(h.revision(), hrev + 1);
  h.reorder_rows_like(other);
  EXPECT_EQ(h.revision(), hrev + 1);
}

}  // namespace
