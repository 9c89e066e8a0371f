// The Edmonds-Karp kernels over both simple stores: the flows the canonical scan order reports, the
// capacity rule, the residual handed to the cut and tree builders, and, on random small graphs, the
// flow value, the cut and the Gomory-Hu tree checked against a minimum cut found by trying every
// node subset.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "algorithms/flow/flow.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/projections.hpp"
#include "runtime/attr_map.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;

using Arcs = std::vector<std::tuple<std::string, std::string, CgseValue>>;

// The map holds just the one entry under the name "capacity", which is the attribute name the flow
// kernels are told to read. Edges added with an empty map instead exercise the rule for a missing
// capacity.
AttrMap cap(const CgseValue& v) {
  AttrMap m;
  m.insert("capacity", v);
  return m;
}
CgseValue F(double x) { return CgseValue::from_float(x); }

// Listed nodes go in first and in list order, so `nodes` fixes the positions that cut sides are
// later compared against. Endpoints left out of the list are created by add_edge in the order the
// arcs name them, so with no list the first arc's source takes position 0.
template <class Store>
Store network(const Arcs& arcs, const std::vector<std::string>& nodes = {}) {
  Store g(CompatibilityMode::strict);
  for (const auto& n : nodes) g.add_node(n, {});
  for (const auto& [u, v, c] : arcs) g.add_edge(u, v, cap(c));
  return g;
}

// Edge flows carry node positions, which depend on insertion order. Turning them into names lets
// results from stores filled in different orders be compared. The key keeps the direction u to v,
// so flow reported the wrong way round on an undirected edge counts as a difference.
template <class Store>
std::map<std::pair<std::string, std::string>, double> flows_by_name(const Store& g, const MaxFlow& f) {
  std::map<std::pair<std::string, std::string>, double> out;
  for (const EdgeFlow& e : f.edge_flows)
    out[{std::string(*g.node_table().name_at(e.u)), std::string(*g.node_table().name_at(e.v))}] = e.amount;
  return out;
}

// The narrower edge decides: min(3, 2) = 2 units pass along a, b, c. Each undirected edge must
// appear once, keyed in the direction the flow crosses it, with no entry for the opposite
// direction.
TEST(FlowKernel, UndirectedPathReportsEachEdgeOnceInItsDirection) {
  const auto g = network<qvx_classes::Graph>({{"a", "b", F(3)}, {"b", "c", F(2)}});
  const auto r = maximum_flow_kernel(g, "a", "c", "capacity");
  ASSERT_TRUE(r.output);
  EXPECT_EQ(r.output->value.flow_value, 2.0);
  const auto f = flows_by_name(g, r.output->value);
  const std::map<std::pair<std::string, std::string>, double> want{{{"a", "b"}, 2.0}, {{"b", "c"}, 2.0}};
  EXPECT_EQ(f, want);
  EXPECT_EQ(r.output->algorithm, "edmonds_karp_max_flow");
  EXPECT_EQ(r.output->complexity, "O(|V| * |E|^2)");
}

// Two equally short paths compete for the single unit that 5 -> 99 lets through, so the scan order
// alone picks the winner. By bytes "10" sorts before "2", hence the path through 10 carries the
// unit. The second turn reverses both the node list and the arcs, and the answer must not move.
TEST(FlowKernel, ScanOrderFollowsKeyBytesWhateverTheInsertionOrder) {
  Arcs arcs{{"0", "2", F(1)}, {"0", "10", F(1)}, {"2", "5", F(1)}, {"10", "5", F(1)}, {"5", "99", F(1)}};
  for (int turn = 0; turn < 2; ++turn) {
    const auto g = network<qvx_classes::DiGraph>(arcs, turn == 0 ? std::vector<std::string>{"0", "2", "10", "5", "99"}
                                                                 : std::vector<std::string>{"99", "5", "10", "2", "0"});
    const auto r = maximum_flow_kernel(g, "0", "99", "capacity");
    ASSERT_TRUE(r.output);
    EXPECT_EQ(r.output->value.flow_value, 1.0);
    const std::map<std::pair<std::string, std::string>, double> want{
        {{"0", "10"}, 1.0}, {{"10", "5"}, 1.0}, {{"5", "99"}, 1.0}};
    EXPECT_EQ(flows_by_name(g, r.output->value), want);
    std::reverse(arcs.begin(), arcs.end());
  }
}

