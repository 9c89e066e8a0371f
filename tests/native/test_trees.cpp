// The tree kernels: the shape tests' counting shortcuts, Kruskal's order, weights and witness, the
// partition-constrained forest and Prim's heap order.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/trees/trees.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/blake3.hpp"
#include "runtime/witness.hpp"

#include "simple_store_builders.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using store_builders::digraph;
using store_builders::graph;

// Builds a map of one entry; callers that need a second attribute insert it into the returned map.
AttrMap with(const char* key, CgseValue v) {
  AttrMap m;
  m.insert(key, std::move(v));
  return m;
}

// The weight is a raw attribute value rather than a double, so that tests can also store strings
// and booleans as weights.
struct WEdge {
  std::string u, v;
  CgseValue w;
};

// The listed nodes go in before the edges, so a caller that starts Prim by index can fix the node
// order through the list.
qvx_classes::Graph weighted(const std::vector<WEdge>& edges, const std::vector<std::string>& nodes = {}) {
  qvx_classes::Graph g(CompatibilityMode::strict);
  for (const auto& n : nodes) g.add_node(n, {});
  for (const auto& e : edges) g.add_edge(e.u, e.v, with("weight", e.w));
  return g;
}

// Drops the weights but keeps the order in which the edges were chosen, so comparisons check that
// order as well as the edge set.
Pairs pairs_of(const SpanningForest& f) {
  Pairs out;
  for (const auto& e : f.edges) out.emplace_back(e.u, e.v);
  return out;
}

CgseValue num(double x) { return CgseValue::from_float(x); }

// The triangle has 3 edges on 3 nodes where a tree needs 2, so the answer must come with all work
// counters at zero. The path has the right count and is searched through all 3 nodes. The empty
// graph is a forest but neither a tree nor an arborescence.
TEST(TreeKernels, WrongEdgeCountDecidesWithoutSearch) {
  const auto g = graph({{"a", "b"}, {"b", "c"}, {"a", "c"}});
  const auto t = is_tree_kernel(g);
  EXPECT_FALSE(t.value);
  EXPECT_EQ(t.nodes_touched + t.edges_scanned + t.queue_peak, 0u);
  const auto path = is_tree_kernel(graph({{"a", "b"}, {"b", "c"}}));
  EXPECT_TRUE(path.value);
  EXPECT_EQ(path.nodes_touched, 3u);
  EXPECT_FALSE(is_tree_kernel(graph({})).value);
  EXPECT_TRUE(is_forest_kernel(graph({})).value);
  EXPECT_FALSE(is_arborescence_kernel(digraph({})));
}

// In the all-ones triangle b-c is inserted before a-c, yet a-c is expected: ties follow the edges
// as read node by node, a's before b's. The maximum order must keep that tie order and not reverse
// it. With weights 1, 5 and 3 it takes 5 and 3, total 8, and the edge of weight 1 would close a
// cycle.
TEST(Kruskal, StableTiesAndMaximumOrder) {
  const auto tri = weighted({{"a", "b", num(1)}, {"b", "c", num(1)}, {"a", "c", num(1)}});
  EXPECT_EQ(pairs_of(kruskal_mst(tri, "weight").value), (Pairs{{"a", "b"}, {"a", "c"}}));
  EXPECT_EQ(pairs_of(kruskal_max_st(tri, "weight").value), (Pairs{{"a", "b"}, {"a", "c"}}));
  const auto g = weighted({{"a", "b", num(1)}, {"b", "c", num(5)}, {"a", "c", num(3)}});
  const auto mx = kruskal_max_st(g, "weight");
  EXPECT_EQ(pairs_of(mx.value), (Pairs{{"b", "c"}, {"a", "c"}}));
  EXPECT_DOUBLE_EQ(mx.value.total, 8.0);
  EXPECT_EQ(mx.algorithm, "kruskal_max_st");
  EXPECT_EQ(mx.edges_scanned, 3u);
}

TEST(Kruskal, UnusableWeightsReadAsOne) {
  const double inf = std::numeric_limits<double>::infinity();
  const auto g = weighted({{"a", "b", num(inf)},
                           {"b", "c", CgseValue::from_string("x")},
                           {"c", "d", CgseValue::from_string("2.5")},
                           {"a", "d", CgseValue::from_bool(false)},
                           {"a", "c", num(std::nan(""))}});
  // The false weight counts as 0, so a-d comes first. Infinity, NaN and "x" each count as 1, and
  // two of those edges complete the tree on four nodes, for a total of 2.
  const auto f = kruskal_mst(g, "weight").value;
  ASSERT_EQ(f.edges.size(), 3u);
  for (const auto& e : f.edges) EXPECT_TRUE(std::isfinite(e.weight));
  EXPECT_EQ(f.edges[0].u + f.edges[0].v, "ad");
  EXPECT_DOUBLE_EQ(f.total, 0.0 + 1.0 + 1.0);
}

