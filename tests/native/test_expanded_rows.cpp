// The expanded-rows slot, the weight profile and the verification of expanded rows over the stores.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "algorithms/shortest_paths/expanded_weight_rows.hpp"
#include "algorithms/shortest_paths/weight_profile.hpp"
#include "digraph_store_test_util.hpp"

namespace {

using namespace graph_store_test;
using qvx::algo::ExpandedRowsRecording;
using qvx::algo::ExpandedRowsTrace;
using qvx::algo::WeightProfile;
using qvx::algo::WeightTotal;
using qvx_classes::DiGraph;
using Indices = std::vector<std::uint64_t>;

// Leaves the slot empty around each test, whatever the test did to it.
class ExpandedRowsSlot : public ::testing::Test {
 protected:
  // Taking the slot empties it as a side effect, and the result is dropped. The slot belongs to
  // the thread, so this clears only the one that runs the tests.
  void SetUp() override { qvx::algo::take_expanded_rows_slot(); }
  void TearDown() override { qvx::algo::take_expanded_rows_slot(); }
};

ExpandedRowsTrace trace_of(Indices indices, std::uint64_t limit = 256) { return {std::move(indices), limit}; }

TEST_F(ExpandedRowsSlot, PushWithoutTraceRecordsNothing) {
  // The result tells the caller whether to go on recording. It is true with no trace set, so a
  // kernel that nobody records is not told to stop.
  EXPECT_TRUE(qvx::algo::visit_trace_push(3));
  EXPECT_FALSE(qvx::algo::take_expanded_rows_slot().has_value());
}

TEST_F(ExpandedRowsSlot, PushReportsTheLimitAndStopsStoringPastIt) {
  // With a limit of 2, the two 5s fill the trace, since repeats count. The 7 is stored but returns
  // false, and the 8 is neither stored nor accepted.
  qvx::algo::swap_expanded_rows_slot(trace_of({}, 2));
  EXPECT_TRUE(qvx::algo::visit_trace_push(5));
  EXPECT_TRUE(qvx::algo::visit_trace_push(5));
  EXPECT_FALSE(qvx::algo::visit_trace_push(7));
  EXPECT_FALSE(qvx::algo::visit_trace_push(8));
  auto t = qvx::algo::take_expanded_rows_slot();
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->indices, (Indices{5, 5, 7}));  // one past the limit marks it over; more is not kept
  EXPECT_FALSE(qvx::algo::take_expanded_rows_slot().has_value());
}

TEST_F(ExpandedRowsSlot, SwapDropsThePreviousContent) {
  qvx::algo::swap_expanded_rows_slot(trace_of({1}));
  qvx::algo::swap_expanded_rows_slot(trace_of({2}));
  EXPECT_EQ(qvx::algo::take_expanded_rows_slot()->indices, (Indices{2}));
  qvx::algo::swap_expanded_rows_slot(trace_of({3}));
  // Swapping in nullopt is another way to empty the slot, and drops the trace holding 3.
  qvx::algo::swap_expanded_rows_slot(std::nullopt);
  EXPECT_FALSE(qvx::algo::take_expanded_rows_slot().has_value());
}

TEST_F(ExpandedRowsSlot, NestedRecordingsNeverSeeEachOthersIndices) {
  ExpandedRowsRecording outer(10);
  qvx::algo::visit_trace_push(1);
  std::optional<ExpandedRowsTrace> inner_trace;
  {
    ExpandedRowsRecording inner(1);
    qvx::algo::visit_trace_push(100);
    inner_trace = inner.finish();
  }
  // Lands in the outer trace after 1, because finishing the inner recording put the outer one back
  // in the slot.
  qvx::algo::visit_trace_push(2);
  std::optional<ExpandedRowsTrace> over;
  {
    ExpandedRowsRecording inner(1);
    qvx::algo::visit_trace_push(200);
    qvx::algo::visit_trace_push(201);
    over = inner.finish();  // outgrew its limit: dropped
  }
  auto outer_trace = outer.finish();
  ASSERT_TRUE(inner_trace && outer_trace);
  EXPECT_EQ(inner_trace->indices, (Indices{100}));
  EXPECT_EQ(inner_trace->limit, 1u);
  EXPECT_FALSE(over.has_value());
  EXPECT_EQ(outer_trace->indices, (Indices{1, 2}));
  // The outer recording found the slot empty when it began, so finishing it leaves the slot empty
  // again.
  EXPECT_FALSE(qvx::algo::take_expanded_rows_slot().has_value());
}

