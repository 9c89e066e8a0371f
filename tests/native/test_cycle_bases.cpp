// Simple cycles, girth, cycle basis and minimum cycle basis kernels, against small independent
// implementations on random graphs and on the cases whose orders are fixed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>

#include "algorithms/cycles/cycles.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "simple_store_builders.hpp"

namespace {

using qvx::algo::CycleList;
using qvx::algo::WeightedDenseEdge;
using store_builders::Pairs;

// Passed as the node list of a graph, these names put node i at index i and keep nodes without
// edges. The checks below rely on this when they read a kernel's index as the number itself.
std::vector<std::string> names(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(std::to_string(i));
  return out;
}

// ---- minimum cycle basis core ----

std::vector<WeightedDenseEdge> unit(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& es) {
  // The order of the pairs is kept, since the core takes the position of an edge in this list as
  // its identity.
  std::vector<WeightedDenseEdge> out;
  for (auto [u, v] : es) out.push_back({u, v, 1.0});
  return out;
}

TEST(MinimumCycleBasisCore, FixedCases) {
  // Canonical edge orders of the graphs built from the listed edges.
  const auto triangle = unit({{0, 1}, {0, 2}, {1, 2}});
  // The whole list is compared, so the start node and direction of a cycle are fixed here as well
  // as its members.
  EXPECT_EQ(qvx::algo::minimum_cycle_basis_core(3, triangle, std::nullopt).value, (CycleList{{1, 2, 0}}));
  // Two components: 7 edges - 7 nodes + 2 components = 2 cycles, one for each component.
  const auto square_and_triangle = unit({{0, 1}, {0, 3}, {1, 2}, {2, 3}, {4, 5}, {4, 6}, {5, 6}});
  EXPECT_EQ(qvx::algo::minimum_cycle_basis_core(7, square_and_triangle, std::nullopt).value,
            (CycleList{{3, 2, 1, 0}, {5, 6, 4}}));
  // The self-loop is a cycle of one node; the edge 0-1 lies on no cycle and adds nothing.
  const auto loop = unit({{0, 1}, {1, 1}});
  EXPECT_EQ(qvx::algo::minimum_cycle_basis_core(2, loop, std::nullopt).value, (CycleList{{1}}));
}

TEST(MinimumCycleBasisCore, EmptyTreesAndOutOfRangeEntries) {
  const auto empty = qvx::algo::minimum_cycle_basis_core(4, {}, std::nullopt);
  EXPECT_TRUE(empty.value.empty());
  EXPECT_EQ(empty.nodes_touched, 4u);
  EXPECT_EQ(empty.edges_scanned, 0u);
  EXPECT_EQ(empty.algorithm, "minimum_cycle_basis_core");
  EXPECT_TRUE(qvx::algo::minimum_cycle_basis_core(4, unit({{0, 1}, {1, 2}, {1, 3}}), std::nullopt).value.empty());
  // The entry (2, 9) would close the triangle; it names no node and is dropped.
  EXPECT_TRUE(qvx::algo::minimum_cycle_basis_core(3, unit({{0, 1}, {1, 2}, {2, 9}}), std::nullopt).value.empty());
}

TEST(MinimumCycleBasisCore, ChordOrderDecidesTheOrderAndTies) {
  // A square 0-1-2-3 with the diagonal 0-2 (canonical (0,1), (0,3), (0,2), (1,2), (2,3)): chords (1,2)
  // and (2,3) at positions 3 and 4; the last chord of the order is served first.
  std::vector<WeightedDenseEdge> es{{0, 1, 1}, {0, 3, 5}, {0, 2, 1}, {1, 2, 1}, {2, 3, 5}};
  // Position 4, the chord (2,3), is served first and gives 2-3-0 with weight 11, ahead of 1-2-0
  // with weight 3. The output therefore follows the chord order and not the weight; the reversed
  // list below swaps the two.
  EXPECT_EQ(qvx::algo::minimum_cycle_basis_core(4, es, std::vector<std::uint64_t>{3, 4}).value,
            (CycleList{{2, 3, 0}, {1, 2, 0}}));
  EXPECT_EQ(qvx::algo::minimum_cycle_basis_core(4, es, std::vector<std::uint64_t>{4, 3}).value,
            (CycleList{{1, 2, 0}, {2, 3, 0}}));
}

// The minimum basis weight by the matroid greedy over the whole cycle space (small graphs only).
double brute_minimum_weight(std::uint64_t n, const std::vector<WeightedDenseEdge>& es, std::uint64_t& rank) {
  const std::size_t m = es.size();
  std::vector<std::uint64_t> parent(n);
  for (std::uint64_t i = 0; i < n; ++i) parent[i] = i;
  std::vector<std::vector<std::pair<std::uint64_t, std::size_t>>> tree_adj(n);
  std::vector<std::size_t> chords;
  for (std::size_t e = 0; e < m; ++e) {
    // Equal roots mean the edge closes a cycle with the tree edges taken so far. A self-loop has
    // equal roots from the start, so it always becomes a chord.
    auto ra = qvx::algo::union_find_root(parent, es[e].u), rb = qvx::algo::union_find_root(parent, es[e].v);
    if (ra == rb) {
      chords.push_back(e);
      continue;
    }
    parent[ra] = rb;
    tree_adj[es[e].u].push_back({es[e].v, e});
    tree_adj[es[e].v].push_back({es[e].u, e});
  }
  // Fundamental cycle of chord (u, v): the tree path u..v plus the chord, as an edge bit mask.
  auto tree_path = [&](std::uint64_t from, std::uint64_t to) {
    // The edge through which the search entered each node, with -1 for not reached. The start gets
    // m, which is no edge index but is not negative, so it is never entered again.
    std::vector<std::int64_t> via(n, -1);
    std::vector<std::uint64_t> pre(n, 0);
    std::vector<std::uint64_t> q{from};
    via[from] = static_cast<std::int64_t>(m);
    for (std::size_t h = 0; h < q.size(); ++h)
      for (auto [y, e] : tree_adj[q[h]])
        if (via[y] < 0) {
          via[y] = static_cast<std::int64_t>(e);
          pre[y] = q[h];
          q.push_back(y);
        }
    std::uint64_t mask = 0;
    // Walks back from the far end and stops before via[from] could be used as a shift. For a
    // self-loop the path is empty, leaving only the chord's own bit in the mask. Edge positions
    // must stay below 64.
    for (std::uint64_t x = to; x != from; x = pre[x]) mask ^= std::uint64_t{1} << via[x];
    return mask;
  };
  std::vector<std::uint64_t> fundamental;
  for (std::size_t c : chords)
    fundamental.push_back(tree_path(es[c].u, es[c].v) ^ (std::uint64_t{1} << c));
  std::vector<std::pair<double, std::uint64_t>> space;
  // Every non-empty choice of fundamental cycles, combined by xor. Each chord lies in just one
  // fundamental cycle, so no combination is zero and no two are alike. With k chords this is 2^k -
  // 1 masks, which limits the method to small graphs.
  for (std::uint64_t sub = 1; sub < (std::uint64_t{1} << fundamental.size()); ++sub) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < fundamental.size(); ++i)
      if (sub >> i & 1) mask ^= fundamental[i];
    double w = 0;
    for (std::size_t e = 0; e < m; ++e)
      if (mask >> e & 1) w += es[e].weight;
    space.push_back({w, mask});
  }
  // Lightest first, with ties broken by mask. The greedy choice below depends on this order to
  // reach the minimum total.
  std::sort(space.begin(), space.end());
  std::vector<std::uint64_t> basis;  // reduced rows
  double total = 0;
  for (auto [w, mask] : space) {
    std::uint64_t x = mask;
    // x ^ b is smaller than x exactly when x has b's leading bit, so min clears that bit if it is
    // set. With rows 110 and 011, x = 101 becomes 011 and then 000, which means it depends on them
    // and is skipped.
    for (std::uint64_t b : basis) x = std::min(x, x ^ b);
    if (x == 0) continue;
    basis.push_back(x);
    // Largest first. Leading bits then fall from row to row, so a single pass reduces fully: a
    // later row cannot set again a bit that an earlier one cleared.
    std::sort(basis.rbegin(), basis.rend());
    total += w;
  }
  rank = basis.size();
  return total;
}

