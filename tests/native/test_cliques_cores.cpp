// The clique and core kernels on random stores (with holes in the node table and self-loops), each
// against a plain implementation over name-keyed neighbour sets: maximal cliques by subsets,
// core numbers by repeated minimum removal, the k-truss by whole-graph support passes, and the
// onion layers by layer-at-a-time peeling.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/cliques/cliques.hpp"
#include "algorithms/cores/cores.hpp"
#include "classes/graph_store.hpp"

namespace {

using namespace qvx::algo;
using Names = std::vector<std::string>;
using Adjacency = std::map<std::string, std::set<std::string>>;

// Both m and removed count draws, not results: pairs may repeat, unwanted self-loops are skipped
// without a redraw, and the same node may be drawn for removal twice.
qvx_classes::Graph random_graph(std::mt19937& rng, int n, int m, int removed, bool loops) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  std::uniform_int_distribution<int> pick(0, n - 1);
  for (int i = 0; i < n; ++i) g.add_node(std::to_string(i), {});
  for (int k = 0; k < m; ++k) {
    const int u = pick(rng), v = pick(rng);
    if (u != v || loops) g.add_edge(std::to_string(u), std::to_string(v), {});
  }
  for (int k = 0; k < removed; ++k) g.remove_node(std::to_string(pick(rng)));
  return g;
}

// A missing row reads as an empty one, so callers can loop over the result without a check.
std::vector<std::string_view> row_names(const qvx_classes::Graph& g, std::string_view name) {
  return g.neighbors(name).value_or(std::vector<std::string_view>{});
}

// Neighbours other than the node itself.
Adjacency adjacency(const qvx_classes::Graph& g) {
  Adjacency out;
  for (auto name : g.nodes()) {
    // The entry is created before any neighbour is seen, so an isolated node has an empty row and
    // later at() lookups on live names succeed.
    auto& row = out[std::string(name)];
    for (auto m : row_names(g, name))
      if (m != name) row.emplace(m);
  }
  return out;
}

// Position i in this list is read as the kernels' dense index i, so it has to be taken after the
// last change to the store.
Names live(const qvx_classes::Graph& g) {
  Names out;
  for (auto name : g.nodes()) out.emplace_back(name);
  return out;
}

// Maximal cliques by growing every subset in node order; members and list in byte order.
std::vector<Names> maximal_cliques_by_subsets(const qvx_classes::Graph& g) {
  const Adjacency adj = adjacency(g);
  const Names nodes = live(g);
  std::vector<Names> all;
  const std::size_t n = nodes.size();
  // Bit i of the mask selects nodes[i]; mask 5 is the first and third node. Starting at 1 leaves
  // out the empty set. The work doubles with each node, which is why the caller uses 13 nodes, at
  // most 8191 subsets.
  for (std::uint64_t mask = 1; mask < (std::uint64_t{1} << n); ++mask) {
    Names c;
    for (std::size_t i = 0; i < n; ++i)
      if (mask >> i & 1) c.push_back(nodes[i]);
    bool clique = true;
    for (std::size_t a = 0; a < c.size() && clique; ++a)
      for (std::size_t b = a + 1; b < c.size() && clique; ++b) clique = adj.at(c[a]).count(c[b]) != 0;
    if (!clique) continue;
    bool maximal = true;
    for (const auto& v : nodes) {
      if (std::find(c.begin(), c.end(), v) != c.end()) continue;
      // A clique is maximal when no outside node is adjacent to all its members, so one such node
      // is enough to reject it.
      if (std::all_of(c.begin(), c.end(), [&](const std::string& u) { return adj.at(u).count(v) != 0; })) {
        maximal = false;
        break;
      }
    }
    if (!maximal) continue;
    // Node order is not byte order: "9" may come before "10" in the store, yet sorts after it.
    std::sort(c.begin(), c.end());
    all.push_back(c);
  }
  std::sort(all.begin(), all.end());
  return all;
}

// Takes out a node of least remaining degree at each step and records the largest such degree met
// so far. The result is in node order, ready to compare with the kernel's vector.
std::vector<std::uint64_t> core_by_minimum_removal(const qvx_classes::Graph& g) {
  const Names nodes = live(g);
  std::map<std::string, std::uint64_t> degree;
  std::map<std::string, std::set<std::string>> rest;
  for (const auto& v : nodes) {
    for (auto m : row_names(g, v)) rest[v].emplace(m);
    // The row holds the node itself once when it has a self-loop, so the second term adds the
    // other end. A node whose single edge is a self-loop has degree 1 + 1 = 2, and core number 2.
    degree[v] = rest[v].size() + rest[v].count(v);  // a self-loop counts twice
  }
  std::map<std::string, std::uint64_t> core;
  std::uint64_t k = 0;
  std::set<std::string> left(nodes.begin(), nodes.end());
  while (!left.empty()) {
    auto v = *std::min_element(left.begin(), left.end(),
                               [&](const std::string& a, const std::string& b) { return degree[a] < degree[b]; });
    // The running maximum keeps a core number from dropping when earlier removals have lowered the
    // degrees. In a triangle the degrees at removal are 2, 1 and 0, but all three nodes get 2.
    k = std::max(k, degree[v]);
    core[v] = k;
    left.erase(v);
    for (const auto& w : rest[v])
      if (w != v && left.count(w) != 0) --degree[w];
  }
  std::vector<std::uint64_t> out;
  for (const auto& v : nodes) out.push_back(core[v]);
  return out;
}

