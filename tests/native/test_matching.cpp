// The matching kernels: the blossom state's operations on hand-made states, the mate kernel and
// the weighted kernels against an exhaustive search on random graphs, Hopcroft-Karp against the
// exhaustive maximum cardinality (with holes in the node table), and a layered path deep enough
// that a recursive augmenting search would exhaust the stack.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "algorithms/common/undirected_edges.hpp"
#include "algorithms/matching/blossom_state.hpp"
#include "algorithms/matching/matching.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/error.hpp"

#include "simple_store_builders.hpp"

namespace {

using namespace qvx::algo;
using store_builders::graph;

// A blossom's child list mixes plain vertices with ids from new_blossom_id, so flattening b has to
// open c where it stands. Taking children from the back gives 3, then c opens and yields 4, 2, 1,
// and 0 comes last.
TEST(BlossomState, BlossomVerticesOpenNestedChildrenInPlaceFromTheLast) {
  const MateRows rows(5);
  BlossomMatchingState st(rows);
  const std::size_t c = st.new_blossom_id();
  st.blossoms[c].child_blossoms = {1, 2, 4};
  const std::size_t b = st.new_blossom_id();
  st.blossoms[b].child_blossoms = {0, c, 3};
  EXPECT_EQ(st.blossom_vertices(b), (std::vector<std::size_t>{3, 4, 2, 1, 0}));
}

// Neither vertex has a label or a mate, so the path is the single edge itself. Running both
// argument orders shows that the entry order follows the arguments and not the vertex numbers;
// each run needs a new state, since entries would otherwise remain from the first.
TEST(BlossomState, AugmentOnTwoFreeVerticesAppendsVThenW) {
  const MateRows rows{{{1, 1.0}}, {{0, 1.0}}};
  for (const auto& [v, w] : {VertexPair{0, 1}, VertexPair{1, 0}}) {
    BlossomMatchingState st(rows);
    st.augment_along_path(v, w);
    EXPECT_EQ(st.mate_entries(), (std::vector<VertexPair>{{v, w}, {w, v}}));
  }
}

// set_mate writes one direction only, so this state is deliberately lopsided. The third call
// changes 2's partner from 0 to 1 but leaves 2 in the first slot; an erase and reinsert would move
// it behind 0.
TEST(BlossomState, MateKeepsTheFirstPositionOnOverwrite) {
  const MateRows rows(3);
  BlossomMatchingState st(rows);
  st.set_mate(2, 0);
  st.set_mate(0, 2);
  st.set_mate(2, 1);
  EXPECT_EQ(st.mate_entries(), (std::vector<VertexPair>{{2, 1}, {0, 2}}));
}

// On the path 0-1-2 with 1-2 matched, giving 1 the label T from 0 must at once give its partner 2
// the label S, entered over the matched edge (1, 2). Only 2 lands on the scan stack, because the
// search grows from S vertices.
TEST(BlossomState, LabellingTPassesSToTheBasePartner) {
  const MateRows rows{{{1, 1.0}}, {{0, 1.0}, {2, 1.0}}, {{1, 1.0}}};
  BlossomMatchingState st(rows);
  st.set_mate(1, 2);
  st.set_mate(2, 1);
  st.label_top_blossom(1, kLabelT, 0);
  EXPECT_EQ(st.tree_label[1], kLabelT);
  EXPECT_EQ(st.tree_label[2], kLabelS);
  EXPECT_EQ(st.entry_edge[2], (VertexPair{1, 2}));
  EXPECT_EQ(st.scan_stack, (std::vector<std::size_t>{2}));
}

// ---- exhaustive references ----

struct Edge {
  std::size_t a, b;
  double w;
};

// The best (cardinality, weight) or (weight) over all matchings.
std::pair<std::size_t, double> best_matching(std::size_t n, const std::vector<Edge>& edges, bool maxcard) {
  // Starting from the empty matching means that without maxcard the best weight never falls below
  // 0, so edges of negative weight are left out. With maxcard a larger matching wins even if its
  // weight is negative.
  std::pair<std::size_t, double> best{0, 0.0};
  std::vector<char> used(n, 0);
  const auto better = [&](std::size_t c, double w) {
    if (maxcard) return c > best.first || (c == best.first && w > best.second + 1e-9);
    return w > best.second + 1e-9;
  };
  // Each edge is first skipped and then, if both ends are free, taken, so every matching reaches
  // the end exactly once. Ten vertices can have 45 edges, but even the complete graph has only
  // 9496 matchings, which keeps this affordable. The lambda receives itself as an argument because
  // it can't name itself.
  const auto rec = [&](auto&& self, std::size_t i, std::size_t c, double w) -> void {
    if (i == edges.size()) {
      if (better(c, w)) best = {c, w};
      return;
    }
    self(self, i + 1, c, w);
    const Edge& e = edges[i];
    // Returning here loses nothing, as the branch without this edge has already been explored.
    if (used[e.a] || used[e.b]) return;
    used[e.a] = used[e.b] = 1;
    self(self, i + 1, c + 1, w + e.w);
    used[e.a] = used[e.b] = 0;
  };
  rec(rec, 0, 0, 0.0);
  return best;
}

TEST(MateKernel, MatchesTheExhaustiveOptimumOnRandomGraphs) {
  std::mt19937_64 rng(92);
  for (int trial = 0; trial < 1500; ++trial) {
    const std::size_t n = 1 + rng() % 10;
    const double p = std::uniform_real_distribution<double>(0.2, 0.9)(rng);
    std::vector<Edge> edges;
    MateRows rows(n);
    for (std::size_t a = 0; a < n; ++a)
      for (std::size_t b = a + 1; b < n; ++b)
        if (std::uniform_real_distribution<double>(0, 1)(rng) < p) {
          // The remainder is cast to int before 3 is subtracted, since the unsigned value would
          // wrap below zero. Weights are whole numbers from -3 to 10, so ties, zero and negative
          // weights all occur and the sums are exact.
          const double w = static_cast<double>(static_cast<int>(rng() % 14) - 3);
          edges.push_back({a, b, w});
          rows[a].emplace_back(b, w);
          rows[b].emplace_back(a, w);
        }
    // Rows are filled in ascending order above; shuffling them makes the kernel meet neighbours in
    // arbitrary order, which must not change the optimum.
    for (auto& r : rows) std::shuffle(r.begin(), r.end(), rng);
    for (const bool maxcard : {false, true}) {
      const std::vector<VertexPair> mate = rodozezu_max_weight_matching_mate_kernel(rows, maxcard);
      // The map drops repeated keys, so the size check below proves that no vertex is listed with
      // two partners.
      std::map<std::size_t, std::size_t> partner(mate.begin(), mate.end());
      ASSERT_EQ(partner.size(), mate.size());
      double w = 0.0;
      std::size_t c = 0;
      for (const auto& [v, q] : partner) {
        ASSERT_EQ(partner.at(q), v);
        // Each pair is listed from both ends and counted once, from the lower one. The edges were
        // stored with a < b, so the lookup below needs v and q in that order too.
        if (v > q) continue;
        const auto it = std::find_if(edges.begin(), edges.end(), [&](const Edge& e) { return e.a == v && e.b == q; });
        ASSERT_NE(it, edges.end());
        w += it->w;
        ++c;
      }
      const auto best = best_matching(n, edges, maxcard);
      // Without maxcard the sizes may differ between equally good matchings, for example by an
      // edge of weight 0, so only the weight is compared then.
      if (maxcard) {
        EXPECT_EQ(c, best.first) << "trial " << trial;
      }
      EXPECT_NEAR(w, best.second, 1e-9) << "trial " << trial << " maxcard " << maxcard;
    }
  }
}

// Nodes are created by add_edge as they are first named, so the order of the list also settles the
// dense indices that the fault test below relies on.
qvx_classes::Graph weighted_graph(const std::vector<std::tuple<std::string, std::string, double>>& edges) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  for (const auto& [u, v, w] : edges) {
    qvx::runtime::AttrMap m;
    m.insert("weight", qvx::runtime::CgseValue::from_float(w));
    g.add_edge(u, v, std::move(m));
  }
  return g;
}