TEST(MinimumCycleBasisCore, RandomGraphsHoldMinimumBasesOfFullRank) {
  std::mt19937_64 rng(96);
  for (int round = 0; round < 150; ++round) {
    const std::uint64_t n = 3 + rng() % 6;
    // A random spanning tree keeps the graph connected; then extra edges, some self-loops.
    std::set<std::pair<std::uint64_t, std::uint64_t>> pairs;
    // Each node x is joined to one lower node, which yields a tree on all n nodes with the smaller
    // end first in the pair.
    for (std::uint64_t x = 1; x < n; ++x) pairs.insert({rng() % x, x});
    const std::uint64_t extra = rng() % 7;
    for (std::uint64_t j = 0; j < extra; ++j) {
      std::uint64_t a = rng() % n, b = rng() % n;
      // Self-loops are kept in about one draw in five. The set drops repeated pairs, so fewer than
      // extra edges may be added.
      if (rng() % 5 != 0 && a == b) continue;
      pairs.insert({std::min(a, b), std::max(a, b)});
    }
    std::vector<WeightedDenseEdge> es;
    // Weights 0 to 3 bring many ties and cycles of weight zero, so the test compares total weight
    // rather than the cycles themselves.
    for (auto [a, b] : pairs) es.push_back({a, b, static_cast<double>(rng() % 4)});
    // Mixes the positions, so the edges of the tree built above are not simply the first ones the
    // core sees.
    std::shuffle(es.begin(), es.end(), rng);
    const auto out = qvx::algo::minimum_cycle_basis_core(n, es, std::nullopt);
    // Edges - nodes + 1 holds only because the graph is connected; 5 nodes with 7 edges give 3.
    const std::uint64_t cycles_expected = es.size() - n + 1;
    ASSERT_EQ(out.value.size(), cycles_expected) << "round " << round;
    // Each cycle is a closed walk over edges of the graph; weights add to the brute-force minimum and
    // the cycles are independent.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> index;
    // Keyed by the smaller end first, because a cycle may walk an edge in either direction.
    for (std::size_t e = 0; e < es.size(); ++e) index[{std::min(es[e].u, es[e].v), std::max(es[e].u, es[e].v)}] = e;
    double total = 0;
    std::vector<std::uint64_t> masks;
    for (const auto& c : out.value) {
      std::uint64_t mask = 0;
      for (std::size_t i = 0; i < c.size(); ++i) {
        // The modulo closes the walk from the last node to the first. For a cycle of one node both
        // ends are that node, which finds the self-loop.
        const std::uint64_t x = c[i], y = c[(i + 1) % c.size()];
        const auto it = index.find({std::min(x, y), std::max(x, y)});
        ASSERT_NE(it, index.end()) << "round " << round;
        // An edge walked twice cancels out, so going back and forth over one edge gives mask 0 and
        // fails the independence check below.
        mask ^= std::uint64_t{1} << it->second;
        total += es[it->second].weight;
      }
      masks.push_back(mask);
    }
    std::uint64_t rank = 0;
    const double best = brute_minimum_weight(n, es, rank);
    EXPECT_EQ(rank, cycles_expected);
    EXPECT_NEAR(total, best, 1e-9) << "round " << round;
    std::vector<std::uint64_t> reduced;
    for (std::uint64_t x : masks) {
      for (std::uint64_t b : reduced) x = std::min(x, x ^ b);
      // Zero here would mean that the cycle is a combination of earlier ones. With the expected
      // count already checked, independence makes the set a full basis.
      EXPECT_NE(x, 0u) << "round " << round;
      reduced.push_back(x);
      std::sort(reduced.rbegin(), reduced.rend());
    }
  }
}