// One unit goes s, u, v, t. The u -> v arc keeps 3 - 1 = 2, and v -> u rises to 2 + 1 = 3, because
// the stored reverse arc's own capacity and the undo capacity share one cell. The reported flows
// still leave v -> u out, since nothing was sent along it.
TEST(FlowKernel, OwnReverseEdgeKeepsItsCapacityInTheResidual) {
  const auto g = network<qvx_classes::DiGraph>({{"u", "v", F(3)}, {"v", "u", F(2)}, {"s", "u", F(1)}, {"v", "t", F(5)}});
  const auto f = maximum_flow_kernel(g, "s", "t", "capacity");
  ASSERT_TRUE(f.output);
  const auto flows = flows_by_name(g, f.output->value);
  EXPECT_EQ(flows.count({"v", "u"}), 0u);
  EXPECT_EQ(flows.at({"u", "v"}), 1.0);
  // With false as the last argument the edge flow list comes back empty, while the residual is
  // there to be read.
  const auto r = edmonds_karp_max_flow(g, "s", "t", "capacity", false);
  ASSERT_TRUE(r.output && r.output->value.residual);
  const IndexedResidual& res = *r.output->value.residual;
  EXPECT_TRUE(r.output->value.edge_flows.empty());
  // The residual is indexed by rank in sorted name order, not by store position, so cells are
  // looked up through rank_of.
  EXPECT_EQ(res.names, (std::vector<std::string>{"s", "t", "u", "v"}));
  EXPECT_EQ(res.at(*res.rank_of("u"), *res.rank_of("v")), 2.0);
  EXPECT_EQ(res.at(*res.rank_of("v"), *res.rank_of("u")), 3.0);
  // t -> v was created by the augmentation; s has no reverse arc from u until flow crosses.
  EXPECT_EQ(res.at(*res.rank_of("t"), *res.rank_of("v")), 1.0);
  EXPECT_EQ(res.at(*res.rank_of("u"), *res.rank_of("s")), 1.0);
  // A pair that had no arc and was never crossed has no value at all, which differs from an arc
  // whose remaining capacity is 0.
  EXPECT_FALSE(res.at(*res.rank_of("t"), *res.rank_of("s")));
}

// The expected order is that of std::string comparison, which goes through all bytes as unsigned
// values: a prefix sorts before the longer key, and \xc3 sorts after ASCII. A ranking that
// compared only a leading chunk of the key could not separate the two names ending in i and j.
TEST(FlowKernel, ResidualRanksFollowWholeKeyBytes) {
  // Keys that agree on their first eight bytes, a key that is a prefix of another, high bytes.
  const std::vector<std::string> nodes{"str:9:abcdefghj", "str:9:abcdefghi", "str:1:a", "str:10:abcdefghij",
                                       "str:8:abcdefgh", "-1", "(1, 2)", "10", "2", "str:2:\xc3\xa9", "str:8:abcdefg"};
  qvx_classes::Graph g(CompatibilityMode::strict);
  for (const auto& n : nodes) g.add_node(n, {});
  // The nodes form a chain of edges without a capacity, each counting as 1, so the flow from the
  // first to the last is 1 whatever the ranks are.
  for (std::size_t i = 1; i < nodes.size(); ++i) g.add_edge(nodes[i - 1], nodes[i], {});
  const auto r = edmonds_karp_max_flow(g, nodes.front(), nodes.back(), "capacity", false);
  ASSERT_TRUE(r.output && r.output->value.residual);
  std::vector<std::string> sorted = nodes;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(r.output->value.residual->names, sorted);
  EXPECT_EQ(r.output->value.flow_value, 1.0);
}