// std::get throws if the result holds a fault instead of a matching, so an unexpected refusal
// fails the calling test.
std::vector<KeyPair> pairs_of(const WeightedMatchingResult& r) {
  return std::get<WeightedMatching>(r).out.value;
}

// The middle edge beats the two outer ones by a single unit, 7 against 3 + 3. At 1e-7 that margin
// would vanish under rounding to whole numbers or a coarse absolute tolerance, and at 1e9 the same
// choice must still hold.
TEST(WeightedMatching, ScaleKeepsTinyAndHugeWeightsApart) {
  for (const double unit : {1e-7, 1e9}) {
    const qvx_classes::Graph g = weighted_graph({{"a", "b", 3 * unit}, {"b", "c", 7 * unit}, {"c", "d", 3 * unit}});
    EXPECT_EQ(pairs_of(blossom_max_weight_matching(g, false, "weight")), (std::vector<KeyPair>{{"b", "c"}}));
  }
}

// The minimum is taken among matchings of maximum cardinality: a-b alone would cost 1, but two
// edges are possible, and the only such pair costs 1 + 1 = 2. For the cover, one matched edge
// leaves an end of a-b-c bare, so a second edge is added; the isolated z can't be covered at all.
TEST(WeightedMatching, MinimumAndCoverOnAPath) {
  const qvx_classes::Graph g = weighted_graph({{"a", "b", 1}, {"b", "c", 10}, {"c", "d", 1}});
  const WeightedMatchingResult r = blossom_min_weight_matching(g, "weight");
  EXPECT_EQ(pairs_of(r), (std::vector<KeyPair>{{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(std::get<WeightedMatching>(r).total, 2.0);
  const EdgeCoverResult cover = min_edge_cover_kernel(graph({{"a", "b"}, {"b", "c"}}));
  EXPECT_EQ(cover.out.value, (std::vector<KeyPair>{{"a", "b"}, {"b", "c"}}));
  EXPECT_TRUE(min_edge_cover_kernel(graph({{"a", "b"}}, {"z"})).no_cover);
}

// The nodes a, b, c have dense indices 0, 1, 2, so the NaN on b-c is reported as (1, 2). Both
// kernels must return the fault as a value, not throw it.
TEST(WeightedMatching, UnusableWeightIsReportedByDenseIndex) {
  qvx_classes::Graph g = weighted_graph({{"a", "b", 1}});
  qvx::runtime::AttrMap m;
  m.insert("weight", qvx::runtime::CgseValue::from_float(std::nan("")));
  g.add_edge("b", "c", std::move(m));
  for (const WeightedMatchingResult& r :
       {blossom_max_weight_matching(g, false, "weight"), blossom_min_weight_matching(g, "weight")}) {
    const auto* fault = std::get_if<MatchingWeightFault>(&r);
    ASSERT_NE(fault, nullptr);
    EXPECT_EQ(std::pair(fault->u, fault->v), std::pair(std::uint64_t{1}, std::uint64_t{2}));
  }
}

// ---- Hopcroft-Karp and greedy ----

std::size_t max_cardinality(const qvx_classes::Graph& g) {
  std::vector<Edge> edges;
  // A self-loop has to be dropped here: the search tests both ends before marking them, so it
  // would count a loop as a matched edge.
  for (const auto& [u, v] : undirected_index_edges_in_adjacency_order(g))
    if (u != v) edges.push_back({u, v, 0.0});
  return best_matching(g.node_count(), edges, true).first;
}

TEST(HopcroftKarp, MaximumOnRandomBipartiteGraphsWithHoles) {
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 300; ++trial) {
    const std::size_t n = 2 + rng() % 11;
    qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
    for (std::size_t i = 0; i < n + 2; ++i) g.add_node(std::to_string(i), {});
    g.remove_node("0");
    // The removed number lies between 2 and 7 and never exceeds n + 1, so it always exists and
    // differs from "0". That leaves n live nodes with gaps at the front and further on, so a dense
    // index no longer equals the number in a node's name.
    g.remove_node(std::to_string(n / 2 + 1));
    std::vector<std::string> names;
    for (const auto name : g.node_table().live_names()) names.emplace_back(name);
    std::vector<std::uint64_t> left, right;
    // Sides are drawn over dense indices, and names turns them back into keys for add_edge. Edges
    // only run between the sides, so the graph is bipartite by construction; one side may be
    // empty.
    for (std::uint64_t i = 0; i < names.size(); ++i) (rng() % 2 ? left : right).push_back(i);
    for (const auto l : left)
      for (const auto r : right)
        if (rng() % 3 == 0) g.add_edge(names[l], names[r], {});
    std::shuffle(left.begin(), left.end(), rng);
    const auto pairs = bipartite_hopcroft_karp_matching_kernel(g, left, right);
    std::map<std::uint64_t, std::uint64_t> partner;
    for (const auto& [a, b] : pairs) {
      ASSERT_TRUE(g.has_edge_dense(a, b));
      partner[a] = b;
    }
    // Pairs are listed from both ends, so counting the matched left nodes gives the number of
    // matched edges.
    std::size_t from_left = 0;
    for (const auto l : left) from_left += partner.count(l);
    for (const auto& [a, b] : partner) EXPECT_EQ(partner.at(b), a);
    EXPECT_EQ(from_left, max_cardinality(g)) << "trial " << trial;
    // Left's matched nodes first, in left's order.
    for (std::size_t k = 0; k < from_left; ++k)
      EXPECT_NE(std::find(left.begin(), left.end(), pairs[k].first), left.end());
  }
}

TEST(HopcroftKarp, LongAugmentingPathNeedsNoDeepRecursion) {
  // L0 R0 L1 R1 ... as a path; with L0 tried last the first phase gives Li the partner R(i-1),
  // and the second phase augments along the whole path.
  const std::size_t k = 300000;
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  for (std::size_t i = 0; i < 2 * k; ++i) g.add_node(std::to_string(i), {});
  for (std::size_t i = 0; i + 1 < 2 * k; ++i) g.add_edge(std::to_string(i), std::to_string(i + 1), {});
  std::vector<std::uint64_t> left, right;
  // Left nodes are the even numbers with 0 moved to the end. Node 2 then takes 1, node 4 takes 3
  // and so on, which leaves only 0 and the last odd node free, at opposite ends of a path through
  // all 600000 nodes.
  for (std::size_t i = 1; i < k; ++i) left.push_back(2 * i);
  left.push_back(0);
  for (std::size_t i = 0; i < k; ++i) right.push_back(2 * i + 1);
  const auto pairs = bipartite_hopcroft_karp_matching_kernel(g, left, right);
  // All k pairs appear twice, first from the left nodes in left's order and then from the right
  // ones. After the augmentation node 2 holds 3, and 0, last in left, holds 1.
  ASSERT_EQ(pairs.size(), 2 * k);
  EXPECT_EQ(pairs.front(), (std::pair<std::uint64_t, std::uint64_t>{2, 3}));
  EXPECT_EQ(pairs[k - 1], (std::pair<std::uint64_t, std::uint64_t>{0, 1}));
}

// Two nodes have the indices 0 and 1, so 2 is the first value out of range.
TEST(HopcroftKarp, IndexPastTheNodesIsAnInternalFailure) {
  const qvx_classes::Graph g = graph({{"a", "b"}});
  EXPECT_THROW(bipartite_hopcroft_karp_matching_kernel(g, {2}, {}), qvx::Error);
}

// On the path, a takes b, b is skipped as matched, and c takes d. In the star c takes x, the first
// in its row, which leaves y and z without a free neighbour. A self-loop offers no partner.
TEST(GreedyMaximal, FirstLaterUnmatchedNeighbourInRowOrder) {
  EXPECT_EQ(greedy_maximal_matching(graph({{"a", "b"}, {"b", "c"}, {"c", "d"}})).value,
            (std::vector<KeyPair>{{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(greedy_maximal_matching(graph({{"c", "x"}, {"c", "y"}, {"c", "z"}})).value,
            (std::vector<KeyPair>{{"c", "x"}}));
  EXPECT_TRUE(greedy_maximal_matching(graph({{"a", "a"}})).value.empty());
}

}  // namespace
