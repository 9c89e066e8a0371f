// The cost network read from the directed stores (supplies in node order across holes, one arc per
// edge or keyed edge, self-loops dropped, the value rule and its first refusal), and both minimum-
// cost flow kernels against the optimum found by trying every integer flow of small networks.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "algorithms/flow/flow.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/error.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using What = UnusableFlowValue::What;

// The elements of an initializer list are const, so each value is copied into the map; the lists
// here are small enough for that not to matter.
AttrMap attrs(std::initializer_list<std::pair<const char*, CgseValue>> items) {
  AttrMap m;
  for (const auto& [k, v] : items) m.insert(k, v);
  return m;
}
// The stored type matters to the value rule under test, so each case picks it explicitly: S("2")
// has to be parsed as text while I(2) is already a number.
CgseValue I(std::int64_t x) { return CgseValue::from_int(x); }
CgseValue F(double x) { return CgseValue::from_float(x); }
CgseValue S(const char* s) { return CgseValue::from_string(s); }

// Supply is the negated demand: a's -2 becomes 2.0, the text "2" on b becomes -2.0, and c without
// a demand gives -0.0, which compares equal to 0.0. Once "gone" is removed, a, b and c take the
// indices 0, 1 and 2, and its demand of 9 must not appear.
TEST(CostNetwork, DiGraphSuppliesAcrossAHoleAndArcsInEdgeOrder) {
  qvx_classes::DiGraph g(CompatibilityMode::strict);
  g.add_node("gone", attrs({{"demand", I(9)}}));
  g.add_node("a", attrs({{"demand", I(-2)}}));
  g.add_node("b", attrs({{"demand", S("2")}}));
  g.add_node("c", {});
  g.add_edge("a", "b", attrs({{"capacity", I(4)}, {"weight", F(1.5)}}));
  // The capacity "x" would be refused if it were read, so the check that nothing is unusable also
  // proves that the loop is skipped before its values are looked at.
  g.add_edge("a", "a", attrs({{"capacity", S("x")}}));  // a self-loop is never read
  g.add_edge("b", "c", {});
  const double inf = std::numeric_limits<double>::infinity();
  // An explicit infinity stays infinity, while a missing capacity becomes the largest finite
  // double; the checks below tell the two apart. A boolean weight of true counts as 1.
  g.add_edge("c", "a", attrs({{"capacity", F(inf)}, {"weight", CgseValue::from_bool(true)}}));
  g.remove_node("gone");
  const CostNetworkSetup s = min_cost_network(g, "demand", "capacity", "weight");
  ASSERT_FALSE(s.unusable);
  EXPECT_EQ(s.network.supply, (std::vector<double>{2.0, -2.0, -0.0}));
  ASSERT_EQ(s.network.arcs.size(), 3u);
  const auto& arcs = s.network.arcs;
  EXPECT_EQ(arcs[0].tail, 0u);
  EXPECT_EQ(arcs[0].head, 1u);
  EXPECT_EQ(arcs[0].capacity, 4.0);
  EXPECT_EQ(arcs[0].cost, 1.5);
  EXPECT_EQ(arcs[1].capacity, std::numeric_limits<double>::max());  // missing: infinite
  EXPECT_EQ(arcs[1].cost, 0.0);
  EXPECT_EQ(arcs[2].tail, 2u);
  EXPECT_EQ(arcs[2].capacity, std::numeric_limits<double>::infinity());
  EXPECT_EQ(arcs[2].cost, 1.0);
}