template <class Store>
void with_a_hole() {
  // A removed node leaves a hole: rows are read through the dense copy, edges by their endpoints.
  auto g = network<Store>({{"s", "x", F(9)}, {"s", "a", F(2)}, {"a", "t", F(5)}, {"x", "t", F(9)}, {"s", "b", F(1)},
                           {"b", "t", F(4)}});
  // Had x remained, the path s, x, t would add 9. Without it the flow is min(2, 5) through a plus
  // min(1, 4) through b, which makes 3.
  ASSERT_TRUE(g.remove_node("x"));
  const auto r = maximum_flow_kernel(g, "s", "t", "capacity");
  ASSERT_TRUE(r.output);
  EXPECT_EQ(r.output->value.flow_value, 3.0);
  const std::map<std::pair<std::string, std::string>, double> want{
      {{"s", "a"}, 2.0}, {{"a", "t"}, 2.0}, {{"s", "b"}, 1.0}, {{"b", "t"}, 1.0}};
  EXPECT_EQ(flows_by_name(g, r.output->value), want);
  // Both edges out of s are full, while a and b keep 3 units of room towards t. They therefore
  // fall on the sink side and leave only s, at position 0, on the source side.
  EXPECT_EQ(edmonds_karp_minimum_cut(g, "s", "t", "capacity").output->value.source_side,
            (std::vector<std::uint64_t>{0}));
}

TEST(FlowKernel, StoreWithHoles) {
  with_a_hole<qvx_classes::Graph>();
  with_a_hole<qvx_classes::DiGraph>();
}

// Equal terminals give a successful result of 0 without scanning an edge, and an unconnected sink
// gives 0 with no edge flows. When both terminals are absent the source is the one named in
// `missing`; the sink is named only when the source exists.
TEST(FlowKernel, TerminalsAndCounters) {
  const auto g = network<qvx_classes::Graph>({{"a", "b", F(1)}}, {"z"});
  const auto same = maximum_flow_kernel(g, "a", "a", "capacity");
  ASSERT_TRUE(same.output);
  EXPECT_EQ(same.output->value.flow_value, 0.0);
  EXPECT_EQ(std::tie(same.output->nodes_touched, same.output->edges_scanned, same.output->queue_peak),
            std::make_tuple(1u, 0u, 1u));
  EXPECT_EQ(maximum_flow_kernel(g, "x", "y", "capacity").missing, "x");
  EXPECT_EQ(maximum_flow_kernel(g, "a", "y", "capacity").missing, "y");
  const auto apart = maximum_flow_kernel(g, "a", "z", "capacity");
  ASSERT_TRUE(apart.output);
  EXPECT_EQ(apart.output->value.flow_value, 0.0);
  EXPECT_TRUE(apart.output->value.edge_flows.empty());
  // One search: a, then b found, one arc each way scanned.
  EXPECT_EQ(std::tie(apart.output->nodes_touched, apart.output->edges_scanned, apart.output->queue_peak),
            std::make_tuple(2u, 2u, 1u));
}

// NaN marks a refusal because no usable capacity can produce it as a flow value. It compares
// unequal even to itself, so the marker has to be read with std::isnan.
struct CapacityCase {
  const char* name;
  CgseValue value;
  double expected;  // NaN: refused
};

class FlowCapacity : public ::testing::TestWithParam<CapacityCase> {};

// On a single edge a-b the flow value is the capacity as the kernel read it. A refusal has to name
// both endpoints and hand back the stored value, with no output beside it, and the tree kernel has
// to refuse the same graph.
TEST_P(FlowCapacity, ReadOrRefused) {
  const CapacityCase& c = GetParam();
  const auto g = network<qvx_classes::Graph>({{"a", "b", c.value}});
  const auto r = maximum_flow_kernel(g, "a", "b", "capacity");
  if (std::isnan(c.expected)) {
    ASSERT_TRUE(r.unusable);
    EXPECT_EQ(std::tie(r.unusable->u, r.unusable->v), std::make_tuple(std::string("a"), std::string("b")));
    const CgseValue& got = r.unusable->stored;
    // A NaN capacity fails the equality check even when it was returned intact, so that case is
    // accepted when both the returned and the given value are NaN.
    EXPECT_TRUE(got == c.value || (got.is_float() && std::isnan(got.as_float()) && std::isnan(c.value.as_float())));
    EXPECT_FALSE(r.output);
    EXPECT_TRUE(gomory_hu_tree_kernel(g, "capacity").unusable);
  } else {
    ASSERT_TRUE(r.output);
    EXPECT_EQ(r.output->value.flow_value, c.expected);
  }
}

