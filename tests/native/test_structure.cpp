// The structural kernels on Graph and DiGraph stores, checked against direct computations by name
// on random graphs with self-loops and holes in the node table; the degree-sequence tests against
// their definitions and at the edges of 64-bit degrees.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/structure/structure.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

#include "simple_store_builders.hpp"

namespace {

using namespace qvx::algo;

// One coin is tossed per ordered pair, equal names included, so self-loops occur. An undirected
// pair gets two tosses: with p = 0.12 it is joined with probability 1 - 0.88 * 0.88, about 0.23.
template <class Store>
Store random_store(unsigned seed, int n, double p, bool holes) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  Store g(qvx::runtime::CompatibilityMode::strict);
  // Integer and text names mixed, so that key order differs from node order.
  for (int i = 0; i < n; ++i) g.add_node(i % 3 == 0 ? "str:" + std::to_string(i) : std::to_string(n - i), {});
  const std::vector<std::string_view> names = g.node_table().live_names();
  // Copies the names, since the views point into the store's table and the store is changed below.
  std::vector<std::string> owned(names.begin(), names.end());
  for (const auto& u : owned)
    for (const auto& v : owned)
      if (coin(rng) < p) g.add_edge(u, v, {});
  // Removes every fifth node from the first on: 0, 5, 10, 15 and 20 of 23. Table indices then no
  // longer match positions among the remaining names.
  if (holes)
    for (int i = 0; i < n; i += 5) g.remove_node(owned[i]);
  return g;
}

// Looks indices up in the node table itself, not among the remaining names. Each index must belong
// to a node still present, as the result is dereferenced directly.
template <class Store>
std::vector<std::string> names_of(const Store& g, const std::vector<std::uint64_t>& idx) {
  std::vector<std::string> out;
  for (std::uint64_t i : idx) out.emplace_back(*g.node_table().name_at(i));
  return out;
}

// The set gives textual order and cheap membership tests for the expected answers.
std::set<std::string> row_names(const qvx_classes::Graph& g, const std::string& x) {
  std::set<std::string> out;
  const auto row = g.neighbors(x);
  for (auto n : *row) out.emplace(n);
  return out;
}

class StructureKernels : public ::testing::TestWithParam<std::tuple<unsigned, bool>> {};

TEST_P(StructureKernels, UndirectedQueriesAgreeWithNeighbourSets) {
  const auto [seed, holes] = GetParam();
  const qvx_classes::Graph g = random_store<qvx_classes::Graph>(seed, 23, 0.12, holes);
  const std::vector<std::string_view> nodes = g.node_table().live_names();
  std::vector<std::string> sorted(nodes.begin(), nodes.end());
  std::sort(sorted.begin(), sorted.end());
  std::map<std::string, std::uint64_t> degree;
  for (auto x : nodes) {
    const auto row = row_names(g, std::string(x));
    // A self-loop adds two to the degree: a row holding x itself and one other name gives 2 + 1 =
    // 3.
    degree[std::string(x)] = row.size() + row.count(std::string(x));
  }

  for (auto x : nodes) {
    const std::string key(x);
    const auto row = row_names(g, key);
    std::vector<std::string> want;
    // The node itself is never its own non-neighbour, with or without a self-loop. Walking the
    // sorted names also fixes the order the kernel must return.
    for (const auto& y : sorted)
      if (y != key && !row.count(y)) want.push_back(y);
    EXPECT_EQ(names_of(g, non_neighbors_kernel(g, key)), want);
    // y also takes the value x, where the common neighbours are the whole row. With a self-loop on
    // x, x is also a common neighbour of itself and each node next to it.
    for (auto y : nodes) {
      const auto other = row_names(g, std::string(y));
      std::vector<std::string> both;
      for (const auto& z : sorted)
        if (row.count(z) && other.count(z)) both.push_back(z);
      EXPECT_EQ(names_of(g, common_neighbors_kernel(g, key, std::string(y))), both);
    }
  }
  // An unknown key has no neighbours and matches no node, so every name comes back.
  EXPECT_EQ(names_of(g, non_neighbors_kernel(g, "absent")), sorted);

  std::vector<std::pair<std::string, std::string>> want_pairs;
  // Each pair is taken once, earlier node first, and never a node with itself. The lists are
  // compared as vectors, so the kernel must keep this order.
  for (std::size_t i = 0; i < nodes.size(); ++i)
    for (std::size_t j = i + 1; j < nodes.size(); ++j)
      if (!g.has_edge(nodes[i], nodes[j])) want_pairs.emplace_back(nodes[i], nodes[j]);
  std::vector<std::pair<std::string, std::string>> got_pairs;
  for (auto [u, v] : non_edges_kernel(g)) got_pairs.emplace_back(*g.node_table().name_at(u), *g.node_table().name_at(v));
  EXPECT_EQ(got_pairs, want_pairs);
  EXPECT_EQ(non_edge_count(g), want_pairs.size());

  std::vector<std::uint64_t> hist;
  // Summing in 128-bit integers keeps the total exact, leaving one rounding at the final
  // conversion to double.
  unsigned __int128 s = 0;
  for (auto x : nodes) {
    const std::uint64_t d = degree[std::string(x)];
    // The table ends at the greatest degree present, with zeros for gaps: degrees 0 and 3 give 1,
    // 0, 0, 1.
    if (hist.size() <= d) hist.resize(d + 1);
    ++hist[d];
  }
  for (const auto& [u, v, attrs] : g.edges_ordered()) s += static_cast<unsigned __int128>(degree[std::string(u)]) * degree[std::string(v)];
  EXPECT_EQ(degree_histogram_kernel(g), hist);
  EXPECT_EQ(s_metric_kernel(g), static_cast<double>(s));
}

