// The colouring, dominating-set, independent-set, vertex-cover and weighted-clique kernels on
// random stores (holes in the node table, self-loops), each against a plain version that rescans
// every node by name at every step, as the rules are stated.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/cliques/max_weight_clique.hpp"
#include "algorithms/covering/covering.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace {

using namespace qvx::algo;
using Names = std::vector<std::string>;

// Node names are decimal strings, so order by name differs from node order (10 sorts before 2),
// and the tie rules below can be told apart. A name to remove may be drawn twice, so at most
// `removed` nodes go.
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

// A random graph whose nodes are all joined: a random spanning tree first. A leaf added among the
// first nodes and removed at the end leaves a hole in the node table.
qvx_classes::Graph random_connected(std::mt19937& rng, int n, int extra) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  for (int i = 0; i < n; ++i) {
    g.add_node(std::to_string(i), {});
    if (i == n / 2) g.add_edge("leaf", "0", {});
  }
  // Node i is joined to one of the nodes 0 to i - 1, so by induction each node reaches 0; the
  // extra edges below can only add links.
  for (int i = 1; i < n; ++i) g.add_edge(std::to_string(i), std::to_string(rng() % i), {});
  for (int k = 0; k < extra; ++k) g.add_edge(std::to_string(rng() % n), std::to_string(rng() % n), {});
  g.remove_node("leaf");
  return g;
}

// A copy of the graph keyed by name, on which the plain versions below rescan without using the
// kernels or their indices.
struct Plain {
  Names nodes;                      // node order
  std::map<std::string, Names> row;  // row order, a self-loop once
  explicit Plain(const qvx_classes::Graph& g) {
    for (auto v : g.nodes()) {
      nodes.emplace_back(v);
      auto& r = row[std::string(v)];
      for (auto u : g.neighbors(v).value_or(std::vector<std::string_view>{})) r.emplace_back(u);
    }
  }
  // A self-loop stands once in the row but counts twice in the degree: a row of a holding a and b
  // gives 2 + 1 = 3.
  std::uint64_t degree(const std::string& v) const {
    const auto& r = row.at(v);
    return r.size() + std::count(r.begin(), r.end(), v);
  }
  std::uint64_t index(const std::string& v) const { return std::find(nodes.begin(), nodes.end(), v) - nodes.begin(); }
};

// Kernel indices count live nodes in node order, skipping holes, which is the order Plain::nodes
// is filled in.
Names named(const Plain& p, const std::vector<std::uint64_t>& idx) {
  Names out;
  for (auto i : idx) out.push_back(p.nodes[i]);
  return out;
}

std::vector<std::pair<std::string, std::uint64_t>> color_plain(const Plain& p, const Names& order) {
  std::map<std::string, std::uint64_t> color;
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (const auto& u : order) {
    std::set<std::uint64_t> taken;
    for (const auto& v : p.row.at(u))
      if (color.count(v)) taken.insert(color[v]);
    // The smallest colour no coloured neighbour has: with 0, 1 and 3 taken, c stops at 2. A
    // self-loop takes nothing, as u has no colour yet.
    std::uint64_t c = 0;
    while (taken.count(c)) ++c;
    color[u] = c;
    out.emplace_back(u, c);
  }
  return out;
}