// The value has two uses: as the expected result it means refused, and as a capacity it is a real
// NaN stored on an edge.
const double kRefused = std::numeric_limits<double>::quiet_NaN();
// Text counts when it parses as a finite number, as "2.5" does, but a leading blank or "inf" is
// refused. Negative zero passes as 0 although -3 does not. The case names become part of the test
// names, so they must be unique and made of characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Values, FlowCapacity,
    ::testing::Values(CapacityCase{"true", CgseValue::from_bool(true), 1.0},
                      CapacityCase{"false", CgseValue::from_bool(false), 0.0},
                      CapacityCase{"int", CgseValue::from_int(4), 4.0},
                      CapacityCase{"text", CgseValue::from_string("2.5"), 2.5},
                      CapacityCase{"negzero", F(-0.0), 0.0},
                      CapacityCase{"blank", CgseValue::from_string(" 2"), kRefused},
                      CapacityCase{"inftext", CgseValue::from_string("inf"), kRefused},
                      CapacityCase{"inf", F(std::numeric_limits<double>::infinity()), kRefused},
                      CapacityCase{"nan", F(kRefused), kRefused}, CapacityCase{"negative", F(-3), kRefused},
                      CapacityCase{"map", CgseValue::from_map(AttrMap()), kRefused}),
    [](const auto& info) { return std::string(info.param.name); });

// Each edge counts as 1, so one unit goes by way of a and one goes directly, 2 in all.
TEST(FlowKernel, MissingCapacityIsOne) {
  qvx_classes::Graph g(CompatibilityMode::strict);
  g.add_edge("s", "a", {});
  g.add_edge("a", "t", {});
  g.add_edge("s", "t", {});
  EXPECT_EQ(maximum_flow_kernel(g, "s", "t", "capacity").output->value.flow_value, 2.0);
}

