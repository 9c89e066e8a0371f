// The undirected projection of the negative-weight rule, the dense-block memory check, and the
// Floyd-Warshall and Johnson kernels on stores built here.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/shortest_paths/floyd_warshall.hpp"
#include "algorithms/shortest_paths/johnson.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/projections.hpp"
#include "graph_store_test_util.hpp"
#include "runtime/error.hpp"

namespace {

using graph_store_test::attrs;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

AttrMap wf(double x) { return attrs({{"w", CgseValue::from_float(x)}}); }
AttrMap wi(std::int64_t x) { return attrs({{"w", CgseValue::from_int(x)}}); }

void add(qvx_classes::MultiGraph& g, std::string_view u, std::string_view v, std::uint64_t key, AttrMap a) {
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(g.add_edge(u, v, key, std::move(a))));
}

// The undirected projection for the negative-weight kernels keeps per pair the lightest negative,
// and an unusable edge over any finite one wherever it is listed.
TEST(NegativeWeightProjection, KeepsTheLightestNegativeAndEveryRefusal) {
  qvx_classes::MultiGraph g(CompatibilityMode::strict);
  add(g, "a", "b", 0, wi(-2));
  add(g, "a", "b", 1, wi(-5));
  add(g, "c", "d", 0, wi(-5));
  add(g, "c", "d", 1, wf(kNan));
  add(g, "e", "f", 0, wf(-kInf));
  add(g, "e", "f", 1, wi(-7));
  add(g, "g", "h", 0, wi(3));
  add(g, "g", "h", 1, wi(-1));
  const qvx_classes::Graph p =
      qvx_classes::project_multigraph_min_weight(g, "w", qvx_classes::ProjectionRule::BellmanFord);
  EXPECT_EQ(*p.edge_attrs("a", "b"), wi(-5));
  EXPECT_TRUE(std::isnan(p.edge_attrs("c", "d")->get("w")->as_float()));
  EXPECT_EQ(p.edge_attrs("e", "f")->get("w")->as_float(), -kInf);
  EXPECT_EQ(*p.edge_attrs("g", "h"), wi(-1));
}

TEST(DenseBlock, RefusesBlocksPastMemoryOrOverflow) {
  EXPECT_NO_THROW(qvx::algo::check_dense_block_fits(0, 1ull << 62, 8, "x"));
  EXPECT_NO_THROW(qvx::algo::check_dense_block_fits(100, 100, 8, "x"));
  const std::uint64_t mem = qvx::algo::physical_memory_bytes();
  ASSERT_GT(mem, 1ull << 20);
  using Block = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
  for (auto [r, c, b] : {Block{1ull << 32, 1ull << 32, 8}, Block{mem, 2, 1}, Block{1'100'000, 1'100'000, 8}}) {
    try {
      qvx::algo::check_dense_block_fits(r, c, b, "too large");
      ADD_FAILURE() << r << " x " << c;
    } catch (const qvx::Error& e) {
      EXPECT_EQ(e.kind(), qvx::ErrorKind::Memory);
      EXPECT_EQ(e.what(), std::string("too large"));
    }
  }
}

qvx_classes::Graph path_graph(const std::vector<std::pair<std::string, double>>& steps) {
  qvx_classes::Graph g(CompatibilityMode::strict);
  g.add_node("n0", AttrMap());
  for (std::size_t i = 0; i < steps.size(); ++i)
    g.add_edge("n" + std::to_string(i), steps[i].first, wf(steps[i].second));
  return g;
}

TEST(FloydWarshallKernel, StopsAtTheFirstUnusableEdgeAndDropsTheBlock) {
  const qvx_classes::Graph g = path_graph({{"n1", 1.0}, {"n2", kNan}, {"n3", -kInf}});
  const auto d = qvx::algo::floyd_warshall_kernel(g, "w");
  ASSERT_TRUE(d.unusable);
  EXPECT_EQ(d.unusable->u, 1u);  // n1's row reaches n2 first in node order
  EXPECT_EQ(d.unusable->v, 2u);
  EXPECT_TRUE(d.dist.empty());
  const auto p = qvx::algo::floyd_warshall_predecessor_and_distance_kernel(g, "w");
  ASSERT_TRUE(p.unusable);
  EXPECT_TRUE(p.pred.empty());
}

TEST(FloydWarshallKernel, InfinityIsNoEdge) {
  const qvx_classes::Graph g = path_graph({{"n1", kInf}, {"n2", 2.0}});
  const auto p = qvx::algo::floyd_warshall_predecessor_and_distance_kernel(g, "w");
  ASSERT_FALSE(p.unusable);
  EXPECT_EQ(p.at(0, 1), kInf);
  EXPECT_EQ(p.pred_at(0, 1), qvx::algo::kNoFloydPredecessor);
  EXPECT_EQ(p.at(1, 2), 2.0);
  EXPECT_EQ(p.pred_at(2, 1), 2u);
}

qvx_classes::DiGraph digraph(const std::vector<std::tuple<std::string, std::string, double>>& edges) {
  qvx_classes::DiGraph g(CompatibilityMode::strict);
  for (const auto& [u, v, x] : edges) g.add_edge(u, v, wf(x));
  return g;
}

// Zero cycles whose potentials round: the reweighted edge 0 -> 1 comes out near -3e-9 (-5e-11), far
// below the 1e-12 band, so a search that let it lower a settled node would lower the source, then
// every node of the cycle again, round after round without end. A settled node stays final: the
// search ends, the source keeps no parent and every tree lists a node after its parent.
TEST(JohnsonKernel, RoundingNeverReopensASettledNode) {
  for (const auto& [x, y] : {std::pair{0.7, 100000000.7}, std::pair{0.3, 1000000.1}}) {
    const auto g = digraph({{"0", "1", x}, {"1", "2", y}, {"2", "0", -(x + y)}});
    const auto r = qvx::algo::johnson_all_pairs_paths_directed(g, "w");
    ASSERT_FALSE(r.unusable);
    ASSERT_FALSE(r.negative_cycle) << x;
    ASSERT_EQ(r.trees.size(), 3u);
    for (const auto& t : r.trees) {
      ASSERT_EQ(t.edges.size(), 2u);
      std::vector<bool> seen(3, false);
      seen[t.source] = true;
      for (const auto& e : t.edges) {
        EXPECT_NE(e.child, t.source);
        EXPECT_TRUE(seen[e.parent]);
        EXPECT_FALSE(seen[e.child]);
        seen[e.child] = true;
      }
    }
  }
}

TEST(JohnsonKernel, NegativeCyclesAndRefusals) {
  EXPECT_TRUE(qvx::algo::johnson_all_pairs_paths_directed(digraph({{"a", "a", -1e-300}}), "w").negative_cycle);
  EXPECT_FALSE(
      qvx::algo::johnson_all_pairs_paths_directed(digraph({{"a", "b", 2}, {"b", "a", -2}}), "w").negative_cycle);
  const auto r = qvx::algo::johnson_all_pairs_paths_directed(digraph({{"a", "b", 1}, {"b", "c", -kInf}}), "w");
  ASSERT_TRUE(r.unusable);
  EXPECT_EQ(r.unusable->u, 1u);
  EXPECT_EQ(r.unusable->v, 2u);
  EXPECT_TRUE(r.trees.empty());
}

}  // namespace
