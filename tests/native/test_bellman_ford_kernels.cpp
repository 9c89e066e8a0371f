// The Bellman-Ford kernels on the simple stores: the run's entries, counters and stops, the weight
// rule with negatives, the tie lists, the witness, and the named path forms.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "algorithms/shortest_paths/bellman_ford.hpp"
#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/bellman_ford_weight.hpp"
#include "runtime/witness.hpp"
#include "weight_attrs_test_util.hpp"

namespace {

using qvx::algo::BellmanFordRun;
using qvx::algo::BellmanFordStop;
using qvx::algo::kNoSettledParent;
using qvx::algo::SourcePathRecord;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::Graph;

using namespace weight_attrs_test;

// The index must belong to a node of this store, since the lookup result is dereferenced
// unchecked.
template <class Store>
std::string name(const Store& g, std::uint32_t i) {
  return std::string(*g.node_table().name_at(i));
}

// (node, distance, parent or "-") of every entry, in entry order.
template <class Store>
std::vector<std::tuple<std::string, double, std::string>> rows_of(const Store& g, const BellmanFordRun& run) {
  // The no-parent mark is not a node index, so it is turned into "-" before any name is looked up.
  std::vector<std::tuple<std::string, double, std::string>> out;
  for (const auto& e : run.entries)
    out.emplace_back(name(g, e.node), e.distance, e.parent == kNoSettledParent ? "-" : name(g, e.parent));
  return out;
}

using Rows = std::vector<std::tuple<std::string, double, std::string>>;

// A lone source still counts as one touched node and a queue peak of one. An absent source leaves
// every counter at zero and has a stop reason of its own, so it is not mistaken for a negative
// cycle.
TEST(BellmanFordKernel, OneNodeAndAbsentSource) {
  Graph g(CompatibilityMode::strict);
  g.add_node("s", AttrMap());
  const auto out = qvx::algo::bellman_ford_shortest_paths(g, "s", "w");
  EXPECT_EQ(out.algorithm, "bellman_ford_shortest_paths");
  EXPECT_EQ(out.complexity, "O(|V| * |E|)");
  EXPECT_EQ(rows_of(g, out.value), (Rows{{"s", 0.0, "-"}}));
  EXPECT_EQ(out.value.stop, BellmanFordStop::Exhausted);
  EXPECT_EQ((std::tuple{out.nodes_touched, out.edges_scanned, out.queue_peak}), (std::tuple{1u, 0u, 1u}));

  const auto none = qvx::algo::bellman_ford_shortest_paths(g, "x", "w");
  EXPECT_TRUE(none.value.entries.empty());
  EXPECT_EQ(none.value.stop, BellmanFordStop::NoSource);
  EXPECT_FALSE(none.value.negative_cycle());
  EXPECT_EQ((std::tuple{none.nodes_touched, none.edges_scanned, none.queue_peak}), (std::tuple{0u, 0u, 0u}));
}

// A loop of -1 lowers its own node without end, from 0 to -1 to -2, and so is a negative cycle. A
// loop of 0 only ties with the distance, and a loop of 2 offers something worse.
TEST(BellmanFordKernel, SelfLoops) {
  struct Case {
    std::int64_t loop;
    bool cycle;
  };
  for (const Case c : {Case{-1, true}, Case{0, false}, Case{2, false}}) {
    Graph g(CompatibilityMode::strict);
    g.add_edge("s", "s", wi(c.loop));
    DiGraph d(CompatibilityMode::strict);
    d.add_edge("s", "s", wi(c.loop));
    const auto ug = qvx::algo::bellman_ford_shortest_paths(g, "s", "w", {.predecessors = true}).value;
    const auto dg = qvx::algo::bellman_ford_shortest_paths_directed(d, "s", "w", {.predecessors = true}).value;
    // Both graph kinds must agree, because a self-loop leads back to the same node whether or not
    // edges have a direction.
    for (const BellmanFordRun* run : {&ug, &dg}) {
      EXPECT_EQ(run->negative_cycle(), c.cycle) << c.loop;
      // The predecessor lists and parents are checked only for runs that finished.
      if (c.cycle) continue;
      ASSERT_EQ(run->predecessors.size(), 1u);
      // A zero loop offers the node its own distance: it joins its own predecessor list.
      EXPECT_EQ(run->predecessors[0], c.loop == 0 ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{})
          << c.loop;
      // Even where the zero loop joins the predecessor list, the source keeps no parent, so a walk
      // along the parents still ends there.
      EXPECT_EQ(run->entries[0].parent, kNoSettledParent);
    }
  }
}

// The same four edges give finite distances when directed and a negative cycle when undirected.
TEST(BellmanFordKernel, NegativeEdgesDirectedAndUndirected) {
  DiGraph d(CompatibilityMode::strict);
  d.add_edge("0", "1", wi(4));
  d.add_edge("0", "2", wi(1));
  d.add_edge("2", "1", wi(-2));
  d.add_edge("1", "3", wi(1));
  // Node 1 is first reached at 4 over the direct edge. Node 2, at distance 1, then offers 1 - 2 =
  // -1, which replaces both its distance and its parent. Node 3 must follow the lowered value: -1
  // + 1 = 0.
  const auto run = qvx::algo::bellman_ford_shortest_paths_directed(d, "0", "w").value;
  EXPECT_EQ(run.stop, BellmanFordStop::Exhausted);
  // 1 keeps its first-discovery place although 2 lowered it later.
  EXPECT_EQ(rows_of(d, run), (Rows{{"0", 0.0, "-"}, {"1", -1.0, "2"}, {"2", 1.0, "0"}, {"3", 0.0, "1"}}));

  Graph g(CompatibilityMode::strict);
  for (const auto& [u, v, x] : {std::tuple{"0", "1", 4}, {"0", "2", 1}, {"2", "1", -2}, {"1", "3", 1}})
    g.add_edge(u, v, wi(x));
  // Walked both ways, the negative edge is a negative cycle.
  EXPECT_TRUE(qvx::algo::bellman_ford_shortest_paths(g, "0", "w").value.negative_cycle());
  // A component without the edge is not affected.
  g.add_edge("a", "b", wi(1));
  // Detection is limited to what the source can reach, so the negative edge elsewhere in the graph
  // does no harm to a search from "a".
  EXPECT_EQ(qvx::algo::bellman_ford_shortest_paths(g, "a", "w").value.stop, BellmanFordStop::Exhausted);
}

// The cycle 1, 2, 1 sums to -3 + 1 = -2, so each round lowers the distances again.
TEST(BellmanFordKernel, DirectedNegativeCycle) {
  DiGraph d(CompatibilityMode::strict);
  d.add_edge("0", "1", wi(1));
  d.add_edge("1", "2", wi(-3));
  d.add_edge("2", "1", wi(1));
  EXPECT_TRUE(qvx::algo::bellman_ford_shortest_paths_directed(d, "0", "w").value.negative_cycle());
  // Unreachable from 3: no cycle is met.
  d.add_edge("3", "0", wf(kInf));
  // The only edge out of 3 has infinite weight and counts as absent, so the search ends at its
  // source and never gets to the cycle behind 0.
  const auto from3 = qvx::algo::bellman_ford_shortest_paths_directed(d, "3", "w").value;
  EXPECT_EQ(rows_of(d, from3), (Rows{{"3", 0.0, "-"}}));
}

// Three outcomes are told apart for one edge: a weight that is read and appended, positive
// infinity, which is skipped without complaint, and a weight that is refused. Negative numbers are
// allowed here, but negative infinity, NaN, other text and maps are not.
TEST(BellmanFordKernel, WeightRule) {
  struct Case {
    const char* label;
    // Empty means that the edge has no weight attribute at all, which reads as 1.
    std::optional<CgseValue> stored;
    std::optional<double> read;  // none: unusable
    // Whether the weight counts as an exact integer. Bools and a missing weight do; a number given
    // as text is expected not to in the cases here.
    bool integral;
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt, 1.0, true},
      {"true", CgseValue::from_bool(true), 1.0, true},
      {"false", CgseValue::from_bool(false), 0.0, true},
      {"negative int", CgseValue::from_int(-7), -7.0, true},
      {"negative float", CgseValue::from_float(-2.5), -2.5, false},
      {"negative text", CgseValue::from_string("-1.5"), -1.5, false},
      {"text", CgseValue::from_string("2.5"), 2.5, false},
      {"+inf", CgseValue::from_float(kInf), kInf, false},
      {"-inf", CgseValue::from_float(-kInf), std::nullopt, false},
      {"-inf text", CgseValue::from_string("-inf"), std::nullopt, false},
      {"nan", CgseValue::from_float(kNaN), std::nullopt, false},
      {"abc", CgseValue::from_string("abc"), std::nullopt, false},
      {"map", CgseValue::from_map(AttrMap()), std::nullopt, false},
  };
  for (const Case& c : cases) {
    DiGraph d(CompatibilityMode::strict);
    d.add_edge("a", "b", c.stored ? w(*c.stored) : AttrMap());
    // The row starts with an entry of its own, so the checks can show that a call adds at the end
    // and leaves alone what was there.
    std::vector<qvx::algo::BellmanFordRowEntry> row{{7, 3.0, 3, true}};  // appended after
    // Returns nothing on success, or the edge that could not be read; its `v` is the neighbour's
    // index.
    const auto refused = qvx::algo::append_weighted_row_directed(d, *d.node_table().index_of("a"), "w", row);
    if (!c.read) {
      ASSERT_TRUE(refused.has_value()) << c.label;
      EXPECT_EQ(name(d, static_cast<std::uint32_t>(refused->v)), "b") << c.label;
      // A refused edge leaves no entry behind, only the one placed there beforehand.
      EXPECT_EQ(row.size(), 1u) << c.label;
      // The same bad weight met during a whole search must end that search as Unusable, instead of
      // being passed over like an infinite one.
      const auto run = qvx::algo::bellman_ford_shortest_paths_directed(d, "a", "w").value;
      EXPECT_EQ(run.stop, BellmanFordStop::Unusable) << c.label;
      continue;
    }
    EXPECT_FALSE(refused.has_value()) << c.label;
    if (*c.read == kInf) {  // the edge is not there for the search
      // Infinity is neither refused nor appended, so the row keeps its size.
      EXPECT_EQ(row.size(), 1u) << c.label;
      continue;
    }
    ASSERT_EQ(row.size(), 2u) << c.label;
    EXPECT_EQ(row[1].weight, *c.read) << c.label;
    EXPECT_EQ(row[1].integral, c.integral) << c.label;
  }
}

