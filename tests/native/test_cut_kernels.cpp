// The cut kernels on both simple stores: the Stoer-Wagner cut (its heap and scan selections) against a
// literal rendering with a pair table and a scan over all indices, the phase record's refusals, the
// boundary walks, the byte-flag counts against the weighted sums over the boundary lists, and the
// node-set measures' edge cases; stores with removed nodes included.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "algorithms/connectivity/cuts.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "simple_store_builders.hpp"

namespace {

using qvx::algo::UnusableCutWeight;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;

// One attribute entry under "w", the weight name that the tests here hand to the kernels.
AttrMap weighted(double w) {
  AttrMap m;
  m.insert("w", CgseValue::from_float(w));
  return m;
}

// Node names are the decimal form of the index, so a dense index in a kernel's result can be
// compared with the loop counter that made the node.
std::string name(int i) { return std::to_string(i); }

// The method as first written down: a table of ordered pairs, neighbour sets, labels, and a scan over
// every index per selection.
std::pair<double, std::vector<std::uint64_t>> literal_stoer_wagner(int n,
                                                                   const std::map<std::pair<int, int>, double>& w) {
  // Both orientations of an edge are stored and must stay equal. The sums use +=, so an edge
  // listed as both (a, b) and (b, a) in the input would have its weights added.
  std::map<std::pair<int, int>, double> table;
  std::vector<std::set<int>> nbrs(n);
  for (const auto& [e, x] : w) {
    table[{e.first, e.second}] += x;
    table[{e.second, e.first}] += x;
    nbrs[e.first].insert(e.second);
    nbrs[e.second].insert(e.first);
  }
  std::vector<int> label(n);
  for (int k = 0; k < n; ++k) label[k] = k;
  std::vector<bool> active(n, true);
  double best = std::numeric_limits<double>::max();
  std::vector<std::uint64_t> best_set;
  // Each phase merges one node away, so n nodes take n - 1 phases and at least two nodes are
  // active in each. That is what makes order[order.size() - 2] valid below.
  for (int p = 0; p + 1 < n; ++p) {
    std::vector<double> key(n, 0.0);
    std::vector<bool> in_a(n, false);
    std::vector<int> order;
    for (;;) {
      int sel = -1;
      // Keys start at 0, so a start of -1 lets nodes without any link to the chosen set be
      // selected too; a disconnected graph is still ordered in full. The strict > gives ties to
      // the lowest index.
      double top = -1.0;
      for (int k = 0; k < n; ++k)
        if (active[k] && !in_a[k] && key[k] > top) {
          top = key[k];
          sel = k;
        }
      if (sel < 0) break;
      in_a[sel] = true;
      order.push_back(sel);
      for (int m : nbrs[sel])
        if (active[m] && !in_a[m]) key[m] += table.count({sel, m}) ? table[{sel, m}] : 0.0;
    }
    // The last node added, t, has by then gathered its weight to every other active node, so
    // key[t] is the cut that separates t's merged group from the rest.
    const int s = order[order.size() - 2], t = order.back();
    // Strict, so among equal cuts the earliest phase keeps its set.
    if (key[t] < best) {
      best = key[t];
      best_set.clear();
      for (int k = 0; k < n; ++k)
        if (label[k] == label[t]) best_set.push_back(k);
    }
    // The set above has to be read before this relabelling, which folds t's group into s's. Both
    // labels are copied first because label[t] itself changes inside the loop.
    const int lt = label[t], ls = label[s];
    for (int k = 0; k < n; ++k)
      if (label[k] == lt) label[k] = ls;
    // Weights of t move onto s: with t-m at 2 and s-m at 1, s-m becomes 3. Links of weight 0 are
    // not carried over. The inserts touch only the sets of s and m, never the one being walked.
    for (int m : nbrs[t]) {
      const double x = table.count({t, m}) ? table[{t, m}] : 0.0;
      if (m != s && x > 0) {
        table[{s, m}] += x;
        table[{m, s}] += x;
        nbrs[s].insert(m);
        nbrs[m].insert(s);
      }
    }
    // t's pairs leave in both orientations, and t leaves its neighbours' sets, so no later phase
    // can add its old weights again.
    for (int m : std::set<int>(nbrs[t])) {
      table.erase({t, m});
      table.erase({m, t});
      nbrs[m].erase(t);
    }
    nbrs[t].clear();
    active[t] = false;
  }
  return {best, best_set};
}

TEST(StoerWagnerKernel, SparseAndDenseGraphsMatchTheLiteralMethod) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 40; ++round) {
    // Sizes and densities on both sides of the heap/scan choice.
    const int n = 2 + static_cast<int>(rng() % 70);
    // Even rounds draw n to 2n - 1 pairs, odd rounds n * n / 3: for n = 30 that is 30 to 59
    // against 300. Loops and repeated pairs are skipped, so the graph may end up with fewer edges.
    const int m = round % 2 == 0 ? n + static_cast<int>(rng() % n) : n * n / 3;
    qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
    // All nodes go in first and in order, which fixes index i to name i and keeps isolated nodes
    // in the graph.
    for (int i = 0; i < n; ++i) g.add_node(name(i), {});
    std::map<std::pair<int, int>, double> w;
    // Zero makes edges that exist but weigh nothing. 0.1 and 0.7 have no exact binary form, and
    // the values are compared exactly, so rounding in the kernel's sums has to match the literal
    // method's.
    const double choices[] = {0.0, 1.0, 2.0, 0.1, 0.7, 3.0};
    for (int e = 0; e < m; ++e) {
      int a = static_cast<int>(rng() % n), b = static_cast<int>(rng() % n);
      if (a == b || g.has_edge(name(a), name(b))) continue;
      const double x = choices[rng() % 6];
      g.add_edge(name(a), name(b), weighted(x));
      w[{std::min(a, b), std::max(a, b)}] = x;
    }
    const auto got = qvx::algo::stoer_wagner_kernel(g, "w");
    // The reference points into got, which must outlive it. Had the kernel refused the weights,
    // std::get would throw and fail the test.
    const auto& cut = std::get<std::optional<qvx::algo::StoerWagnerCut>>(got);
    ASSERT_TRUE(cut.has_value());
    const auto [value, side] = literal_stoer_wagner(n, w);
    EXPECT_EQ(cut->value, value) << "round " << round;
    EXPECT_EQ(cut->side_a, side) << "round " << round;
    EXPECT_EQ(cut->side_a.size() + cut->side_b.size(), static_cast<std::size_t>(n));
  }
}