TEST(MinimumCycleBasisKernel, RefusesTheFirstUnusableOrNegativeWeightInEdgeOrder) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  auto attrs = [](qvx::runtime::CgseValue v) {
    qvx::runtime::AttrMap m;
    m.insert("w", std::move(v));
    return m;
  };
  // The text is unusable as a weight and comes before the negative value, so edge 0 is the one
  // reported, with negative unset.
  g.add_edge("a", "b", attrs(qvx::runtime::CgseValue::from_string("abc")));
  g.add_edge("b", "c", attrs(qvx::runtime::CgseValue::from_float(-1.0)));
  g.add_edge("c", "a", {});
  auto run = qvx::algo::minimum_cycle_basis_kernel(g, "w", std::nullopt);
  ASSERT_TRUE(run.refused);
  EXPECT_EQ(run.refused->edge, 0u);
  EXPECT_FALSE(run.refused->negative);
  // Without a weight name the stored values do not matter, and the same triangle yields its one
  // cycle.
  run = qvx::algo::minimum_cycle_basis_kernel(g, std::nullopt, std::nullopt);
  ASSERT_TRUE(run.basis);
  EXPECT_EQ(run.basis->value.size(), 1u);
  EXPECT_EQ(run.basis->algorithm, "minimum_cycle_basis");
}