TEST(BellmanFordKernel, TiesAndTolerance) {
  // Two routes of exactly the same length: the first found keeps the parent, the other joins the
  // list. A third route shorter by less than 1e-12 changes nothing.
  DiGraph d(CompatibilityMode::strict);
  // Through a the length is 0.5 + 0.5 and through b it is 0.25 + 0.75. These are binary fractions,
  // so both sums are exactly 1.0 and the tie does not depend on rounding.
  d.add_edge("s", "a", wf(0.5));
  d.add_edge("s", "b", wf(0.25));
  d.add_edge("s", "c", wf(1.0));
  d.add_edge("a", "t", wf(0.5));
  d.add_edge("b", "t", wf(0.75));
  // Makes the route through c 1.0 - 1e-13, a gain that is within the tolerance.
  d.add_edge("c", "t", wf(-1e-13));
  const auto run = qvx::algo::bellman_ford_shortest_paths_directed(d, "s", "w", {.predecessors = true}).value;
  ASSERT_EQ(run.stop, BellmanFordStop::Exhausted);
  // Starts out of range, so that a run which never reached "t" fails the assertion below instead
  // of reading a wrong entry.
  std::size_t at = run.entries.size();
  for (std::size_t k = 0; k < run.entries.size(); ++k)
    if (name(d, run.entries[k].node) == "t") at = k;
  ASSERT_LT(at, run.entries.size());
  // Exactly 1.0: the slightly shorter route must not replace the distance, nor may c show up among
  // the predecessors.
  EXPECT_EQ(run.entries[at].distance, 1.0);
  EXPECT_EQ(name(d, run.entries[at].parent), "a");
  std::vector<std::string> preds;
  for (auto p : run.predecessors[at]) preds.push_back(name(d, p));
  EXPECT_EQ(preds, (std::vector<std::string>{"a", "b"}));
}

