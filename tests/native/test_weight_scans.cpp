/*
 * Checks how edge weights of different kinds are judged and summed, against tables of hand-written
 * answers. One table of values drives both the single-value predicates and the whole-store scans,
 * so a scan over a store with one odd edge must answer just as the predicate does for that edge's
 * value. The path tests fill an undirected and a directed store with the same edges and compare
 * totals, missing edges and refused weights. The last test covers totals along node indices, which
 * are kept as exact integers until a float weight turns up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "algorithms/shortest_paths/path_weight.hpp"
#include "algorithms/shortest_paths/weight_scans.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/attr_value.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;

// Builds an attribute map with the single key "w", the key the scans and path kernels are asked
// for except where a test looks up an absent one.
AttrMap weighted(const CgseValue& v) {
  AttrMap m;
  m.insert("w", v);
  return m;
}

// A map used as a weight has no reading as a number, so the table expects it to count as both
// nonfinite and nonnumeric.
AttrMap nested() {
  AttrMap inner;
  inner.insert("x", CgseValue::from_int(1));
  return inner;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// The four flags are independent answers about one value. Nonfinite also covers values that cannot
// be read as a number, while nonnumeric judges the stored kind alone. The text "-2.5" is therefore
// below zero, finite negative and nonnumeric, but not nonfinite.
struct ValueCase {
  const char* label;
  CgseValue value;
  bool below_zero, finite_negative, nonfinite, nonnumeric;
};

// The rows pin down the edges of each test. Negative zero is not below zero, NaN is nonfinite but
// not below zero, and minus infinity is below zero without being finite negative. Booleans pass as
// ordinary numbers, and text that parses is judged by its parsed value for the first three flags.
std::vector<ValueCase> value_cases() {
  return {
      {"int 1", CgseValue::from_int(1), false, false, false, false},
      {"int -3", CgseValue::from_int(-3), true, true, false, false},
      {"float 2.5", CgseValue::from_float(2.5), false, false, false, false},
      {"float -0.0", CgseValue::from_float(-0.0), false, false, false, false},
      {"float -1.5", CgseValue::from_float(-1.5), true, true, false, false},
      {"float nan", CgseValue::from_float(std::nan("")), false, false, true, false},
      {"float -inf", CgseValue::from_float(-kInf), true, false, true, false},
      {"float inf", CgseValue::from_float(kInf), false, false, true, false},
      {"bool true", CgseValue::from_bool(true), false, false, false, false},
      {"bool false", CgseValue::from_bool(false), false, false, false, false},
      {"text 4", CgseValue::from_string("4"), false, false, false, true},
      {"text -2.5", CgseValue::from_string("-2.5"), true, true, false, true},
      {"text -inf", CgseValue::from_string("-inf"), true, false, true, true},
      {"text abc", CgseValue::from_string("abc"), false, false, true, true},
      {"map", CgseValue::from_map(nested()), false, false, true, true},
  };
}

TEST(WeightScans, ValueTestsByKind) {
  for (const ValueCase& c : value_cases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(qvx::algo::weight_below_zero(c.value), c.below_zero);
    EXPECT_EQ(qvx::algo::weight_finite_negative(c.value), c.finite_negative);
    EXPECT_EQ(qvx::algo::weight_nonfinite(c.value), c.nonfinite);
    EXPECT_EQ(qvx::algo::weight_nonnumeric(c.value), c.nonnumeric);
  }
}

// Every store holds clean weights and one edge carrying the case's value (for the multigraphs as the
// second parallel edge of a pair, so the lighter first one does not hide it), an edge without the
// key, and a removed node that leaves a hole in the node table.
template <class Store, class Add>
Store with_value(const CgseValue& v, Add add) {
  // Each add call goes through the given function, which hides the different edge interfaces of
  // simple and parallel-edge stores.
  Store g(CompatibilityMode::strict);
  // This edge must vanish together with its node. If a scan still saw the -9.0, the negative
  // checks would answer true even for the row "int 1".
  add(g, "gone", "a", weighted(CgseValue::from_float(-9.0)));
  add(g, "a", "b", weighted(CgseValue::from_int(2)));
  // An edge without the key must count for nothing: the row "int 1" expects false from each scan
  // although this edge is present.
  add(g, "b", "c", AttrMap{});
  add(g, "c", "a", weighted(CgseValue::from_float(0.5)));
  // This second call for c and a comes after the 0.5 on purpose. In a simple store it replaces
  // that weight, in a multigraph it adds a parallel edge, and so a scan that read just the first
  // edge of a pair would miss the value.
  add(g, "c", "a", weighted(v));
  g.remove_node("gone");
  return g;
}

TEST(WeightScans, EveryStoreFindsTheOneEdgeThatCounts) {
  // A simple store holds one edge per pair, so an existing edge gets the new attribute map in
  // place of its old one, leaving the case's value as the weight to be found.
  const auto simple = [](auto& g, const char* u, const char* v, AttrMap m) {
    if (g.has_edge(u, v)) g.replace_edge_attrs(u, v, std::move(m));
    else g.add_edge(u, v, std::move(m));
  };
  // Passing no edge key leaves the choice to the store, so a repeated pair becomes a further
  // parallel edge.
  const auto keyed = [](auto& g, const char* u, const char* v, AttrMap m) { g.add_edge(u, v, std::nullopt, std::move(m)); };
  for (const ValueCase& c : value_cases()) {
    SCOPED_TRACE(c.label);
    const auto g = with_value<qvx_classes::Graph>(c.value, simple);
    const auto d = with_value<qvx_classes::DiGraph>(c.value, simple);
    const auto mg = with_value<qvx_classes::MultiGraph>(c.value, keyed);
    const auto md = with_value<qvx_classes::MultiDiGraph>(c.value, keyed);
    // The scans run while this table is being initialised, and each result sits beside the flag it
    // must match. The negative scans are held to finite_negative and is_negatively_weighted_kernel
    // to below_zero, so a weight of minus infinity must give false from the former and true from
    // the latter.
    const struct {
      const char* scan;
      bool got, expected;
    } checks[] = {
        {"negative, Graph", qvx::algo::scan_negative_edge_weight(g, "w"), c.finite_negative},
        {"negative, DiGraph", qvx::algo::scan_negative_edge_weight_directed(d, "w"), c.finite_negative},
        {"negative, MultiGraph", qvx::algo::scan_negative_edge_weight_multigraph(mg, "w"), c.finite_negative},
        {"negative, MultiDiGraph", qvx::algo::scan_negative_edge_weight_multidigraph(md, "w"), c.finite_negative},
        {"below zero, Graph", qvx::algo::is_negatively_weighted_kernel(g, "w"), c.below_zero},
        {"below zero, MultiGraph", qvx::algo::is_negatively_weighted_kernel(mg, "w"), c.below_zero},
        {"nonfinite, Graph", qvx::algo::scan_nonfinite_edge_weight(g, "w"), c.nonfinite},
        {"nonfinite, DiGraph", qvx::algo::scan_nonfinite_edge_weight_directed(d, "w"), c.nonfinite},
        {"nonfinite, MultiGraph", qvx::algo::scan_nonfinite_edge_weight_multigraph(mg, "w"), c.nonfinite},
        {"nonfinite, MultiDiGraph", qvx::algo::scan_nonfinite_edge_weight_multidigraph(md, "w"), c.nonfinite},
        {"nonnumeric, Graph", qvx::algo::scan_nonnumeric_edge_weight(g, "w"), c.nonnumeric},
        {"nonnumeric, DiGraph", qvx::algo::scan_nonnumeric_edge_weight_directed(d, "w"), c.nonnumeric},
    };
    for (const auto& check : checks) EXPECT_EQ(check.got, check.expected) << check.scan;
    // Another key is absent everywhere: nothing counts.
    EXPECT_FALSE(qvx::algo::is_negatively_weighted_kernel(mg, "cost"));
    EXPECT_FALSE(qvx::algo::scan_nonfinite_edge_weight_multidigraph(md, "cost"));
  }
}

// The text "4" is what separates the two scans here: it parses to a finite number, so nothing is
// nonfinite, yet its kind is text, so the store is not purely numeric. The boolean would not
// trigger either scan by itself.
TEST(WeightScans, StoredWeightsOfMixedKindsAreFiniteButNotAllNumeric) {
  qvx_classes::Graph g(CompatibilityMode::strict);
  g.add_edge("a", "b", weighted(CgseValue::from_int(1)));
  g.add_edge("b", "c", weighted(CgseValue::from_float(2.5)));
  g.add_edge("c", "d", weighted(CgseValue::from_bool(true)));
  g.add_edge("d", "e", weighted(CgseValue::from_string("4")));
  EXPECT_FALSE(qvx::algo::scan_nonfinite_edge_weight(g, "w"));
  EXPECT_TRUE(qvx::algo::scan_nonnumeric_edge_weight(g, "w"));
}

// ---- path totals ----
TEST(PathWeight, StepsTotalTheStoredValuesAsTheyAre) {
  struct Case {
    const char* label;
    std::optional<CgseValue> value;  // none: the edge has no weight
    std::optional<double> step;      // none: refused
  };
  // An absent weight counts as 1.0, and both infinities are accepted as steps. NaN is refused
  // whether it is stored as a float or spelled as text, just like values that cannot be read as a
  // number.
  const std::vector<Case> cases = {
      {"absent", std::nullopt, 1.0},
      {"bool false", CgseValue::from_bool(false), 0.0},
      {"int -2", CgseValue::from_int(-2), -2.0},
      {"float -inf", CgseValue::from_float(-kInf), -kInf},
      {"float inf", CgseValue::from_float(kInf), kInf},
      {"text 2.5", CgseValue::from_string("2.5"), 2.5},
      {"float nan", CgseValue::from_float(std::nan("")), std::nullopt},
      {"text abc", CgseValue::from_string("abc"), std::nullopt},
      {"text nan", CgseValue::from_string("nan"), std::nullopt},
      {"map", CgseValue::from_map(nested()), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The optionals are equal when both are empty or both hold the same number, so this one
    // comparison covers the refusals as well as the values.
    EXPECT_EQ(qvx::algo::path_step_weight(c.value ? weighted(*c.value) : AttrMap{}, "w"), c.step);
  }
}

TEST(PathWeight, TotalsMissingEdgesAndRefusals) {
  qvx_classes::Graph g(CompatibilityMode::strict);
  qvx_classes::DiGraph d(CompatibilityMode::strict);
  // Filling both stores with one generic function keeps their edges identical, so a differing
  // result can come only from direction. The steps weigh 2, -0.5 and 1 for the missing weight, and
  // the last one is refused.
  const auto fill = [](auto& s) {
    s.add_edge("a", "b", weighted(CgseValue::from_int(2)));
    s.add_edge("b", "c", weighted(CgseValue::from_float(-0.5)));
    s.add_edge("c", "d", AttrMap{});
    s.add_edge("d", "e", weighted(CgseValue::from_string("x")));
  };
  fill(g);
  fill(d);
  using S = qvx::algo::PathWeightStatus;
  // The total matters just for status Total and the step just for Refused; in the other rows those
  // fields are placeholders that are not compared.
  struct Case {
    std::vector<std::string> path;
    S status;
    double total;
    std::size_t step;
  };
  // The path a, b, c, d totals 2 - 0.5 + 1 = 2.5. Going on to e is refused at step 3, the
  // zero-based position of the edge from d to e. A path with a single key has no step to look up,
  // so it totals 0 even for the unknown node zz.
  const std::vector<Case> common = {
      {{}, S::Total, 0.0, 0},
      {{"zz"}, S::Total, 0.0, 0},
      {{"a", "b", "c", "d"}, S::Total, 2.5, 0},
      {{"a", "b", "c", "d", "e"}, S::Refused, 0.0, 3},
      {{"c", "d", "e", "zz"}, S::MissingEdge, 0.0, 0},  // a missing edge wins over the refusal before it
      {{"a", "c"}, S::MissingEdge, 0.0, 0},
  };
  for (const Case& c : common) {
    for (int directed = 0; directed < 2; ++directed) {
      // These rows have no label, so the path length and the direction identify a failing one.
      SCOPED_TRACE(testing::Message() << c.path.size() << " keys, directed " << directed);
      auto out = directed ? qvx::algo::path_weight_kernel_directed(d, c.path, "w")
                          : qvx::algo::path_weight_kernel(g, c.path, "w");
      EXPECT_EQ(out.status, c.status);
      if (c.status == S::Total) {
        EXPECT_EQ(out.total, c.total);
      }
      if (c.status == S::Refused) {
        EXPECT_EQ(out.step, c.step);
      }
    }
  }
  // Against the edge direction only the undirected store has the steps.
  const std::vector<std::string> back = {"c", "b", "a"};
  // The undirected store walks the same edges backwards: -0.5 + 2 = 1.5.
  EXPECT_EQ(qvx::algo::path_weight_kernel(g, back, "w").total, 1.5);
  EXPECT_EQ(qvx::algo::path_weight_kernel_directed(d, back, "w").status, S::MissingEdge);
}

TEST(PathWeight, IntPathsStayExactUntilTheFirstFloat) {
  // Nodes 0..4 at their own positions; "x" after them is at position 5 with another key.
  const auto build = [](auto& s, std::vector<CgseValue> ws) {
    // Adding the nodes first, in order, gives node "i" the index i, which the paths below rely on
    // because they hold indices and not names.
    for (int i = 0; i < 5; ++i) s.add_node(std::to_string(i), AttrMap{});
    // Weight i goes on the edge from i to i + 1. A row with one weight thus has just the edge 0 to
    // 1 in this chain, and a path that goes on past node 1 finds no step there.
    for (std::size_t i = 0; i < ws.size(); ++i)
      s.add_edge(std::to_string(i), std::to_string(i + 1), weighted(ws[i]));
    s.add_edge("4", "x", weighted(CgseValue::from_int(1)));
  };
  // The largest 64-bit integer makes overflow testable: adding 1 must give no answer, while adding
  // its negative gives exactly 0.
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  // An empty total expects the kernel to decline altogether. Otherwise is_float tells which of the
  // result's two fields, total or exact, holds the answer.
  struct Case {
    const char* label;
    std::vector<CgseValue> weights;
    std::vector<std::uint64_t> path;
    std::optional<double> total;  // none: no exact answer
    bool is_float;
  };
  // In the float row the sum runs 1, then 3.5, then 6.5, and stays a float although the last
  // weight is an integer again. Booleans, text and a path of one node get no answer here, unlike
  // in path_weight_kernel, which totals a one-key path as 0.
  const std::vector<Case> cases = {
      {"ints", {CgseValue::from_int(2), CgseValue::from_int(3)}, {0, 1, 2}, 5.0, false},
      {"a float from the middle on",
       {CgseValue::from_int(1), CgseValue::from_float(2.5), CgseValue::from_int(3)},
       {0, 1, 2, 3},
       6.5,
       true},
      {"bool", {CgseValue::from_int(1), CgseValue::from_bool(true)}, {0, 1, 2}, std::nullopt, false},
      {"text", {CgseValue::from_string("2")}, {0, 1}, std::nullopt, false},
      {"overflow", {CgseValue::from_int(big), CgseValue::from_int(1)}, {0, 1, 2}, std::nullopt, false},
      {"negatives stay exact", {CgseValue::from_int(big), CgseValue::from_int(-big)}, {0, 1, 2}, 0.0, false},
      {"missing weight", {CgseValue::from_int(1)}, {0, 1, 2}, std::nullopt, false},
      {"node not at its position", {CgseValue::from_int(1)}, {0, 1, 5}, std::nullopt, false},
      {"one node", {CgseValue::from_int(1)}, {0}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    qvx_classes::Graph g(CompatibilityMode::strict);
    qvx_classes::DiGraph d(CompatibilityMode::strict);
    build(g, c.weights);
    build(d, c.weights);
    for (const auto& out : {qvx::algo::int_path_weight_kernel(g, c.path, "w"),
                            qvx::algo::int_path_weight_kernel_directed(d, c.path, "w")}) {
      // This has to stop the test on a mismatch, because the comparisons below dereference c.total
      // and would read an empty optional.
      ASSERT_EQ(out.has_value(), c.total.has_value());
      if (!out) continue;
      EXPECT_EQ(out->is_float, c.is_float);
      if (c.is_float) {
        EXPECT_EQ(out->total, *c.total);
      } else {
        // The expected integer totals, 5 and 0, are exactly representable as doubles, so the cast
        // loses nothing.
        EXPECT_EQ(static_cast<double>(out->exact), *c.total);
      }
    }
  }
  // The reverse of a directed step is no edge.
  qvx_classes::DiGraph d(CompatibilityMode::strict);
  // One weight gives the edge from 0 to 1; asking for the step from 1 to 0 must give no answer in
  // a directed store.
  build(d, {CgseValue::from_int(2)});
  EXPECT_FALSE(qvx::algo::int_path_weight_kernel_directed(d, {1, 0}, "w").has_value());
}

}  // namespace
