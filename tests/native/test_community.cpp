// The community kernels on hand-made graphs: level graph rows, degrees and level modularity
// against hand-computed values under each summation flavour, the run's states and refusals, the
// indexed gain heap against a sorted list, and the partition-based kernels on small stores.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "algorithms/community/community.hpp"
#include "algorithms/community/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/attr_value.hpp"

#include "simple_store_builders.hpp"

namespace {

using namespace qvx::algo::community;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::SumRule;

// Pins the community kernels to values worked out by hand or by a plain standard container.
// Weights enter a store through weighted, and level_graph_from_store turns the store into
// integer-indexed rows. Hand-built level graphs go through add_edge, then finish, then a move into
// LouvainLevels::create, which refuses the graph or returns a run that resume steps level by
// level. The gain heap and the flat map are driven beside a sorted vector and a
// std::unordered_map, while the partition kernels read stores directly and take communities as
// node indices.
AttrMap weighted(CgseValue v) {
  AttrMap m;
  m.insert("weight", std::move(v));
  return m;
}

// Nodes come in only through add_edge, so they are numbered by first mention: for a-b then b-c, a
// is 0, b is 1 and c is 2. The expected indices in the tests rest on that.
qvx_classes::Graph weighted_graph(const std::vector<std::tuple<std::string, std::string, CgseValue>>& edges) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  for (const auto& [u, v, w] : edges) g.add_edge(u, v, weighted(w));
  return g;
}

TEST(InterpreterSum, FlavoursDifferOnlyWhereTheInterpreterDoes) {
  // Doubles near 1e16 lie 2 apart, so 1e16 + 1 rounds back to 1e16 and a plain sum loses both
  // ones. The ones are flagged integral, so compensating floats alone does not bring them back;
  // compensating all terms gives 2.
  const std::vector<LevelWeight> terms = {{1e16, false}, {1.0, true}, {1.0, true}, {-1e16, false}};
  EXPECT_EQ(interpreter_sum(terms, SumRule::Plain).value, 0.0);
  EXPECT_EQ(interpreter_sum(terms, SumRule::CompensatedFloats).value, 0.0);
  EXPECT_EQ(interpreter_sum(terms, SumRule::CompensatedAll).value, 2.0);
  const std::vector<LevelWeight> ints = {{3.0, true}, {-5.0, true}};
  const LevelWeight r = interpreter_sum(ints, SumRule::Plain);
  EXPECT_TRUE(r.integral);
  EXPECT_EQ(r.value, -2.0);
  EXPECT_TRUE(interpreter_sum({}, SumRule::Plain).integral);
}

TEST(LevelGraph, RowsDegreesAndModularity) {
  // a-b (2), b-c (0.5), a-a (1): the loop stands once in a's row and counts twice in its degree.
  auto g = weighted_graph({{"a", "b", CgseValue::from_int(2)},
                           {"b", "c", CgseValue::from_float(0.5)},
                           {"a", "a", CgseValue::from_int(1)}});
  auto lg = level_graph_from_store(g, "weight", SumRule::Plain);
  ASSERT_TRUE(lg);
  ASSERT_EQ(lg->row(0).size(), 2U);
  // Neighbours stand in the order the edges were added, so b (1) from the first edge comes before
  // the loop back to a (0) from the third.
  EXPECT_EQ(lg->row(0)[0].nbr, 1U);
  EXPECT_EQ(lg->row(0)[1].nbr, 0U);
  EXPECT_EQ(lg->row(1).size(), 2U);
  const auto d = lg->degrees();
  // The loop counts twice: 2 + 2 * 1 = 4, all from integers. One float weight is enough to make
  // b's degree a float.
  EXPECT_EQ(d[0].value, 4.0);
  EXPECT_TRUE(d[0].integral);
  EXPECT_EQ(d[1].value, 2.5);
  EXPECT_FALSE(d[1].integral);
  EXPECT_EQ(d[2].value, 0.5);
  // S = 7, m' = 3.5: {a}: 1/3.5 - 16/49; {b, c}: 0.5/3.5 - 9/49.
  const double want = (1.0 / 3.5 - (4.0 * 4.0) * (1.0 / 49.0)) + (0.5 / 3.5 - (3.0 * 3.0) * (1.0 / 49.0));
  // Each community comes to -2/49, so the total is -4/49, about -0.0816.
  EXPECT_DOUBLE_EQ(lg->modularity({{0}, {2, 1}}, 1.0), want);
  EXPECT_EQ(lg->modularity({}, 1.0), 0.0);
}

