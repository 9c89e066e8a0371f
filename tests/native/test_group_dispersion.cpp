// Group centralities and dispersion against set-by-set references, with the cases that matter:
// repeated and unknown keys, path counts past 64 bits, self-loops, and the memory check of the
// full dispersion matrix.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "algorithms/centrality/dispersion.hpp"
#include "algorithms/centrality/group.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::AttrMap;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::Graph;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Listed nodes go in before the edges, so they take the dense indices 0, 1, ... in list order,
// whatever order the edges name them in. Nodes without an edge exist only if they are listed.
template <class Store>
Store store_of(const Pairs& edges, const std::vector<std::string>& nodes = {}) {
  Store g(CompatibilityMode::strict);
  for (const std::string& n : nodes) g.add_node(n, AttrMap());
  for (const auto& [u, v] : edges) g.add_edge(u, v, AttrMap());
  return g;
}

std::string name(std::size_t i) { return "n" + std::to_string(i); }

// n nodes n0.. and m random edges, self-loops when `loops`.
Pairs random_pairs(std::size_t n, std::size_t m, std::uint32_t seed, bool loops) {
  std::mt19937 rng(seed);
  Pairs out;
  // The loop counts accepted pairs, so a rejected self-loop is drawn again. Without loops n must
  // be at least 2, or no pair would ever be accepted. Repeated and reversed pairs are kept, so a
  // store may end up with fewer than m edges.
  while (out.size() < m) {
    const std::size_t u = rng() % n, v = rng() % n;
    if (u == v && !loops) continue;
    out.emplace_back(name(u), name(v));
  }
  return out;
}

// Passed to store_of as its node list, this gives name(i) the index i. The tests that use a seed
// or a loop counter directly as a node index depend on that.
std::vector<std::string> names(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(name(i));
  return out;
}

// Neighbour sets by dense index (the store's own rows, read by name).
template <class Store>
std::vector<std::set<std::size_t>> sets_of(const Store& g, bool predecessors = false) {
  const std::size_t n = g.node_table().live_count();
  std::vector<std::set<std::size_t>> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view key = *g.node_table().name_at(i);
    std::optional<std::vector<std::string_view>> row;
    // The branch is chosen at compile time, so a Graph is not asked for successors or
    // predecessors, and the flag has no effect on it.
    if constexpr (std::is_same_v<Store, DiGraph>) {
      row = predecessors ? g.predecessors(key) : g.successors(key);
    } else {
      row = g.neighbors(key);
    }
    for (const std::string_view x : *row) out[i].insert(*g.node_table().index_of(x));
  }
  return out;
}

// ---- group degree ----

struct DegreeCase {
  const char* name;
  std::vector<std::string> group;
  double want;
};

class GroupDegree : public ::testing::TestWithParam<DegreeCase> {};

TEST_P(GroupDegree, Star) {
  const Graph g = store_of<Graph>({{"h", "a"}, {"h", "b"}, {"h", "c"}});
  EXPECT_EQ(group_degree_centrality_kernel(g, GetParam().group), GetParam().want);
}

