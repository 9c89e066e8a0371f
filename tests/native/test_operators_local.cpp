// The neighbourhood operators and double edge swaps on small stores, with and without holes in the
// node table.

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/operators/local.hpp"
#include "algorithms/structure/double_edge_swap.hpp"
#include "classes/graph_store.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using Names = std::vector<std::string>;
using Edges = std::vector<std::pair<std::string, std::string>>;
constexpr auto kStrict = qvx::runtime::CompatibilityMode::strict;

qvx_classes::Graph make(const Names& nodes, const Edges& edges) {
  qvx_classes::Graph g(kStrict);
  // Nodes go in before edges, so the list alone fixes the node order and the edge list fixes the
  // order within each neighbour row.
  for (const auto& n : nodes) g.add_node(n, {});
  for (const auto& [u, v] : edges) g.add_edge(u, v, {});
  return g;
}

Names nodes_of(const qvx_classes::Graph& g) {
  Names out;
  for (auto n : g.node_table().live_names()) out.emplace_back(n);
  return out;
}

// Order and orientation are kept as the store reports them, so the tests below pin both.
Edges edges_of(const qvx_classes::Graph& g) {
  Edges out;
  for (const auto& e : g.edges_ordered()) out.emplace_back(std::string(e.u), std::string(e.v));
  return out;
}

// Passed to kernels that create nodes; the prefix shows which names went through the callback.
std::string tagged(std::string_view name) { return "k:" + std::string(name); }

TEST(LocalOperators, PowerOfAPathAfterAHole) {
  qvx_classes::Graph g = make({"x", "0", "1", "2", "3"}, {{"0", "1"}, {"1", "2"}, {"2", "3"}});
  g.remove_node("x");  // dense indices shift past the hole
  const auto p = power_kernel(g, 2);
  EXPECT_EQ(nodes_of(p), (Names{"0", "1", "2", "3"}));
  // On the path 0-1-2-3, power 2 adds the pairs two steps apart, 0-2 and 1-3. The ends 0 and 3 are
  // three steps apart and stay unjoined.
  EXPECT_EQ(edges_of(p), (Edges{{"0", "1"}, {"0", "2"}, {"1", "2"}, {"1", "3"}, {"2", "3"}}));
  EXPECT_TRUE(edges_of(power_kernel(g, 0)).empty());
}

TEST(LocalOperators, EgoGraphDiscoveryOrderAndRadius) {
  // c-b is added before b-a, so b's row reads c, a. The ego graph of b follows that row, not the
  // node table, and d is two steps away.
  qvx_classes::Graph g = make({"a", "b", "c", "d"}, {{"c", "b"}, {"b", "a"}, {"a", "d"}, {"c", "c"}});
  EXPECT_EQ(nodes_of(ego_graph_kernel(g, "b", 1)), (Names{"b", "c", "a"}));
  EXPECT_EQ(nodes_of(ego_graph_kernel(g, "c", 0)), (Names{"c"}));
  // Radius 0 keeps only the centre, but its loop still belongs to the result. An unknown centre,
  // as below, gives an empty store.
  EXPECT_EQ(edges_of(ego_graph_kernel(g, "c", 0)), (Edges{{"c", "c"}}));
  EXPECT_EQ(ego_graph_kernel(g, "zz", 5).node_count(), 0u);
}

TEST(LocalOperators, QuotientLastBlockWins) {
  qvx_classes::Graph g = make({"1", "2", "3"}, {{"1", "2"}, {"2", "3"}});
  // "2" is listed in blocks 0 and 1 and ends in block 1. Edge 1-2 then joins 0 and 1, while 2-3
  // falls inside block 1 and gives no loop. The empty block still becomes node "2".
  const auto q = quotient_graph_kernel(g, {{"1", "2"}, {"3", "2"}, {}});
  EXPECT_EQ(nodes_of(q), (Names{"0", "1", "2"}));
  EXPECT_EQ(edges_of(q), (Edges{{"0", "1"}}));
}

TEST(LocalOperators, IdentificationKeepsLoopsAndDropsTheMergedEdge) {
  qvx_classes::Graph g = make({"u", "v", "w"}, {{"u", "v"}, {"v", "w"}, {"u", "w"}, {"v", "v"}});
  const auto r = identified_nodes_kernel(g, "u", "v");
  EXPECT_EQ(nodes_of(r), (Names{"u", "w"}));
  EXPECT_EQ(edges_of(r), (Edges{{"u", "w"}, {"u", "u"}}));  // v-v became the loop at u
  const auto same = identified_nodes_kernel(g, "u", "u");
  EXPECT_EQ(edges_of(same), edges_of(g));
  // Merging a node with itself changes nothing and adds no record.
  EXPECT_EQ(same.runtime_policy().decision_log().records().size(), g.runtime_policy().decision_log().records().size());
}