// A long cycle is sparse enough for the heap: each step ties the next node on the path against the
// last node of the cycle, and the lower index must win.
TEST(StoerWagnerKernel, HeapTiesGoToTheLowerIndex) {
  // From node 0, nodes 1 and 39 both have key 1; 1 wins, then 2 and so on, leaving 39 last with
  // key 2. Later phases also cut 2, so the first side, {39}, stays. The edges carry no "w" and
  // count as 1 each.
  store_builders::Pairs ring;
  for (int i = 0; i < 40; ++i) ring.emplace_back(name(i), name((i + 1) % 40));
  const auto g = store_builders::graph(ring);
  const auto cut = std::get<std::optional<qvx::algo::StoerWagnerCut>>(qvx::algo::stoer_wagner_kernel(g, "w"));
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->value, 2.0);
  EXPECT_EQ(cut->side_a, std::vector<std::uint64_t>{39});
}

TEST(StoerWagnerKernel, RefusalsAndTooFewNodes) {
  auto g = store_builders::graph({{"a", "b"}});
  g.add_edge("b", "c", weighted(-1.0));
  const auto r = qvx::algo::stoer_wagner_kernel(g, "w");
  ASSERT_TRUE(std::holds_alternative<UnusableCutWeight>(r));
  EXPECT_EQ(std::get<UnusableCutWeight>(r).u, 1u);
  EXPECT_EQ(std::get<UnusableCutWeight>(r).v, 2u);
  // A single node has no two sides: the answer is an empty optional, not a refusal, and the
  // self-loop does not change that.
  auto one = store_builders::graph({{"a", "a"}});
  EXPECT_FALSE(std::get<std::optional<qvx::algo::StoerWagnerCut>>(qvx::algo::stoer_wagner_kernel(one, "w")));
}