// The expected value is the number of outside nodes touched over 4 minus the group's length as
// given, so repeated and unknown keys shrink the divisor: {"a"} gives 1/3, {"a", "a"} and {"a",
// "zz"} give 1/2. Four entries leave a divisor of zero, for which 0.0 is expected.
INSTANTIATE_TEST_SUITE_P(Cases, GroupDegree,
                         ::testing::Values(DegreeCase{"centre", {"h"}, 1.0}, DegreeCase{"leaf", {"a"}, 1.0 / 3.0},
                                           DegreeCase{"repeated", {"a", "a"}, 0.5},
                                           DegreeCase{"unknown_counts", {"a", "zz"}, 0.5},
                                           DegreeCase{"empty", {}, 0.0},
                                           DegreeCase{"as_many_as_nodes", {"a", "a", "zz", "b"}, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GroupDegree, DirectedSidesAgainstSets) {
  const DiGraph small = store_of<DiGraph>({{"a", "b"}, {"b", "c"}});
  EXPECT_EQ(group_in_degree_centrality_kernel(small, std::vector<std::string>{"b"}), 0.5);
  EXPECT_EQ(group_out_degree_centrality_kernel(small, std::vector<std::string>{"b"}), 0.5);
  for (std::uint32_t seed = 1; seed <= 5; ++seed) {
    const DiGraph d = store_of<DiGraph>(random_pairs(20, 45, seed, true), names(20));
    // One key is repeated and one is unknown: four entries but two real members. The entries set
    // the divisor, 20 - 4 = 16, while the members decide which nodes are touched.
    const std::vector<std::string> group{name(seed), name(seed + 3), name(seed), "zz"};
    for (const bool in : {true, false}) {
      const auto sets = sets_of(d, in);
      std::set<std::size_t> members{seed, seed + 3}, touched;
      for (const std::size_t m : members)
        for (const std::size_t x : sets[m])
          if (!members.count(x)) touched.insert(x);
      const double got =
          in ? group_in_degree_centrality_kernel(d, group) : group_out_degree_centrality_kernel(d, group);
      // Dividing a small count by 16, a power of two, is exact in a double, so exact equality can
      // be asked for.
      EXPECT_EQ(got, static_cast<double>(touched.size()) / 16.0);
    }
  }
}

// ---- group closeness and betweenness ----

std::vector<std::int64_t> bfs(const std::vector<std::set<std::size_t>>& adj, std::size_t s,
                              const std::vector<bool>& removed, std::vector<double>& paths) {
  // A distance of -1 marks a node not reached. The callers test for it before they use a distance
  // or divide by a path count.
  std::vector<std::int64_t> d(adj.size(), -1);
  paths.assign(adj.size(), 0.0);
  std::deque<std::size_t> q{s};
  d[s] = 0;
  paths[s] = 1.0;
  while (!q.empty()) {
    const std::size_t u = q.front();
    q.pop_front();
    for (const std::size_t w : adj[u]) {
      // Removed nodes are not entered, so no counted path runs through them. The source itself is
      // not tested here, so a caller that removes nodes must not start at one of them.
      if (removed[w]) continue;
      if (d[w] == -1) {
        d[w] = d[u] + 1;
        q.push_back(w);
      }
      // Nodes leave the queue in order of distance, so paths[u] is final when u is taken out, and
      // w gathers the counts of its predecessors one layer nearer. A self-loop adds nothing, since
      // d[u] is not d[u] + 1.
      if (d[w] == d[u] + 1) paths[w] += paths[u];
    }
  }
  return d;
}

// The members are the known nodes as indices, while distinct also counts unknown names, so it can
// exceed members.size().
double reference_closeness(const Graph& g, const std::vector<std::size_t>& members, std::size_t distinct) {
  const auto adj = sets_of(g);
  const std::size_t n = adj.size();
  if (members.empty() && distinct == 0) return 0.0;
  std::vector<std::int64_t> best(n, -1);
  std::vector<double> unused;
  for (const std::size_t m : members) {
    const auto d = bfs(adj, m, std::vector<bool>(n, false), unused);
    for (std::size_t x = 0; x < n; ++x)
      if (d[x] >= 0 && (best[x] < 0 || d[x] < best[x])) best[x] = d[x];
  }
  std::int64_t total = 0;
  // Nodes that no member reaches still hold -1 and are raised to 0, so they add nothing to the
  // sum.
  for (const std::int64_t x : best) total += std::max<std::int64_t>(x, 0);
  // The guards prevent a division by zero and the wrap of the unsigned n - distinct. On the path
  // a-b-c-d with group {b} the distances are 1, 0, 1, 2, giving (4 - 1) / 4 = 0.75.
  return total == 0 || distinct >= n ? 0.0 : static_cast<double>(n - distinct) / static_cast<double>(total);
}

// Every ordered pair of non-members: 1 - (shortest paths that avoid the group) / (shortest paths),
// the avoiding ones counted by a search in the graph without the members.
double reference_betweenness(const Graph& g, const std::set<std::size_t>& members) {
  const auto adj = sets_of(g);
  const std::size_t n = adj.size();
  std::vector<bool> none(n, false), removed(n, false);
  for (const std::size_t m : members) removed[m] = true;
  double total = 0.0;
  std::vector<double> all, avoiding;
  for (std::size_t s = 0; s < n; ++s) {
    if (removed[s]) continue;
    const auto d = bfs(adj, s, none, all);
    const auto d2 = bfs(adj, s, removed, avoiding);
    for (std::size_t t = 0; t < n; ++t) {
      // An unreachable t has a path count of zero and would divide by zero below. Such a pair adds
      // nothing to the sum but still counts in the final divisor.
      if (t == s || removed[t] || d[t] < 0) continue;
      // If the search without the members finds a longer way or none, no shortest path avoids the
      // group, so the whole pair is credited to it.
      const double kept = d2[t] == d[t] ? avoiding[t] : 0.0;
      total += (all[t] - kept) / all[t];
    }
  }
  const std::size_t rest = n - members.size();
  return rest < 2 ? 0.0 : total / static_cast<double>(rest * (rest - 1));
}

TEST(GroupPaths, PathShapes) {
  const Graph path = store_of<Graph>({{"a", "b"}, {"b", "c"}, {"c", "d"}});
  const std::vector<std::string> b{"b"};
  EXPECT_EQ(group_closeness_centrality_kernel(path, b), 0.75);
  // Three non-members make six ordered pairs. Those joining a with c or d, in both directions,
  // must pass b and count 1 each; c and d are adjacent and count 0.
  EXPECT_EQ(group_betweenness_centrality_kernel(path, b), 4.0 / 6.0);
  const Graph three = store_of<Graph>({{"a", "b"}, {"b", "c"}});
  EXPECT_EQ(group_closeness_centrality_kernel(three, std::vector<std::string>{"a"}), 2.0 / 3.0);
  EXPECT_EQ(group_betweenness_centrality_kernel(three, b), 1.0);
}

struct EdgeGroupCase {
  const char* name;
  std::vector<std::string> group;
  double closeness;
  double betweenness;
};

class GroupEdgeCases : public ::testing::TestWithParam<EdgeGroupCase> {};

// The isolated z raises n to 5 without being reached. For {"b", "b"} closeness is (5 - 1) / (1 + 1
// + 2) = 1.0, and betweenness keeps its four full pairs but divides by 4 * 3 = 12.
TEST_P(GroupEdgeCases, PathOfFourAndAnIsolatedNode) {
  const Graph g = store_of<Graph>({{"a", "b"}, {"b", "c"}, {"c", "d"}}, {"z"});
  const EdgeGroupCase& p = GetParam();
  EXPECT_EQ(group_closeness_centrality_kernel(g, p.group), p.closeness);
  EXPECT_EQ(group_betweenness_centrality_kernel(g, p.group), p.betweenness);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupEdgeCases,
    ::testing::Values(EdgeGroupCase{"empty", {}, 0.0, 0.0},
                      // z alone reaches nothing: D = 0.
                      EdgeGroupCase{"isolated_member", {"z"}, 0.0, 0.0},
                      // At least n distinct keys (unknown ones included): 0.0.
                      EdgeGroupCase{"n_distinct_keys", {"a", "b", "c", "x", "y"}, 0.0, 0.0},
                      // All but one node: no pair of non-members is left.
                      EdgeGroupCase{"all_but_one", {"a", "b", "c", "d"}, 0.0, 0.0},
                      // Repeats count once: distinct keys 1 and one member.
                      EdgeGroupCase{"repeated", {"b", "b"}, 1.0, 4.0 / 12.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GroupPaths, RandomStoresAgainstReference) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    const Graph g = store_of<Graph>(random_pairs(22, 35, seed, true), names(22));
    const std::vector<std::string> group{name(seed), name(2 * seed), name(seed), "zz"};
    const std::set<std::size_t> members{seed, 2 * seed};
    const std::vector<std::size_t> listed{seed, 2 * seed};
    // The 3 counts "zz" as a distinct key besides the two members. The betweenness reference takes
    // the members alone, so there the unknown key leaves the divisor unchanged.
    EXPECT_NEAR(group_closeness_centrality_kernel(g, group), reference_closeness(g, listed, 3), 1e-12);
    EXPECT_NEAR(group_betweenness_centrality_kernel(g, group), reference_betweenness(g, members), 1e-12);
  }
}

// A 35 x 35 grid has more shortest corner-to-corner paths than 2^64: counts that wrap would give
// shares far from the true ones.
TEST(GroupPaths, PathCountsPastSixtyFourBits) {
  Pairs edges;
  const auto cell = [](std::size_t r, std::size_t c) { return "g" + std::to_string(r) + "_" + std::to_string(c); };
  for (std::size_t r = 0; r < 35; ++r)
    for (std::size_t c = 0; c < 35; ++c) {
      if (c + 1 < 35) edges.emplace_back(cell(r, c), cell(r, c + 1));
      if (r + 1 < 35) edges.emplace_back(cell(r, c), cell(r + 1, c));
    }
  const Graph g = store_of<Graph>(edges);
  const std::vector<std::string> group{cell(17, 17), cell(3, 30)};
  // The indices are looked up because they follow the order in which the edges first name the
  // cells, not row by row: g1_0 comes third, right after g0_0 and g0_1.
  const std::set<std::size_t> members{*g.node_table().index_of(cell(17, 17)), *g.node_table().index_of(cell(3, 30))};
  const double want = reference_betweenness(g, members);
  // The tolerance is relative to the expected value, since doubles round counts this large and the
  // errors carry into the shares.
  EXPECT_NEAR(group_betweenness_centrality_kernel(g, group), want, 1e-12 * want);
}

// ---- dispersion ----

// Set by set: C = N(u) ∩ N(v) in ascending index, X(s) = N(u) ∩ N(s) without v.
std::vector<std::vector<DispersionTie>> reference_dispersion(const Graph& g, double alpha, double b, double c) {
  const auto adj = sets_of(g);
  const std::size_t n = adj.size();
  std::vector<std::vector<DispersionTie>> out(n);
  for (std::size_t u = 0; u < n; ++u) {
    // The ties are written in the order of u's own row, which expect_same_ties compares position
    // by position.
    const auto row = g.neighbors(*g.node_table().name_at(u));
    for (const std::string_view vk : *row) {
      const std::size_t v = *g.node_table().index_of(vk);
      std::vector<std::size_t> common;
      std::set_intersection(adj[u].begin(), adj[u].end(), adj[v].begin(), adj[v].end(), std::back_inserter(common));
      std::uint64_t pairs = 0;
      for (std::size_t i = 0; i < common.size(); ++i)
        for (std::size_t j = i + 1; j < common.size(); ++j) {
          const std::size_t s = common[i], t = common[j];
          std::set<std::size_t> x;
          std::set_intersection(adj[u].begin(), adj[u].end(), adj[s].begin(), adj[s].end(), std::inserter(x, x.end()));
          // v is adjacent to both s and t by the choice of C. Left in x, it would link them and no
          // pair would count.
          x.erase(v);
          // A pair counts only if t is not itself in x, which would make it a neighbour of s, and
          // if no node of x is adjacent to t.
          if (x.count(t)) continue;
          bool apart = true;
          for (const std::size_t y : x) apart = apart && !adj[t].count(y);
          if (apart) ++pairs;
        }
      const double p = std::pow(static_cast<double>(pairs) + b, alpha);
      const double q = static_cast<double>(common.size()) + c;
      // A zero divisor leaves the power undivided. With two common nodes, one pair counted, alpha
      // 1 and b 0, the result is 1 / 2 = 0.5 for c = 0 and 1.0 for c = -2.
      out[u].emplace_back(static_cast<std::uint32_t>(v), q == 0.0 ? p : p / q);
    }
  }
  return out;
}

void expect_same_ties(const std::vector<DispersionTie>& got, const std::vector<DispersionTie>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first);
    // NaN does not equal itself, so two NaN results are accepted explicitly. Infinities of the
    // same sign already pass the plain comparison.
    EXPECT_TRUE(got[i].second == want[i].second || (std::isnan(got[i].second) && std::isnan(want[i].second)))
        << i << ": " << got[i].second << " vs " << want[i].second;
  }
}