TEST(LocalOperators, SnapNumbersAndKeys) {
  qvx_classes::Graph g(kStrict);
  for (const auto& [n, c] : std::vector<std::pair<std::string, std::string>>{{"a", "x"}, {"b", "y"}, {"c", "y"}, {"d", "y"}}) {
    AttrMap m;
    m.insert("color", CgseValue::from_string(c));
    g.add_node(n, std::move(m));
  }
  g.add_edge("a", "b", {});
  g.add_edge("b", "c", {});
  g.add_edge("c", "d", {});
  const auto s = snap_aggregation_kernel(g, {"color"}, &tagged);
  // b, c and d share a colour but not their surroundings: b touches a, c touches b, and d touches
  // neither, so each ends in a group of its own.
  EXPECT_EQ(nodes_of(s), (Names{"k:Supernode-13", "k:Supernode-14", "k:Supernode-15", "k:Supernode-16"}));
  EXPECT_EQ(edges_of(s).size(), 3u);
  // Without attributes all four nodes start in one group, and each has a neighbour in it, so
  // nothing splits.
  EXPECT_EQ(nodes_of(snap_aggregation_kernel(g, {}, &tagged)), (Names{"k:Supernode-4"}));
}

TEST(LocalOperators, DedensifyStar) {
  qvx_classes::Graph g = make({"h", "a", "b", "c"}, {{"h", "a"}, {"h", "b"}, {"h", "c"}});
  auto d = dedensify_kernel(g, 3, &tagged);
  // The returned list holds the plain name, while the store's node has the name made by the
  // callback.
  EXPECT_EQ(d.compressors, (Names{"_compressor_0"}));
  EXPECT_EQ(nodes_of(d.store), (Names{"h", "a", "b", "c", "k:_compressor_0"}));
  EXPECT_FALSE(d.store.has_edge("h", "a"));
  EXPECT_TRUE(d.store.has_edge("k:_compressor_0", "h"));
  EXPECT_TRUE(d.store.has_edge("a", "k:_compressor_0"));
  // Three spokes into the compressor and one edge from it to the hub replace the three direct
  // edges.
  EXPECT_EQ(d.store.edge_count(), 4u);
}

TEST(DoubleEdgeSwap, TryLimitSaturates) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(swap_try_limit(3, 100), 300u);
  // 2^33 * 2^31 is 2^64, one past the largest value; plain multiplication would wrap to 0 and
  // allow no tries.
  EXPECT_EQ(swap_try_limit(std::uint64_t{1} << 33, std::uint64_t{1} << 31), kMax);
  EXPECT_EQ(swap_try_limit(kMax, 2), kMax);
  EXPECT_EQ(swap_try_limit(0, kMax), 0u);
}

TEST(DoubleEdgeSwap, SwapsPreserveDegreesAndCount) {
  qvx_classes::Graph g = make({"a", "b", "c", "d"}, {{"a", "b"}, {"c", "d"}});
  EXPECT_EQ(double_edge_swap_kernel(g, 1, 100, 0), 1u);
  EXPECT_TRUE(g.has_edge("a", "c") && g.has_edge("b", "d"));
  EXPECT_FALSE(g.has_edge("a", "b"));
  qvx_classes::Graph path = make({"a", "b", "c"}, {{"a", "b"}, {"b", "c"}});
  // The path's two edges share b, so no swap is possible and the try limit ends the search with 0
  // swaps.
  EXPECT_EQ(double_edge_swap_kernel(path, 5, 100, 0), 0u);
  // Two disjoint edges can always be swapped (back and forth): a saturated limit still stops at nswap.
  qvx_classes::Graph two = make({"a", "b", "c", "d"}, {{"a", "b"}, {"c", "d"}});
  EXPECT_EQ(double_edge_swap_kernel(two, 4, std::numeric_limits<std::uint64_t>::max(), 7), 4u);
  for (const char* n : {"a", "b", "c", "d"}) EXPECT_EQ(two.degree(n), 1u);
}

}  // namespace

namespace {

// The ego graph reads only its own rows; its edges must still be inserted in g's canonical order
// (each edge's map tells which it is), also after holes in the node table.
TEST(LocalOperators, EgoEdgesFollowTheCanonicalWalk) {
  std::mt19937_64 rng(5);
  qvx_classes::Graph g(kStrict);
  for (int i = 0; i < 60; ++i) g.add_node("n" + std::to_string(i), {});
  for (int e = 0; e < 200; ++e) {
    // Draws may repeat a pair or give a loop. The expected tags are read back from g, so the check
    // does not assume one edge per e.
    const auto a = rng() % 60, b = rng() % 60;
    AttrMap m;
    m.insert("e", CgseValue::from_int(e));
    g.add_edge("n" + std::to_string(a), "n" + std::to_string(b), std::move(m));
  }
  // Removes nine nodes, n0 to n56 in steps of seven, and leaves the centre n1 alone.
  for (int i = 0; i < 60; i += 7) g.remove_node("n" + std::to_string(i));
  for (std::uint64_t radius : {1u, 2u, 9u}) {
    const auto ego = ego_graph_kernel(g, "n1", radius);
    const Names inside = nodes_of(ego);
    auto in = [&](std::string_view n) { return std::find(inside.begin(), inside.end(), n) != inside.end(); };
    std::vector<std::int64_t> want, got;
    for (const auto& e : g.edges_ordered())
      if (in(e.u) && in(e.v)) want.push_back(e.attrs->get("e")->as_int());
    // Reads the ego graph in the order its edges were stored, against g's canonical order above.
    // Reading both canonically would hide a wrong insertion order.
    for (const auto& e : ego.edges_in_store_order()) got.push_back(e.attrs->get("e")->as_int());
    EXPECT_EQ(got, want) << "radius " << radius;
  }
}

}  // namespace
