// The pair searches of the simple stores on the thread's scratch (two-ended Dijkstra, A* without a
// heuristic): on a table of random graphs, interleaved with searches of a larger graph that leave
// stamps behind, each search must give what a fresh state gives. A* is checked against its own
// search over a per-call state (a heuristic object answering 0 takes that road), the two-ended
// search against a plain Dijkstra's distances and the path's own edges.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/shortest_paths/astar.hpp"
#include "algorithms/shortest_paths/bidirectional_dijkstra.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/dijkstra_weight.hpp"
#include "weight_attrs_test_util.hpp"

namespace {

using Kind = qvx::algo::BidirectionalPathOutcome::Kind;
using qvx::runtime::AttrMap;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::Graph;

// Integer weights in [1, 3] make many equal-length paths, so the tie rules are exercised; float
// weights make most lengths distinct. Nodes from `n` on stay isolated.
struct GraphCase {
  const char* what;
  unsigned seed;
  int n, isolated, edges;
  bool integer;
};

const std::vector<GraphCase> kCases{
    {"sparse, integer ties", 1, 60, 4, 120, true},
    {"dense, integer ties", 2, 50, 0, 600, true},
    {"sparse, float weights", 3, 80, 3, 200, false},
    {"medium, float weights", 4, 300, 0, 1500, false},
};

template <class Store>
Store random_store(const GraphCase& c) {
  Store g(CompatibilityMode::strict);
  std::mt19937 rng(c.seed);
  std::uniform_int_distribution<int> node(0, c.n - 1), wi(1, 3);
  std::uniform_real_distribution<double> wf(0.5, 10.0);
  for (int i = 0; i < c.n + c.isolated; ++i) g.add_node(std::to_string(i), AttrMap());
  for (int e = 0; e < c.edges; ++e) {
    const int u = node(rng), v = node(rng);
    if (u == v) continue;
    g.add_edge(std::to_string(u), std::to_string(v),
               c.integer ? weight_attrs_test::wi(wi(rng)) : weight_attrs_test::wf(wf(rng)));
  }
  return g;
}

const qvx::runtime::AttrMap* attrs_of(const Graph& g, std::uint64_t u, std::uint64_t v) {
  return g.edge_attrs_at_positions(u, v);
}
const qvx::runtime::AttrMap* attrs_of(const DiGraph& g, std::uint64_t u, std::uint64_t v) {
  return g.edge_attrs_at_positions(u, v);
}
std::optional<qvx_classes::RowSpan> out_row(const Graph& g, std::uint64_t u) { return g.row_at_position(u); }
std::optional<qvx_classes::RowSpan> out_row(const DiGraph& g, std::uint64_t u) {
  return qvx_classes::row_at_position(g.node_table(), g.succ_rows(), u);
}

double weight_of(const auto& g, std::uint64_t u, std::uint64_t v) {
  const auto w = qvx::runtime::dijkstra_edge_weight(attrs_of(g, u, v), "w");
  EXPECT_EQ(w.use, qvx::runtime::WeightUse::Usable);
  return w.value;
}

// Plain Dijkstra distances from s (out-edges), +inf when unreached.
template <class Store>
std::vector<double> distances(const Store& g, std::uint32_t s) {
  const std::uint64_t n = g.node_count();
  std::vector<double> d(n, std::numeric_limits<double>::infinity());
  using Item = std::pair<double, std::uint32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
  d[s] = 0.0;
  q.push({0.0, s});
  while (!q.empty()) {
    const auto [du, u] = q.top();
    q.pop();
    if (du > d[u]) continue;
    const auto row = out_row(g, u);
    if (!row) continue;
    for (const auto v : *row) {
      const double nd = du + weight_of(g, u, v);
      if (nd < d[v]) {
        d[v] = nd;
        q.push({nd, v});
      }
    }
  }
  return d;
}

std::uint32_t index_of(const auto& g, int i) { return static_cast<std::uint32_t>(*g.node_table().index_of(std::to_string(i))); }

// The path runs from s to t over edges of the store and weighs (in float order) what it reports,
// which is the plain search's distance up to rounding.
template <class Store>
void expect_lightest(const Store& g, const qvx::algo::PairPath& p, std::uint32_t s, std::uint32_t t, double want) {
  ASSERT_FALSE(p.nodes.empty());
  EXPECT_EQ(p.nodes.front(), s);
  EXPECT_EQ(p.nodes.back(), t);
  double total = 0.0;
  for (std::size_t i = 1; i < p.nodes.size(); ++i) {
    ASSERT_NE(attrs_of(g, p.nodes[i - 1], p.nodes[i]), nullptr) << "the path steps over a missing edge";
    total += weight_of(g, p.nodes[i - 1], p.nodes[i]);
  }
  EXPECT_NEAR(total, p.length.value, 1e-9);
  EXPECT_NEAR(p.length.value, want, 1e-9);
}

class ZeroByObject final : public qvx::algo::AstarHeuristic {
 public:
  double value(std::string_view) override { return 0.0; }
};

qvx::algo::BidirectionalPathOutcome two_ended(const Graph& g, const std::string& s, const std::string& t) {
  return qvx::algo::bidirectional_dijkstra_kernel(g, s, t, "w");
}
qvx::algo::BidirectionalPathOutcome two_ended(const DiGraph& g, const std::string& s, const std::string& t) {
  return qvx::algo::bidirectional_dijkstra_kernel_directed(g, s, t, "w");
}
qvx::algo::PairOutcome astar(const Graph& g, const std::string& s, const std::string& t,
                             qvx::algo::AstarHeuristic& h) {
  return qvx::algo::astar_kernel(g, s, t, "w", h);
}
qvx::algo::PairOutcome astar(const DiGraph& g, const std::string& s, const std::string& t,
                             qvx::algo::AstarHeuristic& h) {
  return qvx::algo::astar_kernel_directed(g, s, t, "w", h);
}

template <class Store>
void check_store_kind() {
  const Store large = random_store<Store>({"large", 99, 2000, 0, 8000, false});
  std::mt19937 pick(17);
  std::uniform_int_distribution<int> in_large(0, 1999);
  for (const GraphCase& c : kCases) {
    const Store g = random_store<Store>(c);
    std::uniform_int_distribution<int> node(0, c.n + c.isolated - 1);
    for (int round = 0; round < 40; ++round) {
      // a search of the large graph first: its stamps cover every slot of the small one
      const std::string ls = std::to_string(in_large(pick)), lt = std::to_string(in_large(pick));
      two_ended(large, ls, lt);
      astar(large, ls, lt, qvx::algo::zero_heuristic());
      const int a = node(pick), b = node(pick);
      const std::string sk = std::to_string(a), tk = std::to_string(b);
      const std::uint32_t s = index_of(g, a), t = index_of(g, b);
      const double want = distances(g, s)[t];
      SCOPED_TRACE(std::string(c.what) + ": " + sk + " -> " + tk);

      ZeroByObject fresh;
      const qvx::algo::PairOutcome former = astar(g, sk, tk, fresh);
      const qvx::algo::PairOutcome got = astar(g, sk, tk, qvx::algo::zero_heuristic());
      ASSERT_EQ(got.path.has_value(), former.path.has_value());
      EXPECT_EQ(got.path.has_value(), want != std::numeric_limits<double>::infinity());
      if (got.path) {
        EXPECT_EQ(got.path->nodes, former.path->nodes);
        EXPECT_EQ(got.path->length.value, former.path->length.value);
        EXPECT_EQ(got.path->length.float_is_exact(), former.path->length.float_is_exact());
        expect_lightest(g, *got.path, s, t, want);
      }

      const qvx::algo::BidirectionalPathOutcome o = two_ended(g, sk, tk);
      if (want == std::numeric_limits<double>::infinity()) {
        EXPECT_EQ(o.kind, Kind::NoPath);
        continue;
      }
      ASSERT_EQ(o.kind, Kind::Found);
      expect_lightest(g, *o.pair.path, s, t, want);
      // the same search again, straight after: the same answer
      const qvx::algo::BidirectionalPathOutcome again = two_ended(g, sk, tk);
      ASSERT_EQ(again.kind, Kind::Found);
      EXPECT_EQ(again.pair.path->nodes, o.pair.path->nodes);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(PairSearchState, GraphSearchesOnWarmScratchMatchFreshOnes) { check_store_kind<Graph>(); }
TEST(PairSearchState, DiGraphSearchesOnWarmScratchMatchFreshOnes) { check_store_kind<DiGraph>(); }

}  // namespace