struct DispersionParams {
  double alpha, b, c;
};

class DispersionAgainstReference : public ::testing::TestWithParam<DispersionParams> {};

// Past 64 nodes the bitsets take more than one word.
TEST_P(DispersionAgainstReference, FullAndNodeFormsAgreeWithoutLoops) {
  const DispersionParams& p = GetParam();
  for (const auto& [n, m, seed] : {std::tuple{12u, 30u, 1u}, std::tuple{30u, 140u, 2u}, std::tuple{90u, 900u, 3u}}) {
    const Graph g = store_of<Graph>(random_pairs(n, m, seed, false), names(n));
    const auto want = reference_dispersion(g, p.alpha, p.b, p.c);
    const auto full = dispersion_full_kernel(g, p.alpha, p.b, p.c);
    ASSERT_EQ(full.size(), want.size());
    for (std::size_t u = 0; u < n; ++u) {
      expect_same_ties(full[u], want[u]);
      const auto node = dispersion_node_kernel(g, name(u), p.alpha, p.b, p.c);
      ASSERT_TRUE(node.has_value());
      expect_same_ties(*node, want[u]);
    }
  }
}

// The third set takes the square root of a negative number when fewer than three pairs count, and
// its c of -2 makes the divisor zero at two common neighbours. The fourth raises zero to -1 when
// no pair counts, which gives infinity.
INSTANTIATE_TEST_SUITE_P(Params, DispersionAgainstReference,
                         ::testing::Values(DispersionParams{1.0, 0.0, 0.0}, DispersionParams{2.0, 1.0, 0.0},
                                           DispersionParams{0.5, -3.0, -2.0}, DispersionParams{-1.0, 0.0, 1.5}));