// The parameter is the random seed; each test starts its own generator from it.
class CliquesAndCores : public ::testing::TestWithParam<int> {};

TEST_P(CliquesAndCores, MaximalCliquesMatchSubsetSearch) {
  std::mt19937 rng(GetParam());
  const qvx_classes::Graph g = random_graph(rng, 13, 40, 2, true);
  const auto found = find_cliques_bron_kerbosch(g);
  EXPECT_EQ(found.value, maximal_cliques_by_subsets(g));
  EXPECT_EQ(found.nodes_touched, g.node_table().live_count());
  EXPECT_GE(found.queue_peak, 1u);
  // The recursive order keeps node order inside a clique and holds the same cliques.
  const Names nodes = live(g);
  // A set, so that which cliques come out is compared and not the order they come in.
  std::set<Names> recursive;
  const CliqueList by_nodes = find_cliques_recursive_kernel(g);
  for (std::size_t k = 0; k < by_nodes.size(); ++k) {
    const auto c = by_nodes[k];
    EXPECT_TRUE(std::is_sorted(c.begin(), c.end()));
    Names named;
    // Members arrive sorted by index; they are turned into names and sorted again to match the
    // byte order of the reference.
    for (auto i : c) named.push_back(nodes[i]);
    std::sort(named.begin(), named.end());
    recursive.insert(named);
  }
  EXPECT_EQ(recursive, std::set<Names>(found.value.begin(), found.value.end()));
}

TEST_P(CliquesAndCores, EveryCliqueOnceSmallestFirst) {
  std::mt19937 rng(GetParam());
  const qvx_classes::Graph g = random_graph(rng, 11, 30, 1, true);
  const Adjacency adj = adjacency(g);
  const Names nodes = live(g);
  const auto all = enumerate_all_cliques_kernel(g);
  std::set<DenseClique> seen;
  for (std::size_t k = 0; k < all.size(); ++k) {
    const auto& c = all[k];
    EXPECT_TRUE(std::is_sorted(c.begin(), c.end()));
    for (std::size_t a = 0; a < c.size(); ++a)
      for (std::size_t b = a + 1; b < c.size(); ++b) EXPECT_TRUE(adj.at(nodes[c[a]]).count(nodes[c[b]]));
    if (k > 0) {
      // Shorter cliques come first, and equal sizes go in lexicographic order of their indices.
      // The comparison is strict, so neighbouring entries cannot be equal either.
      EXPECT_TRUE(all[k - 1].size() < c.size() || (all[k - 1].size() == c.size() && all[k - 1] < c));
    }
    EXPECT_TRUE(seen.insert(c).second);
  }
  // Every clique: every pair of adjacent nodes, every node, and the subsets of the maximal cliques.
  std::set<DenseClique> expected;
  const CliqueList maximal = find_cliques_dense(g).value;
  for (std::size_t k = 0; k < maximal.size(); ++k) {
    // Sorted before the subsets are taken, so each subset comes out ascending like the kernel's
    // own cliques.
    DenseClique sorted(maximal[k].begin(), maximal[k].end());
    std::sort(sorted.begin(), sorted.end());
    // Each nonempty clique lies inside some maximal one, so these subsets together are all the
    // cliques. A triangle gives 7: three nodes, three edges and itself. Cliques shared by two
    // maximal ones fall together in the set.
    for (std::uint64_t mask = 1; mask < (std::uint64_t{1} << sorted.size()); ++mask) {
      DenseClique sub;
      for (std::size_t i = 0; i < sorted.size(); ++i)
        if (mask >> i & 1) sub.push_back(sorted[i]);
      expected.insert(sub);
    }
  }
  EXPECT_EQ(seen, expected);
}

TEST_P(CliquesAndCores, CoreNumbersMatchMinimumRemoval) {
  std::mt19937 rng(GetParam());
  const qvx_classes::Graph g = random_graph(rng, 60, 200, 5, true);
  EXPECT_EQ(core_number_kernel(g).value, core_by_minimum_removal(g));
}