// The two u -> v edges must stay separate arcs, as they differ in price. Of the 3 units demanded,
// 1 fits on the edge costing 1 and the other 2 pay 3 each, so the total is 1 + 6 = 7. With x
// removed, u has index 0 and v has index 1.
TEST(CostNetwork, MultiDiGraphKeepsEveryParallelEdge) {
  qvx_classes::MultiDiGraph g(CompatibilityMode::strict);
  g.add_node("x", {});
  g.add_node("u", attrs({{"demand", I(-3)}}));
  g.add_node("v", attrs({{"demand", I(3)}}));
  g.add_edge("u", "v", std::nullopt, attrs({{"capacity", I(5)}, {"weight", I(3)}}));
  g.add_edge("u", "v", std::nullopt, attrs({{"capacity", I(1)}, {"weight", I(1)}}));
  g.add_edge("v", "u", std::nullopt, attrs({{"weight", I(7)}}));
  g.remove_node("x");
  const CostNetworkSetup s = min_cost_network(g, "demand", "capacity", "weight");
  ASSERT_FALSE(s.unusable);
  ASSERT_EQ(s.network.arcs.size(), 3u);
  EXPECT_EQ(s.network.arcs[0].cost, 3.0);
  EXPECT_EQ(s.network.arcs[1].capacity, 1.0);
  EXPECT_EQ(s.network.arcs[2].tail, 1u);
  EXPECT_EQ(s.network.arcs[2].head, 0u);
  const auto r = min_cost_flow_kernel(s.network);
  ASSERT_EQ(r.value.status, MinCostStatus::Optimal);
  EXPECT_EQ(r.value.arc_flow, (std::vector<double>{2.0, 1.0, 0.0}));
  EXPECT_EQ(r.value.total_cost, 7.0);
}

struct Refusal {
  // Exactly one of the two pointers is set in each case, and it decides whether the value goes on
  // the node or on the edge. This one is only tested for null; the key itself is written out where
  // the node is added.
  const char* node_demand;  // stored under "demand" on node m
  const char* edge_attr;    // name set on edge m -> b
  CgseValue value;
  What what;
};

TEST(CostNetwork, FirstUnusableValueIsReported) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Refusal> cases = {
      {"demand", nullptr, S("abc"), What::Demand},
      {"demand", nullptr, F(nan), What::Demand},
      {"demand", nullptr, F(-inf), What::Demand},
      {"demand", nullptr, CgseValue::from_map(attrs({{"k", I(1)}})), What::Demand},
      {nullptr, "capacity", S("abc"), What::Capacity},
      {nullptr, "capacity", F(nan), What::Capacity},
      {nullptr, "capacity", I(-1), What::Capacity},
      {nullptr, "weight", S(" 1"), What::Weight},
      {nullptr, "weight", F(inf), What::Weight},
  };
  for (const Refusal& c : cases) {
    qvx_classes::DiGraph g(CompatibilityMode::strict);
    g.add_node("a", attrs({{"demand", I(-1)}}));
    g.add_node("m", c.node_demand ? attrs({{"demand", c.value}}) : AttrMap{});
    g.add_node("b", attrs({{"demand", I(1)}}));
    // This weight is unusable in every case and sits on the first edge, so the first call shows
    // the reading order: a bad demand on m still wins, while a bad capacity or weight on m -> b is
    // hidden behind it.
    g.add_edge("a", "m", attrs({{"weight", S("inf")}}));  // read after every demand
    g.add_edge("m", "b", c.edge_attr ? attrs({{c.edge_attr, c.value}}) : AttrMap{});
    const CostNetworkSetup s = min_cost_network(g, "demand", "capacity", "weight");
    ASSERT_TRUE(s.unusable);
    EXPECT_EQ(s.unusable->what, c.what == What::Demand ? What::Demand : What::Weight);
    // A bad demand concerns one node, so its name goes in u and v stays empty; an edge fault fills
    // both.
    if (c.what == What::Demand) {
      EXPECT_EQ(s.unusable->u, "m");
      EXPECT_TRUE(s.unusable->v.empty());
    } else {
      EXPECT_EQ(s.unusable->u, "a");  // a -> m's infinite weight comes first in edge order
    }
    // Adding the existing edge again overwrites its weight with a usable one. The value of the
    // case is now the first bad one, so the second call must report exactly its kind and place.
    g.add_edge("a", "m", attrs({{"weight", I(1)}}));
    const CostNetworkSetup t = min_cost_network(g, "demand", "capacity", "weight");
    ASSERT_TRUE(t.unusable);
    EXPECT_EQ(t.unusable->what, c.what);
    if (c.what != What::Demand) {
      EXPECT_EQ(t.unusable->u, "m");
      EXPECT_EQ(t.unusable->v, "b");
    }
  }
}

// ---- both kernels against every integer flow of a small network ----

struct Instance {
  // Demand is net inflow, so a negative entry is a supply. The four vectors after it run in
  // parallel, with entry k describing arc k.
  std::vector<std::int64_t> demand;
  std::vector<std::uint64_t> src, tgt;
  std::vector<std::int64_t> cap, wt;
};

