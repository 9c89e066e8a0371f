// The triangle and clustering kernels on the undirected and directed stores, checked against
// counts by name-based neighbour sets on random graphs (with holes in the node table, and with
// self-loops where a kernel must pass them over); the chunk plan against 1, 2 and N workers.

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/clustering/clustering.hpp"
#include "algorithms/clustering/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"

#include "simple_store_builders.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::CompatibilityMode;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using U64s = std::vector<std::uint64_t>;

constexpr auto kStrict = CompatibilityMode::strict;

using store_builders::digraph;
using store_builders::graph;

// A random graph on n nodes named by number, with `removed` nodes taken out again (holes in the
// node table) and self-loops when asked.
Pairs random_pairs(std::mt19937& rng, int n, int m, bool loops) {
  std::uniform_int_distribution<int> pick(0, n - 1);
  Pairs out;
  for (int k = 0; k < m; ++k) {
    // Both ends are drawn before the self-loop test, and a skipped pair is not replaced, so the
    // list may be shorter than m. The same pair can come up again, in either direction.
    int u = pick(rng), v = pick(rng);
    if (u == v && !loops) continue;
    out.emplace_back(std::to_string(u), std::to_string(v));
  }
  return out;
}

qvx_classes::Graph random_graph(std::mt19937& rng, int n, int m, bool loops, int removed) {
  std::vector<std::string> nodes;
  for (int i = 0; i < n; ++i) nodes.push_back(std::to_string(i));
  // All names are passed along with the pairs, so nodes that no pair mentions exist too.
  auto g = graph(random_pairs(rng, n, m, loops), nodes);
  std::uniform_int_distribution<int> pick(0, n - 1);
  for (int k = 0; k < removed; ++k) g.remove_node(std::to_string(pick(rng)));
  return g;
}

// Neighbour sets by dense index read through the store's names, self-loops apart.
struct Sets {
  std::vector<std::set<std::uint64_t>> nb;  // without the node itself
  std::vector<bool> loop;
  explicit Sets(const qvx_classes::Graph& g) {
    // A name's position among the live names is its dense index, the same numbering the kernels
    // use for their results. Holes therefore take up no index here.
    const auto names = g.node_table().live_names();
    std::map<std::string, std::uint64_t> at;
    for (std::uint64_t i = 0; i < names.size(); ++i) at[std::string(names[i])] = i;
    nb.resize(names.size());
    loop.assign(names.size(), false);
    for (std::uint64_t i = 0; i < names.size(); ++i)
      for (auto v : g.neighbor_names(names[i])) {
        // Throws if a row names a node that is not live, for instance one left behind by a
        // removal.
        const std::uint64_t j = at.at(std::string(v));
        if (j == i)
          loop[i] = true;
        else
          nb[i].insert(j);
      }
  }
  std::uint64_t n() const { return nb.size(); }
  bool adj(std::uint64_t a, std::uint64_t b) const { return nb[a].contains(b); }
  // Looks at each unordered pair of neighbours once, through x < y, and counts the adjacent ones.
  // As self-loops are kept out of nb, they cannot add a triangle.
  std::uint64_t triangles(std::uint64_t v) const {
    std::uint64_t t = 0;
    for (auto x : nb[v])
      for (auto y : nb[v])
        if (x < y && adj(x, y)) ++t;
    return t;
  }
};

// ---- triangles ----

TEST(TriangleCount, SmallGraphsAndTheirCounters) {
  // A triangle with a self-loop on a, a pendant d, an isolated e.
  auto g = graph({{"a", "b"}, {"b", "c"}, {"c", "a"}, {"a", "a"}, {"a", "d"}}, {"e"});
  auto out = triangle_count(g);
  EXPECT_EQ(out.value, (U64s{0, 1, 1, 1, 0}));  // e was added first
  EXPECT_EQ(out.algorithm, "triangle_count");
  EXPECT_EQ(out.complexity, "O(|V| * deg^2)");
  EXPECT_EQ(out.nodes_touched, 5u);
  EXPECT_EQ(out.edges_scanned, 4u);  // every edge between two distinct nodes once
  auto empty = triangle_count(graph({}));
  EXPECT_TRUE(empty.value.empty());
  EXPECT_EQ(empty.nodes_touched + empty.edges_scanned, 0u);
}