TEST(StoerWagnerPhasesKernel, RecordAndRefusalOrder) {
  // Node x removed: dense indices close up.
  auto g = store_builders::graph({{"x", "a"}, {"a", "b"}, {"b", "c"}});
  // Without x the indices are a = 0, b = 1, c = 2. The first phase ends on c with cut 1 and merges
  // it into b, giving (1, 2); the second merges b into a and only ties, so the best phase stays 0.
  g.remove_node("x");
  const auto r = qvx::algo::stoer_wagner_phases_kernel(g, "w");
  const auto& rec = std::get<qvx::algo::StoerWagnerPhases>(r);
  EXPECT_EQ(rec.cut_value, 1.0);
  EXPECT_EQ(rec.best_phase, 0u);
  using P = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(rec.contractions, (std::vector<P>{{1, 2}, {0, 1}}));
  ASSERT_EQ(rec.copy_nodes.size(), 3u);
  EXPECT_FALSE(rec.copy_nodes[0].row);
  EXPECT_EQ(rec.copy_nodes[2].row, std::optional<std::uint64_t>(1));

  auto bad = store_builders::graph({{"a", "b"}});
  bad.add_edge("b", "c", weighted(std::nan("")));
  bad.add_edge("c", "d", weighted(-1.0));
  EXPECT_TRUE(std::holds_alternative<UnusableCutWeight>(qvx::algo::stoer_wagner_phases_kernel(bad, "w")));
  // This graph is also disconnected, so the result shows that a negative weight is reported ahead
  // of missing connectivity.
  auto negative = store_builders::graph({{"a", "b"}});
  negative.add_edge("c", "d", weighted(-1.0));
  EXPECT_EQ(std::get<qvx::algo::PhasesFailure>(qvx::algo::stoer_wagner_phases_kernel(negative, "w")),
            qvx::algo::PhasesFailure::Negative);
  auto apart = store_builders::graph({{"a", "b"}, {"c", "d"}});
  EXPECT_EQ(std::get<qvx::algo::PhasesFailure>(qvx::algo::stoer_wagner_phases_kernel(apart, "w")),
            qvx::algo::PhasesFailure::Disconnected);
  // Two nodes whose only edge is a self-loop are reported as too small, not as disconnected.
  auto loops = store_builders::graph({{"a", "a"}}, {"b"});
  EXPECT_EQ(std::get<qvx::algo::PhasesFailure>(qvx::algo::stoer_wagner_phases_kernel(loops, "w")),
            qvx::algo::PhasesFailure::TooSmall);
}

using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

TEST(EdgeBoundaryKernels, WalkOrders) {
  const auto path = store_builders::graph({{"a", "b"}, {"b", "c"}});
  const std::vector<std::string> b{"b", "b"};
  // Without a second list the other side is everything outside the first. The name b appears
  // twice, so its two edges are listed twice.
  EXPECT_EQ(qvx::algo::edge_boundary_kernel(path, b, nullptr), (Pairs{{1, 0}, {1, 2}, {1, 0}, {1, 2}}));
  const auto edge = store_builders::graph({{"a", "b"}});
  const std::vector<std::string> ba{"b", "a"}, ab{"a", "b"};
  // With both ends in both lists the edge comes out once, written from b because b is first in the
  // walked list.
  EXPECT_EQ(qvx::algo::edge_boundary_kernel(edge, ba, &ab), (Pairs{{1, 0}}));
  const auto d = store_builders::digraph({{"a", "b"}});
  EXPECT_EQ(qvx::algo::edge_boundary_directed_kernel(d, ab, &ab), (Pairs{{0, 1}}));
  const std::vector<std::string> only_b{"b"};
  // The only edge enters b, and the directed walk reports just edges that leave the first set.
  EXPECT_EQ(qvx::algo::edge_boundary_directed_kernel(d, only_b, nullptr), Pairs{});
}

