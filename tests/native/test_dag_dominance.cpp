// Dominators, frontiers, d-separation, antichains, aperiodicity and the flow hierarchy against their
// definitions, checked by brute force on many small random digraphs (some with removed nodes, so the
// rows are read through the dense copy).

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/dag/dominance.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using namespace qvx::algo;
constexpr auto kStrict = qvx::runtime::CompatibilityMode::strict;
using Matrix = std::vector<std::vector<std::uint8_t>>;

struct Case {
  qvx_classes::DiGraph g{kStrict};
  std::uint64_t n = 0;
  Matrix adj;  // by position
};

// A random digraph on n positions; with `holes`, two extra nodes are added first and removed, so the
// live positions differ from the slots.
Case random_case(std::mt19937_64& rng, std::uint64_t n, double p, bool holes, bool acyclic) {
  Case c;
  c.n = n;
  c.adj.assign(n, std::vector<std::uint8_t>(n, 0));
  if (holes) c.g.add_node("gone0", {});
  for (std::uint64_t i = 0; i < n; ++i) {
    c.g.add_node("v" + std::to_string(i), {});
    if (holes && i == n / 2) c.g.add_node("gone1", {});
  }
  std::bernoulli_distribution coin(p);
  for (std::uint64_t u = 0; u < n; ++u)
    for (std::uint64_t v = 0; v < n; ++v)
      if ((!acyclic || u < v) && coin(rng)) {
        c.g.add_edge("v" + std::to_string(u), "v" + std::to_string(v), {});
        c.adj[u][v] = 1;
      }
  if (holes) {
    c.g.remove_node("gone0");
    c.g.remove_node("gone1");
  }
  return c;
}

// reach[u][v]: v reachable from u by a path of length >= 0, avoiding `banned` (never entered).
Matrix reach_avoiding(const Matrix& adj, std::uint64_t banned = UINT64_MAX) {
  const std::uint64_t n = adj.size();
  Matrix r(n, std::vector<std::uint8_t>(n, 0));
  for (std::uint64_t s = 0; s < n; ++s) {
    if (s == banned) continue;
    std::vector<std::uint64_t> stack{s};
    r[s][s] = 1;
    while (!stack.empty()) {
      const std::uint64_t u = stack.back();
      stack.pop_back();
      for (std::uint64_t v = 0; v < n; ++v)
        if (adj[u][v] && v != banned && !r[s][v]) {
          r[s][v] = 1;
          stack.push_back(v);
        }
    }
  }
  return r;
}

TEST(DagDominance, DominatorsAndFrontiersMatchTheirDefinitions) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 300; ++round) {
    const std::uint64_t n = 1 + rng() % 7;
    Case c = random_case(rng, n, 0.3, round % 3 == 0, false);
    const std::uint64_t s = rng() % n;
    const Matrix reach = reach_avoiding(c.adj);
    // d dominates v (both reached) when removing d cuts v off from s; d = s dominates everything.
    std::vector<std::set<std::uint64_t>> dom(n);
    for (std::uint64_t d = 0; d < n; ++d) {
      const Matrix without = reach_avoiding(c.adj, d);
      for (std::uint64_t v = 0; v < n; ++v)
        if (reach[s][v] && (d == s || d == v || (reach[s][d] && !without[s][v]))) dom[v].insert(d);
    }
    const DominanceFrontiers df = dominance_frontiers_kernel(c.g, "v" + std::to_string(s));
    ASSERT_EQ(df.idom, immediate_dominators_kernel(c.g, "v" + std::to_string(s)));
    ASSERT_EQ(df.idom.size(), n);
    for (std::uint64_t v = 0; v < n; ++v) {
      if (!reach[s][v]) {
        EXPECT_EQ(df.idom[v], kNoDominator);
        EXPECT_TRUE(df.frontier(v).empty());
        continue;
      }
      if (v == s) {
        EXPECT_EQ(df.idom[v], s);
      } else {
        // The strict dominator that every other strict dominator dominates.
        const std::uint64_t i = df.idom[v];
        ASSERT_TRUE(i != v && dom[v].contains(i)) << "round " << round;
        for (std::uint64_t d : dom[v]) {
          if (d != v) {
            EXPECT_TRUE(dom[i].contains(d)) << "round " << round;
          }
        }
      }
      // Frontier of v: b with a predecessor p that v dominates, v not strictly dominating b.
      std::vector<std::uint64_t> expect;
      for (std::uint64_t b = 0; b < n; ++b) {
        if (!reach[s][b]) continue;
        bool dominated_pred = false;
        for (std::uint64_t p = 0; p < n; ++p)
          if (c.adj[p][b]) dominated_pred |= reach[s][p] && dom[p].contains(v);
        const bool strict = b != v && dom[b].contains(v);
        // The definition alone: the start, which nothing strictly dominates, included.
        if (dominated_pred && !strict) expect.push_back(b);
      }
      const auto got = df.frontier(v);
      EXPECT_EQ(std::vector<std::uint64_t>(got.begin(), got.end()), expect) << "round " << round << " node " << v;
    }
  }
}