TEST(Kruskal, MinimumEmitsItsWitness) {
  const auto g = weighted({{"a", "b", num(2)}, {"b", "c", num(1)}, {"c", "c", num(0)}});
  // The collection has to exist before the two runs. Only the minimum run leaves a witness in it,
  // hence the single entry expected below.
  qvx::runtime::WitnessCollection c;
  (void)kruskal_mst(g, "weight");
  (void)kruskal_max_st(g, "weight");
  const auto w = c.finish();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].dominant_term, "m_log_m");
  EXPECT_EQ(w[0].observed_count, 2u);
  EXPECT_EQ(w[0].n, 3u);
  EXPECT_EQ(w[0].m, 3u);
  qvx::runtime::Blake3Hasher h;
  // The hash covers the accepted edges in order: b-c with weight 1, then a-b with weight 2. The
  // loop c-c has the least weight but joins nothing, so it is left out of the hash while still
  // counting in m.
  for (const char* s : {"b", "c", "a", "b"}) {
    const std::uint64_t len = std::string_view(s).size();
    unsigned char le[8];
    // Each name is preceded by its length as 8 little-endian bytes, so "b" is hashed as 1, seven
    // zero bytes, then the letter. Shifting makes the bytes the same on any host.
    for (int i = 0; i < 8; ++i) le[i] = static_cast<unsigned char>(len >> (8 * i));
    h.update(le, 8);
    h.update(s);
  }
  EXPECT_EQ(w[0].decision_path_hash, h.finalize());
}

TEST(PartitionKruskal, IncludedFirstExcludedNever) {
  qvx_classes::Graph g(CompatibilityMode::strict);
  AttrMap heavy = with("weight", num(9));
  heavy.insert("partition", CgseValue::from_string("included"));
  g.add_edge("a", "b", heavy);
  g.add_edge("b", "c", with("weight", num(1)));
  g.add_edge("a", "c", with("weight", num(1)));
  AttrMap cut = with("weight", num(0));
  cut.insert("partition", CgseValue::from_string("EdgePartition.EXCLUDED"));
  g.add_edge("c", "d", cut);
  // The included a-b goes first despite its weight of 9, and a-c wins the tie with b-c. The
  // excluded c-d is left out although its weight 0 is the least, so d stays alone and the forest
  // has two edges.
  const auto r = kruskal_partition_mst(g, true, "weight", "partition", false);
  ASSERT_FALSE(r.nan);
  EXPECT_EQ(pairs_of(r.forest.value), (Pairs{{"a", "b"}, {"a", "c"}}));
  const auto mx = kruskal_partition_mst(g, false, "weight", "partition", false);
  EXPECT_EQ(pairs_of(mx.forest.value), (Pairs{{"a", "b"}, {"a", "c"}}));
}

// Unlike the plain Kruskal kernel, which reads NaN as 1, this one reports the NaN edge when the
// last argument is false. When it is true the edge is dropped, which leaves c unconnected.
TEST(PartitionKruskal, NanStopsOrIsDropped) {
  const auto g = weighted({{"a", "b", num(1)}, {"b", "c", CgseValue::from_string("nan")}});
  const auto r = kruskal_partition_mst(g, true, "weight", "partition", false);
  ASSERT_TRUE(r.nan);
  EXPECT_EQ(r.nan->u + r.nan->v, "bc");
  const auto kept = kruskal_partition_mst(g, true, "weight", "partition", true);
  ASSERT_FALSE(kept.nan);
  EXPECT_EQ(pairs_of(kept.forest.value), (Pairs{{"a", "b"}}));
}

using IndexPairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

TEST(Prim, HeapOrderForMinimumAndMaximum) {
  const auto g = weighted({{"a", "b", num(1)}, {"b", "c", num(2)}, {"a", "c", num(1)}});
  // From a, the edges to b and c tie at 1 and the one pushed first is popped first. For the
  // maximum, reaching b adds b-c with weight 2, which then beats a-c.
  EXPECT_EQ(*prim_spanning_edges_kernel(g, "weight", true, {0}, false), (IndexPairs{{0, 1}, {0, 2}}));
  EXPECT_EQ(*prim_spanning_edges_kernel(g, "weight", false, {0}, false), (IndexPairs{{0, 1}, {1, 2}}));
  EXPECT_TRUE(prim_spanning_edges_kernel(g, "weight", true, {}, false)->empty());
  // A start index beyond the node table gives an empty result, not a failure.
  EXPECT_TRUE(prim_spanning_edges_kernel(g, "weight", true, {7}, false)->empty());
}