TEST(LevelGraph, RefusesWeightsItCannotReproduce) {
  EXPECT_FALSE(level_graph_from_store(weighted_graph({{"a", "b", CgseValue::from_string("2")}}), "weight",
                                      SumRule::Plain));
  // 2^53 + 1 has no exact double, so carrying it as one would change the weight. 2^53 itself is
  // exact and passes below.
  EXPECT_FALSE(level_graph_from_store(weighted_graph({{"a", "b", CgseValue::from_int((std::int64_t{1} << 53) + 1)}}),
                                      "weight", SumRule::Plain));
  EXPECT_TRUE(level_graph_from_store(weighted_graph({{"a", "b", CgseValue::from_int(std::int64_t{1} << 53)}}),
                                     "weight", SumRule::Plain));
}

TEST(LevelGraph, MultigraphParallelEdgesMerge) {
  qvx_classes::MultiGraph m(qvx::runtime::CompatibilityMode::strict);
  m.add_edge("a", "b", std::nullopt, weighted(CgseValue::from_int(1)));
  m.add_edge("b", "a", std::nullopt, weighted(CgseValue::from_float(2.5)));
  auto lg = level_graph_from_store(m, "weight", SumRule::Plain);
  ASSERT_TRUE(lg);
  ASSERT_EQ(lg->edges().size(), 1U);
  EXPECT_EQ(lg->edges()[0].value, 3.5);
  EXPECT_FALSE(lg->edges()[0].integral);
}

TEST(LouvainLevels, StatesAndRefusals) {
  LevelGraph empty(3, false, SumRule::Plain);
  empty.finish();
  auto run = LouvainLevels::create(std::move(empty), 1.0, 1e-7);
  ASSERT_TRUE(run);
  // The first resume yields a level even though no edge gives a node a reason to move. After that
  // the run is over and repeated calls keep returning false.
  EXPECT_TRUE(run->resume(nullptr));
  EXPECT_TRUE(run->moves().empty());
  EXPECT_FALSE(run->resume(nullptr));
  EXPECT_FALSE(run->resume(nullptr));

  // create takes its graph by move, so each trial weight needs a new one. The flag true marks the
  // weight as an integer.
  auto limit = [](double w) {
    LevelGraph g(2, false, SumRule::Plain);
    g.add_edge(0, 1, true, w);
    g.finish();
    return LouvainLevels::create(std::move(g), 1.0, 1e-7).has_value();
  };
  EXPECT_TRUE(limit(33554431.0));
  EXPECT_FALSE(limit(33554432.0));
  EXPECT_FALSE(limit(0.0));  // a zero total: the interpreter would divide by zero
  LevelGraph unknown(2, false, SumRule::Unknown);
  unknown.add_edge(0, 1, true, 1.0);
  unknown.finish();
  EXPECT_FALSE(LouvainLevels::create(std::move(unknown), 1.0, 1e-7));
}

// Triangles 0-1-2 and 3-4-5 joined by the edge 2-3, seven edges of weight 1. Split at the joint,
// each half has 3 inner edges and a degree sum of 7, so modularity is 2 * (3/7 - (7/14)^2) = 5/14;
// as one community it is 0. That gap keeps the halves apart in the runs below.
LevelGraph two_triangles() {
  LevelGraph g(6, false, SumRule::Plain);
  for (auto [u, v] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {2, 3}})
    g.add_edge(u, v, true, 1.0);
  g.finish();
  return g;
}

TEST(LouvainLevels, LevelsInPositionOrderAndTheThreshold) {
  auto run = LouvainLevels::create(two_triangles(), 1.0, 1e-7);
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->resume(nullptr));
  EXPECT_FALSE(run->moves().empty());
  const auto& inner = run->inner_partition();
  ASSERT_EQ(inner.size(), 2U);
  EXPECT_EQ(inner[0], (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(inner[1], (std::vector<std::uint64_t>{3, 4, 5}));
  EXPECT_FALSE(run->resume(nullptr));  // two communities joined by one edge stay apart

  // Modularity cannot exceed 1, so no level can gain 10. The first level is still handed out; the
  // threshold ends the run only at the next resume.
  auto strict = LouvainLevels::create(two_triangles(), 1.0, 10.0);
  ASSERT_TRUE(strict);
  EXPECT_TRUE(strict->resume(nullptr));
  EXPECT_FALSE(strict->resume(nullptr));
  auto one = louvain_level_moves(two_triangles(), 1, 1.0, 1e-7, nullptr);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->size(), 1U);
}