TEST(DagDominance, AbsentStartGivesNothing) {
  qvx_classes::DiGraph g(kStrict);
  g.add_edge("a", "b", {});
  EXPECT_TRUE(immediate_dominators_kernel(g, "zz").empty());
  EXPECT_TRUE(dominance_frontiers_kernel(g, "zz").idom.empty());
  EXPECT_TRUE(immediate_dominators_kernel(qvx_classes::DiGraph(kStrict), "a").empty());
}

// Brute-force d-separation on a DAG: no path of the skeleton between x and y is active, a path being
// active when each collider has itself or a descendant in z and no other inner node is in z.
bool d_separated_by_paths(const Matrix& adj, const std::set<std::uint64_t>& x, const std::set<std::uint64_t>& y,
                          const std::set<std::uint64_t>& z) {
  const std::uint64_t n = adj.size();
  const Matrix reach = reach_avoiding(adj);
  const auto opens = [&](std::uint64_t c) {
    for (std::uint64_t w : z)
      if (reach[c][w]) return true;
    return false;
  };
  std::vector<std::uint64_t> path;
  std::vector<std::uint8_t> on(n, 0);
  bool active = false;
  const auto extend = [&](auto&& self, std::uint64_t u) -> void {
    if (active) return;
    if (path.size() > 1 && y.contains(u)) {
      bool ok = true;
      for (std::size_t k = 1; k + 1 < path.size() && ok; ++k) {
        const std::uint64_t a = path[k - 1], m = path[k], b = path[k + 1];
        const bool collider = adj[a][m] && adj[b][m];
        ok = collider ? opens(m) : !z.contains(m);
      }
      if (ok) active = true;
      return;
    }
    for (std::uint64_t v = 0; v < n; ++v)
      if ((adj[u][v] || adj[v][u]) && !on[v]) {
        on[v] = 1;
        path.push_back(v);
        self(self, v);
        path.pop_back();
        on[v] = 0;
      }
  };
  for (std::uint64_t s : x) {
    if (z.contains(s)) continue;
    on[s] = 1;
    path.assign(1, s);
    extend(extend, s);
    on[s] = 0;
  }
  return !active;
}

TEST(DagDominance, DSeparationMatchesActivePathsOnRandomDags) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 400; ++round) {
    const std::uint64_t n = 2 + rng() % 6;
    Case c = random_case(rng, n, 0.35, round % 4 == 0, true);
    std::set<std::uint64_t> x, y, z;
    for (std::uint64_t v = 0; v < n; ++v) {
      const auto r = rng() % 5;  // disjoint sets, any of them possibly empty
      if (r == 0) x.insert(v);
      else if (r == 1) y.insert(v);
      else if (r == 2) z.insert(v);
    }
    KeySet kx, ky, kz;
    for (auto v : x) kx.insert("v" + std::to_string(v));
    for (auto v : y) ky.insert("v" + std::to_string(v));
    for (auto v : z) kz.insert("v" + std::to_string(v));
    EXPECT_EQ(is_d_separator_kernel(c.g, kx, ky, kz), d_separated_by_paths(c.adj, x, y, z)) << "round " << round;
  }
}

TEST(DagDominance, DSeparationSharedKeysDecideFirst) {
  qvx_classes::DiGraph g(kStrict);
  g.add_edge("a", "b", {});
  // A shared key that z does not hold, even one that names no node.
  EXPECT_FALSE(is_d_separator_kernel(g, {"m"}, {"m"}, {}));
  EXPECT_FALSE(is_d_separator_kernel(g, {"m"}, {"m"}, {"a"}));
  // Held by z, the test goes on (m names no node and is ignored there).
  EXPECT_TRUE(is_d_separator_kernel(g, {"m"}, {"m"}, {"m"}));
  EXPECT_TRUE(is_d_separator_kernel(g, {"a", "m"}, {}, {}));
}

TEST(DagDominance, MoralGraphJoinsArcsAndParents) {
  std::mt19937_64 rng(3);
  for (int round = 0; round < 100; ++round) {
    const std::uint64_t n = 1 + rng() % 7;
    Case c = random_case(rng, n, 0.3, round % 3 == 0, false);
    const qvx_classes::Graph m = moral_graph_kernel(c.g);
    std::set<std::pair<std::string, std::string>> expect, got;
    const auto name = [](std::uint64_t i) { return "v" + std::to_string(i); };
    const auto add = [&](std::uint64_t a, std::uint64_t b) {
      expect.emplace(std::min(name(a), name(b)), std::max(name(a), name(b)));
    };
    for (std::uint64_t u = 0; u < n; ++u)
      for (std::uint64_t v = 0; v < n; ++v) {
        if (c.adj[u][v]) add(u, v);
        for (std::uint64_t w = 0; w < n; ++w)
          if (u != w && c.adj[u][v] && c.adj[w][v]) add(u, w);
      }
    for (const auto& e : m.edges_ordered())
      got.emplace(std::min(std::string(e.u), std::string(e.v)), std::max(std::string(e.u), std::string(e.v)));
    EXPECT_EQ(got, expect) << "round " << round;
    EXPECT_EQ(m.nodes(), c.g.node_table().live_names());
  }
}