// The sides are split by who can still reach the sink, not by what the source can still reach.
// Both arcs are full after one unit, so a cannot reach t and stays with s, as does the isolated
// node 3. Splitting from the source would have given {0} alone.
TEST(FlowCut, SinkSideIsWhatStillReachesTheSink) {
  const auto g = network<qvx_classes::DiGraph>({{"s", "a", F(1)}, {"a", "t", F(1)}}, {"s", "a", "t", "lone"});
  const auto r = edmonds_karp_minimum_cut(g, "s", "t", "capacity");
  ASSERT_TRUE(r.output);
  EXPECT_EQ(r.output->value.cut_value, 1.0);
  EXPECT_EQ(r.output->value.source_side, (std::vector<std::uint64_t>{0, 1, 3}));
  EXPECT_EQ(r.output->value.sink_side, (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(r.output->algorithm, "edmonds_karp_minimum_cut");
  // With equal terminals the source side is that node by itself and the others go to the sink
  // side.
  const auto same = edmonds_karp_minimum_cut(g, "a", "a", "capacity");
  EXPECT_EQ(same.output->value.source_side, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(same.output->value.sink_side, (std::vector<std::uint64_t>{0, 2, 3}));
}

// Each leaf's minimum cut against 0 is its own edge, so the tree repeats the star with the
// capacities stored as "weight". A graph without nodes gives an empty tree, not an absent one.
TEST(GomoryHu, StarAndComponents) {
  const auto star = network<qvx_classes::Graph>({{"0", "1", F(1)}, {"0", "2", F(5)}, {"0", "3", F(5)}});
  const auto t = gomory_hu_tree_kernel(star, "capacity");
  ASSERT_TRUE(t.tree);
  const auto edges = t.tree->edges_in_store_order();
  ASSERT_EQ(edges.size(), 3u);
  // In insertion order (b = 1, 2, 3), each b joined to 0: leaf 2 lies on 0's side of the cut 1 | 0.
  const std::vector<std::pair<std::string, std::string>> want{{"0", "1"}, {"0", "2"}, {"0", "3"}};
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(std::make_pair(std::string(edges[i].u), std::string(edges[i].v)), want[i]);
  EXPECT_EQ(t.tree->edge_attrs("2", "0")->get("weight")->as_float(), 5.0);
  qvx_classes::Graph empty(CompatibilityMode::strict);
  EXPECT_EQ(gomory_hu_tree_kernel(empty, "capacity").tree->node_count(), 0u);
}

// Minimum s-t cut by every subset holding s and not t (directed: arcs leaving the set).
template <class Store>
double brute_cut(const std::vector<std::tuple<int, int, double>>& arcs, int n, int s, int t, bool directed) {
  // As s and t differ, the subset {s} always qualifies and infinity never survives the loop. The
  // callers use at most 7 nodes, which keeps this to 128 subsets per pair.
  double best = std::numeric_limits<double>::infinity();
  for (int mask = 0; mask < (1 << n); ++mask) {
    // The shift binds tighter than &, so each test reads one bit of the mask: s must be in the
    // subset and t must not.
    if (!(mask >> s & 1) || (mask >> t & 1)) continue;
    double c = 0.0;
    for (const auto& [u, v, w] : arcs) {
      const bool iu = mask >> u & 1, iv = mask >> v & 1;
      if (iu && !iv) c += w;
      // An undirected edge counts whichever end is inside. The two conditions exclude each other,
      // so its weight is added at most once.
      if (!directed && iv && !iu) c += w;
    }
    best = std::min(best, c);
  }
  return best;
}

// For every ordered pair of terminals this checks the flow value, the cut and flow conservation
// against brute_cut. The `directed` flag must agree with the store type, because it decides how
// pairs are deduplicated and how crossing edges are counted.
template <class Store>
void random_networks(bool directed) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    const int n = 2 + static_cast<int>(rng() % 6);
    std::vector<std::tuple<int, int, double>> arcs;
    std::map<std::pair<int, int>, bool> seen;
    Store g(CompatibilityMode::strict);
    std::vector<std::string> names;
    // 7 and 11 share no factor, so the names are distinct for these sizes: 0, 7, 3, 10, 6, 2, 9.
    // Their byte order differs from the insertion order, while node i still sits at position i,
    // which the sink and net arrays below rely on.
    for (int i = 0; i < n; ++i) names.push_back(std::to_string((i * 7) % 11));
    for (const auto& nm : names) g.add_node(nm, {});
    for (int k = 0; k < 2 * n; ++k) {
      int u = static_cast<int>(rng() % n), v = static_cast<int>(rng() % n);
      if (u == v) continue;
      // Ordering the ends makes u-v and v-u the same pair for an undirected store. A pair let
      // through twice would be counted twice in arcs while the simple store holds one edge.
      if (!directed && u > v) std::swap(u, v);
      if (seen[{u, v}]) continue;
      seen[{u, v}] = true;
      // Capacities are the whole numbers 0 to 3, so the double sums are exact and can be compared
      // with ==. Zero is included on purpose for edges that exist but carry nothing.
      const double w = static_cast<double>(rng() % 4);
      arcs.emplace_back(u, v, w);
      g.add_edge(names[u], names[v], cap(F(w)));
    }
    for (int s = 0; s < n; ++s)
      for (int t = 0; t < n; ++t) {
        if (s == t) continue;
        const double want = brute_cut<Store>(arcs, n, s, t, directed);
        const auto f = maximum_flow_kernel(g, names[s], names[t], "capacity");
        ASSERT_EQ(f.output->value.flow_value, want) << round << " " << s << " " << t;
        const auto c = edmonds_karp_minimum_cut(g, names[s], names[t], "capacity");
        ASSERT_EQ(c.output->value.cut_value, want);
        // The reported sides cut exactly the flow value.
        std::vector<bool> sink(n, false);
        for (auto i : c.output->value.sink_side) sink[i] = true;
        double across = 0.0;
        for (const auto& [u, v, w] : arcs) {
          if (!sink[u] && sink[v]) across += w;
          if (!directed && sink[u] && !sink[v]) across += w;
        }
        ASSERT_EQ(across, want);
        ASSERT_TRUE(sink[t] && !sink[s]);
        // Conservation of the reported flows at every inner node.
        std::vector<double> net(n, 0.0);
        // Positions index `net` directly. Each flow leaves e.u and enters e.v, so an inner node
        // must balance to 0 and the sink must end up with the whole flow value.
        for (const EdgeFlow& e : f.output->value.edge_flows) {
          net[e.u] -= e.amount;
          net[e.v] += e.amount;
        }
        for (int i = 0; i < n; ++i)
          if (i != s && i != t) { ASSERT_EQ(net[i], 0.0); }
        ASSERT_EQ(net[t], want);
      }
    // The tree is checked for undirected graphs only. The else is needed: as the discarded branch
    // it is not instantiated for the directed store, whereas code placed after the if would still
    // be compiled for it.
    if constexpr (!std::is_same_v<Store, qvx_classes::Graph>) continue;
    else {
      // The tree's path minimum is every pair's flow value.
      const auto tree = gomory_hu_tree_kernel(g, "capacity");
      ASSERT_TRUE(tree.tree);
      // The tree spans all nodes even when the random graph falls apart. Two nodes in different
      // components have a brute-force cut of 0, so the path between them must contain an edge of
      // weight 0.
      ASSERT_EQ(tree.tree->edge_count(), static_cast<std::uint64_t>(n - 1));
      for (int s = 0; s < n; ++s)
        for (int t = s + 1; t < n; ++t) {
          const auto via = edmonds_karp_max_flow(*tree.tree, names[s], names[t], "weight", false);
          // The one path of a tree carries its least edge.
          ASSERT_EQ(via.output->value.flow_value, brute_cut<Store>(arcs, n, s, t, false));
        }
    }
  }
}

TEST(FlowRandom, UndirectedAgainstEverySubset) { random_networks<qvx_classes::Graph>(false); }
TEST(FlowRandom, DirectedAgainstEverySubset) { random_networks<qvx_classes::DiGraph>(true); }

// Parallel edges are added per direction: 3 + 5 = 8 from u to v, and 1 + 1 = 2 from v to u, where
// a missing capacity counts as 1.
TEST(CapacitySum, ParallelEdgesAddUpOrCarryTheFirstUnusable) {
  qvx_classes::MultiDiGraph m(CompatibilityMode::strict);
  m.add_edge("u", "v", 0, cap(F(3)));
  m.add_edge("u", "v", 1, cap(F(5)));
  m.add_edge("v", "u", 0, {});
  m.add_edge("v", "u", 1, {});
  const qvx_classes::DiGraph d = qvx_classes::project_multidigraph_capacity_sum(m, "capacity");
  EXPECT_EQ(d.edge_attrs("u", "v")->get("capacity")->as_float(), 8.0);
  EXPECT_EQ(d.edge_attrs("v", "u")->get("capacity")->as_float(), 2.0);
  EXPECT_EQ(maximum_flow_kernel(d, "u", "v", "capacity").output->value.flow_value, 8.0);

  qvx_classes::MultiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", 0, cap(F(1)));
  g.add_edge("b", "a", 1, cap(CgseValue::from_string("x")));
  g.add_edge("a", "b", 2, cap(F(kRefused)));
  const qvx_classes::Graph p = qvx_classes::project_multigraph_capacity_sum(g, "capacity");
  // One unusable capacity spoils the whole sum. The edge carries the first one met, the text "x",
  // and not the later NaN, so the kernel then refuses the projected graph as it would refuse the
  // value itself.
  EXPECT_EQ(p.edge_attrs("a", "b")->get("capacity")->as_string(), "x");
  EXPECT_TRUE(maximum_flow_kernel(p, "a", "b", "capacity").unusable);
}

}  // namespace