TEST_P(StructureKernels, DirectedQueriesAgreeWithArcSets) {
  const auto [seed, holes] = GetParam();
  const qvx_classes::DiGraph g = random_store<qvx_classes::DiGraph>(seed, 19, 0.15, holes);
  const std::vector<std::string_view> nodes = g.node_table().live_names();
  std::uint64_t arcs = 0, answered = 0;
  for (auto u : nodes)
    for (auto v : nodes)
      if (g.has_edge(u, v)) {
        ++arcs;
        // Both arcs of a mutual pair count, and a self-loop answers itself. With a to b, b to a
        // and a to c, the result is 2 / 3.
        answered += g.has_edge(v, u) ? 1 : 0;
      }
  EXPECT_DOUBLE_EQ(overall_reciprocity_kernel(g), arcs ? static_cast<double>(answered) / arcs : 0.0);

  std::vector<std::string> keys(nodes.begin(), nodes.end());
  // Goes last so that the results for real nodes keep the same positions as nodes; its own result
  // is checked through got.back().
  keys.push_back("absent");
  const std::vector<double> got = reciprocity_kernel(g, keys);
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    std::set<std::string> succ, pred;
    const auto out_row = g.successors(nodes[k]);
    const auto in_row = g.predecessors(nodes[k]);
    for (auto n : *out_row) succ.emplace(n);
    for (auto n : *in_row) pred.emplace(n);
    std::size_t both = 0;
    for (const auto& s : succ) both += pred.count(s);
    // Twice the names found in both rows, over the two row sizes added up: successors {b, c} and
    // predecessors {b} give 2 / 3. An isolated node gives 0 rather than a division by zero.
    const double want = succ.size() + pred.size() ? 2.0 * both / (succ.size() + pred.size()) : 0.0;
    EXPECT_DOUBLE_EQ(got[k], want);
    std::set<std::string> all(succ);
    all.insert(pred.begin(), pred.end());
    EXPECT_EQ(names_of(g, all_neighbors_directed_kernel(g, keys[k])), std::vector<std::string>(all.begin(), all.end()));
  }
  EXPECT_EQ(got.back(), 0.0);

  std::size_t pairs = 0;
  for (auto [u, v] : non_edges_directed_kernel(g)) {
    EXPECT_NE(u, v);
    EXPECT_FALSE(g.has_edge(*g.node_table().name_at(u), *g.node_table().name_at(v)));
    ++pairs;
  }
  // The loop above shows that each returned pair is a real gap; this count shows that none is
  // lacking. Self-loops are taken out of the arcs because the pairs are of distinct nodes: 3 nodes
  // with 4 arcs, one a loop, leave 6 - 3 = 3.
  EXPECT_EQ(pairs, nodes.size() * (nodes.size() - 1) - (arcs - nodes_with_selfloops_directed(g).size()));
  EXPECT_EQ(non_arc_count(g), pairs);
}

INSTANTIATE_TEST_SUITE_P(Seeds, StructureKernels,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 4u), ::testing::Bool()));

TEST(StructureKernelCases, BipartiteSetsColourEachComponentFromItsLeastKey) {
  for (unsigned seed = 0; seed < 20; ++seed) {
    std::mt19937 rng(seed);
    // Random bipartite graphs (sides by parity) and, every other seed, one odd chord.
    store_builders::Pairs edges;
    for (int i = 0; i < 14; ++i)
      for (int j = i + 1; j < 14; j += 2 - (i + j) % 2)
        if ((i + j) % 2 == 1 && rng() % 4 == 0) edges.emplace_back(std::to_string(i), std::to_string(j));
    const bool odd = seed % 2 == 1 && !edges.empty();
    // Joins two numbers of equal parity, stepping down where stepping up would pass 13: 5 goes
    // with 7, but 12 with 10. It rules out two colours only if it closes an odd cycle, so the
    // checks below go by the kernel's answer.
    if (odd) edges.emplace_back(edges[0].second, std::to_string(std::stoi(edges[0].second) + 2 < 14 ? std::stoi(edges[0].second) + 2 : std::stoi(edges[0].second) - 2));
    std::vector<std::string> nodes;
    for (int i = 0; i < 14; ++i) nodes.push_back(std::to_string(i));
    const qvx_classes::Graph g = store_builders::graph(edges, nodes);
    const auto out = bipartite_sets_kernel(g);
    EXPECT_EQ(out.algorithm, "bipartite_bfs");
    if (!out.value.bipartite) {
      EXPECT_TRUE(out.value.first.empty() && out.value.second.empty());
      continue;
    }
    std::map<std::string, int> colour;
    for (auto i : out.value.first) colour[std::string(*g.node_table().name_at(i))] = 0;
    for (auto i : out.value.second) colour[std::string(*g.node_table().name_at(i))] = 1;
    // Every node must have a colour, isolated ones too. This comes before the lookups below,
    // because operator[] would add an uncoloured name as 0.
    EXPECT_EQ(colour.size(), nodes.size());
    for (const auto& [u, v] : edges) EXPECT_NE(colour[u], colour[v]);
    const auto first = names_of(g, out.value.first);
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    EXPECT_EQ(colour["0"], 0);  // "0" is the least key of every component holding it
    EXPECT_EQ(out.nodes_touched, nodes.size());
  }
}

