// Degree centralities, VoteRank, reaching centralities and Burt's structural-hole measures on the
// Graph and DiGraph stores: the two degree scalings to the bit, and every kernel against a plain
// name-keyed version of its formula (same summation order, so equal to the bit) on random graphs
// with self-loops and with holes left in the node table by removals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/centrality/local_measures.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

#include "simple_store_builders.hpp"

namespace {

using namespace qvx::algo;
using store_builders::digraph;
using store_builders::graph;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

// Copies the bytes instead of converting the value, so 0.0 and -0.0 differ and a NaN can be
// compared like any other number.
std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Lets whole result vectors be compared when they hold NaN, which == on doubles would report as
// unequal even to itself. It asks for the same NaN pattern on both sides, not just for some NaN.
std::vector<std::uint64_t> all_bits(const std::vector<double>& v) {
  std::vector<std::uint64_t> out;
  for (double x : v) out.push_back(bits(x));
  return out;
}

// Lists live names in node order, skipping holes, so entry i belongs to entry i of a kernel's
// result. The references and failure messages rely on this match.
template <class Store>
Names names_of(const Store& g) {
  Names out;
  for (auto n : g.node_table().live_names()) out.emplace_back(n);
  return out;
}

// A random store on n numbered nodes (self-loops included), `removed` of them taken out again.
template <class Store>
Store random_store(std::uint32_t seed, int n, int m, int removed) {
  // The seed fixes the generator, but how uniform_int_distribution maps its output is up to the
  // standard library, so a seed may give another graph elsewhere. Tests should therefore compare
  // these stores with a reference and not with literal values.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, n - 1);
  Names nodes;
  for (int i = 0; i < n; ++i) nodes.push_back(std::to_string(i));
  Pairs edges;
  for (int k = 0; k < m; ++k) edges.emplace_back(std::to_string(pick(rng)), std::to_string(pick(rng)));
  Store g = store_builders::built<Store>(edges, nodes);
  // The same number can be drawn twice, so removed is an upper limit on the nodes taken out.
  for (int k = 0; k < removed; ++k) g.remove_node(std::to_string(pick(rng)));
  return g;
}

// ---- name-keyed references ----

std::vector<std::string> nbrs(const qvx_classes::Graph& g, const std::string& x) {
  // Keeps the row's order, which decides the order of summation in the references, and keeps x
  // itself if it has a self-loop. x must be in the store, because the row is dereferenced
  // unchecked.
  std::vector<std::string> out;
  const auto row = g.neighbors(x);
  for (auto v : *row) out.emplace_back(v);
  return out;
}

// Leaves out self-loops, unlike ref_next, so the directed structural-hole model does not see them.
std::set<std::string> succ_set(const qvx_classes::DiGraph& g, const std::string& x) {
  std::set<std::string> out;
  const auto row = g.successors(x);
  for (auto v : *row)
    if (v != x) out.emplace(v);
  return out;
}

// For each node e, acc[x] gathers the indirect shares that reach x through e's neighbours, and the
// direct share pe is added before squaring. In a triangle each neighbour gets 0.5 * 0.5 + 0.5 =
// 0.75, and 2 * 0.75^2 = 1.125.
std::vector<double> ref_constraint(const qvx_classes::Graph& g) {
  std::vector<double> out;
  for (const std::string& e : names_of(g)) {
    const auto ne = nbrs(g, e);
    if (ne.empty()) {
      out.push_back(0.0);
      continue;
    }
    const double pe = 1.0 / static_cast<double>(ne.size());
    std::map<std::string, double> acc;
    for (const auto& f : ne) {
      const auto nf = nbrs(g, f);
      // The reciprocal is taken first and then multiplied by pe. Writing it as pe / nf.size()
      // could round differently and break the bitwise comparison.
      const double q = (1.0 / static_cast<double>(nf.size())) * pe;
      for (const auto& x : nf)
        if (x != f && std::find(ne.begin(), ne.end(), x) != ne.end()) acc[x] += q;
    }
    double total = 0.0;
    for (const auto& v : ne) total += (acc[v] + pe) * (acc[v] + pe);
    out.push_back(total);
  }
  return out;
}

std::vector<double> ref_effective_size(const qvx_classes::Graph& g) {
  std::vector<double> out;
  for (const std::string& j : names_of(g)) {
    const auto nj = nbrs(g, j);
    if (nj.empty()) {
      out.push_back(0.0);
      continue;
    }
    // Counts row entries that lead from one neighbour of j to another. A tie between two
    // neighbours is met from both ends, so c / 2 gives the ties; a triangle has c = 2 and size 2 -
    // 2 * 1 / 2 = 1.
    std::uint64_t c = 0;
    for (const auto& a : nj)
      for (const auto& b : nbrs(g, a)) c += std::find(nj.begin(), nj.end(), b) != nj.end();
    const double d = static_cast<double>(nj.size());
    // c / 2 is an integer division and drops an odd count left by a loop: for a in a-a, a-b the
    // count is 3, one tie remains, and the result is 2 - 2 / 2 = 1.
    out.push_back(d - (2.0 * static_cast<double>(c / 2)) / d);
  }
  return out;
}

// The directed model by position in node order: a(x, y), N(x) ascending, m, T, M.
struct DirectedModel {
  Names names;
  // Successors by position, without self-loops. It has to be filled before nbr, because the
  // constructor finds neighbours by calling a(), which reads it.
  std::vector<std::set<std::string>> succ;
  // Neighbours in either direction, in ascending position. The sums follow this order and not the
  // order in which edges were added.
  std::vector<std::vector<std::size_t>> nbr;
  explicit DirectedModel(const qvx_classes::DiGraph& g) : names(names_of(g)) {
    std::map<std::string, std::size_t> pos;
    for (std::size_t i = 0; i < names.size(); ++i) pos[names[i]] = i;
    for (const auto& x : names) succ.push_back(succ_set(g, x));
    nbr.resize(names.size());
    for (std::size_t x = 0; x < names.size(); ++x)
      for (std::size_t y = 0; y < names.size(); ++y)
        if (y != x && (a(x, y) + a(y, x)) > 0) nbr[x].push_back(y);
  }
  // 1 if there is an edge from x to y, otherwise 0; it is 0 for x == y because the sets hold no
  // loops.
  int a(std::size_t x, std::size_t y) const { return succ[x].count(names[y]) ? 1 : 0; }
  // Tie strength without direction: 0, 1 for one edge, 2 for a pair of opposite edges.
  int m(std::size_t x, std::size_t y) const { return x == y ? 0 : a(x, y) + a(y, x); }
  // Total tie strength of x. The terms are small integers, so the sum is exact in a double.
  double T(std::size_t x) const {
    double t = 0.0;
    for (auto y : nbr[x]) t += m(x, y);
    return t;
  }
  // The strongest single tie of x: 1 or 2, or 0.0 when x has no neighbours.
  double M(std::size_t x) const {
    double t = 0.0;
    for (auto y : nbr[x]) t = std::max(t, static_cast<double>(m(x, y)));
    return t;
  }
  // The share of x's ties that goes to y. T(x) must not be 0; the callers meet this by asking only
  // about nodes that have a neighbour.
  double P(std::size_t x, std::size_t y) const { return static_cast<double>(m(x, y)) / T(x); }
};

std::vector<double> ref_constraint_directed(const qvx_classes::DiGraph& g) {
  const DirectedModel d(g);
  std::vector<double> out;
  for (std::size_t t = 0; t < d.names.size(); ++t) {
    // The test looks at outgoing edges alone. For the single edge a to b, b has a neighbour but no
    // successor and so gets NaN, while the effective size below gives it 1.0.
    if (d.succ[t].empty()) {
      out.push_back(std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    double score = 0.0;
    for (auto u : d.nbr[t]) {
      double indirect = 0.0;
      // b == u needs no special case, since P(u, u) is 0. In the star a to b, c, d the leaves have
      // no ties among themselves, so the result is 3 * (1/3)^2 = 1/3.
      for (auto b : d.nbr[t]) indirect += d.P(t, b) * d.P(b, u);
      const double c = indirect + d.P(t, u);
      score += c * c;
    }
    out.push_back(score);
  }
  return out;
}

std::vector<double> ref_effective_size_directed(const qvx_classes::DiGraph& g) {
  const DirectedModel d(g);
  std::vector<double> out;
  for (std::size_t e = 0; e < d.names.size(); ++e) {
    // NaN here needs the absence of neighbours in both directions, so a node with nothing but a
    // self-loop also falls under it.
    if (d.nbr[e].empty()) {
      out.push_back(std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    double score = 0.0;
    for (auto m : d.nbr[e]) {
      double sum = 0.0;
      for (auto w : d.nbr[e])
        if (std::find(d.nbr[m].begin(), d.nbr[m].end(), w) != d.nbr[m].end())
          sum += static_cast<double>(d.m(e, w)) * static_cast<double>(d.m(m, w));
      // Each neighbour counts 1 less its overlap with e's other ties, scaled by its own strongest
      // tie. In the cycle a, b, c each neighbour gives 1 - 1 / (1 * 2) = 0.5, together 1.0.
      score += 1.0 - sum / (d.M(m) * d.T(e));
    }
    out.push_back(score);
  }
  return out;
}

// Plain breadth-first search. v starts in seen, so a loop or a way back to it adds nothing, and it
// is subtracted from the count at the end. The early return avoids dividing by 0 for a single
// node.
template <class Store, class Next>
double ref_local_reaching(const Store& g, const std::string& v, Next&& next) {
  const Names names = names_of(g);
  if (names.size() <= 1) return 0.0;
  std::set<std::string> seen{v};
  std::deque<std::string> q{v};
  while (!q.empty()) {
    const std::string x = q.front();
    q.pop_front();
    for (const auto& y : next(g, x))
      if (seen.insert(y).second) q.push_back(y);
  }
  return static_cast<double>(seen.size() - 1) / static_cast<double>(names.size() - 1);
}

std::vector<std::string> ref_next(const qvx_classes::Graph& g, const std::string& x) { return nbrs(g, x); }
// For a directed store the next nodes are the successors alone, so reaching follows edge direction
// and a VoteRank voter votes for the nodes it points to.
std::vector<std::string> ref_next(const qvx_classes::DiGraph& g, const std::string& x) {
  std::vector<std::string> out;
  const auto row = g.successors(x);
  for (auto v : *row) out.emplace_back(v);
  return out;
}

template <class Store>
double ref_global_reaching(const Store& g) {
  const Names names = names_of(g);
  if (names.size() <= 1) return 0.0;
  std::vector<double> c;
  for (const auto& v : names) c.push_back(ref_local_reaching(g, v, [](const Store& s, const std::string& x) {
    return ref_next(s, x);
  }));
  // Each node's shortfall from the best reach is summed. For the path a to b to c the reaches are
  // 1, 0.5 and 0, so (0 + 0.5 + 1) / 2 = 0.75. max_element needs a non-empty list, which the size
  // check above ensures.
  const double top = *std::max_element(c.begin(), c.end());
  double sum = -0.0;
  for (double x : c) sum += top - x;
  return sum / static_cast<double>(names.size() - 1);
}

// VoteRank by names: votes in node order, ties to the smaller name.
template <class Store>
Names ref_voterank(const Store& g, std::optional<std::uint64_t> limit) {
  const Names names = names_of(g);
  const std::size_t n = names.size();
  Names out;
  if (n == 0) return out;
  const std::uint64_t cap = limit.value_or(n);
  if (cap == 0) return out;
  // Uses 2m / n for both store types, also for directed ones. The path a-b-c-d-e has 8 / 5 = 1.6,
  // so each election costs the winner's neighbours 1 / 1.6 = 0.625.
  const double avg = static_cast<double>(2 * g.edge_count()) / static_cast<double>(n);
  const double step = avg > 0 ? 1.0 / avg : 0.0;
  std::map<std::string, double> ability;
  for (const auto& x : names) ability[x] = 1.0;
  std::set<std::string> elected;
  for (;;) {
    std::vector<std::string> order;
    std::map<std::string, double> votes;
    // Elected nodes neither vote nor receive votes. The voters are taken in node order because
    // that fixes the order in which abilities are added, and with it the rounding that decides
    // near ties.
    for (const auto& u : names) {
      if (elected.count(u)) continue;
      for (const auto& v : ref_next(g, u)) {
        if (elected.count(v)) continue;
        if (!votes.count(v)) order.push_back(v);
        votes[v] += ability[u];
      }
    }
    if (order.empty()) break;
    std::string w = order[0];
    // Names compare as strings, so "10" beats "9" in a tie. In the path a-b-c-d-e, b, c and d have
    // 2 votes each and b wins.
    for (const auto& c : order)
      if (votes[c] > votes[w] || (votes[c] == votes[w] && c < w)) w = c;
    // Abilities can sink to 0, so a node may receive votes that add up to nothing; the election
    // then ends without a winner.
    if (!(votes[w] > 0.0)) break;
    out.push_back(w);
    elected.insert(w);
    ability[w] = 0.0;
    // The loss is floored at 0, so a voter never counts against a candidate. In the path, after b
    // is elected c drops to 0.375, and d wins the next ballot with 0.375 + 1 = 1.375.
    for (const auto& v : ref_next(g, w))
      if (!elected.count(v)) ability[v] = std::max(ability[v] - step, 0.0);
    if (out.size() >= cap) break;
  }
  return out;
}

// Turns the kernel's positions into names. at() throws on a position beyond the live nodes, so a
// bad index fails the test.
template <class Store>
Names elected_names(const Store& g, const std::vector<std::uint64_t>& idx) {
  const Names names = names_of(g);
  Names out;
  for (auto i : idx) out.push_back(names.at(i));
  return out;
}

// ---- degree centralities ----

TEST(DegreeCentrality, TotalDegreeMultipliesTheReciprocalInDegreeDivides) {
  // 49 nodes pointing at one centre: 49 × (1/49) is one ulp below 49 / 49.
  Pairs in_star;
  for (int i = 1; i < 50; ++i) in_star.emplace_back(std::to_string(i), "c");
  // Listing "c" first puts the centre at position 0, and the tests on value[0] depend on that.
  const auto d = digraph(in_star, {"c"});
  EXPECT_EQ(in_degree_centrality_kernel(d)[0], 1.0);
  const auto total = degree_centrality_directed(d);
  EXPECT_EQ(total.value[0], 0.9999999999999999);
  EXPECT_EQ(total.value[1], 1.0 / 49.0);
  // Each of the 49 edges is counted from both of its ends.
  EXPECT_EQ(total.edges_scanned, 98u);
  EXPECT_EQ(total.algorithm, "degree_centrality_directed");

  Pairs star;
  for (int i = 1; i < 50; ++i) star.emplace_back("c", std::to_string(i));
  const auto u = degree_centrality_kernel(graph(star));
  EXPECT_EQ(u.value[0], 0.9999999999999999);
  EXPECT_EQ(u.value[1], 0.02040816326530612);
  EXPECT_EQ(u.nodes_touched, 50u);
  EXPECT_EQ(u.edges_scanned, 98u);
}

TEST(DegreeCentrality, SelfLoopsAndSpecialSizes) {
  // A self-loop counts twice undirected and once on each side directed.
  EXPECT_EQ(degree_centrality_kernel(graph({{"a", "a"}, {"a", "b"}}, {"a", "b", "c"})).value,
            (std::vector<double>{1.5, 0.5, 0.0}));
  const auto loop = digraph({{"a", "a"}}, {"a", "b"});
  EXPECT_EQ(in_degree_centrality_kernel(loop), (std::vector<double>{1.0, 0.0}));
  EXPECT_EQ(degree_centrality_directed(loop).value, (std::vector<double>{2.0, 0.0}));
  // A lone node gets 1.0 with or without a loop, which avoids dividing by n - 1 = 0.
  for (const auto& one : {graph({{"a", "a"}}), graph({}, {"a"})}) EXPECT_EQ(degree_centrality_kernel(one).value, (std::vector<double>{1.0}));
  EXPECT_EQ(degree_centrality_directed(digraph({{"a", "a"}})).value, (std::vector<double>{1.0}));
  EXPECT_TRUE(degree_centrality_kernel(graph({})).value.empty());
  EXPECT_TRUE(in_degree_centrality_kernel(digraph({})).empty());
}

TEST(DegreeCentrality, HolesKeepDenseOrder) {
  auto g = graph({{"a", "b"}, {"b", "c"}, {"c", "d"}}, {"x"});
  ASSERT_TRUE(g.remove_node("x"));
  // Confirms that the removal really left a hole at position 0; otherwise the test would pass
  // without exercising the dense numbering. Doubling is exact, so 2 * (1/3) has the same bits as
  // 2.0 / 3.
  ASSERT_TRUE(g.node_table().has_holes());
  EXPECT_EQ(degree_centrality_kernel(g).value, (std::vector<double>{1.0 / 3, 2.0 / 3, 2.0 / 3, 1.0 / 3}));
  auto d = digraph({{"a", "b"}, {"b", "c"}}, {"x"});
  ASSERT_TRUE(d.remove_node("x"));
  EXPECT_EQ(in_degree_centrality_kernel(d), (std::vector<double>{0.0, 0.5, 0.5}));
}

// ---- VoteRank ----

TEST(Voterank, KnownElections) {
  struct Case {
    Pairs edges;
    std::optional<std::uint64_t> limit;
    Names expected;
  };
  // The cases include a limit of 0, a limit above the number of possible winners, and a tie that
  // names decide whichever way the edge was entered. A node with only a loop votes for itself and
  // is elected.
  const std::vector<Case> cases = {
      {{{"1", "2"}, {"1", "3"}, {"1", "4"}, {"4", "5"}, {"5", "6"}}, std::nullopt, {"1", "5"}},
      {{{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}}, std::nullopt, {"b", "d"}},
      {{{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}}, 1, {"b"}},
      {{{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}}, 0, {}},
      {{{"9", "10"}}, std::nullopt, {"10"}},
      {{{"10", "9"}}, std::nullopt, {"10"}},
      {{{"a", "b"}, {"a", "c"}, {"a", "d"}}, 99, {"a"}},
      {{{"s", "s"}}, std::nullopt, {"s"}},
  };
  for (const auto& c : cases) {
    const auto g = graph(c.edges);
    const auto out = voterank_kernel(g, c.limit);
    EXPECT_EQ(elected_names(g, out.value), c.expected);
    EXPECT_EQ(out.algorithm, "voterank");
  }
  // Every unelected voter's whole row counts, in every ballot: 4 entries, then a's and c's.
  const auto path = voterank_kernel(graph({{"a", "b"}, {"b", "c"}}), std::nullopt);
  EXPECT_EQ(path.edges_scanned, 6u);
  EXPECT_EQ(path.nodes_touched, 3u);
  // a votes for b and b votes for c, one vote each, so b wins by name. After that no unelected
  // voter points to an unelected node, and the election stops.
  const auto d = digraph({{"a", "b"}, {"b", "c"}});
  EXPECT_EQ(elected_names(d, voterank_kernel_directed(d, std::nullopt).value), (Names{"b"}));
  EXPECT_TRUE(voterank_kernel(graph({}, {"a", "b"}), std::nullopt).value.empty());
}

TEST(Voterank, MatchesReferenceOnRandomGraphs) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    const auto g = random_store<qvx_classes::Graph>(seed, 30, 45, seed % 3);
    const auto d = random_store<qvx_classes::DiGraph>(seed + 100, 30, 60, seed % 3);
    // Every fourth seed stops after at most three winners; the others run until no candidate has
    // votes.
    const std::optional<std::uint64_t> limit = seed % 4 == 0 ? std::optional<std::uint64_t>(3) : std::nullopt;
    EXPECT_EQ(elected_names(g, voterank_kernel(g, limit).value), ref_voterank(g, limit)) << seed;
    EXPECT_EQ(elected_names(d, voterank_kernel_directed(d, limit).value), ref_voterank(d, limit)) << seed;
  }
}

// ---- reaching centralities ----

TEST(ReachingCentrality, KnownValues) {
  const auto d = digraph({{"a", "b"}, {"b", "c"}});
  EXPECT_EQ(local_reaching_centrality_bfs(d, "a"), 1.0);
  EXPECT_EQ(local_reaching_centrality_bfs(d, "b"), 0.5);
  EXPECT_EQ(local_reaching_centrality_bfs(d, "c"), 0.0);
  EXPECT_EQ(local_reaching_centrality_bfs(d, "missing"), 0.0);
  EXPECT_EQ(global_reaching_centrality_kernel_directed(d), 0.75);
  const auto u = graph({{"a", "b"}}, {"a", "b", "c"});
  // a and b each reach one of the two others, c none: (0 + 0 + 0.5) / 2 = 0.25.
  EXPECT_EQ(global_reaching_centrality_kernel(u), 0.25);
  EXPECT_EQ(local_reaching_centrality_bfs_undirected(graph({{"a", "a"}}, {"a", "b"}), "a"), 0.0);
  // Two disjoint edges: every node reaches a third of the others, no shortfall.
  const double g2 = global_reaching_centrality_kernel(graph({{"a", "b"}, {"c", "d"}}));
  // Compares bits because -0.0 would pass an ordinary comparison with 0.0.
  EXPECT_EQ(bits(g2), bits(0.0));
  EXPECT_EQ(global_reaching_centrality_kernel(graph({}, {"a"})), 0.0);
  EXPECT_EQ(global_reaching_centrality_kernel(graph({})), 0.0);
}

TEST(ReachingCentrality, MatchesReferenceOnRandomGraphs) {
  for (std::uint32_t seed = 1; seed <= 25; ++seed) {
    const auto g = random_store<qvx_classes::Graph>(seed, 25, 18, seed % 3);
    const auto d = random_store<qvx_classes::DiGraph>(seed + 50, 25, 30, seed % 3);
    EXPECT_EQ(bits(global_reaching_centrality_kernel(g)), bits(ref_global_reaching(g))) << seed;
    EXPECT_EQ(bits(global_reaching_centrality_kernel_directed(d)), bits(ref_global_reaching(d))) << seed;
    for (const auto& v : names_of(d))
      EXPECT_EQ(local_reaching_centrality_bfs(d, v),
                ref_local_reaching(d, v, [](const auto& s, const std::string& x) { return ref_next(s, x); }));
  }
}

TEST(ReachingCentrality, DirectedSweepAcrossSeveralSourceChunks) {
  // 600 nodes: the sources go in three chunks of the bit-parallel sweep, the last one partial.
  for (std::uint32_t seed : {3u, 4u}) {
    // The two seeds give 1000 and 1100 edges. Up to five removals leave holes as well, so the
    // sources in a chunk do not simply follow the table's slots.
    const auto d = random_store<qvx_classes::DiGraph>(seed, 600, 700 + 100 * seed, 5);
    EXPECT_EQ(bits(global_reaching_centrality_kernel_directed(d)), bits(ref_global_reaching(d))) << seed;
  }
}

// ---- structural holes ----

TEST(StructuralHoles, KnownUndirectedValues) {
  const auto tri = graph({{"a", "b"}, {"b", "c"}, {"a", "c"}});
  EXPECT_EQ(constraint_kernel(tri), (std::vector<double>{1.125, 1.125, 1.125}));
  EXPECT_EQ(effective_size_kernel(tri), (std::vector<double>{1.0, 1.0, 1.0}));
  EXPECT_EQ(local_constraint_kernel(tri, "a", "b"), 0.5625);
  const auto loop = graph({{"a", "a"}, {"a", "b"}});
  EXPECT_EQ(constraint_kernel(loop), (std::vector<double>{1.5625, 1.0}));
  // This is the direct share alone, 0.5^2. The sum above holds (0.25 + 0.5)^2 for b, so the share
  // through a's own loop enters constraint_kernel but not this local value.
  EXPECT_EQ(local_constraint_kernel(loop, "a", "b"), 0.25);
  EXPECT_EQ(effective_size_kernel(loop), (std::vector<double>{1.0, 1.0}));
  const auto path = graph({{"a", "b"}, {"b", "c"}}, {"a", "b", "c", "z"});
  // The neighbours a and c of b are not tied to each other, so b gets 2 * 0.5^2 = 0.5. The
  // isolated z gives 0.0 here, whereas the directed kernel gives NaN.
  EXPECT_EQ(constraint_kernel(path), (std::vector<double>{1.0, 0.5, 1.0, 0.0}));
  EXPECT_EQ(effective_size_kernel(path), (std::vector<double>{1.0, 2.0, 1.0, 0.0}));
  EXPECT_EQ(local_constraint_kernel(path, "b", "a"), 0.25);
  // No tie from a to c: only the share through b, (0 + 0.5)^2.
  EXPECT_EQ(local_constraint_kernel(path, "a", "c"), 0.25);
  EXPECT_EQ(local_constraint_kernel(path, "a", "nobody"), 0.0);
  EXPECT_EQ(local_constraint_kernel(path, "nobody", "a"), 0.0);
  EXPECT_EQ(local_constraint_kernel(path, "z", "a"), 0.0);
}

TEST(StructuralHoles, KnownDirectedValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Pairs edges;
    Names nodes;
    std::vector<double> constraint;
    std::vector<double> effective;
  };
  // The fully mutual triangle gives the same values as the one-way cycle: tie strengths double,
  // but so do the totals they are divided by. In the last case the listed node i comes before s.
  const std::vector<Case> cases = {
      {{{"a", "b"}, {"b", "c"}, {"c", "a"}}, {}, {1.125, 1.125, 1.125}, {1.0, 1.0, 1.0}},
      {{{"a", "b"}}, {}, {1.0, nan}, {1.0, 1.0}},
      {{{"a", "a"}, {"a", "b"}}, {}, {1.0, nan}, {1.0, 1.0}},
      {{{"a", "b"}, {"b", "a"}}, {}, {1.0, 1.0}, {1.0, 1.0}},
      {{{"a", "b"}, {"a", "c"}, {"a", "d"}}, {}, {1.0 / 3, nan, nan, nan}, {3.0, 1.0, 1.0, 1.0}},
      {{{"a", "b"}, {"b", "a"}, {"b", "c"}, {"c", "b"}, {"a", "c"}, {"c", "a"}}, {}, {1.125, 1.125, 1.125},
       {1.0, 1.0, 1.0}},
      {{{"s", "s"}}, {"i"}, {nan, nan}, {nan, nan}},
  };
  for (const auto& c : cases) {
    const auto d = digraph(c.edges, c.nodes);
    const auto names = names_of(d);
    const auto con = constraint_directed_kernel(d);
    const auto eff = effective_size_directed_kernel(d);
    ASSERT_EQ(con.size(), c.constraint.size());
    for (std::size_t i = 0; i < con.size(); ++i) {
      // NaN is unequal to itself, so it needs its own branch. Constraints are compared within a
      // few units of rounding because 1/3 is built from a sum of squares; effective sizes must be
      // exact.
      if (std::isnan(c.constraint[i])) EXPECT_TRUE(std::isnan(con[i])) << names[i];
      else EXPECT_DOUBLE_EQ(con[i], c.constraint[i]) << names[i];
      if (std::isnan(c.effective[i])) EXPECT_TRUE(std::isnan(eff[i])) << names[i];
      else EXPECT_EQ(eff[i], c.effective[i]) << names[i];
    }
  }
  EXPECT_TRUE(constraint_directed_kernel(digraph({})).empty());
}

TEST(StructuralHoles, MatchReferencesOnRandomGraphs) {
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    const auto g = random_store<qvx_classes::Graph>(seed, 20, 45, seed % 3);
    // Bitwise equality holds only while the reference and the kernel add their terms in the same
    // order, so reordering a loop on either side can fail this test without a wrong formula.
    EXPECT_EQ(all_bits(constraint_kernel(g)), all_bits(ref_constraint(g))) << seed;
    EXPECT_EQ(all_bits(effective_size_kernel(g)), all_bits(ref_effective_size(g))) << seed;
    const auto d = random_store<qvx_classes::DiGraph>(seed + 200, 20, 60, seed % 3);
    EXPECT_EQ(all_bits(constraint_directed_kernel(d)), all_bits(ref_constraint_directed(d))) << seed;
    EXPECT_EQ(all_bits(effective_size_directed_kernel(d)), all_bits(ref_effective_size_directed(d))) << seed;
  }
}

TEST(StructuralHoles, DirectedResultsIgnoreRowOrder) {
  // The same edges added in two orders: the neighbour lists are sorted, so every bit agrees.
  const Pairs edges = {{"a", "b"}, {"b", "c"}, {"c", "a"}, {"a", "d"}, {"d", "b"}, {"c", "d"}, {"b", "a"}};
  Pairs reversed(edges.rbegin(), edges.rend());
  // The explicit node list fixes the positions in both stores, so the order within the rows is
  // what differs between them.
  const auto one = digraph(edges, {"a", "b", "c", "d"});
  const auto two = digraph(reversed, {"a", "b", "c", "d"});
  EXPECT_EQ(all_bits(constraint_directed_kernel(one)), all_bits(constraint_directed_kernel(two)));
  EXPECT_EQ(all_bits(effective_size_directed_kernel(one)), all_bits(effective_size_directed_kernel(two)));
}

}  // namespace
