#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "classes/graph_weighted_sums.hpp"
#include "graph_store_test_util.hpp"

namespace {

using namespace graph_store_test;
using qvx_classes::AcceptedWeights;
using qvx_classes::SumRule;
using qvx_classes::SumValue;
using qvx_classes::TermColumn;

// a-b (w 3), a-c (w 0.5), the self-loop c-c (w 2), d isolated, and a hole where x was (the
// removal leaves its slot empty until the next insertion).
Graph weighted_with_hole() {
  Graph g(CompatibilityMode::strict);
  g.add_node("x", {});
  g.add_edge("a", "x", {});
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(3)}}));
  g.add_edge("a", "c", attrs({{"w", CgseValue::from_float(0.5)}}));
  g.add_edge("c", "c", attrs({{"w", CgseValue::from_int(2)}}));
  g.add_node("d", {});
  g.remove_node("x");
  return g;
}

TermColumn stored(const Graph& g, std::string_view attr, AcceptedWeights accept = AcceptedWeights::Numbers) {
  auto c = TermColumn::read_stored(g, attr, accept, [](std::size_t) { return false; });
  EXPECT_TRUE(c.has_value());
  return c ? std::move(*c) : TermColumn();
}

TEST(GraphWeightedSums, DegreesFollowRowsInNodeOrderWithSelfLoopsTwiceAcrossHoles) {
  const Graph g = weighted_with_hole();
  ASSERT_TRUE(g.node_table().has_holes());
  std::vector<SumValue> degrees;
  ASSERT_TRUE(qvx_classes::for_each_weighted_degree(g, SumRule::Plain, stored(g, "w"), [&](const SumValue& d) {
    degrees.push_back(d);
    return true;
  }));
  ASSERT_EQ(degrees.size(), 4U);  // a, b, c, d
  EXPECT_TRUE(degrees[0].is_float);
  EXPECT_EQ(degrees[0].f, 3.5);
  EXPECT_FALSE(degrees[1].is_float);  // all-int rows stay ints
  EXPECT_EQ(degrees[1].i, 3);
  EXPECT_TRUE(degrees[2].is_float);
  EXPECT_EQ(degrees[2].f, 4.5);  // 0.5 + 2, then the self-loop's 2 once more
  EXPECT_FALSE(degrees[3].is_float);
  EXPECT_EQ(degrees[3].i, 0);
  EXPECT_EQ(qvx_classes::weighted_size_two_level(g, SumRule::Plain, stored(g, "w")), 5.5);
}

TEST(GraphWeightedSums, ARefusedTermOrSinkEndsTheWalk) {
  Graph g = weighted_with_hole();
  g.add_edge("b", "d", attrs({{"w", CgseValue::from_string("heavy")}}));
  const auto never = [](std::size_t) { return false; };
  EXPECT_FALSE(TermColumn::read_stored(g, "w", AcceptedWeights::Numbers, never).has_value());
  EXPECT_FALSE(TermColumn::read_stored(g, "w", AcceptedWeights::Floats, never).has_value());  // an int, a missing key
  // A skipped refusal leaves its cell refused: the walk meets it and refuses.
  const std::size_t heavy = *g.edge_position("b", "d");
  auto column =
      TermColumn::read_stored(g, "w", AcceptedWeights::Numbers, [&](std::size_t pos) { return pos == heavy; });
  ASSERT_TRUE(column);
  EXPECT_EQ(qvx_classes::weighted_size_two_level(g, SumRule::Plain, *column), std::nullopt);
  column->set(heavy, SumValue::of_int(2));
  EXPECT_EQ(qvx_classes::weighted_size_two_level(g, SumRule::Plain, *column), 7.5);
  int seen = 0;
  EXPECT_FALSE(qvx_classes::for_each_weighted_degree(g, SumRule::Plain, stored(g, "other"),
                                                     [&](const SumValue&) { return ++seen < 2; }));
  EXPECT_EQ(seen, 2);
}

TEST(GraphWeightedSums, ExactIntegerSizeAndItsRefusals) {
  Graph g(CompatibilityMode::strict);
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(INT64_MAX)}}));
  g.add_edge("b", "c", attrs({{"w", CgseValue::from_int(INT64_MAX)}}));
  g.add_edge("c", "c", {});
  TermColumn column = stored(g, "w", AcceptedWeights::Ints);
  EXPECT_EQ(qvx_classes::weighted_size_exact_int(column), 2 * static_cast<__int128>(INT64_MAX) + 1);
  // An int beyond 64 bits set in place (a live value) is kept exactly.
  const __int128 wide = static_cast<__int128>(1) << 100;
  column.set(*g.edge_position("c", "c"), SumValue::of_int(wide));
  EXPECT_EQ(column.at(*g.edge_position("c", "c"))->i, wide);
  EXPECT_EQ(qvx_classes::weighted_size_exact_int(column), 2 * static_cast<__int128>(INT64_MAX) + wide);
  // The two-level size needs its int total within 2^53.
  EXPECT_EQ(qvx_classes::weighted_size_two_level(g, SumRule::Plain, stored(g, "w")), std::nullopt);
  column.set(0, SumValue::of_float(1.0));
  EXPECT_EQ(qvx_classes::weighted_size_exact_int(column), std::nullopt);
  column.refuse(0);
  EXPECT_EQ(qvx_classes::weighted_size_exact_int(column), std::nullopt);
}

TEST(GraphWeightedSums, InstrumentsWalkTheSameRows) {
  const Graph g = weighted_with_hole();
  // Dense indices a 0, b 1, c 2, d 3: a sees 1.5 + 2.5, b 0.5, c 0.5 + 2.5 and 2.5 again.
  EXPECT_EQ(qvx_classes::probe_size_no_lookup(g), (4.0 + 0.5 + 5.5) * 0.5);
  EXPECT_EQ(qvx_classes::probe_size_no_compensation(g, "w"), 5.5);
  EXPECT_EQ(qvx_classes::probe_size_no_compensation(g, "missing"), (2.0 + 1.0 + 3.0) * 0.5);
  Graph empty(CompatibilityMode::strict);
  EXPECT_EQ(qvx_classes::probe_size_no_lookup(empty), 0.0);
}

}  // namespace