TEST(TriangleCount, AgreesWithNeighbourSetsAcrossTheParallelThreshold) {
  std::mt19937 rng(11);
  // Three of the n + 3 nodes are drawn for removal, so the live count ends between n and n + 2.
  for (const int n : {40, 499, 500, 1200}) {
    for (const bool loops : {false, true}) {
      auto g = random_graph(rng, n + 3, 6 * n, loops, 3);
      const Sets ref(g);
      U64s want(ref.n());
      for (std::uint64_t v = 0; v < ref.n(); ++v) want[v] = ref.triangles(v);
      EXPECT_EQ(triangle_count(g).value, want) << n;
      // The multigraph path over integer rows gives the same counts.
      qvx_classes::MultiGraph mg(kStrict);
      // Adding the nodes first and in live order gives both stores the same dense indices, so want
      // serves for both.
      for (const auto& name : g.node_table().live_names()) mg.add_node(std::string(name), {});
      for (std::uint64_t v = 0; v < ref.n(); ++v)
        for (auto x : g.neighbor_names(*g.node_table().name_at(v))) {
          // An edge between two nodes is met from both ends and so added twice; the triangle
          // counts must not grow with such repeats.
          mg.add_edge(std::string(*g.node_table().name_at(v)), std::string(x), std::nullopt, {});
        }
      EXPECT_EQ(triangle_count_rows(*mg.int_adj_rows()), want) << n;
    }
  }
}

TEST(TriangleCount, ChunkedRunsAreIdenticalForAnyNumberOfWorkers) {
  std::mt19937 rng(5);
  auto g = random_graph(rng, 2000, 30000, true, 0);
  // The baseline runs in an arena of one thread. Floating-point addition depends on its order, so
  // equal bits with more workers require that partial sums are formed and joined in the same way
  // whatever the thread count.
  tbb::task_arena one(1);
  U64s base;
  ClusteringOutput cbase;
  double tbase = 0;
  std::vector<IndexTriple> lbase;
  one.execute([&] {
    lbase = all_triangles_kernel(g);
    base = triangle_count(g).value;
    cbase = clustering_coefficient(g);
    tbase = transitivity_kernel(g);
  });
  for (const int workers : {2, tbb::this_task_arena::max_concurrency()}) {
    tbb::task_arena arena(workers);
    arena.execute([&] {
      EXPECT_EQ(triangle_count(g).value, base);
      EXPECT_EQ(all_triangles_kernel(g), lbase);
      auto c = clustering_coefficient(g);
      EXPECT_EQ(c.scores, cbase.scores);  // bit for bit
      // Comparing bits is stricter than ==, which takes 0.0 and -0.0 as equal.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(c.average), std::bit_cast<std::uint64_t>(cbase.average));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(c.transitivity), std::bit_cast<std::uint64_t>(cbase.transitivity));
      EXPECT_EQ(c.edges_scanned, cbase.edges_scanned);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(transitivity_kernel(g)), std::bit_cast<std::uint64_t>(tbase));
    });
  }
}

