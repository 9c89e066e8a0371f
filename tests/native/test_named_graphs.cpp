/*
 * Checks the kernels that build named graph families: which edges they make, in what order, under
 * which node names, with how many store records, and how they refuse bad or oversized parameters.
 * Small graphs are compared with a direct rule for each pair or with literal edge lists. Insertion
 * order matters as much as the edge set, since it decides the rows that callers see. The last test
 * holds two builders of the same trees against each other, one recording edge by edge and one in a
 * batch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "generators/named/named_graphs.hpp"
#include "graph_store_test_util.hpp"
#include "runtime/error.hpp"

namespace {

using namespace graph_store_test;
namespace named = qvx::gen::named;
using U64 = std::uint64_t;

Pairs decimal_pairs(std::initializer_list<std::pair<int, int>> pairs) {
  Pairs out;
  for (auto [u, v] : pairs) out.emplace_back(std::to_string(u), std::to_string(v));
  return out;
}

// Each edge as (lower, higher) number, in the store's insertion order.
Pairs inserted(const Graph& g) {
  // The names must be decimal, because std::stoull throws on keys such as "str:3:0,0". Comparing
  // numbers rather than text puts 9 before 10.
  Pairs out = store_order(g);
  for (auto& [u, v] : out)
    if (std::stoull(u) > std::stoull(v)) std::swap(u, v);
  return out;
}

Names decimal_names(U64 n) {
  Names out;
  for (U64 i = 0; i < n; ++i) out.push_back(std::to_string(i));
  return out;
}

// Runs the call and returns a copy of the error it throws. If nothing is thrown, the test is
// marked failed and an Internal error with no text is returned, so the caller's comparisons still
// have something to read. Exceptions of other types pass through.
qvx::Error error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const qvx::Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return qvx::Error(qvx::ErrorKind::Internal, "");
}

// The edge sets of a few families against a direct test of every pair.
TEST(NamedGraphs, FamiliesMatchTheirPairRules) {
  struct Case {
    const char* label;
    Graph g;
    U64 n;
    // Called only with a < b, so a rule may compute b - a without wrapping.
    std::function<bool(U64, U64)> adjacent;
  };
  auto popcount = [](U64 x) { return __builtin_popcountll(x); };
  std::vector<Case> cases;
  cases.push_back(
      {"hypercube 5", named::hypercube_graph_kernel(5), 32, [&](U64 a, U64 b) { return popcount(a ^ b) == 1; }});
  // Cells are numbered row by row on a 9 by 9 board: a / 9 is the row, a % 9 the column, and a /
  // 27 with a % 9 / 3 the box. Cell 0 is thus adjacent to cell 10, which shares only its box.
  cases.push_back({"sudoku 3", named::sudoku_graph_kernel(3), 81, [](U64 a, U64 b) {
                     return a / 9 == b / 9 || a % 9 == b % 9 || (a / 27 == b / 27 && a % 9 / 3 == b % 9 / 3);
                   }});
  cases.push_back({"turan 11, 4", named::turan_graph_kernel(11, 4), 11, [](U64 a, U64 b) { return a % 4 != b % 4; }});
  // Two nodes are joined when their difference is a nonzero square modulo 13. The direction of the
  // difference does not matter, as -1 is itself a square there (5 * 5 = 25 = 12).
  cases.push_back({"paley 13", named::paley_graph_kernel(13), 13, [](U64 a, U64 b) {
                     for (U64 x = 1; x < 13; ++x)
                       if (x * x % 13 == (b - a) % 13) return true;
                     return false;
                   }});
  // Offset 12 is 2 modulo 10 and must add nothing new. Offset 2 also shows up as a difference of 8
  // from the other side, while 5 is its own opposite.
  cases.push_back({"circulant 10 (2, 5, 12)", named::circulant_graph_kernel(10, std::vector<U64>{2, 5, 12}), 10,
                   [](U64 a, U64 b) { const U64 d = (b - a) % 10; return d == 2 || d == 8 || d == 5; }});
  // A node's parent is its number with the highest set bit cleared: 6 (110) hangs from 2 (010).
  // The test for zero comes first because __builtin_clzll is undefined at 0.
  cases.push_back({"binomial 5", named::binomial_tree_kernel(5), 32, [](U64 a, U64 b) {
                     return b != 0 && (b & ~(U64{1} << (63 - __builtin_clzll(b)))) == a;
                   }});
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(node_names(c.g), decimal_names(c.n));
    // Sets leave the order out of this comparison; the next test pins it for some families.
    std::set<std::pair<std::string, std::string>> want, got;
    for (U64 a = 0; a < c.n; ++a)
      for (U64 b = a + 1; b < c.n; ++b)
        if (c.adjacent(a, b)) want.emplace(std::to_string(a), std::to_string(b));
    for (const auto& e : inserted(c.g)) got.insert(e);
    EXPECT_EQ(got, want);
    EXPECT_EQ(c.g.mode(), CompatibilityMode::strict);
  }
}

TEST(NamedGraphs, InsertionOrders) {
  // Step i adds the edge on the first rail, the one on the second, then rung i. The last step
  // wraps round, so {0, 2} and {3, 5} come before rung {2, 5}.
  EXPECT_EQ(inserted(named::circular_ladder_graph_kernel(3)),
            decimal_pairs({{0, 1}, {3, 4}, {0, 3}, {1, 2}, {4, 5}, {1, 4}, {0, 2}, {3, 5}, {2, 5}}));
  // The left clique, the inner path and the right clique come first, and the two joining edges
  // last.
  EXPECT_EQ(inserted(named::barbell_graph_kernel(3, 2)),
            decimal_pairs({{0, 1}, {0, 2}, {1, 2}, {3, 4}, {5, 6}, {5, 7}, {6, 7}, {2, 3}, {4, 5}}));
  // Each generation gives every edge so far a new node tied to both its ends: 2 for {0, 1}, then
  // 3, 4 and 5 for {0, 1}, {0, 2} and {1, 2}.
  EXPECT_EQ(inserted(named::dorogovtsev_goltsev_mendes_graph_kernel(2)),
            decimal_pairs({{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {0, 4}, {2, 4}, {1, 5}, {2, 5}}));
  const Graph petersen = named::fixed_graph_kernel(15);
  EXPECT_EQ(named::kFixedGraphNames[15], "petersen_graph");
  EXPECT_EQ(row(petersen, "4"), (Names{"0", "3", "9"}));
}

// Text families keep the key of the str each node shows, so that str finds the node.
TEST(NamedGraphs, TextNamesAreStrKeys) {
  // The number in a key is the length of the text after it: "0,0" has 3 characters, and "10,1"
  // below has 4. With a single dimension, or subsets of size one, the names are plain decimals
  // instead.
  EXPECT_EQ(node_names(named::grid_graph_kernel(std::vector<U64>{2, 2})),
            (Names{"str:3:0,0", "str:3:0,1", "str:3:1,0", "str:3:1,1"}));
  EXPECT_EQ(node_names(named::grid_graph_kernel(std::vector<U64>{3})), decimal_names(3));
  const Names grid = node_names(named::grid_2d_graph_kernel(11, 2));
  EXPECT_EQ(grid.back(), "str:4:10,1");
  EXPECT_EQ(node_names(named::ring_of_cliques_kernel(2, 2)),
            (Names{"str:3:0_0", "str:3:0_1", "str:3:1_0", "str:3:1_1"}));
  EXPECT_EQ(node_names(named::kneser_graph_kernel(3, 2)), (Names{"str:3:0,1", "str:3:0,2", "str:3:1,2"}));
  EXPECT_EQ(node_names(named::kneser_graph_kernel(3, 1)), decimal_names(3));
}

// Batches write one record each; the pair-by-pair families one per inserted edge.
TEST(NamedGraphs, RecordsOfTheKernelStore) {
  struct Case {
    const char* label;
    Graph g;
    std::size_t records;
  };
  std::vector<Case> cases;
  cases.push_back({"hypercube 3", named::hypercube_graph_kernel(3), 2});
  cases.push_back({"binomial 3", named::binomial_tree_kernel(3), 1 + 7});
  cases.push_back({"full rary 3, 7", named::full_rary_tree_kernel(3, 7), 1 + 6});
  cases.push_back({"chordal 4", named::chordal_cycle_graph_kernel(4), 1 + 6});
  // Each of the 16 cells has 3 row, 3 column and 1 further box neighbour, so there are 16 * 7 / 2
  // = 56 edges.
  cases.push_back({"sudoku 2", named::sudoku_graph_kernel(2), 1 + 56});
  // Here the nodes are what is recorded singly: 6 two-element subsets of 4, then one batch of
  // edges.
  cases.push_back({"kneser 4, 2", named::kneser_graph_kernel(4, 2), 6 + 1});
  cases.push_back({"dgm 2", named::dorogovtsev_goltsev_mendes_graph_kernel(2), 1 + 1 + 2});
  cases.push_back({"balanced 0, 3", named::balanced_tree_kernel(0, 3), 1});
  cases.push_back({"petersen", named::fixed_graph_kernel(15), 1 + 15});
  cases.push_back({"desargues", named::fixed_graph_kernel(3), 2});
  cases.push_back({"trivial", named::fixed_graph_kernel(23), 1});
  cases.push_back({"null", named::fixed_graph_kernel(22), 0});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(record_count(c.g), c.records);
  }
  EXPECT_EQ(last_record(named::kneser_graph_kernel(4, 2)).operation.view(), "extend_edges_unrecorded");
  EXPECT_EQ(last_record(named::balanced_tree_kernel(5, 0)).operation.view(), "add_node");
}

TEST(NamedGraphs, RefusalsAndSizes) {
  struct Case {
    const char* label;
    std::function<void()> call;
    qvx::ErrorKind kind;
    std::string text;
  };
  // Counts that do not fit in 64 bits are a GraphError, while counts that fit but cannot be built
  // are a Memory error. The 3^n edges show the split: 3^41 overflows, 3^39 does not. For the
  // grids, 2^20 * 2^20 * 2^24 is 2^64, one past the largest count, while 2^30 * 2^30 * 4 is 2^62.
  // In the "petersen k" case k is 2^63, so doubling it would wrap to 0 and make it look small
  // enough.
  const std::vector<Case> cases = {
      {"ladder", [] { named::ladder_graph_kernel(0); }, qvx::ErrorKind::GraphError, "n must be >= 1"},
      {"ring order", [] { named::ring_of_cliques_kernel(1, 1); }, qvx::ErrorKind::GraphError,
       "num_cliques must be >= 2"},
      {"turan order", [] { named::turan_graph_kernel(0, 0); }, qvx::ErrorKind::GraphError, "r must be > 0"},
      {"petersen order", [] { named::generalized_petersen_graph_kernel(2, 0); }, qvx::ErrorKind::GraphError,
       "n must be >= 3"},
      {"petersen k", [] { named::generalized_petersen_graph_kernel(~U64{0}, ~U64{0} / 2 + 1); },
       qvx::ErrorKind::GraphError, "k must be 1 <= k < n/2"},
      {"dgm", [] { named::dorogovtsev_goltsev_mendes_graph_kernel(41); }, qvx::ErrorKind::GraphError,
       "edge count overflow for generation n=41"},
      {"hypercube", [] { named::hypercube_graph_kernel(64); }, qvx::ErrorKind::GraphError,
       "node count overflow for n=64"},
      {"binomial", [] { named::binomial_tree_kernel(200); }, qvx::ErrorKind::GraphError,
       "node count overflow for n=200"},
      {"balanced", [] { named::balanced_tree_kernel(3, 40); }, qvx::ErrorKind::GraphError,
       "node count overflow for r=3, h=40"},
      {"grid", [] { named::grid_graph_kernel(std::vector<U64>{1u << 20, 1u << 20, 1u << 24}); },
       qvx::ErrorKind::GraphError, "node count overflow for dim=[1048576, 1048576, 16777216]"},
      {"dgm memory", [] { named::dorogovtsev_goltsev_mendes_graph_kernel(39); }, qvx::ErrorKind::Memory,
       "not enough memory to build the Dorogovtsev-Goltsev-Mendes graph"},
      {"grid memory", [] { named::grid_graph_kernel(std::vector<U64>{1u << 30, 1u << 30, 4}); }, qvx::ErrorKind::Memory,
       "not enough memory to build the grid"},
      // Past a node table's slots but within the address space: refused before a key is formed.
      {"grid slots", [] { named::grid_graph_kernel(std::vector<U64>{1u << 17, 1u << 16}); }, qvx::ErrorKind::Memory,
       "not enough memory to build the grid"},
      {"grid_2d slots", [] { named::grid_2d_graph_kernel(1u << 17, 1u << 16); }, qvx::ErrorKind::Memory,
       "not enough memory to build the grid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const qvx::Error e = error_of(c.call);
    EXPECT_EQ(e.kind(), c.kind);
    EXPECT_EQ(e.message(), c.text);
  }
}

TEST(NamedGraphs, LargeParametersWithSmallGraphsFinishAtOnce) {
  // Only nodes 1 to 3 exist below the root, though the root could take 2^63 children; child
  // numbers worked out for later nodes would pass 64 bits.
  EXPECT_EQ(inserted(named::full_rary_tree_kernel(U64{1} << 63, 4)), decimal_pairs({{0, 1}, {0, 2}, {0, 3}}));
  EXPECT_EQ(named::kneser_graph_kernel(64, 64).node_table().live_count(), 1u);
  EXPECT_EQ(named::kneser_graph_kernel(64, 63).node_table().live_count(), 64u);
  // No subset of 3 elements is that large, so the graph has no nodes and is not refused.
  EXPECT_EQ(named::kneser_graph_kernel(3, ~U64{0}).node_table().live_count(), 0u);
}

// The trees a Python result takes (records dropped for a fresh policy) are the kernel's stores with
// their edges in one batch record: the same nodes, edges in store order, rows and revision.
TEST(NamedGraphs, BatchRecordedTreesAreTheKernelStores) {
  struct Pair {
    std::string label;
    Graph per_edge;
    Graph batch;
    std::size_t edges;
  };
  std::vector<Pair> cases;
  for (U64 r = 0; r <= 6; ++r)
    for (U64 n : {U64{0}, U64{1}, U64{2}, U64{3}, U64{7}, U64{40}, U64{257}, U64{9000}})
      cases.push_back({"rary " + std::to_string(r) + ", " + std::to_string(n), named::full_rary_tree_kernel(r, n),
                       named::full_rary_tree_batch_recorded(r, n), r == 0 || n == 0 ? 0 : n - 1});
  for (U64 n = 0; n <= 14; ++n)
    cases.push_back({"binomial " + std::to_string(n), named::binomial_tree_kernel(n), named::binomial_tree_batch_recorded(n),
                     (U64{1} << n) - 1});
  for (const Pair& c : cases) {
    SCOPED_TRACE(c.label);
    // Must hold before the rows are compared, since the names of one store are looked up in the
    // other.
    ASSERT_EQ(node_names(c.batch), node_names(c.per_edge));
    EXPECT_EQ(store_order(c.batch), store_order(c.per_edge));
    EXPECT_EQ(c.batch.edge_count(), c.edges);
    // Equal although the two stores hold different numbers of records, so the revision does not
    // depend on how edges were recorded.
    EXPECT_EQ(c.batch.revision(), c.per_edge.revision());
    for (const std::string& v : node_names(c.per_edge)) ASSERT_EQ(row(c.batch, v), row(c.per_edge, v)) << v;
    // Without edges there is no batch record, and the last one, if there is one, is about nodes.
    if (c.edges > 0) {
      EXPECT_EQ(last_record(c.batch).operation.view(), "extend_edges_unrecorded");
      EXPECT_EQ(evidence(last_record(c.batch)), (Pairs{{"batch_edge_count", std::to_string(c.edges)}}));
    }
    EXPECT_LE(record_count(c.batch), 2u);
  }
}

}  // namespace