std::vector<std::pair<std::string, std::uint64_t>> greedy_plain(const Plain& p, std::string_view strategy) {
  // The node order is the starting point; random_sequential leaves it as it is.
  Names order = p.nodes;
  if (strategy == "largest_first") {
    // Stability keeps node order among equal degrees, which the comparison itself does not look
    // at.
    std::stable_sort(order.begin(), order.end(),
                     [&](const std::string& a, const std::string& b) { return p.degree(a) > p.degree(b); });
  } else if (strategy == "random_sequential") {
  } else if (strategy == "smallest_last") {
    std::set<std::string> removed;
    Names elim;
    for (std::size_t step = 0; step < p.nodes.size(); ++step) {
      std::string best;
      std::uint64_t best_count = ~0ull;
      for (const auto& v : p.nodes) {
        if (removed.count(v)) continue;
        std::uint64_t c = 0;
        // Only neighbours still present count, so the counts are taken afresh after each removal;
        // a node's own self-loop adds 1.
        for (const auto& u : p.row.at(v)) c += removed.count(u) == 0;
        if (c < best_count || (c == best_count && v < best)) {
          best_count = c;
          best = v;
        }
      }
      removed.insert(best);
      elim.push_back(best);
    }
    // Nodes are coloured in the reverse of their removal, so the one removed last gets its colour
    // first.
    order.assign(elim.rbegin(), elim.rend());
  } else if (strategy == "DSATUR" || strategy == "saturation_largest_first") {
    std::map<std::string, std::uint64_t> color;
    std::vector<std::pair<std::string, std::uint64_t>> out;
    for (std::size_t step = 0; step < p.nodes.size(); ++step) {
      std::string best;
      std::uint64_t best_sat = 0, best_deg = 0;
      bool any = false;
      for (const auto& v : p.nodes) {
        if (color.count(v)) continue;
        std::set<std::uint64_t> sat;
        for (const auto& u : p.row.at(v))
          if (color.count(u)) sat.insert(color[u]);
        const std::uint64_t s = sat.size(), d = p.degree(v);
        // More distinct neighbour colours win, then the higher degree, then the smaller name.
        // `any` admits the first uncoloured node even when its saturation and degree are 0, which
        // the strict comparisons would refuse.
        if (!any || s > best_sat || (s == best_sat && (d > best_deg || (d == best_deg && v < best)))) {
          any = true;
          best = v;
          best_sat = s;
          best_deg = d;
        }
      }
      std::set<std::uint64_t> taken;
      for (const auto& u : p.row.at(best))
        if (color.count(u)) taken.insert(color[u]);
      std::uint64_t c = 0;
      while (taken.count(c)) ++c;
      color[best] = c;
      out.emplace_back(best, c);
    }
    // Here each pick depends on the colours given so far, so picking and colouring go in one loop
    // and color_plain is not used.
    return out;
  } else {
    // Names that match no branch above fall back to name order; matching is case-sensitive, so
    // dsatur lands here and DSATUR does not.
    std::sort(order.begin(), order.end());
  }
  return color_plain(p, order);
}

class Covering : public ::testing::TestWithParam<int> {};

TEST_P(Covering, GreedyColoringsMatchRescanning) {
  std::mt19937 rng(GetParam());
  const qvx_classes::Graph g = random_graph(rng, 40, 120, 3, true);
  const Plain p(g);
  for (std::string_view s : {"largest_first", "smallest_last", "random_sequential", "DSATUR",
                             "saturation_largest_first", "connected_sequential", "dsatur", ""}) {
    const auto got = greedy_color_kernel(g, s).value;
    std::vector<std::pair<std::string, std::uint64_t>> named_got;
    for (auto [i, c] : got.order) named_got.emplace_back(p.nodes[i], c);
    EXPECT_EQ(named_got, greedy_plain(p, s)) << s;
  }
}

TEST_P(Covering, DominatingSetMatchesRescanningPasses) {
  std::mt19937 rng(GetParam());
  const qvx_classes::Graph g = random_graph(rng, 60, 90, 4, true);
  const Plain p(g);
  std::set<std::string> dominated;
  Names want;
  while (dominated.size() < p.nodes.size()) {
    std::string best;
    std::uint64_t best_score = 0;
    for (const auto& v : p.nodes) {
      if (dominated.count(v)) continue;
      // The node counts itself, and a self-loop counts it once more: one loop and two undominated
      // neighbours score 1 + 3 = 4. The score is at least 1, so each pass finds a node and the
      // loop ends.
      std::uint64_t s = 1;
      for (const auto& u : p.row.at(v)) s += dominated.count(u) == 0;
      if (s > best_score) {
        best_score = s;
        best = v;
      }
    }
    want.push_back(best);
    dominated.insert(best);
    for (const auto& u : p.row.at(best)) dominated.insert(u);
  }
  std::sort(want.begin(), want.end());
  const auto got = dominating_set_kernel(g);
  EXPECT_EQ(named(p, got), want);
  EXPECT_TRUE(is_dominating_set_kernel(g, named(p, got)));
  // One node short of the set no longer dominates when that node is dominated by itself alone.
  Names less = named(p, got);
  less.erase(less.begin());
  const std::string out = named(p, got).front();
  // Dominated nodes are never picked, so no two members are neighbours. The one dropped therefore
  // has no member beside it, covered stays false, and the shorter set must be refused.
  bool covered = false;
  for (const auto& u : p.row.at(out))
    covered = covered || (u != out && std::find(less.begin(), less.end(), u) != less.end());
  EXPECT_EQ(is_dominating_set_kernel(g, less), covered);
}