// Doubles hold every whole number only up to 2^53. From there, adding 1 in floating point rounds
// back to 2^53, and the result for c would be off by one.
TEST(BellmanFordKernel, ExactIntegerSums) {
  // 2^53 + 1 is no float; the exact sum is kept beside the distance.
  DiGraph d(CompatibilityMode::strict);
  d.add_edge("a", "b", wi(std::int64_t{1} << 53));
  d.add_edge("b", "c", wi(1));
  d.add_edge("c", "e", wi(-5));
  d.add_edge("b", "f", wf(1.0));
  // This form takes the index of the source instead of its name and returns the run itself, with
  // `exact` lined up with `entries`.
  const BellmanFordRun run = qvx::algo::bellman_ford_settled_entries_directed(d, *d.node_table().index_of("a"), "w");
  for (std::size_t k = 0; k < run.entries.size(); ++k) {
    const std::string n = name(d, run.entries[k].node);
    const qvx::algo::SignedWeightTotal two53 = qvx::algo::SignedWeightTotal{1} << 53;
    if (n == "c") {
      EXPECT_TRUE(run.entries[k].integral && run.exact[k] == two53 + 1);
    } else if (n == "e") {
      // The exact sum must carry on through c: 2^53 + 1 - 5 = 2^53 - 4. Starting from a rounded c
      // would give 2^53 - 5.
      EXPECT_TRUE(run.entries[k].integral && run.exact[k] == two53 - 4);
    } else if (n == "f") {
      // One float edge on the route is enough to lose exactness, even though its weight 1.0 is a
      // whole number.
      EXPECT_FALSE(run.entries[k].integral);
    }
  }
}

