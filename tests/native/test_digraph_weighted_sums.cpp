/*
 * Checks per-node weighted degree sums and the total edge weight of directed graphs built by hand.
 * Each test builds a graph, reads its "w" attributes into a term column under an accepted-weights
 * rule, then sums that column over out rows, in rows or both. The expectations cover the int or
 * float kind of each sum as well as its value, and the cases where no result is given.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "classes/digraph_weighted_sums.hpp"
#include "digraph_store_test_util.hpp"

namespace {

using namespace digraph_store_test;
using qvx_classes::AcceptedWeights;
using qvx_classes::DegreeSides;
using qvx_classes::SumRule;
using qvx_classes::SumValue;
using qvx_classes::TermColumn;

// a->b (w 3), c->a (w 0.5), the self-loop c->c (w 2), b->c without w, d isolated, and a hole where
// x was.
DiGraph weighted_with_hole() {
  DiGraph g(CompatibilityMode::strict);
  // x goes in first, so removing it leaves the hole ahead of every surviving node; its edges to
  // and from a put the removed node in both of a's rows.
  g.add_node("x", {});
  g.add_edge("a", "x", {});
  g.add_edge("x", "a", {});
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(3)}}));
  g.add_edge("c", "a", attrs({{"w", CgseValue::from_float(0.5)}}));
  g.add_edge("c", "c", attrs({{"w", CgseValue::from_int(2)}}));
  g.add_edge("b", "c", {});
  g.add_node("d", {});
  g.remove_node("x");
  return g;
}

// Gives nullopt both when the column cannot be read and when the summing walk reports failure, so
// a caller cannot tell the two apart.
std::optional<std::vector<SumValue>> degrees(const DiGraph& g, DegreeSides sides,
                                             AcceptedWeights accept = AcceptedWeights::Numbers) {
  auto column = TermColumn::read_stored(g, "w", accept, [](std::size_t) { return false; });
  if (!column) return std::nullopt;
  std::vector<SumValue> out;
  if (!qvx_classes::for_each_directed_weighted_degree(g, sides, SumRule::Plain, *column, [&](const SumValue& d) {
        out.push_back(d);
        return true;
      }))
    return std::nullopt;
  return out;
}

struct Want {
  bool is_float;
  double value;
};

void expect_values(const std::vector<SumValue>& got, const std::vector<Want>& want) {
  // The fatal assert leaves this helper before the loop can index past the shorter list, but the
  // calling test carries on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].is_float, want[k].is_float) << k;
    EXPECT_EQ(got[k].is_float ? got[k].f : static_cast<double>(got[k].i), want[k].value) << k;
  }
}

TEST(DiGraphWeightedSums, GroupsFollowBothRowSidesInNodeOrderAcrossHoles) {
  const DiGraph g = weighted_with_hole();
  ASSERT_TRUE(g.node_table().has_holes());
  // Nodes a, b, c, d. Out: a 3, b 1, c 0.5 + 2; in: a 0.5, b 3, c 1 + 2.
  expect_values(*degrees(g, {true, false}), {{false, 3}, {false, 1}, {true, 2.5}, {false, 0}});
  expect_values(*degrees(g, {false, true}), {{true, 0.5}, {false, 3}, {false, 3}, {false, 0}});
  // The self-loop counts once per side: c has 2.5 out and 3 in, giving 5.5.
  expect_values(*degrees(g, {true, true}), {{true, 3.5}, {false, 4}, {true, 5.5}, {false, 0}});
  expect_values(*degrees(g, {false, false}), {{false, 0}, {false, 0}, {false, 0}, {false, 0}});
  auto column = TermColumn::read_stored(g, "w", AcceptedWeights::Numbers, [](std::size_t) { return false; });
  ASSERT_TRUE(column.has_value());
  // Each edge counts once, the missing weight as 1: 3 + 0.5 + 2 + 1.
  EXPECT_EQ(qvx_classes::weighted_size_two_level(g, SumRule::Plain, *column), 6.5);
}

TEST(DiGraphWeightedSums, RefusedWeightsAndWideTotals) {
  const DiGraph g = weighted_with_hole();
  EXPECT_FALSE(degrees(g, {true, true}, AcceptedWeights::Ints).has_value());    // the float 0.5
  EXPECT_FALSE(degrees(g, {true, true}, AcceptedWeights::Floats).has_value());  // ints, a missing key
  DiGraph s(CompatibilityMode::strict);
  s.add_edge("a", "b", attrs({{"w", CgseValue::from_string("heavy")}}));
  EXPECT_FALSE(degrees(s, {true, false}).has_value());
  DiGraph wide(CompatibilityMode::strict);
  wide.add_edge("a", "b", attrs({{"w", CgseValue::from_float(0.5)}}));
  // 2^53 + 1 is the first positive integer a double cannot hold exactly.
  wide.add_edge("c", "a", attrs({{"w", CgseValue::from_int((std::int64_t{1} << 53) + 1)}}));
  // Out rows alone keep the two apart: a sums only 0.5, c only the int.
  EXPECT_TRUE(degrees(wide, {true, false}).has_value());
  EXPECT_FALSE(degrees(wide, {true, true}).has_value());  // a float out sum meets an int beyond 2^53
}

}  // namespace