TEST_P(Covering, ConnectedDominatingSetMatchesRescanningPasses) {
  std::mt19937 rng(GetParam());
  const qvx_classes::Graph g = random_connected(rng, 50, 30 + 10 * (GetParam() % 3));
  EXPECT_TRUE(g.node_table().has_holes());
  const Plain p(g);
  const Names got = named(p, connected_dominating_set_kernel(g));
  // The rule as stated: members walked in node order, each row in row order, every pass afresh.
  std::string start = p.nodes.front();
  // The >= lets the last of the longest rows win, where the later choices keep the first best.
  for (const auto& v : p.nodes)
    if (p.row.at(v).size() >= p.row.at(start).size()) start = v;
  std::set<std::string> members{start}, dominated{start};
  for (const auto& u : p.row.at(start)) dominated.insert(u);
  while (dominated.size() < p.nodes.size()) {
    std::string best;
    std::uint64_t best_gain = 0;
    for (const auto& m : p.nodes) {
      if (!members.count(m)) continue;
      for (const auto& c : p.row.at(m)) {
        // A candidate comes from a member's row, so taking it keeps the members joined. While a
        // node is undominated, a connected graph has some candidate with a gain above 0.
        if (members.count(c)) continue;
        std::uint64_t gain = dominated.count(c) == 0;
        for (const auto& u : p.row.at(c)) gain += dominated.count(u) == 0;
        if (gain > best_gain) {
          best_gain = gain;
          best = c;
        }
      }
    }
    if (best_gain == 0) break;
    members.insert(best);
    dominated.insert(best);
    for (const auto& u : p.row.at(best)) dominated.insert(u);
  }
  EXPECT_EQ(got, Names(members.begin(), members.end()));
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_TRUE(is_dominating_set_kernel(g, got));
  // Members reach one another through members.
  std::set<std::string> in(got.begin(), got.end()), seen{got.front()};
  Names work{got.front()};
  while (!work.empty()) {
    const std::string v = work.back();
    work.pop_back();
    for (const auto& u : p.row.at(v))
      if (in.count(u) && seen.insert(u).second) work.push_back(u);
  }
  EXPECT_EQ(seen, in);
}

TEST(CoveringEdges, ConnectedDominatingSetRefusesTwoComponents) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  g.add_edge("a", "b", {});
  g.add_edge("c", "d", {});
  try {
    connected_dominating_set_kernel(g);
    FAIL() << "no error";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::GraphError);
    EXPECT_EQ(e.message(), "Graph is not connected");
  }
}