TEST(BellmanFordKernel, TraceRefusalEndsTheRun) {
  Graph g(CompatibilityMode::strict);
  // Builds a path of six nodes, more than the limit of 2 allows the run to expand.
  for (int i = 0; i < 5; ++i) g.add_edge(std::to_string(i), std::to_string(i + 1), wi(1));
  auto run = qvx::algo::run_recorded(std::optional<std::uint64_t>(2), [&] {
    return qvx::algo::bellman_ford_settled_entries(g, *g.node_table().index_of("0"), "w");
  });
  const BellmanFordRun r = run.take();
  // Outgrowing the limit ends the search early with a stop reason of its own, so the entries
  // cannot be taken for a complete result.
  EXPECT_EQ(r.stop, BellmanFordStop::TraceFull);
  EXPECT_FALSE(run.trace.has_value());  // outgrown: the caller's check refuses
  // No limit: nothing is installed and the run is whole, also inside an outer trace.
  qvx::algo::swap_expanded_rows_slot(qvx::algo::ExpandedRowsTrace{{}, 1});
  auto plain = qvx::algo::run_recorded(std::nullopt, [&] {
    return qvx::algo::bellman_ford_settled_entries(g, *g.node_table().index_of("0"), "w");
  });
  // All six nodes are found although the outer trace has a limit of 1, so that limit did not apply
  // to this run.
  EXPECT_EQ(plain.take().entries.size(), 6u);
  // Takes the outer trace out again, so that it does not stay installed for later runs. Its empty
  // index list shows that the inner run recorded nothing there.
  const auto outer = qvx::algo::take_expanded_rows_slot();
  ASSERT_TRUE(outer.has_value());
  EXPECT_TRUE(outer->indices.empty());
}

TEST(BellmanFordKernel, WitnessOnTheUndirectedRunsAndTheLengthRuns) {
  Graph g(CompatibilityMode::strict);
  g.add_edge("a", "b", wi(1));
  DiGraph d(CompatibilityMode::strict);
  d.add_edge("a", "b", wi(1));
  // Must be opened before the runs below, because it gathers what they emit while it is alive.
  qvx::runtime::WitnessCollection c;
  (void)qvx::algo::bellman_ford_shortest_paths(g, "a", "w");
  (void)qvx::algo::bellman_ford_shortest_paths(g, "zz", "w");
  (void)qvx::algo::bellman_ford_shortest_paths_directed(d, "a", "w");
  (void)qvx::algo::bellman_ford_settled_entries(g, 0, "w");
  (void)qvx::algo::bellman_ford_spfa_lengths(g, 0, "w");
  (void)qvx::algo::bellman_ford_spfa_lengths_directed(d, 0, "w");
  const auto out = c.finish();
  // Six runs leave four witnesses, so this count also checks that some of the entry points emit
  // none. A new witness in any of them would shift the positions used below.
  ASSERT_EQ(out.size(), 4u);
  for (const auto& x : out) EXPECT_EQ(x.dominant_term, "n_m");
  EXPECT_EQ(out[0].observed_count, 1u);  // b improved once
  EXPECT_EQ(out[1].observed_count, 0u);  // absent source
  // The first run and a later one are expected to report the same decision path, although they
  // come from different calls.
  EXPECT_EQ(out[0].decision_path_hash, out[2].decision_path_hash);
}