TEST(ChunkPlan, BoundariesFollowTheInputAlone) {
  // 9n bytes for n = 2000: the chunk ceiling applies; the chunks cover n exactly.
  auto p = detail::chunk_plan(2000, 18000);
  EXPECT_EQ(p.chunks, detail::kChunkCeiling);
  // The chunk size is n divided by the chunk count, rounded up. The last chunk may be shorter, so
  // its end has to be cut off at n.
  EXPECT_EQ(p.size, (2000 + detail::kChunkCeiling - 1) / detail::kChunkCeiling);
  EXPECT_EQ(p.begin(p.chunks - 1, 2000), (p.chunks - 1) * p.size);
  EXPECT_EQ(p.end(p.chunks - 1, 2000), 2000u);
  EXPECT_GT(p.end(p.chunks - 2, 2000), p.begin(p.chunks - 2, 2000));
  // Scratch past the budget: one chunk.
  auto big = detail::chunk_plan(100'000'000, 900'000'000);
  EXPECT_EQ(big.chunks, 1u);
  EXPECT_EQ(big.size, 100'000'000u);
  // 2^28 / s chunks below the ceiling.
  auto mid = detail::chunk_plan(20'000'000, 180'000'000);
  EXPECT_EQ(mid.chunks, 1u);
  // 268435456 / 90000000 is about 2.98, rounded down to two chunks of five million. The case
  // before gives about 1.49 and so one chunk.
  auto two = detail::chunk_plan(10'000'000, 90'000'000);
  EXPECT_EQ(two.chunks, 2u);
  EXPECT_EQ(two.size, 5'000'000u);
}

TEST(AllTriangles, EachOnceInKeyOrderGroupedByFirstCorner) {
  // Indices follow insertion, "2" = 0, "9" = 1, "10" = 2, while corners follow byte order, "10" <
  // "2" < "9". Hence the triple 2, 0, 1.
  auto g = graph({{"2", "9"}, {"9", "10"}, {"10", "2"}});
  EXPECT_EQ(all_triangles_kernel(g), (std::vector<IndexTriple>{{2, 0, 1}}));  // ("10", "2", "9")
  std::mt19937 rng(3);
  auto r = random_graph(rng, 70, 500, true, 4);
  const Sets ref(r);
  const auto names = r.node_table().live_names();
  // The walk below finds each triangle six times, once for each order of its corners. Sorting the
  // corners by name turns the six into one entry of the set.
  std::set<std::vector<std::uint64_t>> want;
  for (std::uint64_t a = 0; a < ref.n(); ++a)
    for (auto b : ref.nb[a])
      for (auto c : ref.nb[b])
        if (ref.adj(a, c)) {
          std::vector<std::uint64_t> t{a, b, c};
          std::sort(t.begin(), t.end(), [&](auto x, auto y) { return names[x] < names[y]; });
          want.insert(t);
        }
  const auto found = all_triangles_kernel(r);
  std::set<std::vector<std::uint64_t>> got;
  for (std::size_t k = 0; k < found.size(); ++k) {
    const auto& t = found[k];
    EXPECT_TRUE(names[t.a] < names[t.b] && names[t.b] < names[t.c]);
    if (k > 0) {
      EXPECT_LE(found[k - 1].a, t.a);  // first corners in node order
    }
    got.insert({t.a, t.b, t.c});
  }
  // A triangle listed twice would make the set smaller than the list.
  EXPECT_EQ(got.size(), found.size());
  EXPECT_EQ(got, want);
}

// ---- clustering, transitivity ----

TEST(ClusteringCoefficient, AgreesWithNeighbourSets) {
  std::mt19937 rng(17);
  for (const int n : {1, 60, 650}) {
    auto g = random_graph(rng, n + 2, 5 * n, true, 2);
    const Sets ref(g);
    auto out = clustering_coefficient(g);
    ASSERT_EQ(out.scores.size(), ref.n());
    // tri3 sums the triangles at each node and so counts every triangle three times. triples sums
    // d * (d - 1), the ordered pairs of neighbours, which is twice the number of connected
    // triples.
    std::uint64_t tri3 = 0, triples = 0;
    // Negative zero is the exact neutral element of floating-point addition, so the first term
    // enters the sum unchanged.
    double sum = -0.0;
    for (std::uint64_t v = 0; v < ref.n(); ++v) {
      const std::uint64_t d = ref.nb[v].size(), t = ref.triangles(v);
      tri3 += t;
      triples += d * (d == 0 ? 0 : d - 1);
      // Triangles over pairs of neighbours: degree 3 with one triangle gives 1 / 3. Below degree 2
      // there is no pair, and the score is 0.0 instead of a division by zero. The comparison is
      // exact, so the order of operations matters.
      const double c = d >= 2 ? static_cast<double>(t) / static_cast<double>(d * (d - 1) / 2) : 0.0;
      EXPECT_EQ(out.scores[v], c);
      sum += c;
    }
    EXPECT_EQ(out.average, sum / static_cast<double>(ref.n()));
    const double tr = triples == 0 ? 0.0 : 2.0 * static_cast<double>(tri3) / static_cast<double>(triples);
    EXPECT_EQ(out.transitivity, tr);
    EXPECT_EQ(transitivity_kernel(g), tr);
    // This kernel's edges_scanned equals the number of distinct triangles, unlike triangle_count,
    // where it is the number of edges.
    EXPECT_EQ(out.edges_scanned, tri3 / 3);
  }
  // With no nodes the average is 0.0, not the NaN that dividing by zero would give.
  auto e = clustering_coefficient(graph({}));
  EXPECT_TRUE(e.scores.empty());
  EXPECT_EQ(e.average, 0.0);
  EXPECT_EQ(transitivity_kernel(graph({})), 0.0);
}