TEST(Dispersion, SmallShapes) {
  const Graph g = store_of<Graph>({{"u", "v"}, {"u", "s"}, {"u", "t"}, {"v", "s"}, {"v", "t"}});
  // The edge u-v is added first, so v is entry 0 of u's row.
  auto uv = [&](double alpha, double b, double c) { return dispersion_node_kernel(g, "u", alpha, b, c)->at(0); };
  EXPECT_EQ(uv(1, 0, 0).second, 0.5);
  EXPECT_EQ(uv(1, 0, -2).second, 1.0);
  EXPECT_EQ(uv(2, 1, 0).second, 2.0);
  EXPECT_FALSE(dispersion_node_kernel(g, "zz", 1, 0, 0).has_value());
  // A shared neighbour of s and t inside N(u) joins them.
  const Graph joined =
      store_of<Graph>({{"u", "v"}, {"u", "s"}, {"u", "t"}, {"v", "s"}, {"v", "t"}, {"u", "w"}, {"w", "s"}, {"w", "t"}});
  // Here x for s is {w}, and w is adjacent to t, so the one pair (s, t) no longer counts and 0 / 2
  // remains.
  EXPECT_EQ(dispersion_node_kernel(joined, "u", 1, 0, 0)->at(0).second, 0.0);
  const Graph star = store_of<Graph>({{"h", "a"}, {"h", "b"}}, {"z"});
  const auto full = dispersion_full_kernel(star, 1, 2, 0);
  EXPECT_EQ(full.at(0).size(), 0u);  // z, added first, has no ties
  EXPECT_EQ(full.at(1).at(0).second, 2.0);  // C empty, c = 0: the power alone
  EXPECT_TRUE(dispersion_full_kernel(store_of<Graph>({}), 1, 0, 0).empty());
}