TEST(LouvainLevels, AnIsolatedNodeNeverMoves) {
  LevelGraph g(3, false, SumRule::Plain);
  g.add_edge(0, 1, true, 1.0);
  g.finish();
  auto run = LouvainLevels::create(std::move(g), 1.0, 1e-7);
  ASSERT_TRUE(run && run->resume(nullptr));
  // Node 2 has no edges and so no neighbouring community to join. Moves of nodes 0 and 1 are left
  // unchecked.
  for (const LouvainMove& mv : run->moves()) EXPECT_NE(mv.node, 2U);
}

// The 64 candidates share ten priorities, so many ties must be settled by row and then by column.
// After the changes and removals, the 43 survivors have to come out exactly as a plain sort orders
// them.
TEST(IndexedGainHeap, PopsInCandidateOrderThroughUpdatesAndRemovals) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> pick(0, 9);
  std::vector<MergeCandidate> items;
  for (std::uint64_t r = 0; r < 8; ++r)
    for (std::uint64_t c = 0; c < 8; ++c) items.push_back(MergeCandidate{static_cast<double>(pick(rng)), r, c});
  IndexedGainHeap h;
  h.heapify(items);
  // Change a third, drop a third.
  std::vector<MergeCandidate> kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    MergeCandidate c = items[i];
    if (i % 3 == 0) {
      // New priorities lie between -9 and 0, so an updated entry keeps its priority or moves
      // towards the front. A draw of 0 gives -0.0, which compares equal to 0.0 and counts as a
      // tie.
      c.priority = -static_cast<double>(pick(rng));
      ASSERT_TRUE(h.update(c.row, c.col, c));
      kept.push_back(c);
    } else if (i % 3 == 1) {
      ASSERT_TRUE(h.remove(c.row, c.col));
      EXPECT_FALSE(h.remove(c.row, c.col));
    } else {
      kept.push_back(c);
    }
  }
  h.push(kept.front());  // a present key: nothing happens
  EXPECT_EQ(h.size(), kept.size());
  std::sort(kept.begin(), kept.end(), [](const MergeCandidate& x, const MergeCandidate& y) {
    return x.priority != y.priority ? x.priority < y.priority : (x.row != y.row ? x.row < y.row : x.col < y.col);
  });
  for (const MergeCandidate& want : kept) {
    const auto got = h.pop();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->priority, want.priority);
    EXPECT_EQ(got->row, want.row);
    EXPECT_EQ(got->col, want.col);
  }
  EXPECT_FALSE(h.pop());
}

TEST(FlatU64Map, AgreesWithAHashMapThroughInsertsAndErases) {
  std::mt19937_64 rng(11);
  // Few distinct keys, many clashing in the table: the erase's backward shift is exercised.
  std::uniform_int_distribution<std::uint64_t> pick(0, 300);
  FlatU64Map<std::uint64_t> flat;
  std::unordered_map<std::uint64_t, std::uint64_t> want;
  for (int step = 0; step < 20000; ++step) {
    const std::uint64_t k = pick(rng) * 1024;
    if (rng() % 3 == 0) {
      EXPECT_EQ(flat.erase(k), want.erase(k) == 1);
    } else {
      // A present key keeps its old value and reports false. Storing the step number as the value
      // makes an overwrite visible.
      const auto [v, made] = flat.try_emplace(k, static_cast<std::uint64_t>(step));
      const auto [it, fresh] = want.try_emplace(k, static_cast<std::uint64_t>(step));
      EXPECT_EQ(made, fresh);
      EXPECT_EQ(*v, it->second);
    }
    ASSERT_EQ(flat.size(), want.size());
  }
  std::size_t seen = 0;
  flat.for_each([&](std::uint64_t k, std::uint64_t v) {
    ++seen;
    // This comes before want[k] because operator[] would insert a missing key and change the size
    // compared after the loop.
    ASSERT_TRUE(want.contains(k));
    EXPECT_EQ(want[k], v);
  });
  EXPECT_EQ(seen, want.size());
  for (std::uint64_t k = 0; k <= 300 * 1024; k += 1024) EXPECT_EQ(flat.contains(k), want.contains(k));
}