// ---- simple cycles ----

// Every elementary circuit from its smallest node, by plain recursion over all paths.
void brute_circuits(const std::vector<std::set<std::uint64_t>>& succ, std::uint64_t s, std::vector<std::uint64_t>& path,
                    std::vector<std::uint8_t>& on, std::set<std::vector<std::uint64_t>>& out) {
  for (std::uint64_t w : succ[path.back()]) {
    // path starts as {s} and holds the current walk, so a self-loop on s is recorded at once as a
    // single node.
    if (w == s) out.insert(path);
    // Skipping nodes up to s means a circuit is found only from its smallest member. It also keeps
    // s from being entered again, although on[s] is never set.
    if (w <= s || on[w]) continue;
    on[w] = 1;
    path.push_back(w);
    brute_circuits(succ, s, path, on, out);
    // path and on are restored after each branch, so the next successor starts from the same
    // state.
    path.pop_back();
    on[w] = 0;
  }
}

TEST(SimpleCyclesKernel, MatchesEveryCircuitInKeyOrder) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 120; ++round) {
    const int n = 1 + static_cast<int>(rng() % 7);
    // Names whose byte order differs from node order.
    std::vector<std::string> ns;
    // For seven nodes the names are 3, 10, 6, 2, 9, 5, 1. They are distinct, and "10" sorts before
    // "3" as text although its node comes later.
    for (int i = 0; i < n; ++i) ns.push_back(std::to_string((i * 7 + 3) % 11));
    Pairs edges;
    std::vector<std::set<std::uint64_t>> succ(n);
    const int m = static_cast<int>(rng() % 16);
    for (int j = 0; j < m; ++j) {
      const std::uint64_t a = rng() % n, b = rng() % n;
      edges.push_back({ns[a], ns[b]});
      // Repeated draws of an edge collapse in the set, so a circuit is expected once however often
      // its edges were listed.
      succ[a].insert(b);
    }
    const auto g = store_builders::digraph(edges, ns);
    const CycleList got = qvx::algo::simple_cycles_kernel(g);
    std::set<std::vector<std::uint64_t>> want;
    for (int s = 0; s < n; ++s) {
      std::vector<std::uint64_t> path{static_cast<std::uint64_t>(s)};
      std::vector<std::uint8_t> on(n, 0);
      brute_circuits(succ, s, path, on, want);
    }
    EXPECT_EQ(std::set<std::vector<std::uint64_t>>(got.begin(), got.end()), want) << "round " << round;
    // The set comparison above hides duplicates in the kernel's output; the equal sizes rule them
    // out.
    EXPECT_EQ(got.size(), want.size());
    auto keys = [&](const std::vector<std::uint64_t>& c) {
      std::vector<std::string> out;
      for (auto x : c) out.push_back(ns[x]);
      return out;
    };
    // Cycles are compared as lists of names, not of indices, and must be strictly increasing.
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_LT(keys(got[i - 1]), keys(got[i])) << "round " << round;
  }
}

TEST(SimpleCyclesKernel, LongPathDoesNotExhaustTheStack) {
  // One circuit through all 200000 nodes. A search that recursed once per node would need as many
  // stack frames.
  const int n = 200000;
  Pairs edges;
  for (int i = 0; i < n; ++i) edges.push_back({std::to_string(i), std::to_string((i + 1) % n)});
  const CycleList got = qvx::algo::simple_cycles_kernel(store_builders::digraph(edges));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), static_cast<std::size_t>(n));
}

// ---- girth and cycle basis ----

std::optional<std::uint64_t> brute_girth(std::uint64_t n, const std::set<std::pair<std::uint64_t, std::uint64_t>>& es) {
  std::optional<std::uint64_t> best;
  for (auto [a, b] : es) {
    // No cycle is shorter than a self-loop, so the search can end here.
    if (a == b) return 1;
    // Shortest a-b path without the edge, plus the edge.
    std::vector<std::int64_t> d(n, -1);
    std::vector<std::uint64_t> q{a};
    d[a] = 0;
    for (std::size_t h = 0; h < q.size(); ++h)
      for (auto [x, y] : es)
        for (auto [p, r] : {std::pair{x, y}, std::pair{y, x}})
          if (p == q[h] && x != y && !(std::pair{x, y} == std::pair{a, b}) && d[r] < 0) {
            d[r] = d[p] + 1;
            q.push_back(r);
          }
    // d[b] stays -1 when removing the edge separates its ends, and then the edge lies on no cycle.
    // In a triangle the detour has length 2, so the girth is 3. A graph without cycles leaves best
    // empty.
    if (d[b] > 0 && (!best || static_cast<std::uint64_t>(d[b] + 1) < *best)) best = d[b] + 1;
  }
  return best;
}

