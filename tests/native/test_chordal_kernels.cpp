// The maximum cardinality search buckets, and the chordal, asteroidal and heuristic clique kernels on
// stores whose node table has holes: each must answer exactly as on the same graph rebuilt without
// holes, and the chordality test as repeated removal of simplicial nodes.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "algorithms/chordal/chordal.hpp"
#include "algorithms/chordal/weight_buckets.hpp"
#include "algorithms/cliques/heuristic.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace {

using namespace qvx::algo;

// Index i weighs the number of times it was raised, so 4 and 5 stand at 2, 2 at 1 and the rest at
// 0. Each picked index is numbered before the next pick, which takes it out of the running. Once
// all six are numbered, a further pick must throw.
TEST(WeightBuckets, PickTakesTheSmallestIndexOfTheLargestWeight) {
  detail::WeightBuckets b(6, 0, 6);
  b.raise(4);
  b.raise(2);
  b.raise(4);
  b.raise(5);
  b.raise(5);
  EXPECT_EQ(b.pick("empty"), 4u);  // 4 and 5 weigh 2
  b.number(4);
  EXPECT_EQ(b.pick("empty"), 5u);
  b.number(5);
  EXPECT_EQ(b.pick("empty"), 2u);  // the top weight steps down to 1
  b.number(2);
  b.raise(3);  // raising after picks lifts the top again
  EXPECT_EQ(b.pick("empty"), 3u);
  b.number(3);
  EXPECT_EQ(b.pick("empty"), 0u);
  b.number(0);
  EXPECT_EQ(b.pick("empty"), 1u);
  b.number(1);
  EXPECT_THROW(b.pick("empty"), qvx::Error);
}

TEST(WeightBuckets, FirstIndicesStayOutOfBucketZero) {
  detail::WeightBuckets b(3, 1, 3);
  // Index 0 is numbered without having been picked, and the search must go on from index 1.
  b.number(0);
  EXPECT_EQ(b.pick("empty"), 1u);
}

// A graph as plain data, so that a store can be built from it by name. An index may appear more
// than once in removed.
struct Drawn {
  int n;
  std::vector<std::pair<int, int>> edges;
  std::vector<int> removed;
};

// In the chordal case the reverse of the insertion order is a perfect elimination order, and
// removing nodes later keeps the graph chordal, since induced subgraphs of a chordal graph are
// chordal. Otherwise each pair is kept with probability p and a self-loop with p squared.
Drawn draw(std::mt19937& rng, int n, double p, bool chordal) {
  Drawn d{n, {}, {}};
  std::bernoulli_distribution coin(p);
  if (chordal) {
    // Every new node joins a clique of earlier nodes: simplicial when added, so chordal.
    std::vector<std::set<int>> adj(n);
    for (int v = 1; v < n; ++v) {
      const int u = std::uniform_int_distribution<int>(0, v - 1)(rng);
      std::vector<int> clique{u};
      // Candidates are the neighbours of u; w joins if the coin allows it and it is adjacent to
      // everyone chosen so far.
      for (const int w : adj[u]) {
        bool ok = coin(rng);
        for (const int c : clique) ok = ok && adj[c].count(w) > 0;
        if (ok) clique.push_back(w);
      }
      // The edges wait until the clique is complete: inserting v into adj[u] earlier would change
      // the set being walked above.
      for (const int c : clique) {
        d.edges.emplace_back(v, c);
        adj[v].insert(c);
        adj[c].insert(v);
      }
    }
  } else {
    for (int u = 0; u < n; ++u)
      for (int v = u; v < n; ++v)
        if (coin(rng) && (u != v || coin(rng))) d.edges.emplace_back(u, v);
  }
  // Drawn with replacement: 8 to 24 nodes give one to four draws, and possibly fewer distinct
  // nodes.
  for (int k = 0; k < n / 5; ++k) d.removed.push_back(std::uniform_int_distribution<int>(0, n - 1)(rng));
  return d;
}

// With holes: every node added, then the drawn ones removed.
qvx_classes::Graph with_holes(const Drawn& d) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  for (int i = 0; i < d.n; ++i) g.add_node(std::to_string(i), {});
  for (const auto& [u, v] : d.edges) g.add_edge(std::to_string(u), std::to_string(v), {});
  for (const int r : d.removed) g.remove_node(std::to_string(r));
  return g;
}