TEST(Prim, InfinityKeptAndNanMet) {
  const double inf = std::numeric_limits<double>::infinity();
  const auto g = weighted({{"a", "b", num(inf)}, {"b", "c", num(5)}, {"a", "c", num(7)}});
  // Infinity takes part as an ordinary key: the minimum reaches b through c, by 7 and then 5,
  // while the maximum takes the infinite edge first.
  EXPECT_EQ(*prim_spanning_edges_kernel(g, "weight", true, {0}, false), (IndexPairs{{0, 2}, {2, 1}}));
  EXPECT_EQ(*prim_spanning_edges_kernel(g, "weight", false, {0}, false), (IndexPairs{{0, 1}, {0, 2}}));
  const auto n = weighted({{"a", "b", num(1)}, {"b", "c", num(std::nan(""))}});
  EXPECT_FALSE(prim_spanning_edges_kernel(n, "weight", true, {0}, false).has_value());
  EXPECT_EQ(*prim_spanning_edges_kernel(n, "weight", true, {0}, true), (IndexPairs{{0, 1}}));
  const auto x = weighted({{"a", "b", num(1)}, {"b", "c", CgseValue::from_string("x")}});
  // The flag that skips NaN does not cover a weight that is no number, so there is still no
  // result.
  EXPECT_FALSE(prim_spanning_edges_kernel(x, "weight", true, {0}, true).has_value());
}

// Lazy Prim over an ordered set of (key, counter, u, v): the same pops as any heap under that order.
IndexPairs reference_prim(const qvx_classes::Graph& g, const std::vector<std::uint64_t>& start) {
  const auto names = g.node_table().live_names();
  const std::uint64_t n = names.size();
  std::vector<char> seen(n, 0);
  IndexPairs out;
  std::uint64_t counter = 0;
  std::set<std::tuple<double, std::uint64_t, std::uint64_t, std::uint64_t>> heap;
  auto push = [&](std::uint64_t x) {
    std::vector<std::uint64_t> row;
    const auto members = g.neighbors(names[x]);
    for (const auto& name : *members) row.push_back(*g.node_table().index_of(name));
    for (const std::uint64_t y : row) {
      // Seen neighbours are skipped before the counter moves, so counters number the pushed
      // entries only. Being unique, they settle ties in push order, and u and v never decide a
      // comparison.
      if (seen[y]) continue;
      heap.emplace(g.edge_attrs(names[x], names[y])->get("weight")->as_float(), counter++, x, y);
    }
  };
  // Each start drains the heap before the next is tried, so a later start adds edges only if its
  // component has not been reached.
  for (const std::uint64_t s : start) {
    if (s >= n || seen[s]) continue;
    seen[s] = 1;
    push(s);
    while (!heap.empty()) {
      // The entry is copied out because the erase that follows destroys the element.
      const auto [k, c, u, v] = *heap.begin();
      heap.erase(heap.begin());
      // A node can be queued from several neighbours before it is reached; its later entries are
      // stale and dropped here.
      if (seen[v]) continue;
      seen[v] = 1;
      out.emplace_back(u, v);
      push(v);
    }
  }
  return out;
}

TEST(Prim, AgreesWithAnOrderedSetOnRandomGraphsWithTies) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<WEdge> edges;
    std::vector<std::string> nodes;
    for (int i = 0; i < 60; ++i) nodes.push_back("n" + std::to_string(i));
    for (int e = 0; e < 300; ++e) {
      const auto u = rng() % 60, v = rng() % 60;
      // Four possible weights over 300 edges force many ties, which makes the result depend on the
      // push order.
      edges.push_back({nodes[u], nodes[v], num(static_cast<double>(rng() % 4))});
    }
    // Passing the node list makes index i the node "n" + i and keeps nodes that no edge names, so
    // start 59 is in range.
    const auto g = weighted(edges, nodes);
    const std::vector<std::uint64_t> start{rng() % 60, 0, 59};
    EXPECT_EQ(*prim_spanning_edges_kernel(g, "weight", true, start, false), reference_prim(g, start)) << round;
  }
}

}  // namespace
