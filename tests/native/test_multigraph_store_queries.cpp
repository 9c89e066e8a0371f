/*
 * Pins the read side of the multigraph store: the order and orientation of edge walks, the dense
 * integer views, integer weight sums and lookups that may find nothing. Graphs are built with the
 * shared helpers, then read back and compared with literal results, in some cases after a node was
 * removed. The walk helper turns the store's edge sequence into plain tuples, so one comparison
 * covers order, orientation and keys together. Dense numbers are positions among the live nodes in
 * node order, so they can part from the slots once a node is removed.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "multigraph_store_test_util.hpp"

namespace {

using namespace mg_test;

using EdgeTuple = std::tuple<std::string, std::string, std::uint64_t>;

std::vector<EdgeTuple> walk(const MultiGraph& g) {
  std::vector<EdgeTuple> out;
  for (const auto& e : g.edges_ordered()) out.emplace_back(std::string(e.u), std::string(e.v), e.key);
  return out;
}

TEST(MultiGraphWalk, OrientationByNameAndReportedOnceAtEarlierEndpoint) {
  MultiGraph g = fresh();
  g.add_node("b", {});
  g.add_node("a", {});
  add(g, "b", "a");
  EXPECT_EQ(walk(g), (std::vector<EdgeTuple>{{"a", "b", 0}}));

  // Names compare as text: "1" is a prefix of "10" and sorts first, although "10" was passed
  // first.
  MultiGraph p = fresh();
  add(p, "10", "1");
  EXPECT_EQ(walk(p), (std::vector<EdgeTuple>{{"1", "10", 0}}));

  // Nodes y, x, z have dense numbers 0, 1, 2. The walk meets x-y on y's row, after z, yet reports
  // it as x, y, and its keys keep their insertion order 2, 0, 1. The dense form has the same
  // orientation, so its second entry is (1, 0, 2) with the larger number first.
  MultiGraph q = fresh();
  q.add_node("y", {});
  q.add_node("x", {});
  q.add_node("z", {});
  add(q, "z", "y");
  for (std::uint64_t k : {2, 0, 1}) add(q, "x", "y", k);
  EXPECT_EQ(walk(q), (std::vector<EdgeTuple>{{"y", "z", 0}, {"x", "y", 2}, {"x", "y", 0}, {"x", "y", 1}}));
  const auto dense = q.adjacency_arrays();
  ASSERT_EQ(dense.size(), 4u);
  EXPECT_EQ(std::make_tuple(dense[0].u, dense[0].v, dense[0].key), std::make_tuple(0u, 2u, 0u));
  EXPECT_EQ(std::make_tuple(dense[1].u, dense[1].v, dense[1].key), std::make_tuple(1u, 0u, 2u));
}

TEST(MultiGraphWalk, SelfLoopKeysAndDenseRow) {
  MultiGraph g = fresh();
  add(g, "a", "a");
  add(g, "a", "a");
  add(g, "a", "b");
  // Both self-loop keys count here, but the dense row below folds parallel keys, so node 0 lists
  // itself once.
  EXPECT_EQ(g.number_of_selfloops(), 2u);
  EXPECT_EQ(walk(g), (std::vector<EdgeTuple>{{"a", "a", 0}, {"a", "a", 1}, {"a", "b", 0}}));
  EXPECT_EQ(g.dense_adjacency_rows(), (qvx_classes::IntAdjRows{{0, 1}, {0}}));
  EXPECT_FALSE(g.is_isolate("a"));
}

TEST(MultiGraphWalk, ReaddedNodeComesLast) {
  MultiGraph g = fresh();
  add(g, "a", "b");
  add(g, "b", "c");
  g.remove_node("a");
  // Adding this edge brings a back at the end of the node order: b, c, a are now 0, 1, 2.
  add(g, "b", "a");
  EXPECT_EQ(names(g.nodes_ordered()), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(walk(g), (std::vector<EdgeTuple>{{"b", "c", 0}, {"a", "b", 0}}));
  EXPECT_EQ(g.dense_adjacency_rows(), (qvx_classes::IntAdjRows{{1, 2}, {0}, {0}}));
  auto it = g.dense_rows();
  EXPECT_EQ(it.next(), (std::optional<std::vector<std::uint64_t>>{{1, 2}}));
}

TEST(MultiGraphWalk, EmptyGraph) {
  MultiGraph g = fresh();
  EXPECT_TRUE(g.edges_ordered().empty());
  EXPECT_TRUE(g.adjacency_arrays().empty());
  EXPECT_TRUE(g.dense_adjacency_rows().empty());
  EXPECT_TRUE(g.nodes_ordered().empty());
  EXPECT_TRUE(g.isolates().empty());
  // An empty sum is a present zero; an empty optional means that some weight is not an integer.
  EXPECT_EQ(g.weighted_size_int("w"), std::optional<__int128>(0));
  EXPECT_FALSE(g.neighbors("a").has_value());
  EXPECT_FALSE(g.edge_keys("a", "b").has_value());
  EXPECT_FALSE(g.has_edge_dense(0, 0));
}

TEST(MultiGraphAggregates, WeightedSizeInt) {
  {
    MultiGraph g = fresh();
    add(g, "a", "b", 0, ints({{"w", 1}}));
    // Without a "w" this edge counts as 1, so the sum is 1 + 1 + 3 = 5. The self-loop further down
    // adds its -7 once, giving -2.
    add(g, "a", "b", 1);
    add(g, "b", "c", 0, ints({{"w", 3}}));
    EXPECT_EQ(g.weighted_size_int("w"), std::optional<__int128>(5));
    add(g, "c", "c", 0, ints({{"w", -7}}));
    EXPECT_EQ(g.weighted_size_int("w"), std::optional<__int128>(-2));
  }
  // One value of another type voids the whole sum, even where it would convert to 1.
  for (CgseValue bad : {CgseValue::from_float(1.0), CgseValue::from_bool(true), CgseValue::from_string("1")}) {
    MultiGraph g = fresh();
    add(g, "a", "b", 0, ints({{"w", 1}}));
    AttrMap m;
    m.insert("w", bad);
    add(g, "b", "c", 0, std::move(m));
    EXPECT_FALSE(g.weighted_size_int("w").has_value());
  }
  // Exact beyond 64 bits, refused beyond 128.
  MultiGraph big = fresh();
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // Four parallel edges add up to 2^65 - 4, which no 64-bit sum could hold.
  for (int i = 0; i < 4; ++i) add(big, "a", "b", std::nullopt, ints({{"w", max}}));
  EXPECT_EQ(big.weighted_size_int("w"), std::optional<__int128>(static_cast<__int128>(max) * 4));
}

TEST(MultiGraphQueries, NodeIndexMatchesInt) {
  struct Case {
    const char* name;
    bool matches;
  } cases[] = {{"7", true},   {"+7", true}, {"007", true}, {"-7", false},
               {"7a", false}, {"+", false}, {"8", false},  {"99999999999999999999999", false}};
  for (const Case& c : cases) {
    MultiGraph g = fresh();
    // Names 0 to 6 fill the first positions, so the name under test sits at index 7.
    for (int i = 0; i < 7; ++i) g.add_node(std::to_string(i), {});
    g.add_node(c.name, {});
    EXPECT_EQ(g.node_index_matches_int(7), c.matches) << c.name;
    EXPECT_FALSE(g.node_index_matches_int(8));
  }
}

TEST(MultiGraphQueries, DenseIndicesWithTombstones) {
  MultiGraph g = fresh();
  for (const char* n : {"a", "b", "c", "d", "e"}) g.add_node(n, {});
  add(g, "d", "e", 3, ints({{"w", 2}}));
  // Slot 1 becomes a tombstone. The live nodes a, c, d, e are now dense 0 to 3 while their slots
  // stay 0, 2, 3, 4.
  g.remove_node("b");
  EXPECT_TRUE(g.nodes().has_tombstones());
  EXPECT_EQ(g.node_index_of("d"), 2u);
  EXPECT_EQ(g.slot_at(2), g.nodes().slot_of("d"));
  // Slot 4 is live and holds e, but only four dense numbers are left, so 4 is out of range.
  EXPECT_FALSE(g.slot_at(4).has_value());
  EXPECT_TRUE(g.has_edge_dense(3, 2));
  EXPECT_EQ(g.edge_attrs_dense(2, 3, 3)->get("w")->as_int(), 2);
  // The pair is joined, but only under key 3.
  EXPECT_EQ(g.edge_attrs_dense(2, 3, 0), nullptr);
  EXPECT_EQ(g.slot_dense_map()[1], qvx_classes::kNoSlot);
  auto between = g.keyed_edges_between("e", "d");
  ASSERT_TRUE(between.has_value());
  ASSERT_EQ(between->size(), 1u);
  EXPECT_EQ((*between)[0].first, 3u);
  EXPECT_EQ(names(g.nodes_ordered()), (std::vector<std::string>{"a", "c", "d", "e"}));
  std::vector<std::string> iso(g.isolates());
  EXPECT_EQ(iso, (std::vector<std::string>{"a", "c"}));
  auto rn = g.row_names("d");
  ASSERT_TRUE(rn.has_value());
  EXPECT_EQ(rn->next(), std::optional<std::string_view>("e"));
  EXPECT_FALSE(rn->next().has_value());
}

}  // namespace