TEST_F(ExpandedRowsSlot, AThrowingKernelStillRestoresTheSlot) {
  qvx::algo::swap_expanded_rows_slot(trace_of({42}));
  try {
    // finish() is never reached here. Unwinding destroys the recording, which must put the trace
    // holding 42 back and discard its own index 1.
    ExpandedRowsRecording rec(4);
    qvx::algo::visit_trace_push(1);
    throw std::runtime_error("kernel failed");
  } catch (const std::runtime_error&) {
  }
  auto t = qvx::algo::take_expanded_rows_slot();
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->indices, (Indices{42}));
}

TEST_F(ExpandedRowsSlot, EachThreadHasItsOwnSlot) {
  qvx::algo::swap_expanded_rows_slot(trace_of({}));
  bool other_saw_trace = true;
  // In the new thread the push returns true and the take finds nothing, so the flag turns false.
  // It starts out true so that the test cannot pass without the thread having run. The join makes
  // the flag readable afterwards.
  std::thread([&] {
    other_saw_trace = !qvx::algo::visit_trace_push(9) || qvx::algo::take_expanded_rows_slot();
  }).join();
  EXPECT_FALSE(other_saw_trace);
  EXPECT_TRUE(qvx::algo::take_expanded_rows_slot()->indices.empty());
}

TEST(TraceIndices, SortedAndUniqueOnBothSidesOfTheShortForm) {
  for (std::size_t n : {0u, 1u, 20u, 21u, 200u}) {
    Indices v;
    // 7919 leaves 2 modulo 13, so the values run 0, 2, 4 up to 12, then 1, 3 up to 11, and repeat
    // from the fourteenth on. The lengths from 20 up are therefore both unsorted and full of
    // duplicates.
    for (std::size_t i = 0; i < n; ++i) v.push_back((i * 7919) % 13);
    Indices want = v;
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    qvx::algo::sort_unique_trace_indices(v);
    EXPECT_EQ(v, want) << n;
  }
}

WeightProfile fold(std::initializer_list<CgseValue> values) {
  WeightProfile p;
  for (const CgseValue& v : values) qvx::algo::fold_stored_weight(v, p);
  return p;
}