TEST(ClusteringCoefficient, AverageIsAPlainSumInNodeOrder) {
  // Coefficients 1/3 (a), 1 (b, c) and 0 (d): a compensated sum could differ in the last bit.
  auto g = graph({{"a", "b"}, {"b", "c"}, {"c", "a"}, {"a", "d"}});
  auto out = clustering_coefficient(g);
  EXPECT_EQ(out.average, (((-0.0 + 1.0 / 3.0) + 1.0) + 1.0 + 0.0) / 4.0);
  // Degrees 3, 2, 2 and 1 give 6 + 2 + 2 + 0 = 10 ordered pairs, and the one triangle counts at
  // three nodes: 2 * 3 / 10 = 0.6.
  EXPECT_EQ(out.transitivity, 0.6);
}

// Scores are listed in node order, which is the order in which the arcs first name the nodes;
// first holds the raw figures for the node at index 0.
struct DirectedCase {
  Pairs arcs;
  std::vector<double> scores;
  DirectedDegreeTriangles first;
};

class DirectedClustering : public ::testing::TestWithParam<DirectedCase> {};

TEST_P(DirectedClustering, FormulaOverPredecessorsAndSuccessors) {
  auto g = digraph(GetParam().arcs);
  auto out = clustering_coefficient_directed(g);
  EXPECT_EQ(out.scores, GetParam().scores);
  // The directed kernel reports transitivity as 0.0 even where the scores are not zero.
  EXPECT_EQ(out.transitivity, 0.0);
  const U64s first{0};
  EXPECT_EQ(directed_triangles_and_degrees_kernel(g, first), std::vector<DirectedDegreeTriangles>{GetParam().first});
}

// The raw figures are total degree, reciprocated neighbours and directed triangles, and a score is
// t / (2 * (d * (d - 1) - 2 * r)). The cycle gives 2 / (2 * 2) = 0.5, and the complete case 16 /
// (2 * (12 - 4)) = 1, its self-loop left out. For the mutual pair the denominator is 0, and so is
// the score.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectedClustering,
    ::testing::Values(DirectedCase{{{"a", "b"}, {"b", "c"}, {"c", "a"}}, {0.5, 0.5, 0.5}, {2, 0, 2}},
                      DirectedCase{{{"a", "b"}, {"b", "a"}}, {0.0, 0.0}, {2, 1, 0}},
                      DirectedCase{{{"a", "b"}, {"a", "c"}, {"b", "a"}, {"b", "c"}, {"c", "a"}, {"c", "b"}, {"a", "a"}},
                                   {1.0, 1.0, 1.0},
                                   {4, 2, 16}}));

// ---- node subsets ----