// Both stores, random sets with repeats and foreign keys: the counts over flags equal the weighted
// sums with every weight absent, and the directed count counts an edge inside S ∩ T twice.
TEST(CutSizeKernels, CountsAgreeWithTheBoundarySums) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 30; ++round) {
    const int n = 1 + static_cast<int>(rng() % 25);
    store_builders::Pairs edges;
    for (int e = 0; e < 2 * n; ++e) edges.emplace_back(name(rng() % n), name(rng() % n));
    std::vector<std::string> nodes;
    for (int i = 0; i < n; ++i) nodes.push_back(name(i));
    auto g = store_builders::graph(edges, nodes);
    auto d = store_builders::digraph(edges, nodes);
    if (n > 2) {
      // Removal leaves "1" as a name that may still be drawn below but matches no node.
      g.remove_node("1");
      d.remove_node("1");
    }
    std::vector<std::string> s, t;
    for (int i = 0; i < n; ++i) {
      // Names run up to n + 1, so the last two are foreign: for n = 5 the draws cover "0" to "6".
      // Either list may also stay empty.
      if (rng() % 3 == 0) s.push_back(name(rng() % (n + 2)));
      if (rng() % 3 == 0) t.push_back(name(rng() % (n + 2)));
    }
    const std::vector<std::string>* both[] = {nullptr, &t};
    for (const std::vector<std::string>* other : both) {
      const double ug = std::get<double>(qvx::algo::cut_size_kernel(g, s, other, std::nullopt));
      EXPECT_EQ(ug, std::get<double>(qvx::algo::cut_size_kernel(g, s, other, "w")));
      const double dg = std::get<double>(qvx::algo::cut_size_directed_kernel(d, s, other, std::nullopt));
      EXPECT_EQ(dg, std::get<double>(qvx::algo::cut_size_directed_kernel(d, s, other, "w")));
      const auto nu =
          std::get<std::optional<double>>(qvx::algo::normalized_cut_size_kernel(g, s, other, std::nullopt));
      const auto nw = std::get<std::optional<double>>(qvx::algo::normalized_cut_size_kernel(g, s, other, "w"));
      // These are optionals, so a ratio that has no value must lack it in both variants.
      EXPECT_EQ(nu, nw);
    }
  }
  const auto d = store_builders::digraph({{"a", "b"}});
  const std::vector<std::string> ab{"a", "b"};
  // One edge gives 2 here, although the directed boundary walk lists the same edge only once.
  EXPECT_EQ(std::get<double>(qvx::algo::cut_size_directed_kernel(d, ab, &ab, std::nullopt)), 2.0);
}

TEST(NodeSetKernels, EdgeCases) {
  const auto loop = store_builders::graph({{"a", "a"}});
  const std::vector<std::string> a{"a"}, many{"a", "x", "y"};
  // A self-loop adds 1 to the volume, not 2.
  EXPECT_EQ(qvx::algo::volume_kernel(loop, a), 1u);
  EXPECT_EQ(qvx::algo::mixing_expansion_kernel(loop, many), 0.0);
  const auto path = store_builders::graph({{"a", "b"}, {"b", "c"}});
  const std::vector<std::string> aa{"a", "a"};
  // Node a has one outside neighbour, yet the result is 1 / 2: the divisor is the length of the
  // list with its repeat, not the number of distinct nodes.
  EXPECT_EQ(qvx::algo::node_expansion_kernel(path, aa), 0.5);
  EXPECT_EQ(qvx::algo::mixing_expansion_kernel(path, aa), 0.5);
  // With no nodes at all the measure is 0 rather than a division by zero.
  EXPECT_EQ(qvx::algo::conductance_kernel(store_builders::graph({}), a), 0.0);
}

}  // namespace