TEST(WeightProfileFold, StoredValueKinds) {
  struct Case {
    const char* name;
    CgseValue value;
    bool negative, irregular, non_numeric;
    std::uint64_t total;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // A bool adds one to the total and an int its magnitude, so -7 sets the negative flag and still
  // adds 7. Floats leave the total alone. Infinities and NaN are irregular, and negative infinity
  // is negative as well. Text is not parsed: "3" is non-numeric.
  const Case cases[] = {
      {"true", CgseValue::from_bool(true), false, false, false, 1},
      {"false still counts one", CgseValue::from_bool(false), false, false, false, 1},
      {"int", CgseValue::from_int(7), false, false, false, 7},
      {"negative int", CgseValue::from_int(-7), true, false, false, 7},
      {"float adds nothing", CgseValue::from_float(2.5), false, false, false, 0},
      {"negative zero is not negative", CgseValue::from_float(-0.0), false, false, false, 0},
      {"negative float", CgseValue::from_float(-0.5), true, false, false, 0},
      {"infinity", CgseValue::from_float(inf), false, true, false, 0},
      {"negative infinity", CgseValue::from_float(-inf), true, true, false, 0},
      {"nan", CgseValue::from_float(std::nan("")), false, true, false, 0},
      {"digit text", CgseValue::from_string("3"), false, false, true, 0},
      {"nested map", CgseValue::from_map(attrs({{"a", CgseValue::from_int(1)}})), false, false, true, 0},
  };
  for (const Case& c : cases) {
    WeightProfile p = fold({c.value});
    EXPECT_EQ(p.negative, c.negative) << c.name;
    EXPECT_EQ(p.irregular, c.irregular) << c.name;
    EXPECT_EQ(p.non_numeric, c.non_numeric) << c.name;
    EXPECT_TRUE(p.total == c.total) << c.name;
  }
}

TEST(WeightProfileFold, MostNegativeIntKeepsItsMagnitude) {
  // The magnitude, 2^63, does not fit a signed 64-bit integer, so negating the value in its own
  // type would overflow.
  WeightProfile p = fold({CgseValue::from_int(std::numeric_limits<std::int64_t>::min())});
  EXPECT_TRUE(p.total == (WeightTotal{1} << 63));
}

TEST(WeightProfileFold, TotalSaturates) {
  WeightProfile p;
  p.add_total(qvx::algo::kWeightTotalMax - 1);
  // The true sum is four past the maximum. Stopping there keeps a huge total from wrapping round
  // to a small one that would pass the 2^53 bound.
  p.add_total(5);
  EXPECT_TRUE(p.total == qvx::algo::kWeightTotalMax);
  p.add_total(qvx::algo::kWeightTotalMax);
  EXPECT_TRUE(p.total == qvx::algo::kWeightTotalMax);
}

TEST(WeightProfileVerdict, BoundsAndFlags) {
  WeightProfile p;
  // A double holds every integer up to 2^53 exactly, and the bound is inclusive: 2^53 passes and
  // 2^53 + 1 fails.
  p.total = WeightTotal{1} << 53;
  EXPECT_TRUE(qvx::algo::weight_profile_verified(p, false));
  p.total += 1;
  EXPECT_FALSE(qvx::algo::weight_profile_verified(p, true));
  WeightProfile neg;
  neg.negative = true;
  EXPECT_FALSE(qvx::algo::weight_profile_verified(neg, false));
  // Allowing negatives excuses the negative flag alone; irregular and non-numeric weights below
  // fail even with it set.
  EXPECT_TRUE(qvx::algo::weight_profile_verified(neg, true));
  WeightProfile odd;
  odd.irregular = true;
  EXPECT_FALSE(qvx::algo::weight_profile_verified(odd, true));
  WeightProfile text;
  text.non_numeric = true;
  EXPECT_FALSE(qvx::algo::weight_profile_verified(text, true));
}

AttrMap w(CgseValue v) { return attrs({{"w", std::move(v)}}); }

// Takes either graph type, reads the weight under "w", and refuses negative weights unless told
// otherwise.
bool verify(const auto& g, std::optional<ExpandedRowsTrace> t, std::uint64_t budget = 256,
            bool allow_negative = false) {
  return qvx::algo::verify_expanded_rows_in_store(g, std::move(t), "w", budget, allow_negative);
}

// Path 0 - 1 - 2 with a self-loop on 2.
Graph path_with_loop(std::int64_t a, std::int64_t b, std::int64_t loop) {
  Graph g(CompatibilityMode::strict);
  // Nodes are added in order before the edges so that their dense indices are 0, 1 and 2, which is
  // how the traces name rows.
  for (const char* n : {"0", "1", "2"}) g.add_node(n, {});
  g.add_edge("0", "1", w(CgseValue::from_int(a)));
  g.add_edge("1", "2", w(CgseValue::from_int(b)));
  g.add_edge("2", "2", w(CgseValue::from_int(loop)));
  return g;
}

TEST(VerifyExpandedRows, NoTraceIsUnverified) {
  Graph g = path_with_loop(1, 1, 1);
  EXPECT_FALSE(verify(g, std::nullopt));
  // An empty trace differs from a missing one: it says that no row was expanded, so there is
  // nothing to refuse.
  EXPECT_TRUE(verify(g, trace_of({})));
}

TEST(VerifyExpandedRows, TotalsCountSharedEdgesTwiceAndSelfLoopsOnce) {
  const std::int64_t half = std::int64_t{1} << 52;
  // Node 0's row reads edge {0,1} once: 2^52 + 2^52 would need both sides.
  EXPECT_TRUE(verify(path_with_loop(half, 0, 0), trace_of({0})));
  // Both rows read edge {0,1}, so 2^52 is added twice. With one more on the edge, the next case
  // reaches 2^53 + 2 and fails, whatever the order of the rows.
  EXPECT_TRUE(verify(path_with_loop(half, 0, 0), trace_of({0, 1})));  // exactly 2^53
  EXPECT_FALSE(verify(path_with_loop(half + 1, 0, 0), trace_of({1, 0})));
  // Node 2's row: {2,1} and the loop once: 2^52 + 2^52 = 2^53 passes, one more fails.
  EXPECT_TRUE(verify(path_with_loop(0, half, half), trace_of({2, 2})));
  // The case above names row 2 twice and still passes, which shows that repeated rows are read
  // once; reading it twice would give 2^54.
  EXPECT_FALSE(verify(path_with_loop(0, half, half + 1), trace_of({2})));
}

TEST(VerifyExpandedRows, OnlyExpandedRowsAreRead) {
  Graph g = path_with_loop(1, -4, 1);
  EXPECT_TRUE(verify(g, trace_of({0})));
  // Edge {1,2} with weight -4 is on row 1 but not on row 0, so adding row 1 to the trace changes
  // the verdict.
  EXPECT_FALSE(verify(g, trace_of({0, 1})));
  EXPECT_TRUE(verify(g, trace_of({0, 1}), 256, true));
  EXPECT_TRUE(verify(g, trace_of({0, 7})));  // an index past the last node is skipped
}

TEST(VerifyExpandedRows, MissingWeightAddsNothing) {
  Graph g(CompatibilityMode::strict);
  // Only the key asked for is looked up, so text under another key does not make the row
  // non-numeric.
  g.add_edge("0", "1", attrs({{"other", CgseValue::from_string("x")}}));
  EXPECT_TRUE(verify(g, trace_of({0, 1})));
}

TEST(VerifyExpandedRows, RowBudgetIsCheckedBeforeAnyWeight) {
  Graph g(CompatibilityMode::strict);
  // Added first to be index 0, with a row of five entries. Node "0" then gets index 1, and its row
  // has two: the hub and "1".
  g.add_node("hub", {});
  for (int i = 0; i < 5; ++i) g.add_edge("hub", std::to_string(i), w(CgseValue::from_int(1)));
  g.add_edge("0", "1", w(CgseValue::from_string("bad")));
  EXPECT_TRUE(verify(g, trace_of({0}), 5));
  EXPECT_FALSE(verify(g, trace_of({0}), 4));
  EXPECT_FALSE(verify(g, trace_of({0, 1}), 8));  // within budget; the text weight is read
  int folds = 0;
  // Ignores the weights and leaves the profile empty, so the verdict depends on the budget alone
  // and the text weight does no harm. The trace names row 1 twice but counts it once: 5 + 2 = 7
  // entries, refused at 6 before a single fold and accepted at 7.
  auto counting = [&](std::uint64_t, std::uint64_t, WeightProfile&) { ++folds; };
  EXPECT_FALSE(qvx::algo::verify_expanded_rows(g, trace_of({1, 0, 1}), 6, false, counting));  // 5 + 2 entries
  EXPECT_EQ(folds, 0);
  EXPECT_TRUE(qvx::algo::verify_expanded_rows(g, trace_of({1, 0, 1}), 7, false, counting));
  EXPECT_EQ(folds, 7);
}

TEST(VerifyExpandedRows, RowsInDenseIndicesAfterARemoval) {
  Graph g(CompatibilityMode::strict);
  for (const char* n : {"a", "b", "c"}) g.add_node(n, {});
  g.add_edge("b", "c", w(CgseValue::from_int(-1)));
  g.add_edge("a", "b", w(CgseValue::from_int(1)));
  ASSERT_TRUE(g.remove_node("a"));
  // "b" is now dense index 0, "c" index 1.
  EXPECT_FALSE(verify(g, trace_of({0})));
  EXPECT_FALSE(verify(g, trace_of({1})));
  // Index 2 was "c" before the removal and is now past the last node, so it is skipped. A stale
  // index would still reach the -1 edge and fail.
  EXPECT_TRUE(verify(g, trace_of({2})));
}

TEST(SimpleGraphRowBudget, EighthOfTheEdgesFrom256) {
  EXPECT_EQ(qvx::algo::simple_graph_row_budget(0), 256u);
  // 2055 / 8 rounds down to 256, equal to the floor; 2056 is the first edge count to rise above
  // it.
  EXPECT_EQ(qvx::algo::simple_graph_row_budget(2055), 256u);
  EXPECT_EQ(qvx::algo::simple_graph_row_budget(2056), 257u);
  EXPECT_EQ(qvx::algo::simple_graph_row_budget(4000), 500u);
}

TEST(VerifyExpandedRowsDirected, SuccessorsThenPredecessors) {
  DiGraph g(CompatibilityMode::strict);
  for (const char* n : {"0", "1", "2"}) g.add_node(n, {});
  g.add_edge("0", "1", w(CgseValue::from_int(1)));
  g.add_edge("2", "0", w(CgseValue::from_int(-1)));  // only on node 0's predecessor row
  g.add_edge("1", "2", w(CgseValue::from_float(std::nan(""))));
  // Node 0's successor edge weighs 1, so the refusal can come only from the -1 edge read through
  // its predecessors. The NaN on 1 -> 2 touches neither side of node 0, which is why the next
  // check passes once negatives are allowed.
  EXPECT_FALSE(verify(g, trace_of({0})));
  EXPECT_TRUE(verify(g, trace_of({0}), 256, true));
  EXPECT_FALSE(verify(g, trace_of({0}), 1, true));    // out 1 + in 1 entries
  EXPECT_FALSE(verify(g, trace_of({1}), 256, true));  // 1 -> 2 on its successor row
  EXPECT_FALSE(verify(g, trace_of({2}), 256, true));  // 1 -> 2 on its predecessor row

  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
  // Pairs come as source and target on both sides, so the predecessor entry of node 0 is (2, 0),
  // the direction in which the edge is stored, and not (0, 2).
  qvx::algo::for_each_expanded_edge(g, Indices{0}, [&](std::uint64_t x, std::uint64_t y) { seen.emplace_back(x, y); });
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1}, {2, 0}}));
}

}  // namespace