TEST(GreedyMerges, TiesGoToTheSmallerRowAndNaNIsRefused) {
  const std::vector<double> a = {0.5, 0.5};
  auto r = rodozezu_greedy_modularity_merges_kernel({{0, 1, 1.0}}, a, nullptr, 1.0, 1.0, 1.0, 1.0);
  EXPECT_FALSE(r.error);
  ASSERT_EQ(r.merges.size(), 1U);
  EXPECT_EQ(r.merges[0], (std::pair<std::uint64_t, std::uint64_t>{0, 1}));
  EXPECT_FALSE(r.exhausted);
  // NaN compares false with every number, so it has no place in an order of gains. The kernel
  // reports it through the result's error field.
  auto nan = rodozezu_greedy_modularity_merges_kernel({{0, 1, std::nan("")}}, a, nullptr, 1.0, 1.0, 1.0, 1.0);
  ASSERT_TRUE(nan.error);
  EXPECT_EQ(*nan.error, GreedyMergeError::NanGain);
}

TEST(CommunityKernels, ModularityPartitionsAndRefusals) {
  auto g = store_builders::graph({{"a", "b"}, {"a", "a"}}, {"a", "b", "c"});
  using P = std::vector<std::vector<std::optional<std::uint64_t>>>;
  // Rejected in turn: node 2 left out, node 0 listed twice, and a member without an index. The
  // accepted case shows that empty communities and unsorted members are allowed.
  EXPECT_FALSE(is_partition_kernel(3, P{{0}, {1}}));
  EXPECT_FALSE(is_partition_kernel(3, P{{0, 0}, {1, 2}}));
  EXPECT_FALSE(is_partition_kernel(3, P{{0}, {1}, {std::nullopt, 2}}));
  EXPECT_TRUE(is_partition_kernel(3, P{{0}, {}, {2, 1}}));
  EXPECT_EQ(modularity_kernel(g, P{{0}, {1}}, "weight", 1.0).kind, ModularityOutcome::Kind::NotAPartition);
  const auto v = modularity_kernel(g, P{{0}, {1}, {2}}, "weight", 1.0);
  ASSERT_EQ(v.kind, ModularityOutcome::Kind::Value);
  // Here m = 2 and the degrees are 3, 1 and 0: (1/2 - 9/16) + (0 - 1/16) + 0 = -1/8. These
  // fractions are exact in binary, hence the exact comparison.
  EXPECT_EQ(v.value, -0.125);
  auto bad = weighted_graph({{"a", "b", CgseValue::from_int(1)}, {"b", "c", CgseValue::from_float(-1.0)}});
  const auto u = modularity_kernel(bad, P{{0, 1, 2}}, "weight", 1.0);
  ASSERT_EQ(u.kind, ModularityOutcome::Kind::Unusable);
  EXPECT_EQ(u.edge.u, 1U);
  EXPECT_EQ(u.edge.v, 2U);
}

TEST(CommunityKernels, DirectedModularityAndParallelEdges) {
  using P = std::vector<std::vector<std::optional<std::uint64_t>>>;
  // m = 3; {0, 1}: inside 2, out 3, in 2; {2}: in 1. (2 - 3 * 2 / 3 + 0 - 0) / 3 = 0.
  const auto d = store_builders::digraph({{"0", "1"}, {"1", "0"}, {"1", "2"}});
  const auto dv = modularity_kernel(d, P{{0, 1}, {2}}, "weight", 1.0);
  ASSERT_EQ(dv.kind, ModularityOutcome::Kind::Value);
  EXPECT_EQ(dv.value, 0.0);
  // Apart (out, in = 1, 1; 2, 1; 0, 1): (0 - 1 / 3) + (0 - 2 / 3) + (0 - 0) = -1, over 3.
  EXPECT_DOUBLE_EQ(modularity_kernel(d, P{{0}, {1}, {2}}, "weight", 1.0).value, -1.0 / 3.0);
  // Every parallel edge with its own weight: a-b 1 and 2.5 weigh as one edge of 3.5.
  qvx_classes::MultiGraph m(qvx::runtime::CompatibilityMode::strict);
  m.add_edge("a", "b", std::nullopt, weighted(CgseValue::from_int(1)));
  m.add_edge("a", "b", std::nullopt, weighted(CgseValue::from_float(2.5)));
  m.add_edge("b", "c", std::nullopt, weighted(CgseValue::from_int(1)));
  auto g = weighted_graph({{"a", "b", CgseValue::from_float(3.5)}, {"b", "c", CgseValue::from_int(1)}});
  // The groupings put the parallel a-b edges inside one community, then between two. For {a, b},
  // {c} both stores have m = 4.5: (3.5/4.5 - (8/9)^2) + (0 - (1/9)^2) = -2/81.
  for (const P& parts : {P{{0, 1}, {2}}, P{{0}, {1, 2}}, P{{0}, {1}, {2}}})
    EXPECT_DOUBLE_EQ(modularity_kernel(m, parts, "weight", 1.0).value,
                     modularity_kernel(g, parts, "weight", 1.0).value);
  qvx_classes::MultiDiGraph md(qvx::runtime::CompatibilityMode::strict);
  md.add_edge("0", "1", std::nullopt, weighted(CgseValue::from_int(1)));
  md.add_edge("0", "1", std::nullopt, weighted(CgseValue::from_int(-1)));
  // Both edges join the same two nodes, so indices alone could not say which one is refused. The
  // returned attributes do: they hold the -1.
  const auto refused = modularity_kernel(md, P{{0, 1}}, "weight", 1.0);
  ASSERT_EQ(refused.kind, ModularityOutcome::Kind::Unusable);
  ASSERT_NE(refused.attrs, nullptr);
  EXPECT_EQ(refused.attrs->get("weight")->as_int(), -1);
}