// The network kept between calls on one store answers, after each change, as a store built afresh
// from what the changed store holds (compared by names: the fresh store's node order differs).
template <class Store>
void kept_network_follows_changes() {
  // This decides whether `key` may swap the ends: a directed store keeps u -> v and v -> u as
  // separate entries, an undirected one has a single entry for both.
  constexpr bool directed = std::is_same_v<Store, qvx_classes::DiGraph>;
  std::mt19937 rng(20240611);
  for (int round = 0; round < 40; ++round) {
    std::map<std::pair<std::string, std::string>, double> arcs;
    std::vector<std::string> nodes;
    for (int i = 0; i < 7; ++i) nodes.push_back(std::to_string(i));
    const auto key = [&](std::string u, std::string v) {
      if (!directed && v < u) std::swap(u, v);
      return std::make_pair(u, v);
    };
    Store g(CompatibilityMode::strict);
    for (const auto& x : nodes) g.add_node(x, {});
    const auto pick = [&] { return nodes[rng() % nodes.size()]; };
    // Repeated pairs are welcome here. The later capacity replaces the earlier one both in the
    // store and in `arcs`, so the two stay in step. Self-loops can occur too.
    for (int e = 0; e < 12; ++e) {
      const std::string u = pick(), v = pick();
      const double c = 1 + static_cast<double>(rng() % 4);
      g.add_edge(u, v, cap(F(c)));
      arcs[key(u, v)] = c;
    }
    // Queries g, which has been asked before, and a store newly built from `nodes` and `arcs`,
    // then compares flow value, edge flows, value-only result and cut. Every change to g must be
    // mirrored in those two containers before this is called. A failed ASSERT leaves only the
    // lambda, not the whole test.
    const auto same_answers = [&](const char* step) {
      Store fresh(CompatibilityMode::strict);
      for (const auto& x : nodes) fresh.add_node(x, {});
      for (const auto& [uv, c] : arcs) fresh.add_edge(uv.first, uv.second, cap(F(c)));
      const auto got = maximum_flow_kernel(g, "0", "1", "capacity");
      const auto want = maximum_flow_kernel(fresh, "0", "1", "capacity");
      ASSERT_TRUE(got.output && want.output) << step;
      EXPECT_EQ(got.output->value.flow_value, want.output->value.flow_value) << step;
      EXPECT_EQ(flows_by_name(g, got.output->value), flows_by_name(fresh, want.output->value)) << step;
      EXPECT_EQ(maximum_flow_value_kernel(g, "0", "1", "capacity").output->value.flow_value,
                want.output->value.flow_value)
          << step;
      // Positions in the two stores need not agree, so the source side is compared as a sorted
      // list of names.
      const auto sides = [](const auto& store, const MinimumCut& cut) {
        std::vector<std::string> out;
        for (const auto i : cut.source_side) out.emplace_back(*store.node_table().name_at(i));
        std::sort(out.begin(), out.end());
        return out;
      };
      EXPECT_EQ(sides(g, edmonds_karp_minimum_cut(g, "0", "1", "capacity").output->value),
                sides(fresh, edmonds_karp_minimum_cut(fresh, "0", "1", "capacity").output->value))
          << step;
    };
    // Asking once before any change gives the store a network to keep, so the changes that follow
    // meet one already built.
    same_answers("first");
    for (int step = 0; step < 6; ++step) {
      switch (rng() % 4) {
        case 0: {  // a capacity changed in place
          if (arcs.empty()) break;
          auto it = std::next(arcs.begin(), static_cast<std::ptrdiff_t>(rng() % arcs.size()));
          // The new capacity is 5 to 7 and the starting ones are 1 to 4, so the first such change
          // to an edge always alters its value.
          it->second = 5 + static_cast<double>(rng() % 3);
          g.add_edge(it->first.first, it->first.second, cap(F(it->second)));
          same_answers("capacity");
          break;
        }
        // The pair may be new, in which case the edge set grows, or already present, in which case
        // its capacity becomes 2. The assignment to `arcs` covers both.
        case 1: {
          const std::string u = pick(), v = pick();
          g.add_edge(u, v, cap(F(2)));
          arcs[key(u, v)] = 2;
          same_answers("add");
          break;
        }
        case 2: {
          if (arcs.empty()) break;
          auto it = std::next(arcs.begin(), static_cast<std::ptrdiff_t>(rng() % arcs.size()));
          ASSERT_TRUE(g.remove_edge(it->first.first, it->first.second));
          arcs.erase(it);
          same_answers("remove edge");
          break;
        }
        default: {
          if (nodes.size() <= 3) break;
          // Indices 0 and 1 are skipped, so the terminals "0" and "1" always survive, and the size
          // check above keeps at least one other node. The name is copied because the erase below
          // destroys the element it came from.
          const std::string x = nodes[2 + rng() % (nodes.size() - 2)];
          ASSERT_TRUE(g.remove_node(x));
          nodes.erase(std::find(nodes.begin(), nodes.end(), x));
          // Removing a node takes its edges with it, so the model has to drop every arc that
          // touches x or the fresh store would bring the node back.
          std::erase_if(arcs, [&](const auto& a) { return a.first.first == x || a.first.second == x; });
          same_answers("remove node");
        }
      }
    }
  }
}

TEST(FlowKernel, KeptNetworkFollowsEveryChange) {
  kept_network_follows_changes<qvx_classes::Graph>();
  kept_network_follows_changes<qvx_classes::DiGraph>();
}