TEST(TrianglesAndDegrees, RequestedNodesInOrderWithRepeats) {
  std::mt19937 rng(23);
  auto g = random_graph(rng, 50, 260, true, 3);
  const Sets ref(g);
  // At least 47 of the 50 nodes remain, so these indices are in range. Index 5 is asked for twice
  // and must be answered twice, in place.
  U64s ask{0, 5, 5, ref.n() - 1, 7};
  auto got = triangles_and_degrees_kernel(g, ask);
  ASSERT_EQ(got.size(), ask.size());
  for (std::size_t k = 0; k < ask.size(); ++k) {
    EXPECT_EQ(got[k].degree, ref.nb[ask[k]].size());
    // The kernel reports twice the number of triangles at the node, not the number itself.
    EXPECT_EQ(got[k].double_triangles, 2 * ref.triangles(ask[k]));
  }
  EXPECT_TRUE(triangles_and_degrees_kernel(g, {}).empty());
  // A node with a self-loop and one neighbour.
  auto loop = graph({{"a", "a"}, {"a", "b"}});
  EXPECT_EQ(triangles_and_degrees_kernel(loop, U64s{0}), (std::vector<DegreeTriangles>{{1, 0}}));
}

// ---- square clustering ----

// Squares and potential of every node by pairs of distinct neighbours (no self-loops).
std::vector<std::pair<std::uint64_t, std::uint64_t>> square_reference(const Sets& ref) {
  // For neighbours v and w of u, q counts the fourth corners that close a square. t is the part of
  // each degree already explained: those q, u itself, and the edge v-w if there is one. What is
  // left of both degrees could still have closed a square. In a 4-cycle q = 1 and t = 2, so
  // squares and potential are both 1.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out(ref.n());
  for (std::uint64_t u = 0; u < ref.n(); ++u) {
    const std::vector<std::uint64_t> nu(ref.nb[u].begin(), ref.nb[u].end());
    for (std::size_t i = 0; i < nu.size(); ++i)
      for (std::size_t j = i + 1; j < nu.size(); ++j) {
        const auto v = nu[i], w = nu[j];
        std::uint64_t q = 0;
        for (auto x : ref.nb[v])
          if (x != u && ref.adj(w, x)) ++q;
        const std::uint64_t t = q + 1 + (ref.adj(v, w) ? 1 : 0);
        out[u].first += q;
        // The subtractions cannot wrap: everything counted in t is a distinct neighbour of v and,
        // with the roles swapped, of w.
        out[u].second += q + (ref.nb[v].size() - t) + (ref.nb[w].size() - t);
      }
  }
  return out;
}

TEST(SquareClustering, PairwiseAndTwoHopKernelsAgreeWithoutSelfLoops) {
  std::mt19937 rng(29);
  for (const int n : {0, 5, 80, 3000}) {
    // The two smallest sizes keep all their nodes; the larger ones get holes.
    auto g = random_graph(rng, n, 4 * n, false, n > 10 ? 3 : 0);
    const Sets ref(g);
    const auto want = square_reference(ref);
    const auto pairwise = square_clustering_kernel(g).value;
    const auto fast = square_clustering_fast_kernel(g);
    ASSERT_EQ(pairwise.size(), ref.n());
    ASSERT_EQ(fast.size(), ref.n());
    for (std::uint64_t u = 0; u < ref.n(); ++u) {
      const auto [sq, pot] = want[u];
      EXPECT_EQ(pairwise[u], pot == 0 ? 0.0 : static_cast<double>(sq) / static_cast<double>(pot));
      EXPECT_EQ(fast[u], (SquareCounts{sq, static_cast<std::int64_t>(pot)})) << u;
    }
    // The subset kernel over targets in any order, repeats included.
    U64s targets;
    // Counts down from n - 1 to 0. The decrement inside the condition lets an unsigned index stop
    // after 0 without wrapping into the body.
    for (std::uint64_t u = ref.n(); u-- > 0;) targets.push_back(u);
    // Asks for the highest index again at the end, so a repeat is tested far from its first place.
    if (!targets.empty()) targets.push_back(targets.front());
    const auto sub = square_clustering_fast_subset_kernel(g, targets);
    ASSERT_EQ(sub.size(), targets.size());
    for (std::size_t k = 0; k < targets.size(); ++k) EXPECT_EQ(sub[k], fast[targets[k]]);
  }
}

