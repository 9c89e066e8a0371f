// The Euler and cycle kernels on stores with holes in the node table, checked against independent
// facts: a circuit uses every edge once along consecutive nodes, a cycle's edges exist and close.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/cycles/cycles.hpp"
#include "algorithms/euler/euler.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace {

using namespace qvx::algo;
// Builds graphs whose Euler circuits are known to exist, or random sparse ones for the cycle
// search, and checks the returned walks edge by edge. Most stores first receive an extra node that
// is removed again, so the kernels meet a node table with a gap. Since several answers can be
// right, the random tests check properties of a walk; only the small fixed graphs compare exact
// walks.
constexpr auto kStrict = qvx::runtime::CompatibilityMode::strict;

// Closed random walks from node "0" over 10 nodes, then a removed extra node leaves a hole.
template <class Store, class Add>
Store eulerian_store(unsigned seed, Add&& add) {
  Store g(kStrict);
  g.add_node("hole", {});
  std::mt19937 rng(seed);
  std::set<std::pair<int, int>> taken;
  for (int w = 0; w < 5; ++w) {
    // Each walk starts and ends at 0. Every accepted walk therefore adds an even amount to each
    // degree and stays connected to the others through node 0, which is what an Euler circuit
    // needs.
    std::vector<int> walk{0};
    const int len = 2 + static_cast<int>(rng() % 6);
    for (int i = 0; i < len; ++i) walk.push_back(static_cast<int>(rng() % 10));
    walk.push_back(0);
    add(g, walk, taken);
  }
  g.remove_node("hole");
  return g;
}

std::string name(int i) { return std::to_string(i); }

TEST(EulerKernels, GraphCircuitUsesEveryEdgeOnce) {
  for (unsigned seed = 1; seed < 40; ++seed) {
    auto g = eulerian_store<qvx_classes::Graph>(seed, [](auto& g, const std::vector<int>& walk, auto& taken) {
      std::set<std::pair<int, int>> mine;
      for (std::size_t i = 1; i < walk.size(); ++i) {
        auto e = std::minmax(walk[i - 1], walk[i]);
        // A walk that reuses an edge is dropped whole, before anything is added: 0, 3, 0 would
        // store edge 0-3 only once and leave odd degrees.
        if (taken.count(e) || !mine.insert(e).second) return;
      }
      for (auto e : mine) taken.insert(e);
      for (std::size_t i = 1; i < walk.size(); ++i) g.add_edge(name(walk[i - 1]), name(walk[i]), {});
    });
    // All five walks may have been dropped, which leaves nothing to test.
    if (g.edge_count() == 0) continue;
    ASSERT_TRUE(is_eulerian_kernel(g).value) << seed;
    const auto walk = hierholzer_circuit(g, std::nullopt).value;
    ASSERT_TRUE(walk.has_value());
    ASSERT_EQ(walk->size(), g.edge_count());
    std::multiset<std::pair<std::uint64_t, std::uint64_t>> used;
    for (std::size_t i = 0; i < walk->size(); ++i) {
      const auto [a, b] = (*walk)[i];
      EXPECT_TRUE(g.has_edge_dense(a, b));
      used.insert(std::minmax(a, b));
      if (i > 0) { EXPECT_EQ((*walk)[i - 1].second, a); }
    }
    EXPECT_EQ(walk->front().first, walk->back().second);
    // No edge is repeated, and the walk is as long as the edge count, so together they show that
    // each edge is used exactly once.
    EXPECT_EQ(std::set(used.begin(), used.end()).size(), used.size());
  }
}

TEST(EulerKernels, MultigraphKeepsParallelEdges) {
  qvx_classes::MultiGraph m(kStrict);
  m.add_node("x", {});
  for (int i = 0; i < 4; ++i) m.add_edge("a", "b", std::nullopt, {});
  m.remove_node("x");
  EXPECT_TRUE(multigraph_is_eulerian(m));
  const auto walk = multigraph_eulerian_circuit(m, std::nullopt);
  ASSERT_TRUE(walk.has_value());
  // Nodes are numbered among the live ones: a is 0 although x was added before it.
  EXPECT_EQ(*walk, (EulerWalk{{0, 1}, {1, 0}, {0, 1}, {1, 0}}));
  m.add_edge("a", "b", std::nullopt, {});
  EXPECT_FALSE(multigraph_eulerian_circuit(m, std::nullopt).has_value());
  // The fifth parallel edge makes both degrees odd, which rules out a circuit but still allows a
  // path over all 5 edges.
  EXPECT_EQ(multigraph_eulerian_path(m, std::nullopt)->size(), 5U);
}

TEST(EulerKernels, DirectedCircuitAndPathFollowDirections) {
  qvx_classes::DiGraph d(kStrict);
  for (auto [u, v] : std::vector<std::pair<const char*, const char*>>{{"a", "b"}, {"b", "c"}, {"c", "a"}})
    d.add_edge(u, v, {});
  // With a, b, c as 0, 1, 2 and a start at 1, the circuit is b, c, a, b.
  EXPECT_EQ(*directed_eulerian_circuit(d, 1), (EulerWalk{{1, 2}, {2, 0}, {0, 1}}));
  d.add_edge("a", "c", {});
  EXPECT_FALSE(directed_eulerian_circuit(d, std::nullopt).has_value());
  // The extra arc gives a one more arc out than in, and c one more in than out. A path over all
  // four arcs must start at a, so asking for a start at b yields none.
  EXPECT_EQ(*hierholzer_directed_path(d, std::nullopt).value, (EulerWalk{{0, 1}, {1, 2}, {2, 0}, {0, 2}}));
  EXPECT_FALSE(hierholzer_directed_path(d, 1).value.has_value());
}

TEST(CycleKernels, EdgeWalkAndDepthFirstAgreeOnExistence) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    qvx_classes::Graph g(kStrict);
    qvx_classes::DiGraph d(kStrict);
    const int n = 1 + static_cast<int>(rng() % 8);
    g.add_node("hole", {});
    d.add_node("hole", {});
    for (int i = 0; i < n; ++i) {
      g.add_node(name(i), {});
      d.add_node(name(i), {});
    }
    // At most n + 1 edges keeps the graphs sparse, so that some have a cycle and some do not.
    const int m = static_cast<int>(rng() % (n + 2));
    for (int k = 0; k < m; ++k) {
      const auto u = name(static_cast<int>(rng() % n)), v = name(static_cast<int>(rng() % n));
      g.add_edge(u, v, {});
      d.add_edge(u, v, {});
    }
    g.remove_node("hole");
    d.remove_node("hole");
    const auto a = find_cycle_kernel(g);
    const auto b = find_cycle_simple_kernel(g);
    // The two searches may find different cycles, so only existence is compared.
    EXPECT_EQ(a.has_value(), b.has_value());
    if (a) {
      // This result is a list of nodes with the first repeated at the end.
      EXPECT_EQ(a->front(), a->back());
      for (std::size_t i = 1; i < a->size(); ++i) EXPECT_TRUE(g.has_edge_dense((*a)[i - 1], (*a)[i]));
    }
    const auto c = find_cycle_directed_kernel(d);
    const auto e = find_cycle_simple_directed_kernel(d);
    EXPECT_EQ(c.has_value(), e.has_value());
    if (e) {
      // This result is a list of arcs, so it closes when the last head is the first tail.
      EXPECT_EQ(e->front().tail, e->back().head);
      for (const auto& x : *e) EXPECT_TRUE(d.has_edge_dense(x.tail, x.head));
    }
  }
}

}  // namespace