TEST(GirthAndCycleBasisKernels, RandomGraphs) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 150; ++round) {
    const std::uint64_t n = 1 + rng() % 9;
    std::set<std::pair<std::uint64_t, std::uint64_t>> es;
    const std::uint64_t m = rng() % 12;
    for (std::uint64_t j = 0; j < m; ++j) {
      std::uint64_t a = rng() % n, b = rng() % n;
      // About three of four drawn self-loops are dropped, since each one kept would make the girth
      // 1 and hide the longer cases.
      if (a == b && rng() % 4 != 0) continue;
      es.insert({std::min(a, b), std::max(a, b)});
    }
    Pairs edges;
    for (auto [a, b] : es) edges.push_back({std::to_string(a), std::to_string(b)});
    // The build order of the edges varies, while es stays sorted for the reference computations.
    std::shuffle(edges.begin(), edges.end(), rng);
    const auto g = store_builders::graph(edges, names(static_cast<int>(n)));
    EXPECT_EQ(qvx::algo::girth_kernel(g), brute_girth(n, es)) << "round " << round;
    // The basis: one independent cycle per edge beyond a spanning forest.
    std::vector<std::uint64_t> parent(n);
    for (std::uint64_t i = 0; i < n; ++i) parent[i] = i;
    // Counts the edges that join two components, which is the size of a spanning forest.
    // Self-loops never join anything, so they count towards the basis.
    std::uint64_t forest = 0;
    for (auto [a, b] : es) {
      auto ra = qvx::algo::union_find_root(parent, a), rb = qvx::algo::union_find_root(parent, b);
      if (ra != rb) {
        parent[ra] = rb;
        ++forest;
      }
    }
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> index;
    std::size_t k = 0;
    for (auto e : es) index[e] = k++;
    // Runs once without a root and once from "0", which exists because n is at least 1. The
    // expected size is the same, so components that the root cannot reach must be covered too.
    for (std::optional<std::string_view> root : {std::optional<std::string_view>(), std::optional<std::string_view>("0")}) {
      const CycleList basis = qvx::algo::cycle_basis_kernel(g, root);
      EXPECT_EQ(basis.size(), es.size() - forest) << "round " << round;
      std::vector<std::uint64_t> reduced;
      for (const auto& c : basis) {
        std::uint64_t mask = 0;
        for (std::size_t i = 0; i < c.size(); ++i) {
          const std::uint64_t x = c[i], y = c[(i + 1) % c.size()];
          const auto it = index.find({std::min(x, y), std::max(x, y)});
          ASSERT_NE(it, index.end()) << "round " << round;
          mask ^= std::uint64_t{1} << it->second;
        }
        for (std::uint64_t b : reduced) mask = std::min(mask, mask ^ b);
        // Nonzero after reduction by the earlier rows means independent of them. The rows are kept
        // largest first for the single pass, as in the brute-force minimum above.
        EXPECT_NE(mask, 0u) << "round " << round;
        reduced.push_back(mask);
        std::sort(reduced.rbegin(), reduced.rend());
      }
    }
  }
}

TEST(CycleBasisKernel, SearchOrderFixesTheCycles) {
  const auto g = store_builders::graph({{"0", "1"}, {"1", "2"}, {"2", "0"}, {"2", "3"}, {"3", "0"}}, names(4));
  // Four nodes and five edges give two cycles. Without a root and from "0" the cycles have the
  // same members but different starts and directions, so the search order is part of the result.
  EXPECT_EQ(qvx::algo::cycle_basis_kernel(g, std::nullopt), (CycleList{{2, 0, 3}, {2, 1, 0}}));
  EXPECT_EQ(qvx::algo::cycle_basis_kernel(g, "0"), (CycleList{{2, 3, 0}, {1, 2, 0}}));
  // A root that names no node gives the same result as no root at all.
  EXPECT_EQ(qvx::algo::cycle_basis_kernel(g, "nine"), (CycleList{{2, 0, 3}, {2, 1, 0}}));
}

}  // namespace