TEST(CommunityKernels, StoredWeightGateCountsABoolAsOne) {
  const std::uint64_t limit = 33554431;
  auto with = [](CgseValue a, CgseValue b) {
    return weighted_graph({{"a", "b", std::move(a)}, {"b", "c", std::move(b)}});
  };
  // A false bool still adds one: 33554430 + 1 reaches the limit exactly, and the limit itself is
  // allowed. With an integer one larger, as below, the sum is past it.
  EXPECT_TRUE(stored_weights_within_gate(with(CgseValue::from_int(33554430), CgseValue::from_bool(false)), "weight",
                                         limit));
  EXPECT_FALSE(stored_weights_within_gate(with(CgseValue::from_int(33554431), CgseValue::from_bool(false)),
                                          "weight", limit));
  // Magnitudes are summed, so the negative weight does not offset the bool: 33554431 + 1 is over
  // the limit.
  EXPECT_FALSE(stored_weights_within_gate(with(CgseValue::from_int(-33554431), CgseValue::from_bool(true)),
                                          "weight", limit));
  EXPECT_TRUE(stored_weights_within_gate(with(CgseValue::from_int(33554431), CgseValue::from_float(1e300)),
                                         "weight", limit));
  // A string under the requested name fails the gate. Looked up under a name that no edge carries,
  // the same graph passes.
  EXPECT_FALSE(stored_weights_within_gate(with(CgseValue::from_int(1), CgseValue::from_string("2")), "weight",
                                          limit));
  EXPECT_TRUE(stored_weights_within_gate(with(CgseValue::from_int(1), CgseValue::from_string("2")), "other", limit));
  qvx_classes::MultiDiGraph md(qvx::runtime::CompatibilityMode::strict);
  md.add_edge("0", "1", std::nullopt, weighted(CgseValue::from_int(33554431)));
  EXPECT_TRUE(stored_weights_within_gate(md, "weight", limit));
  // Parallel edges add up one by one, so this edge takes the sum to 33554432.
  md.add_edge("0", "1", std::nullopt, weighted(CgseValue::from_bool(false)));
  EXPECT_FALSE(stored_weights_within_gate(md, "weight", limit));
}

TEST(CommunityKernels, LabelPropagationAndKCliques) {
  // Keys compare as bytes: "10" before "2".
  auto g = store_builders::graph({{"2", "10"}, {"x", "y"}}, {"2", "10", "x", "y", "z"});
  // Indices follow the given node list, where "2" is 0 and "10" is 1, so byte order gives {1, 0}.
  // The node z has no neighbour and stays alone.
  const auto lp = label_propagation_communities_kernel(g);
  ASSERT_EQ(lp.size(), 3U);
  EXPECT_EQ(lp[0], (std::vector<std::uint64_t>{1, 0}));
  EXPECT_EQ(lp[1], (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(lp[2], (std::vector<std::uint64_t>{4}));
  auto t = store_builders::graph({{"1", "2"}, {"2", "3"}, {"3", "1"}, {"2", "4"}, {"3", "4"}});
  // Triangles {0, 1, 2} and {1, 2, 3} share two nodes, which is k - 1 for k = 3, so they join into
  // one community. Nodes 0 and 3 are not adjacent, so k = 4 finds no clique.
  EXPECT_EQ(k_clique_communities_kernel(t, 3), (std::vector<std::vector<std::uint64_t>>{{0, 1, 2, 3}}));
  EXPECT_TRUE(k_clique_communities_kernel(t, 4).empty());
  EXPECT_TRUE(k_clique_communities_kernel(t, 1).empty());
}

}  // namespace