// With a loop on v, v is its own common neighbour with u, and the pair (s, v) counts only when s
// is listed first: the full form lists by index (s first here), the node form by u's row (v first).
TEST(Dispersion, SelfLoopListingOrder) {
  const Graph g = store_of<Graph>({{"u", "v"}, {"u", "s"}, {"v", "s"}, {"v", "v"}}, {"u", "s", "v"});
  const auto full = dispersion_full_kernel(g, 1, 0, 0);
  EXPECT_EQ(full.at(0).at(0).first, 2u);
  // C is {s, v}. From s, x is empty once v is erased, so the pair counts: 1 / 2.
  EXPECT_EQ(full.at(0).at(0).second, 0.5);
  // From v, the loop leaves x = {s}, which contains the partner s, so the same pair does not
  // count.
  EXPECT_EQ(dispersion_node_kernel(g, "u", 1, 0, 0)->at(0).second, 0.0);
}

TEST(Dispersion, ManyNodesWithFewEdgesNeedNoMatrix) {
  Graph g(CompatibilityMode::strict);
  // 1.5 million nodes: a bit matrix would take about 280 GB.
  for (std::size_t i = 0; i < 1500000; ++i) g.add_node(std::to_string(i), AttrMap());
  // Two triangles share the edge 7-9. For that tie the common neighbours are 8 and 10, which
  // nothing but 7 and 9 links, so its value is 1 / 2. The other ties have one common neighbour
  // each and give 0.
  for (const auto& [u, v] : {std::pair{"7", "8"}, {"8", "9"}, {"7", "9"}, {"9", "10"}, {"10", "7"}})
    g.add_edge(u, v, AttrMap());
  const auto full = dispersion_full_kernel(g, 1, 0, 0);
  ASSERT_EQ(full.size(), 1500000u);
  EXPECT_TRUE(full[0].empty());
  for (const char* u : {"7", "8", "9", "10"}) {
    const std::uint64_t i = *g.node_table().index_of(u);
    EXPECT_EQ(full[i], *dispersion_node_kernel(g, u, 1, 0, 0)) << u;
  }
}

}  // namespace