TEST_P(CliquesAndCores, KTrussMatchesWholeGraphPasses) {
  std::mt19937 rng(GetParam());
  const qvx_classes::Graph g = random_graph(rng, 25, 110, 2, true);
  const Names nodes = live(g);
  for (std::uint64_t k : {2u, 3u, 4u, 5u}) {
    // Each k starts again from the full adjacency, because the passes below erase edges from it.
    Adjacency adj = adjacency(g);
    for (;;) {
      // Weak edges are gathered over a whole pass and erased afterwards, since erasing would
      // disturb the rows being walked. Losing an edge can lower the support of others, so passes
      // repeat until one finds nothing.
      std::vector<std::pair<std::string, std::string>> weak;
      for (const auto& [u, row] : adj)
        for (const auto& v : row) {
          if (!(u < v)) continue;
          std::uint64_t common = 0;
          for (const auto& w : row) common += adj[v].count(w);
          // An edge stays if it lies in at least k - 2 triangles. Written as a sum so that
          // unsigned values cannot wrap. For k = 4 an edge with one common neighbour goes, as 3 <
          // 4; for k = 2 nothing does.
          if (common + 2 < k) weak.emplace_back(u, v);
        }
      if (weak.empty()) break;
      for (const auto& [u, v] : weak) {
        adj[u].erase(v);
        adj[v].erase(u);
      }
    }
    Names want_nodes;
    std::vector<std::pair<std::string, std::string>> want_edges;
    // The map walks names in byte order, so the kernel's nodes and edges have to come in that
    // order too, with the smaller name first in each edge: "10" before "2". Nodes left without an
    // edge are dropped.
    for (const auto& [u, row] : adj) {
      if (!row.empty()) want_nodes.push_back(u);
      for (const auto& v : row)
        if (u < v) want_edges.emplace_back(u, v);
    }
    const SubgraphSelection got = k_truss_kernel(g, k).value;
    Names got_nodes;
    for (auto i : got.nodes) got_nodes.push_back(nodes[i]);
    std::vector<std::pair<std::string, std::string>> got_edges;
    for (auto [a, b] : got.edges) got_edges.emplace_back(nodes[a], nodes[b]);
    EXPECT_EQ(got_nodes, want_nodes) << "k = " << k;
    EXPECT_EQ(got_edges, want_edges) << "k = " << k;
  }
}

TEST_P(CliquesAndCores, CoreFamilyChoosesByCoreNumber) {
  std::mt19937 rng(GetParam());
  const qvx_classes::Graph g = random_graph(rng, 40, 90, 3, true);
  const auto core = core_number_kernel(g).value;
  const Adjacency adj = adjacency(g);
  const Names nodes = live(g);
  for (std::uint64_t k = 0; k < 5; ++k) {
    for (auto rule : {CoreRule::Core, CoreRule::Crust, CoreRule::Shell, CoreRule::Corona}) {
      const SubgraphSelection s = k_core_family_kernel(g, rule, k).value;
      std::vector<std::uint64_t> want;
      for (std::uint64_t i = 0; i < nodes.size(); ++i) {
        std::uint64_t inside = 0;
        // Counts the neighbours whose core number is at least k. A self-loop puts the node in its
        // own row, so it can count itself.
        for (auto m : row_names(g, nodes[i])) inside += core[std::find(nodes.begin(), nodes.end(), m) - nodes.begin()] >= k;
        // The four rules in turn: at least k, at most k, exactly k, and exactly k with exactly k
        // neighbours inside the k-core.
        const bool keep = rule == CoreRule::Core ? core[i] >= k
                          : rule == CoreRule::Crust ? core[i] <= k
                          : rule == CoreRule::Shell ? core[i] == k
                                                    : core[i] == k && inside == k;
        if (keep) want.push_back(i);
      }
      EXPECT_EQ(s.nodes, want);
      std::set<std::pair<std::uint64_t, std::uint64_t>> edges;
      for (auto [a, b] : s.edges) {
        EXPECT_LE(a, b);
        EXPECT_TRUE(edges.insert({a, b}).second);
        // The binary searches rely on want being filled in ascending index order.
        EXPECT_TRUE(std::binary_search(want.begin(), want.end(), a) && std::binary_search(want.begin(), want.end(), b));
      }
      std::uint64_t induced = 0;
      for (auto a : want)
        for (auto m : row_names(g, nodes[a])) {
          const std::uint64_t b = std::find(nodes.begin(), nodes.end(), m) - nodes.begin();
          // An edge between two kept nodes shows up in both rows and is counted from its smaller
          // end; a self-loop shows up once and passes through b == a.
          induced += b >= a && std::binary_search(want.begin(), want.end(), b);
        }
      EXPECT_EQ(edges.size(), induced);
    }
  }
}