TEST(DagDominance, AntichainsAreEveryIncomparableSetInPreorder) {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 150; ++round) {
    const std::uint64_t n = rng() % 8;
    Case c = random_case(rng, n, 0.25, round % 3 == 0 && n > 0, round % 2 == 0);
    const Matrix reach = reach_avoiding(c.adj);
    // Every subset in lexicographic order of its ascending member list is the tree's pre-order.
    std::vector<std::vector<std::uint64_t>> expect{{}};
    const auto grow = [&](auto&& self, std::vector<std::uint64_t>& cur, std::uint64_t from) -> void {
      for (std::uint64_t p = from; p < n; ++p) {
        bool ok = true;
        for (auto q : cur) ok &= !reach[q][p] && !reach[p][q];
        if (!ok) continue;
        cur.push_back(p);
        expect.push_back(cur);
        self(self, cur, p + 1);
        cur.pop_back();
      }
    };
    std::vector<std::uint64_t> cur;
    grow(grow, cur, 0);
    EXPECT_EQ(antichains_kernel(c.g), expect) << "round " << round;
  }
}

// A strongly connected component is aperiodic when some power of its adjacency matrix is positive;
// for k nodes the power (k - 1)^2 + 1 decides it.
bool aperiodic_by_powers(const Matrix& adj) {
  const std::uint64_t n = adj.size();
  const Matrix reach = reach_avoiding(adj);
  std::vector<std::uint8_t> done(n, 0);
  for (std::uint64_t r = 0; r < n; ++r) {
    if (done[r]) continue;
    std::vector<std::uint64_t> comp;
    for (std::uint64_t v = 0; v < n; ++v)
      if (reach[r][v] && reach[v][r]) comp.push_back(v), done[v] = 1;
    if (comp.size() < 2) continue;
    const std::uint64_t k = comp.size();
    Matrix a(k, std::vector<std::uint8_t>(k, 0));
    for (std::uint64_t i = 0; i < k; ++i)
      for (std::uint64_t j = 0; j < k; ++j) a[i][j] = adj[comp[i]][comp[j]];
    Matrix power = a;
    for (std::uint64_t step = 1; step < (k - 1) * (k - 1) + 1; ++step) {
      Matrix next(k, std::vector<std::uint8_t>(k, 0));
      for (std::uint64_t i = 0; i < k; ++i)
        for (std::uint64_t l = 0; l < k; ++l)
          if (power[i][l])
            for (std::uint64_t j = 0; j < k; ++j) next[i][j] |= a[l][j];
      power = std::move(next);
    }
    for (const auto& row : power)
      for (auto x : row)
        if (!x) return false;
  }
  return true;
}

TEST(DagDominance, AperiodicityAndFlowHierarchyMatchBruteForce) {
  std::mt19937_64 rng(13);
  for (int round = 0; round < 400; ++round) {
    const std::uint64_t n = rng() % 8;
    Case c = random_case(rng, n, 0.15 + 0.05 * (round % 5), round % 3 == 0 && n > 0, false);
    EXPECT_EQ(is_aperiodic_kernel(c.g), aperiodic_by_powers(c.adj)) << "round " << round;
    const Matrix reach = reach_avoiding(c.adj);
    std::uint64_t m = 0, inside = 0;
    for (std::uint64_t u = 0; u < n; ++u)
      for (std::uint64_t v = 0; v < n; ++v)
        if (c.adj[u][v]) {
          ++m;
          inside += reach[v][u];
        }
    const double expect = m == 0 ? 1.0 : 1.0 - static_cast<double>(inside) / static_cast<double>(m);
    EXPECT_EQ(flow_hierarchy_kernel(c.g), expect) << "round " << round;
  }
}

TEST(DagDominance, LongChainsNeedNoDeepStack) {
  // 200000 nodes in one path closed into a cycle: the searches keep their own stacks.
  qvx_classes::DiGraph g(kStrict);
  const std::uint64_t n = 200000;
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < n; ++i) names.push_back(std::to_string(i));
  for (std::uint64_t i = 0; i + 1 < n; ++i) g.add_edge(names[i], names[i + 1], {});
  const auto idom = immediate_dominators_kernel(g, "0");
  EXPECT_EQ(idom[n - 1], n - 2);
  g.add_edge(names[n - 1], names[0], {});
  EXPECT_FALSE(is_aperiodic_kernel(g));
  EXPECT_EQ(flow_hierarchy_kernel(g), 0.0);
}

}  // namespace