// Nodes go in first and in the order of g, so equal positions mean the same node and kernel
// results can be compared index by index. Each edge between two nodes is added from both ends.
qvx_classes::Graph rebuilt(const qvx_classes::Graph& g) {
  qvx_classes::Graph out(qvx::runtime::CompatibilityMode::strict);
  for (const auto name : g.nodes()) out.add_node(std::string(name), {});
  for (const auto name : g.nodes())
    for (const auto m : g.neighbors(name).value_or(std::vector<std::string_view>{}))
      out.add_edge(std::string(name), std::string(m), {});
  return out;
}

// A graph is chordal exactly when taking out simplicial nodes, in whatever order, empties it. On a
// 4-cycle each node has two neighbours that are not adjacent, so none qualifies and the answer is
// false. An empty graph gives true.
bool chordal_by_elimination(const qvx_classes::Graph& g) {
  std::map<std::string, std::set<std::string>> adj;
  for (const auto name : g.nodes()) {
    auto& row = adj[std::string(name)];
    for (const auto m : g.neighbors(name).value_or(std::vector<std::string_view>{}))
      if (m != name) row.emplace(m);
  }
  while (!adj.empty()) {
    auto simplicial = adj.end();
    for (auto it = adj.begin(); it != adj.end() && simplicial == adj.end(); ++it) {
      bool clique = true;
      for (const auto& a : it->second)
        for (const auto& b : it->second)
          if (a < b && adj[a].count(b) == 0) clique = false;
      if (clique) simplicial = it;
    }
    if (simplicial == adj.end()) return false;
    // The neighbours forget the node before its entry goes, because erasing the entry invalidates
    // the iterator and its set.
    for (const auto& u : simplicial->second) adj[u].erase(simplicial->first);
    adj.erase(simplicial);
  }
  return true;
}

std::vector<std::vector<std::uint32_t>> lists(const CliqueList& c) {
  std::vector<std::vector<std::uint32_t>> out;
  for (std::size_t k = 0; k < c.size(); ++k) out.emplace_back(c[k].begin(), c[k].end());
  return out;
}

TEST(ChordalKernels, HolesChangeNoAnswer) {
  std::mt19937 rng(91);
  int chordal_seen = 0, triples_seen = 0, holes_seen = 0;
  for (int round = 0; round < 60; ++round) {
    const bool chordal = round % 2 == 0;
    const Drawn d = draw(rng, 8 + round % 17, chordal ? 0.6 : 0.25, chordal);
    const qvx_classes::Graph g = with_holes(d);
    const qvx_classes::Graph r = rebuilt(g);
    holes_seen += g.node_table().has_holes();
    const bool expected = chordal_by_elimination(r);
    EXPECT_EQ(is_chordal_kernel(g), expected) << round;
    EXPECT_EQ(is_chordal_kernel(r), expected) << round;
    chordal_seen += expected;
    const auto cliques = chordal_graph_cliques_kernel(g);
    const auto width = chordal_graph_treewidth_kernel(g);
    const auto cliques_r = chordal_graph_cliques_kernel(r);
    // Fatal on mismatch, because both optionals are dereferenced below once the first holds a
    // value.
    ASSERT_EQ(cliques.has_value(), cliques_r.has_value()) << round;
    // Self-loops are the entry point's refusal; the clique kernel tests distinct pairs only.
    if (cliques) {
      EXPECT_EQ(lists(*cliques), lists(*cliques_r)) << round;
    }
    EXPECT_EQ(width, chordal_graph_treewidth_kernel(r)) << round;
    const auto triple = find_asteroidal_triple_kernel(g);
    EXPECT_EQ(triple, find_asteroidal_triple_kernel(r)) << round;
    EXPECT_EQ(is_at_free_kernel(g), !triple.has_value());
    triples_seen += triple.has_value();
    EXPECT_EQ(max_clique_kernel(g), max_clique_kernel(r)) << round;
    const CliqueRemoval removal = clique_removal_kernel(g), removal_r = clique_removal_kernel(r);
    EXPECT_EQ(removal.independent, removal_r.independent) << round;
    EXPECT_EQ(lists(removal.cliques), lists(removal_r.cliques)) << round;
  }
  // These bounds keep the comparisons from passing on one kind of input: both chordal and other
  // graphs, some asteroidal triples and enough stores with holes must have come up.
  EXPECT_GT(chordal_seen, 20);
  EXPECT_LT(chordal_seen, 60);
  EXPECT_GT(triples_seen, 0);
  EXPECT_GT(holes_seen, 20);
}

}  // namespace