TEST_P(CliquesAndCores, OnionLayersPeelWholeLayers) {
  std::mt19937 rng(GetParam());
  const qvx_classes::Graph g = random_graph(rng, 50, 110, 3, true);
  const Names nodes = live(g);
  Adjacency adj = adjacency(g);
  std::map<std::string, std::uint64_t> want;
  std::uint64_t layer = 1, k = 1;
  std::set<std::string> left(nodes.begin(), nodes.end());
  // Nodes without a neighbour form layer 1 by themselves, and the peeling then starts at layer 2.
  // A node with nothing but a self-loop belongs here too, as adjacency leaves self-loops out. With
  // no such node, peeling starts at layer 1.
  bool isolated = false;
  for (const auto& v : nodes)
    if (adj[v].empty()) {
      want[v] = 1;
      left.erase(v);
      isolated = true;
    }
  if (isolated) layer = 2;
  while (!left.empty()) {
    std::uint64_t d = ~std::uint64_t{0};
    for (const auto& v : left) d = std::min<std::uint64_t>(d, adj[v].size());
    k = std::max(k, d);
    // The whole block is chosen before any degree changes. On a path a-b-c, a and c make up layer
    // 1; b falls to degree 0 only afterwards and gets layer 2, though k stays 1.
    std::vector<std::string> block;
    for (const auto& v : left)
      if (adj[v].size() <= k) block.push_back(v);
    for (const auto& v : block) {
      want[v] = layer;
      left.erase(v);
    }
    for (const auto& v : block)
      for (const auto& w : adj[v]) adj[w].erase(v);
    ++layer;
  }
  const auto got = onion_layers_kernel(g).value;
  ASSERT_EQ(got.size(), nodes.size());
  // The kernel lists its pairs by layer, so the layer may stay the same or grow from one pair to
  // the next.
  std::uint64_t last = 0;
  for (const auto& [i, l] : got) {
    EXPECT_EQ(l, want[nodes[i]]) << nodes[i];
    EXPECT_LE(last, l);
    last = l;
  }
}

// Each parameterized test runs once for each of these six seeds.
INSTANTIATE_TEST_SUITE_P(Seeds, CliquesAndCores, ::testing::Values(1, 2, 3, 4, 5, 6));

// An empty store has no cliques at all, not one empty clique, so the list is empty and the clique
// number is 0. The last call leaves k out, and its selection must be empty as well.
TEST(CliquesAndCores, EmptyStores) {
  const qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  const auto found = find_cliques_bron_kerbosch(g);
  EXPECT_TRUE(found.value.empty());
  EXPECT_EQ(found.queue_peak, 0u);
  EXPECT_EQ(graph_clique_number_kernel(g).value, 0u);
  EXPECT_TRUE(enumerate_all_cliques_kernel(g).empty());
  EXPECT_TRUE(core_number_kernel(g).value.empty());
  EXPECT_TRUE(onion_layers_kernel(g).value.empty());
  EXPECT_TRUE(k_truss_kernel(g, 3).value.nodes.empty());
  EXPECT_TRUE(k_core_family_kernel(g, CoreRule::Crust, std::nullopt).value.nodes.empty());
}

}  // namespace

namespace {

// A hub whose neighbourhood is too large for a bit matrix goes through the index-vector frames:
// the same cliques, in the same order.
TEST(CliquesAndCores, LargeNeighbourhoodsSearchedByIndexVectors) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  const int leaves = 16500;
  // Adding edges alone also creates the nodes, starting with the hub "0".
  for (int i = 1; i <= leaves; ++i) g.add_edge("0", std::to_string(i), {});
  // Leaves 1-2, 3-4, ... up to 40 are matched, and 41-42-43 form a triangle.
  for (int i = 1; i < 40; i += 2) g.add_edge(std::to_string(i), std::to_string(i + 1), {});
  g.add_edge("41", "42", {});
  g.add_edge("42", "43", {});
  g.add_edge("41", "43", {});
  std::vector<Names> want;
  // Every maximal clique holds the hub. There are 20 matched pairs, one triangle and 16457 single
  // leaves from 44 on, 16478 cliques in all. The triangle with the hub gives the clique number 4.
  for (int i = 1; i < 40; i += 2) want.push_back({"0", std::to_string(i), std::to_string(i + 1)});
  want.push_back({"0", "41", "42", "43"});
  for (int i = 44; i <= leaves; ++i) want.push_back({"0", std::to_string(i)});
  // Members are put in byte order before the list is, since the second sort compares the members
  // in sequence.
  for (auto& c : want) std::sort(c.begin(), c.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(find_cliques_bron_kerbosch(g).value, want);
  EXPECT_EQ(graph_clique_number_kernel(g).value, 4u);
}

}  // namespace