// The least cost of an integer flow meeting the demands, or none.
std::optional<std::int64_t> brute_force(const Instance& in) {
  const std::size_t m = in.src.size();
  std::vector<std::int64_t> x(m, 0);
  std::optional<std::int64_t> best;
  while (true) {
    std::vector<std::int64_t> net(in.demand.size(), 0);
    std::int64_t cost = 0;
    for (std::size_t k = 0; k < m; ++k) {
      net[in.tgt[k]] += x[k];
      net[in.src[k]] -= x[k];
      cost += x[k] * in.wt[k];
    }
    // A flow counts only if every node balances exactly. If none does, best stays empty, which
    // callers read as infeasible.
    if (net == in.demand && (!best || cost < *best)) best = cost;
    // The flow vector counts up like an odometer whose digit k runs from 0 to cap[k]: full digits
    // return to 0 and carry into the next. With capacities {1, 2} it visits 00, 10, 01, 11, 02,
    // 12, and then every digit is full and the search ends. Random instances have at most six arcs
    // of capacity 3, so at most 4^6 = 4096 flows are tried.
    std::size_t k = 0;
    while (k < m && x[k] == in.cap[k]) x[k++] = 0;
    if (k == m) return best;
    ++x[k];
  }
}

Instance random_instance(std::mt19937_64& rng, bool negative_costs) {
  Instance in;
  const std::size_t n = 2 + rng() % 3;
  in.demand.assign(n, 0);
  const std::size_t m = 1 + rng() % 6;
  for (std::size_t k = 0; k < m; ++k) {
    const std::uint64_t u = rng() % n;
    std::uint64_t v = rng() % (n - 1);
    // The head is drawn from n - 1 values and shifted past the tail, which rules out self-loops
    // without redrawing. With n = 3 and u = 1, the draws 0 and 1 become 0 and 2. Parallel arcs
    // remain possible.
    if (v >= u) ++v;
    in.src.push_back(u);
    in.tgt.push_back(v);
    in.cap.push_back(static_cast<std::int64_t>(rng() % 4));
    // The cast comes before the subtraction so that the result can go negative: weights run from
    // -3 to 3, or from 0 to 6 without negative costs.
    in.wt.push_back(static_cast<std::int64_t>(rng() % 7) - (negative_costs ? 3 : 0));
  }
  // Each move takes d from one node and gives it to another, so the demands always sum to zero; if
  // a and b coincide, the move cancels out. Infeasible instances therefore come from arcs that are
  // missing or too narrow, not from unbalanced totals.
  for (int i = 0, moves = 1 + static_cast<int>(rng() % 4); i < moves; ++i) {
    const std::size_t a = rng() % n, b = rng() % n;
    const std::int64_t d = 1 + static_cast<std::int64_t>(rng() % 3);
    in.demand[a] -= d;
    in.demand[b] += d;
  }
  return in;
}

// Several flows can share the least cost, so callers compare costs with the reference and use this
// to check the flow itself: each arc within its bounds and each node's net inflow equal to its
// demand. x must follow the arc order of the instance.
void expect_feasible(const Instance& in, const std::vector<std::int64_t>& x) {
  std::vector<std::int64_t> net(in.demand.size(), 0);
  for (std::size_t k = 0; k < x.size(); ++k) {
    EXPECT_GE(x[k], 0);
    EXPECT_LE(x[k], in.cap[k]);
    net[in.tgt[k]] += x[k];
    net[in.src[k]] -= x[k];
  }
  EXPECT_EQ(net, in.demand);
}

TEST(NetworkSimplexKernel, MatchesEveryIntegerFlowOnSmallNetworks) {
  std::mt19937_64 rng(84);
  int solved = 0, infeasible = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const Instance in = random_instance(rng, true);
    const auto expected = brute_force(in);
    const auto r = network_simplex_int_kernel(in.demand, in.src, in.tgt, in.cap, in.wt);
    SCOPED_TRACE(trial);
    if (!expected) {
      // Status 1 stands for infeasible and comes with an empty flow vector; status 0 comes with
      // one flow per arc.
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(r.flows.empty());
      ++infeasible;
      continue;
    }
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.cost, *expected);
    expect_feasible(in, r.flows);
    ++solved;
  }
  // Both outcomes are exercised.
  EXPECT_GT(solved, 50);
  EXPECT_GT(infeasible, 50);
}

