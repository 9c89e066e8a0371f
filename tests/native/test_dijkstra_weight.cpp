// The weight rule of the weighted searches, the multigraph pair weight, exact integer lengths, the
// row budget and the rows slot around nested kernel runs.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "algorithms/shortest_paths/path_length.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/projections.hpp"
#include "multigraph_store_test_util.hpp"
#include "runtime/dijkstra_weight.hpp"

namespace {

using qvx::algo::ExpandedRowsTrace;
using qvx::algo::PathLength;
using qvx::algo::WeightTotal;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::DijkstraWeight;
using qvx::runtime::WeightUse;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Makes the attributes of one edge whose "w" holds the given value, of whatever kind, so unusable
// weights can be stored as easily as good ones.
AttrMap weighted(CgseValue v) {
  AttrMap m;
  m.insert("w", std::move(v));
  return m;
}

// The weight rule sorts a value into three outcomes. Usable takes part in the sum, Blocked makes
// the edge count as absent, and Unusable refuses the search. A missing key is not a failure: it
// counts as the integer 1.
TEST(DijkstraWeightRule, ReadsEachKindOfValue) {
  struct Case {
    const char* what;
    std::optional<CgseValue> value;  // none: the key is absent
    WeightUse use;
    double weight;  // checked when usable
    bool integral;
    std::uint64_t exact;  // checked when integral
  };
  // The nested map has a valid "w" of its own, which shows that the lookup does not descend into a
  // map value.
  AttrMap inner;
  inner.insert("w", CgseValue::from_int(2));
  // Only integers and truth values are integral. The float 2.0 and the text "3" are usable, but
  // have no exact part. For 2^53 + 1 the double rounds to 2^53 while exact keeps the last unit, so
  // the two fields are expected to differ there.
  const std::vector<Case> cases = {
      {"missing", std::nullopt, WeightUse::Usable, 1.0, true, 1},
      {"true", CgseValue::from_bool(true), WeightUse::Usable, 1.0, true, 1},
      {"false", CgseValue::from_bool(false), WeightUse::Usable, 0.0, true, 0},
      {"int", CgseValue::from_int(7), WeightUse::Usable, 7.0, true, 7},
      {"int past 2^53", CgseValue::from_int((std::int64_t{1} << 53) + 1), WeightUse::Usable, 0x1p53, true,
       (std::uint64_t{1} << 53) + 1},
      {"zero", CgseValue::from_int(0), WeightUse::Usable, 0.0, true, 0},
      {"float", CgseValue::from_float(2.5), WeightUse::Usable, 2.5, false, 0},
      {"negative zero", CgseValue::from_float(-0.0), WeightUse::Usable, 0.0, false, 0},
      {"integral float", CgseValue::from_float(2.0), WeightUse::Usable, 2.0, false, 0},
      {"numeric text", CgseValue::from_string("2.5"), WeightUse::Usable, 2.5, false, 0},
      {"digit text", CgseValue::from_string("3"), WeightUse::Usable, 3.0, false, 0},
      {"infinity", CgseValue::from_float(kInf), WeightUse::Blocked, 0, false, 0},
      {"infinity text", CgseValue::from_string("inf"), WeightUse::Blocked, 0, false, 0},
      {"negative int", CgseValue::from_int(-3), WeightUse::Unusable, 0, false, 0},
      {"negative float", CgseValue::from_float(-0.5), WeightUse::Unusable, 0, false, 0},
      {"negative infinity", CgseValue::from_float(-kInf), WeightUse::Unusable, 0, false, 0},
      {"NaN", CgseValue::from_float(kNaN), WeightUse::Unusable, 0, false, 0},
      {"NaN text", CgseValue::from_string("nan"), WeightUse::Unusable, 0, false, 0},
      {"negative text", CgseValue::from_string("-1"), WeightUse::Unusable, 0, false, 0},
      {"unparsable text", CgseValue::from_string("abc"), WeightUse::Unusable, 0, false, 0},
      {"text with a blank", CgseValue::from_string(" 2"), WeightUse::Unusable, 0, false, 0},
      {"nested map", CgseValue::from_map(inner), WeightUse::Unusable, 0, false, 0},
  };
  for (const Case& c : cases) {
    AttrMap m;
    if (c.value) m.insert("w", *c.value);
    // A negative weight under another key must not influence the result, which shows that only the
    // named key is read.
    m.insert("other", CgseValue::from_int(-1));
    const DijkstraWeight w = qvx::runtime::dijkstra_edge_weight(&m, "w");
    EXPECT_EQ(w.use, c.use) << c.what;
    EXPECT_EQ(w.integral, c.integral) << c.what;
    // The separate integrality check must agree with the full reading for each kind of value,
    // including blocked and unusable ones.
    EXPECT_EQ(qvx::runtime::edge_weight_integral(&m, "w"), c.integral) << c.what;
    if (c.use == WeightUse::Usable) {
      EXPECT_EQ(w.value, c.weight) << c.what;
      // The sign is tested apart because -0.0 == 0.0 holds, so the comparison above would accept a
      // negative zero.
      EXPECT_FALSE(std::signbit(w.value)) << c.what;
    }
    if (c.integral) { EXPECT_EQ(w.exact, c.exact) << c.what; }
  }
  // A null attribute map is treated like a missing key: the edge is usable with weight 1.
  EXPECT_TRUE(qvx::runtime::dijkstra_edge_weight(nullptr, "w").usable());
  EXPECT_EQ(qvx::runtime::dijkstra_edge_weight(nullptr, "w").value, 1.0);
}

TEST(DijkstraWeightRule, MultigraphPairWeightChoosesLikeTheProjection) {
  struct Case {
    const char* what;
    // The values are added in this order, which decides ties.
    std::vector<CgseValue> parallel;
    WeightUse use;
    double weight;
    bool integral;
  };
  // An unusable value wins over all others, so a bad parallel edge cannot hide behind a good one.
  // Otherwise a finite weight beats infinity and the least one is taken. On a tie the first stays:
  // integer 3 before float 3.0 gives an integral result.
  const std::vector<Case> cases = {
      {"one int", {CgseValue::from_int(2)}, WeightUse::Usable, 2.0, true},
      {"one float", {CgseValue::from_float(2.0)}, WeightUse::Usable, 2.0, false},
      {"one text", {CgseValue::from_string("3")}, WeightUse::Usable, 3.0, false},
      {"least wins", {CgseValue::from_int(5), CgseValue::from_int(2)}, WeightUse::Usable, 2.0, true},
      {"least float wins", {CgseValue::from_int(3), CgseValue::from_float(2.5)}, WeightUse::Usable, 2.5, false},
      {"tie keeps the first", {CgseValue::from_int(3), CgseValue::from_float(3.0)}, WeightUse::Usable, 3.0, true},
      {"finite beats inf", {CgseValue::from_float(kInf), CgseValue::from_int(4)}, WeightUse::Usable, 4.0, true},
      {"only inf", {CgseValue::from_float(kInf), CgseValue::from_string("inf")}, WeightUse::Blocked, 0, false},
      {"unusable survives", {CgseValue::from_int(3), CgseValue::from_int(-5)}, WeightUse::Unusable, 0, false},
      {"NaN survives", {CgseValue::from_int(1), CgseValue::from_float(kNaN)}, WeightUse::Unusable, 0, false},
  };
  for (const Case& c : cases) {
    qvx_classes::MultiGraph g = mg_test::fresh();
    for (const CgseValue& v : c.parallel) mg_test::add(g, "b", "a", std::nullopt, weighted(v));
    // The edges were added as b-a, and the pair is asked for in both directions, since an
    // undirected pair must not depend on the order of its ends.
    for (auto [u, v] : {std::pair{"a", "b"}, std::pair{"b", "a"}}) {
      const auto w = qvx_classes::multigraph_min_edge_weight(g, u, v, "w");
      ASSERT_TRUE(w.has_value()) << c.what;
      EXPECT_EQ(w->use, c.use) << c.what;
      EXPECT_EQ(w->integral, c.integral) << c.what;
      if (c.use == WeightUse::Usable) { EXPECT_EQ(w->value, c.weight) << c.what; }
    }
    // The projected simple graph must class the pair as the direct query does; otherwise a search
    // on the projection could accept what the multigraph refuses.
    const qvx_classes::Graph p = qvx_classes::project_multigraph_min_weight(g, "w");
    EXPECT_EQ(qvx::runtime::dijkstra_edge_weight(p.edge_attrs("a", "b"), "w").use, c.use) << c.what;
  }
  qvx_classes::MultiGraph g = mg_test::fresh();
  mg_test::add(g, "a", "b");
  g.add_node("c", AttrMap());
  // Two nodes without an edge, and a node that does not exist, both give an empty optional. That
  // differs from Blocked, where edges exist but none can be used.
  EXPECT_FALSE(qvx_classes::multigraph_min_edge_weight(g, "a", "c", "w").has_value());
  EXPECT_FALSE(qvx_classes::multigraph_min_edge_weight(g, "a", "zz", "w").has_value());
  // The edge was added without a weight, so the default applies here too, as the exact integer 1.
  EXPECT_EQ(qvx_classes::multigraph_min_edge_weight(g, "a", "b", "w")->exact, 1u);
}

TEST(DijkstraWeightRule, DirectedProjectionKeepsTheUnusableArc) {
  qvx_classes::MultiDiGraph g(qvx::runtime::CompatibilityMode::strict);
  g.add_edge("a", "b", std::nullopt, weighted(CgseValue::from_int(1)));
  // The text cannot be read as a number, and it is kept in preference to the usable 1, so a later
  // search still meets it and refuses.
  g.add_edge("a", "b", std::nullopt, weighted(CgseValue::from_string("heavy")));
  // For the opposite arc the infinity comes first, yet the finite 9 replaces it. The two
  // directions are reduced independently.
  g.add_edge("b", "a", std::nullopt, weighted(CgseValue::from_float(kInf)));
  g.add_edge("b", "a", std::nullopt, weighted(CgseValue::from_int(9)));
  const qvx_classes::DiGraph d = qvx_classes::project_multidigraph_min_weight(g, "w");
  // The whole attribute map is compared: the projection passes on the original value and does not
  // convert it to a number.
  EXPECT_EQ(*d.edge_attrs("a", "b"), weighted(CgseValue::from_string("heavy")));
  EXPECT_EQ(*d.edge_attrs("b", "a"), weighted(CgseValue::from_int(9)));
}

// Adds up weights with the double and the exact integer side by side. It does not check whether a
// weight is usable, so callers pass only usable ones.
PathLength summed(const std::vector<CgseValue>& weights) {
  PathLength len;
  for (const CgseValue& v : weights) {
    const DijkstraWeight w = qvx::runtime::dijkstra_value_weight(v);
    len.value += w.value;
    // This step also clears the integral flag when a weight has no exact part, and a later integer
    // does not bring it back.
    len.add_exact(w);
  }
  return len;
}

TEST(DijkstraPathLength, CarriesTheExactIntegerSum) {
  const std::int64_t p53 = std::int64_t{1} << 53, p62 = std::int64_t{1} << 62;
  struct Case {
    const char* what;
    std::vector<CgseValue> weights;
    bool integral;
    // Compared only when integral is true; the 0 in the other rows is a filler.
    WeightTotal exact;
    bool float_exact;
  };
  // 2^53 + 1 is lost in the double, so the float is not exact. 2^62 + 2^62 = 2^63 no longer fits a
  // signed 64-bit integer, but it fits the wider total, and as a power of two also the double. A
  // length that is not integral never counts as exact, even where the double holds 3.0.
  const std::vector<Case> cases = {
      {"small ints", {CgseValue::from_int(1), CgseValue::from_int(2)}, true, 3, true},
      {"past 2^53", {CgseValue::from_int(p53), CgseValue::from_int(1)}, true, WeightTotal(p53) + 1, false},
      {"2^63", {CgseValue::from_int(p62), CgseValue::from_int(p62)}, true, WeightTotal(1) << 63, true},
      {"with a truth value", {CgseValue::from_bool(true), CgseValue::from_int(2)}, true, 3, true},
      {"a float clears it", {CgseValue::from_int(1), CgseValue::from_float(2.0)}, false, 0, false},
      {"a text clears it", {CgseValue::from_string("1"), CgseValue::from_int(2)}, false, 0, false},
      {"empty path", {}, true, 0, true},
  };
  for (const Case& c : cases) {
    const PathLength len = summed(c.weights);
    EXPECT_EQ(len.integral, c.integral) << c.what;
    if (c.integral) { EXPECT_TRUE(len.exact == c.exact) << c.what; }
    EXPECT_EQ(len.float_is_exact(), c.float_exact) << c.what;
  }
  // A sum past 128 bits saturates into "not integral".
  PathLength len;
  // Starts one below the maximum, so adding 2 goes past it by one. The total must not wrap round
  // to a small, plausible number.
  len.exact = qvx::algo::kWeightTotalMax - 1;
  len.add_exact(qvx::runtime::dijkstra_value_weight(CgseValue::from_int(2)));
  EXPECT_FALSE(len.integral);
}

TEST(ExpandedRowsBudget, SimpleGraphsScaleMultigraphsDoNot) {
  struct Case {
    std::uint64_t edges;
    bool multigraph;
    std::uint64_t budget;
  };
  // For simple graphs the budget is an eighth of the edges, but at least 256: 3000 / 8 = 375,
  // while 100 / 8 = 12 is raised to 256. The floor and the eighth meet at 2048 edges, and 2056
  // gives 257. Multigraphs get 256 whatever their size.
  for (const Case& c : std::vector<Case>{{3000, false, 375}, {100, false, 256}, {2048, false, 256},
                                         {2056, false, 257}, {3000, true, 256}, {0, true, 256}})
    EXPECT_EQ(qvx::algo::expanded_rows_budget(c.edges, c.multigraph), c.budget) << c.edges;
}

// The rows slot of the calling thread, emptied around each test.
class RowsSlotGuard : public ::testing::Test {
 protected:
  void SetUp() override { qvx::algo::take_expanded_rows_slot(); }
  // This runs even when an assertion ends a test early, so a planted trace cannot leak into the
  // next test on the same thread.
  void TearDown() override { qvx::algo::take_expanded_rows_slot(); }
};

TEST_F(RowsSlotGuard, NestedRunsLeaveTheOuterTraceAsItWas) {
  struct Case {
    const char* what;
    // A value asks for a trace with that limit; none runs the kernel without recording.
    std::optional<std::uint64_t> inner_limit;
    bool inner_throws;
  };
  const std::vector<Case> cases = {
      {"verifying inner", 3, false},
      {"non-verifying inner", std::nullopt, false},
      {"verifying inner that throws", 3, true},
      {"non-verifying inner that throws", std::nullopt, true},
  };
  for (const Case& c : cases) {
    // An outer trace already at its limit: a push into it would refuse and end the inner search.
    qvx::algo::swap_expanded_rows_slot(ExpandedRowsTrace{{7, 8}, 2});
    // Set inside the lambda instead of returned, so that it survives the cases that throw.
    bool pushes_accepted = false;
    auto run = qvx::algo::run_recorded(c.inner_limit, [&] {
      // Both pushes must go through. With a limit of 3 they fit the inner trace, and without a
      // trace a push is simply accepted. Had they reached the outer trace, which already holds 2
      // of 2, the first would be refused.
      pushes_accepted = qvx::algo::visit_trace_push(100) && qvx::algo::visit_trace_push(101);
      // The throw comes after the pushes, so the inner trace already has content when the kernel
      // fails.
      if (c.inner_throws) throw std::runtime_error("kernel failed");
      return 5;
    });
    EXPECT_TRUE(pushes_accepted) << c.what;
    // run_recorded holds the exception in failure and does not let it through, which leaves it
    // time to put the outer trace back.
    EXPECT_EQ(run.failure != nullptr, c.inner_throws) << c.what;
    if (c.inner_limit) {
      ASSERT_TRUE(run.trace.has_value()) << c.what;
      // The recorded rows are available even after a throw.
      EXPECT_EQ(run.trace->indices, (std::vector<std::uint64_t>{100, 101})) << c.what;
      EXPECT_EQ(run.trace->limit, *c.inner_limit) << c.what;
    } else {
      EXPECT_FALSE(run.trace.has_value()) << c.what;
    }
    // The stored exception comes out only when the result is taken.
    if (c.inner_throws)
      EXPECT_THROW(run.take(), std::runtime_error) << c.what;
    else
      EXPECT_EQ(run.take(), 5) << c.what;
    // The outer trace has to be back with its rows and limit unchanged, after a throw as well.
    // Taking it also empties the slot for the next case.
    auto outer = qvx::algo::take_expanded_rows_slot();
    ASSERT_TRUE(outer.has_value()) << c.what;
    EXPECT_EQ(outer->indices, (std::vector<std::uint64_t>{7, 8})) << c.what;
    EXPECT_EQ(outer->limit, 2u) << c.what;
  }
}

TEST_F(RowsSlotGuard, OverflowReportsNoTraceAndAnEmptySlotStaysEmpty) {
  // With a limit of 1 the first push fits and the second is refused. The lambda returns true only
  // for exactly that sequence.
  auto run = qvx::algo::run_recorded(std::optional<std::uint64_t>(1), [] {
    const bool first = qvx::algo::visit_trace_push(1);
    const bool second = qvx::algo::visit_trace_push(2);
    return first && !second;
  });
  EXPECT_TRUE(run.take());
  // An overflow discards the whole trace, including the row that fitted, so a caller cannot
  // mistake a partial trace for a full one.
  EXPECT_FALSE(run.trace.has_value());
  // The fixture left the slot empty, so it must be empty again after the run.
  EXPECT_FALSE(qvx::algo::take_expanded_rows_slot().has_value());
}

}  // namespace