TEST_P(Covering, MaximumIndependentSetMatchesMinimumDegreeRescan) {
  std::mt19937 rng(GetParam());
  const qvx_classes::Graph g = random_graph(rng, 50, 100, 3, true);
  const Plain p(g);
  // A node with a self-loop is adjacent to itself: never taken, counted in no degree.
  std::set<std::string> alive;
  for (const auto& v : p.nodes)
    if (std::find(p.row.at(v).begin(), p.row.at(v).end(), v) == p.row.at(v).end()) alive.insert(v);
  std::map<std::string, std::uint64_t> degree;
  for (const auto& v : alive)
    for (const auto& u : p.row.at(v)) degree[v] += alive.count(u);
  Names want;
  while (!alive.empty()) {
    // The set is ordered by name, and only a strictly smaller degree replaces v, so ties go to the
    // smaller name.
    std::string v = *alive.begin();
    for (const auto& x : alive)
      if (degree[x] < degree[v]) v = x;
    want.push_back(v);
    Names gone{v};
    alive.erase(v);
    for (const auto& u : p.row.at(v))
      if (alive.erase(u)) gone.push_back(u);
    // Degrees drop only after v and its neighbours have all left alive, so survivors alone are
    // updated, once for each lost neighbour. With edges v-a, v-b, a-c and b-c, taking v brings c
    // from 2 to 0.
    for (const auto& r : gone)
      for (const auto& x : p.row.at(r))
        if (alive.count(x)) --degree[x];
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(named(p, maximum_independent_set_kernel(g)), want);
}

TEST_P(Covering, MaximalIndependentSetIsIndependentAndMaximal) {
  std::mt19937 rng(GetParam());
  // No self-loops here: a chosen node with one would be its own neighbour and fail the check
  // below.
  const qvx_classes::Graph g = random_graph(rng, 40, 70, 2, false);
  const Plain p(g);
  std::mt19937 draws(GetParam() + 1000);
  const auto got = maximal_independent_set_kernel(g, {}, [&](std::uint64_t k) { return draws() % k; });
  const Names set = named(p, got);
  std::set<std::string> in(set.begin(), set.end());
  EXPECT_EQ(in.size(), set.size());
  for (const auto& v : p.nodes) {
    bool neighbour_in = false;
    for (const auto& u : p.row.at(v)) neighbour_in = neighbour_in || in.count(u) != 0;
    // A chosen node must have no chosen neighbour (independent), and any other node must have one,
    // or it could still be added (maximal).
    EXPECT_TRUE(in.count(v) ? !neighbour_in : neighbour_in) << v;
  }
}

TEST_P(Covering, VertexCoverCoversAndFollowsTheEdgeWalk) {
  std::mt19937 rng(GetParam());
  const qvx_classes::Graph g = random_graph(rng, 40, 90, 3, true);
  const Plain p(g);
  std::vector<double> w(p.nodes.size());
  for (auto& x : w) x = static_cast<double>(rng() % 5);
  // The walk by names: every edge from its endpoint of lower node position, in row order.
  std::vector<double> rest = w;
  std::set<std::string> in;
  Names want;
  for (const auto& k : p.nodes)
    for (const auto& f : p.row.at(k)) {
      const auto ik = p.index(k), jf = p.index(f);
      // Skipping jf < ik meets each edge once. A self-loop has jf equal to ik and passes, so its
      // node is taken, as nothing else could cover that edge.
      if (jf < ik || in.count(k) || in.count(f)) continue;
      const auto& take = rest[ik] <= rest[jf] ? k : f;
      const auto other = rest[ik] <= rest[jf] ? jf : ik;
      // The end with less left is taken and the other pays the same amount: 2 against 5 takes k
      // and leaves 3 at f. On a tie k is taken.
      rest[other] -= rest[p.index(take)];
      in.insert(take);
      want.push_back(take);
    }
  EXPECT_EQ(named(p, min_weighted_vertex_cover_kernel(g, w)), want);
  for (const auto& v : p.nodes)
    for (const auto& u : p.row.at(v)) EXPECT_TRUE(in.count(v) || in.count(u));
}

TEST_P(Covering, MaxWeightCliqueIsTheFirstHeaviestClique) {
  std::mt19937 rng(GetParam());
  const qvx_classes::Graph g = random_graph(rng, 14, 45, 1, true);
  const Plain p(g);
  const std::size_t n = p.nodes.size();
  std::vector<double> w(n);
  for (auto& x : w) x = static_cast<double>(1 + rng() % 4);
  // Every clique as its ascending index list, in lexicographic order; the first heaviest wins.
  std::vector<std::vector<std::uint64_t>> cliques;
  // One node of the 14 is removed, so n is 13 and the masks run to 8191; starting at 1 leaves out
  // the empty clique.
  for (std::uint64_t mask = 1; mask < (std::uint64_t{1} << n); ++mask) {
    std::vector<std::uint64_t> c;
    for (std::size_t i = 0; i < n; ++i)
      if (mask >> i & 1) c.push_back(i);
    bool ok = true;
    for (std::size_t a = 0; a < c.size() && ok; ++a)
      for (std::size_t b = a + 1; b < c.size() && ok; ++b) {
        const auto& r = p.row.at(p.nodes[c[a]]);
        ok = std::find(r.begin(), r.end(), p.nodes[c[b]]) != r.end();
      }
    if (ok) cliques.push_back(c);
  }
  // Mask order is not list order: mask 2 is {1} and comes before mask 3, {0, 1}, which must be
  // first here.
  std::sort(cliques.begin(), cliques.end());
  std::vector<std::uint64_t> want;
  double best = 0.0;
  for (const auto& c : cliques) {
    double s = 0.0;
    for (auto i : c) s += w[i];
    if (s > best) {
      best = s;
      want = c;
    }
  }
  const WeightedClique got = max_weight_clique_kernel(g, w);
  EXPECT_EQ(got.members, want);
  // The weights are small whole numbers, so the sums are exact doubles and can be compared for
  // equality.
  EXPECT_EQ(got.weight, best);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Covering, ::testing::Range(1, 9));

}  // namespace