CostNetwork cost_network_of(const Instance& in) {
  CostNetwork net;
  // The network wants supplies, so the sign of each demand is flipped. Arcs keep their order,
  // which lets arc_flow be checked against the same instance index by index.
  for (const std::int64_t d : in.demand) net.supply.push_back(-static_cast<double>(d));
  for (std::size_t k = 0; k < in.src.size(); ++k)
    net.arcs.push_back({in.src[k], in.tgt[k], static_cast<double>(in.cap[k]), static_cast<double>(in.wt[k])});
  return net;
}

// Every capacity is finite, so negative costs (cycles of them included) leave the optimum finite.
class MinCostFlowAgainstEveryFlow : public ::testing::TestWithParam<bool> {};

TEST_P(MinCostFlowAgainstEveryFlow, MatchesEveryIntegerFlowOnSmallNetworks) {
  const bool negative_costs = GetParam();
  std::mt19937_64 rng(negative_costs ? 4891 : 1984);
  int solved = 0, infeasible = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const Instance in = random_instance(rng, negative_costs);
    const auto expected = brute_force(in);
    const auto r = min_cost_flow_kernel(cost_network_of(in));
    SCOPED_TRACE(trial);
    if (!expected) {
      EXPECT_EQ(r.value.status, MinCostStatus::Unfeasible);
      ++infeasible;
      continue;
    }
    // A trial skipped here adds to neither counter, so the minimum on solved below also keeps this
    // exit from swallowing the test.
    if (r.value.status == MinCostStatus::LimitReached) continue;  // more unit augmentations than n^2
    ASSERT_EQ(r.value.status, MinCostStatus::Optimal);
    // Flows and costs are small whole numbers, which a double holds exactly, so no tolerance is
    // needed.
    EXPECT_EQ(r.value.total_cost, static_cast<double>(*expected));
    std::vector<std::int64_t> x;
    for (const double f : r.value.arc_flow) x.push_back(static_cast<std::int64_t>(f));
    expect_feasible(in, x);
    ++solved;
  }
  EXPECT_GT(solved, 50);
  EXPECT_GT(infeasible, 50);
}

INSTANTIATE_TEST_SUITE_P(CostSigns, MinCostFlowAgainstEveryFlow, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "NegativeCosts" : "NonNegativeCosts"; });

