// The folds of a multigraph's parallel edges into one edge per pair: sums, lightest and heaviest
// choices with the chosen key, the refused edge kept, NaN skipped, and the degree counts.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "classes/projections.hpp"
#include "graph_store_test_util.hpp"

namespace {

using graph_store_test::attrs;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::MultiDiGraph;
using qvx_classes::MultiGraph;
using qvx_classes::ParallelFold;
using qvx_classes::ParallelFoldSpec;

// Stores the weight as a float even for whole numbers. `read_w` accepts nothing else, so an
// integer attribute would be read as unusable.
AttrMap w(double x) { return attrs({{"w", CgseValue::from_float(x)}}); }

// A number, or none for a text (the kernels' "unusable").
std::optional<double> read_w(const AttrMap* m) {
  // A missing map or a missing "w" counts as weight 1.0, which is different from the empty result
  // for a value that is not a float.
  const CgseValue* v = m != nullptr ? m->get("w") : nullptr;
  if (v == nullptr) return 1.0;
  if (!v->is_float()) return std::nullopt;
  return v->as_float();
}

// Builds a fold that reads its weights through `read_w`, so what that function rejects is what the
// fold treats as unusable.
ParallelFoldSpec spec(ParallelFold f, bool skip_nan = false) {
  ParallelFoldSpec s = qvx_classes::weight_fold(f, "w", &read_w);
  s.skip_nan = skip_nan;
  return s;
}

// Gives -1.0 when the edge or its "w" is missing. No test weight is negative, so this cannot pass
// for a real result. A "w" that is present must be a float.
double w_of(const qvx_classes::Graph& g, std::string_view u, std::string_view v) {
  const AttrMap* m = g.edge_attrs(u, v);
  return m != nullptr && m->get("w") != nullptr ? m->get("w")->as_float() : -1.0;
}

// Four edges over two pairs: a-b three times and b-c once. The lightest and heaviest a-b edges
// have different keys, and neither is the last one added, so a fold that just kept the last edge
// would fail.
MultiGraph triangle() {
  MultiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", std::nullopt, w(5));  // key 0: the first, heaviest
  g.add_edge("a", "b", std::nullopt, w(1));  // key 1: the lightest
  g.add_edge("a", "b", std::nullopt, w(3));  // key 2
  g.add_edge("b", "c", std::nullopt, w(2));
  return g;
}

TEST(ParallelFold, SumMinMaxOverTheParallelEdges) {
  const MultiGraph g = triangle();
  const auto sum = qvx_classes::fold_multigraph(g, spec(ParallelFold::Sum));
  EXPECT_EQ(sum.store.edge_count(), 2u);
  // 5 + 1 + 3 = 9, while b-c has a single edge and keeps its 2.
  EXPECT_EQ(w_of(sum.store, "a", "b"), 9.0);
  EXPECT_EQ(w_of(sum.store, "b", "c"), 2.0);
  const auto lo = qvx_classes::fold_multigraph(g, spec(ParallelFold::Min));
  EXPECT_EQ(w_of(lo.store, "a", "b"), 1.0);
  // `picks` is indexed by the edge's position in the folded store, so the position is looked up
  // first. The key is the one the chosen edge has in the multigraph.
  EXPECT_EQ(lo.picks.at(*lo.store.edge_position("a", "b")).key, 1u);
  const auto hi = qvx_classes::fold_multigraph(g, spec(ParallelFold::Max));
  EXPECT_EQ(w_of(hi.store, "a", "b"), 5.0);
  EXPECT_EQ(hi.picks.at(*hi.store.edge_position("a", "b")).key, 0u);
  // Nodes, edges and rows as the first-edge collapse has them.
  const qvx_classes::Graph first = qvx_classes::multigraph_to_graph(g);
  EXPECT_EQ(sum.store.nodes(), first.nodes());
  EXPECT_EQ(sum.store.edges_ordered().size(), first.edges_ordered().size());
}

TEST(ParallelFold, AnUnusableEdgeIsKeptWhateverTheRule) {
  MultiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", std::nullopt, w(2));
  // The text comes second, so the expected key 1 shows that it displaced a usable edge that was
  // already there.
  g.add_edge("a", "b", std::nullopt, attrs({{"w", CgseValue::from_string("x")}}));
  for (ParallelFold f : {ParallelFold::Sum, ParallelFold::Min, ParallelFold::Max}) {
    const auto out = qvx_classes::fold_multigraph(g, spec(f));
    const AttrMap* m = out.store.edge_attrs("a", "b");
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->get("w")->is_float());
    // The graph has one pair, so the first pick is the one for a-b.
    EXPECT_EQ(out.picks.front().key, 1u);
  }
}