TEST(SquareClustering, SelfLoopEntriesCountOnlyInThePairwiseKernel) {
  auto g = graph({{"0", "1"}, {"1", "2"}, {"2", "0"}, {"1", "1"}});
  // Without the self-loop a triangle has no square and potential 0, which scores 0.0 at every
  // node. The 1.0s come from node 1 standing in its own row.
  EXPECT_EQ(square_clustering_kernel(g).value, (std::vector<double>{1.0, 1.0, 1.0}));
  // The potential is signed because a self-loop can push it to zero or below.
  for (const auto& c : square_clustering_fast_kernel(g)) EXPECT_LE(c.potential, 0);
}

// ---- generalized degree ----

TEST(GeneralizedDegree, TallyByTriangleCountInAscendingOrder) {
  std::mt19937 rng(31);
  auto g = random_graph(rng, 60, 300, false, 2);
  const Sets ref(g);
  U64s all;
  for (std::uint64_t u = 0; u < ref.n(); ++u) all.push_back(u);
  const auto got = generalized_degree_kernel(g, all);
  for (std::uint64_t u = 0; u < ref.n(); ++u) {
    // For each neighbour v, t is the number of triangles on the edge u-v, and want[t] counts the
    // edges with that number. The map iterates in ascending t, the order the kernel has to return.
    std::map<std::uint64_t, std::uint64_t> want;
    for (auto v : ref.nb[u]) {
      std::uint64_t t = 0;
      for (auto y : ref.nb[v]) t += ref.adj(u, y) ? 1 : 0;
      ++want[t];
    }
    EXPECT_EQ(got[u], GeneralizedDegree(want.begin(), want.end()));
  }
  // A triangle with a self-loop on node 1.
  auto loop = graph({{"0", "1"}, {"1", "2"}, {"2", "0"}, {"1", "1"}});
  // Pairs read as triangle count, then number of edges. Node 0 shares node 2 with node 1 and,
  // through the self-loop, node 1 as well, so that edge counts 2, while its edge to node 2 counts
  // 1. Node 1 has its own loop as a third entry, which counts 2 for nodes 0 and 2.
  EXPECT_EQ(generalized_degree_kernel(loop, U64s{0, 1, 2}),
            (std::vector<GeneralizedDegree>{{{1, 1}, {2, 1}}, {{1, 2}, {2, 1}}, {{1, 1}, {2, 1}}}));
}

// ---- Robins-Alexander ----

TEST(RobinsAlexander, FourCyclesAndThreePathsByBruteForce) {
  std::mt19937 rng(37);
  for (const int n : {0, 4, 40, 90}) {
    auto g = random_graph(rng, n, 3 * n, false, n > 10 ? 2 : 0);
    const Sets ref(g);
    // c4 adds d * (d - 1) for each pair of nodes with d common neighbours. A 4-cycle is seen from
    // both of its diagonals, so a lone one gives 2 + 2 = 4. It also holds four 3-paths, which
    // makes l3 equal to 8.
    unsigned __int128 c4 = 0, l3 = 0;
    for (std::uint64_t a = 0; a < ref.n(); ++a)
      for (std::uint64_t b = a + 1; b < ref.n(); ++b) {
        std::uint64_t d = 0;
        for (auto x : ref.nb[a]) d += ref.adj(b, x) ? 1 : 0;
        c4 += static_cast<unsigned __int128>(d) * (d == 0 ? 0 : d - 1);
      }
    // Ordered walks u-v-c-z on four distinct nodes: each path twice.
    for (std::uint64_t u = 0; u < ref.n(); ++u)
      for (auto v : ref.nb[u])
        for (auto c : ref.nb[v])
          if (c != u)
            for (auto z : ref.nb[c]) l3 += (z != u && z != v) ? 1 : 0;
    const auto got = robins_alexander_kernel(g);
    EXPECT_TRUE(got.c4_numer == c4 && got.l3_numer == l3) << n;
  }
}

}  // namespace