TEST(StructureKernelCases, TournamentAgainstPairs) {
  std::mt19937 rng(9);
  for (int round = 0; round < 60; ++round) {
    const int n = 2 + round % 6;
    store_builders::Pairs arcs;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        const int pick = rng() % 12;  // mostly one arc, sometimes none or both
        // 0 gives no arc, odd numbers i to j, and other even numbers j to i. 1 is odd, so it adds
        // i to j here and the reverse on the next line.
        if (pick != 0) arcs.emplace_back(std::to_string(pick % 2 ? i : j), std::to_string(pick % 2 ? j : i));
        if (pick == 1) arcs.emplace_back(std::to_string(j), std::to_string(i));
      }
    // A self-loop alone must make the answer false, however the other arcs fall.
    if (round % 7 == 0) arcs.emplace_back("0", "0");
    std::vector<std::string> nodes;
    for (int i = 0; i < n; ++i) nodes.push_back(std::to_string(i));
    const qvx_classes::DiGraph g = store_builders::digraph(arcs, nodes);
    bool want = true;
    for (int i = 0; i < n; ++i) {
      want = want && !g.has_edge(nodes[i], nodes[i]);
      // Comparing the two answers with != asks for exactly one arc per pair, so none and both fail
      // alike.
      for (int j = i + 1; j < n; ++j) want = want && (g.has_edge(nodes[i], nodes[j]) != g.has_edge(nodes[j], nodes[i]));
    }
    EXPECT_EQ(is_tournament_kernel(g), want) << round;
  }
}

TEST(StructureKernelCases, DegreeSequencesAtTheEdgesOf64Bits) {
  const std::uint64_t big = (std::uint64_t{1} << 63) + 1;
  // The sum is even and no degree exceeds the others together. In 64 bits the sum would wrap to
  // 2^63 + 4, leaving only 3 beside one big degree and turning the answer false.
  EXPECT_TRUE(is_multigraphical_kernel({big, big, big, 1}));
  EXPECT_FALSE(is_multigraphical_kernel({big, 1, 1}));
  // With self-loops allowed only an even sum matters, and this one is exactly 2^64.
  EXPECT_TRUE(is_pseudographical_kernel({~std::uint64_t{0}, 1}));
  EXPECT_FALSE(is_graphical_kernel({~std::uint64_t{0}, ~std::uint64_t{0}}));
  // The two sides have equal sums, so the answer must come from the size of the degrees: with two
  // nodes, no node can have more than one arc each way.
  EXPECT_FALSE(is_digraphical_kernel({{~std::uint64_t{0}, 1}, {1, ~std::uint64_t{0}}}));
}

TEST(StructureKernelCases, GraphicalAgainstExhaustiveRealisations) {
  // Every simple graph on 5 nodes gives a graphical sequence; every other sequence of the same
  // length with entries below 5 is not.
  const int n = 5;
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) pairs.emplace_back(i, j);
  std::set<std::vector<std::uint64_t>> realised;
  // Each bit of the mask stands for one of the 10 pairs, so the 1024 masks cover every simple
  // graph on 5 nodes.
  for (unsigned mask = 0; mask < (1u << pairs.size()); ++mask) {
    std::vector<std::uint64_t> d(n, 0);
    for (std::size_t e = 0; e < pairs.size(); ++e)
      if (mask >> e & 1) ++d[pairs[e].first], ++d[pairs[e].second];
    // Sorting makes sequences that differ only in node order count as one.
    std::sort(d.begin(), d.end());
    realised.insert(d);
  }
  std::vector<std::uint64_t> d(n, 0);
  for (int code = 0; code < 5 * 5 * 5 * 5 * 5; ++code) {
    int c = code;
    // Reads the code as five base-5 digits, lowest first: 7 gives 2, 1, 0, 0, 0. All 3125
    // sequences are covered.
    for (int i = 0; i < n; ++i, c /= 5) d[i] = c % 5;
    std::vector<std::uint64_t> s = d;
    std::sort(s.begin(), s.end());
    // The kernel gets the unsorted sequence, so its answer must not depend on order.
    EXPECT_EQ(is_graphical_kernel(d), realised.count(s) == 1);
  }
}

}  // namespace