// Checks the forms that give names instead of indices, first on a directed graph without a cycle,
// then on undirected graphs where a negative or unusable weight spoils the result.
TEST(BellmanFordPaths, NamedForms) {
  DiGraph d(CompatibilityMode::strict);
  d.add_edge("0", "1", wi(-2));
  d.add_edge("1", "2", wi(3));
  d.add_edge("3", "0", wi(1));
  const auto found = qvx::algo::bellman_ford_distances_and_paths_directed(d, "0", "w");
  ASSERT_FALSE(found.failed());
  // Node 3 is missing because nothing leads to it from 0. Node 2 comes to -2 + 3 = 1.
  EXPECT_EQ(found.distances, (std::vector<std::pair<std::string, double>>{{"0", 0.0}, {"1", -2.0}, {"2", 1.0}}));
  EXPECT_EQ(found.paths, (std::vector<SourcePathRecord>{{"0", {"0"}}, {"1", {"0", "1"}}, {"2", {"0", "1", "2"}}}));
  EXPECT_TRUE(qvx::algo::bellman_ford_search_directed(d, "9", "w").paths.empty());

  const auto all = qvx::algo::all_pairs_bellman_ford_search_directed(d, "w");
  // Every node is a source, in the order in which the edges first named them, which puts "3" last.
  ASSERT_EQ(all.sources.size(), 4u);
  EXPECT_EQ(all.sources[3].first, "3");
  // Node 2 is the farthest along the chain from 3 and is found last, so its path closes the list.
  EXPECT_EQ(all.sources[3].second.back(), (SourcePathRecord{"2", {"3", "0", "1", "2"}}));

  Graph g(CompatibilityMode::strict);
  g.add_edge("a", "b", wi(2));
  g.add_edge("c", "d", wi(-1));
  // The component of a and b has no negative edge, so this search succeeds although c and d would
  // fail.
  EXPECT_FALSE(qvx::algo::bellman_ford_search(g, "a", "w").failed());
  // A later source meeting the negative edge fails the whole sweep.
  const auto swept = qvx::algo::all_pairs_bellman_ford_path_kernel(g, "w");
  EXPECT_TRUE(swept.negative_cycle);
  // The sources before c had been searched without trouble, but their results are dropped too: a
  // failed sweep hands back nothing partial.
  EXPECT_TRUE(swept.sources.empty());
  g.add_edge("a", "x", wf(-kInf));
  // Negative infinity on one edge makes the whole search from a unusable, and even the path to b
  // over a good edge is withheld.
  const auto refused = qvx::algo::single_source_bellman_ford_kernel(g, "a", "w");
  ASSERT_TRUE(refused.unusable.has_value());
  EXPECT_TRUE(refused.paths.empty());
}

TEST(BellmanFordPaths, ParentWalkIsBounded) {
  // A run stopped on a negative cycle may leave its parents in a loop: the walk answers no path.
  DiGraph d(CompatibilityMode::strict);
  d.add_edge("s", "a", wi(1));
  // Going round a and b adds -5 + 1 = -4, and the two nodes can end up as each other's parent.
  d.add_edge("a", "b", wi(-5));
  d.add_edge("b", "a", wi(1));
  const auto run = qvx::algo::bellman_ford_shortest_paths_directed(d, "s", "w").value;
  ASSERT_TRUE(run.negative_cycle());
  std::size_t looped = 0;
  for (const auto& e : run.entries) {
    // Walking such parents would never reach the source, so the result is optional and has to be
    // tested before use.
    const auto path = qvx::algo::bellman_ford_parent_path(run, e.node);
    if (!path) {
      ++looped;
    } else {
      // A path that is returned must be complete, that is, start at the source.
      EXPECT_EQ(path->front(), run.source);
    }
  }
  // Without at least one looping walk, the test would not have exercised the bound.
  EXPECT_GT(looped, 0u);
  // An index that no entry of the run has also gives no path.
  EXPECT_FALSE(qvx::algo::bellman_ford_parent_path(run, 99).has_value());
}

}  // namespace