TEST(MinCostFlowKernel, OnlyACycleOfInfiniteArcsIsUnbounded) {
  // This is the value min_cost_network stores for a missing capacity, so these arcs count as
  // unlimited.
  constexpr double inf = std::numeric_limits<double>::max();
  struct Case {
    CostNetwork net;
    MinCostStatus status;
    double cost;
  };
  // In the third case one unit round the cycle costs -2 + 0 = -2, and the finite arc is then full.
  // In the last, the supply pays 3 on its path and the separate cycle carries one unit for -1 - 1
  // = -2, so the total is 1.
  const std::vector<Case> cases{
      // s -> t, then t <-> u of infinite arcs costing -1 a round: unbounded
      {{{1.0, -1.0, 0.0}, {{0, 1, 1.0, 1.0}, {1, 2, inf, -2.0}, {2, 1, inf, 1.0}}}, MinCostStatus::NegativeCycle, 0.0},
      // the same cycle, but s cannot reach t: no feasible flow comes first
      {{{1.0, -1.0, 0.0}, {{1, 0, 1.0, 1.0}, {1, 2, inf, -2.0}, {2, 1, inf, 1.0}}}, MinCostStatus::Unfeasible, 0.0},
      // an infinite arc of negative cost whose cycle a finite arc closes: one unit round it
      {{{0.0, 0.0}, {{0, 1, inf, -2.0}, {1, 0, 1.0, 0.0}}}, MinCostStatus::Optimal, -2.0},
      // a finite negative cycle no supply reaches, and the path beside it
      {{{1.0, -1.0, 0.0, 0.0}, {{0, 1, 2.0, 3.0}, {2, 3, 2.0, -1.0}, {3, 2, 1.0, -1.0}}}, MinCostStatus::Optimal, 1.0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto r = min_cost_flow_kernel(cases[i].net);
    EXPECT_EQ(r.value.status, cases[i].status);
    // A cost means something only for an optimal flow, so in the other cases just the status is
    // compared.
    if (cases[i].status == MinCostStatus::Optimal) {
      EXPECT_EQ(r.value.total_cost, cases[i].cost);
    }
  }
}

TEST(MinCostFlowKernel, ASinkOutOfTheFirstSupplysReachWaitsForAnother) {
  // a -> x fills first; then only b reaches x, and a turns to y.
  CostNetwork net{{2.0, 2.0, -2.0, -2.0}, {{0, 2, 1.0, 1.0}, {0, 3, 5.0, 1.0}, {1, 2, 5.0, 1.0}}};
  const auto r = min_cost_flow_kernel(net);
  ASSERT_EQ(r.value.status, MinCostStatus::Optimal);
  // This is the only feasible flow: b's 2 units can go nowhere but x and fill its whole demand, so
  // a must send both of its units to y. Any unit placed on a -> x along the way has to be taken
  // back. The cost is 2 + 2 = 4.
  EXPECT_EQ(r.value.arc_flow, (std::vector<double>{0.0, 2.0, 2.0}));
  EXPECT_EQ(r.value.total_cost, 4.0);
}

// Deeper trees than the exhaustive check reaches: the simplex's costs equal the shortest-path
// kernel's on random networks of 30 nodes, and its flows are feasible; with negative weights the
// finite capacities close many negative cycles.
class SimplexAgainstShortestPaths : public ::testing::TestWithParam<bool> {};

// Trying every flow is hopeless with 150 arcs, so the two kernels serve as references for each
// other. Both receive the same instance, one as integers and the other through cost_network_of,
// which flips the demands into supplies.
TEST_P(SimplexAgainstShortestPaths, AgreeOnLargerNetworks) {
  const bool negative_costs = GetParam();
  std::mt19937_64 rng(negative_costs ? 6202 : 2026);
  int solved = 0;
  for (int trial = 0; trial < 60; ++trial) {
    Instance in;
    const std::uint64_t n = 30;
    in.demand.assign(n, 0);
    for (int k = 0; k < 150; ++k) {
      const std::uint64_t u = rng() % n;
      std::uint64_t v = rng() % (n - 1);
      if (v >= u) ++v;
      in.src.push_back(u);
      in.tgt.push_back(v);
      in.cap.push_back(static_cast<std::int64_t>(rng() % 8));
      // Weights run from -8 to 11, or from 0 to 19 without negative costs.
      in.wt.push_back(static_cast<std::int64_t>(rng() % 20) - (negative_costs ? 8 : 0));
    }
    for (int k = 0; k < 8; ++k) {
      const std::int64_t d = 1 + static_cast<std::int64_t>(rng() % 5);
      in.demand[rng() % n] -= d;
      in.demand[rng() % n] += d;
    }
    const auto ssp = min_cost_flow_kernel(cost_network_of(in));
    const auto r = network_simplex_int_kernel(in.demand, in.src, in.tgt, in.cap, in.wt);
    SCOPED_TRACE(trial);
    if (ssp.value.status == MinCostStatus::Unfeasible) {
      EXPECT_EQ(r.status, 1);
      continue;
    }
    // Unlike the small-network test, reaching the augmentation limit is not tolerated here: the
    // shortest-path kernel has to finish, or there is no cost to compare with.
    ASSERT_EQ(ssp.value.status, MinCostStatus::Optimal);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(static_cast<double>(r.cost), ssp.value.total_cost);
    expect_feasible(in, r.flows);
    ++solved;
  }
  EXPECT_GT(solved, 20);
}

INSTANTIATE_TEST_SUITE_P(CostSigns, SimplexAgainstShortestPaths, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "NegativeCosts" : "NonNegativeCosts"; });

// The only feasible flow sends 2^62 units at cost 1, so the inputs and the answer all fit in 64
// bits. The overflow arises in values the kernel forms on the way, and it must surface as an error
// of that kind rather than as a wrapped result.
TEST(NetworkSimplexKernel, OverflowIsAnOverflowError) {
  const std::int64_t big = std::int64_t{1} << 62;
  const std::vector<std::int64_t> demand{-big, big};
  const std::vector<std::uint64_t> src{0}, tgt{1};
  const std::vector<std::int64_t> cap{std::numeric_limits<std::int64_t>::max()}, wt{1};
  try {
    network_simplex_int_kernel(demand, src, tgt, cap, wt);
    // Reached only if the call returns normally. An exception of another type is not caught below
    // and fails the test as well.
    FAIL() << "no overflow reported";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Overflow);
  }
}

}  // namespace