TEST(ParallelFold, NanIsSkippedOnlyWhenAsked) {
  MultiGraph g(CompatibilityMode::strict);
  // Ordered comparisons with NaN are false, so a minimum that began with this first edge would
  // never give way to 4. Skipping it lets the 4 win.
  g.add_edge("a", "b", std::nullopt, w(std::nan("")));
  g.add_edge("a", "b", std::nullopt, w(4));
  EXPECT_EQ(w_of(qvx_classes::fold_multigraph(g, spec(ParallelFold::Min, true)).store, "a", "b"), 4.0);
  // With nothing but NaN, skipping leaves no candidate, yet the pair must keep its edge and the
  // weight stays NaN. The check uses isnan because NaN does not equal itself.
  MultiGraph only(CompatibilityMode::strict);
  only.add_edge("a", "b", std::nullopt, w(std::nan("")));
  only.add_edge("a", "b", std::nullopt, w(std::nan("")));
  EXPECT_TRUE(std::isnan(w_of(qvx_classes::fold_multigraph(only, spec(ParallelFold::Min, true)).store, "a", "b")));
}

TEST(ParallelFold, DirectedPairsStayApart) {
  MultiDiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", std::nullopt, w(1));
  g.add_edge("a", "b", std::nullopt, w(2));
  g.add_edge("b", "a", std::nullopt, w(7));
  // a->b sums to 1 + 2 = 3 and b->a keeps 7. Folding without regard to direction would give one
  // edge of 10.
  const auto sum = qvx_classes::fold_multidigraph(g, spec(ParallelFold::Sum));
  EXPECT_EQ(sum.store.edge_count(), 2u);
  const AttrMap* ab = sum.store.edge_attrs("a", "b");
  const AttrMap* ba = sum.store.edge_attrs("b", "a");
  ASSERT_TRUE(ab != nullptr && ba != nullptr);
  EXPECT_EQ(ab->get("w")->as_float(), 3.0);
  EXPECT_EQ(ba->get("w")->as_float(), 7.0);
  EXPECT_TRUE(qvx_classes::has_parallel_edges(g));
  const qvx_classes::DirectedDegrees d = qvx_classes::multidigraph_degrees(g);
  // Degrees count parallel edges one by one, in node order a, b: a has two edges out and one in, b
  // the reverse.
  EXPECT_EQ(d.out, (std::vector<std::uint64_t>{2, 1}));
  EXPECT_EQ(d.in, (std::vector<std::uint64_t>{1, 2}));
}

// Seeded: each fold against the sums and choices made here over the keyed edges.
TEST(ParallelFold, RandomMultigraphsAgainstThePairsTheirEdgesMake) {
  // The fixed seed repeats the same draws on each run. Few nodes and up to nine edges make
  // parallel edges and self-loops likely.
  std::mt19937 rng(7);
  for (int run = 0; run < 200; ++run) {
    MultiGraph g(CompatibilityMode::strict);
    const int n = 2 + static_cast<int>(rng() % 4);
    // Adding the nodes in order puts node "i" at position i, which the degree check relies on.
    // Nodes that get no edge keep a degree of 0.
    for (int i = 0; i < n; ++i) g.add_node(std::to_string(i), AttrMap());
    const int m = 1 + static_cast<int>(rng() % 9);
    for (int e = 0; e < m; ++e)
      g.add_edge(std::to_string(rng() % n), std::to_string(rng() % n), std::nullopt,
                 w(static_cast<double>(1 + rng() % 9)));
    const auto sum = qvx_classes::fold_multigraph(g, spec(ParallelFold::Sum));
    const auto lo = qvx_classes::fold_multigraph(g, spec(ParallelFold::Min));
    const auto hi = qvx_classes::fold_multigraph(g, spec(ParallelFold::Max));
    std::vector<std::uint64_t> deg(n, 0);
    for (const auto& e : sum.store.edges_ordered()) {
      // The starting bounds lie outside the weights 1 to 9, so the first edge replaces both. Sums
      // of such whole numbers are exact in a double, so they can be compared for equality.
      double s = 0, a = 1e9, b = -1e9;
      for (const std::uint64_t k : g.edge_keys_or_empty(e.u, e.v)) {
        const double x = g.edge_attrs(e.u, e.v, k)->get("w")->as_float();
        s += x;
        a = std::min(a, x);
        b = std::max(b, x);
      }
      EXPECT_EQ(w_of(sum.store, e.u, e.v), s);
      EXPECT_EQ(w_of(lo.store, e.u, e.v), a);
      EXPECT_EQ(w_of(hi.store, e.u, e.v), b);
    }
    for (const auto& e : g.edges_ordered()) {
      // The multigraph lists parallel edges separately, so each adds to both ends. A self-loop
      // hits the same node in both lines and adds 2.
      ++deg[std::stoi(std::string(e.u))];
      ++deg[std::stoi(std::string(e.v))];
    }
    EXPECT_EQ(qvx_classes::multigraph_degrees(g), deg);
    // Folding leaves one edge per pair, so the edge count drops exactly when some pair had more
    // than one.
    EXPECT_EQ(qvx_classes::has_parallel_edges(g), g.edge_count() != sum.store.edge_count());
  }
}

}  // namespace
