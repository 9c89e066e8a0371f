// The simple stores' add_new_found_edges against add_edge_found item by item, on a seeded table:
// stores with edges already, repeated pairs (the batch stops there and the caller adds the item
// itself), self-loops, attribute counts with and without a static label, policies that refuse
// self-loops or an incompatible key halfway, batches long enough for retention to drop records.
// Both must leave the same nodes, rows, orientations, edge maps, revision, records and posterior.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "classes/fail_closed.hpp"
#include "digraph_store_test_util.hpp"
#include "graph_store_test_util.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx::runtime::LossMatrix;
using qvx::runtime::RuntimePolicy;
using qvx_classes::DiGraph;
using qvx_classes::FailClosed;
using qvx_classes::Graph;
using Edge = std::tuple<std::uint64_t, std::uint64_t, AttrMap>;

// A comparable copy of one decision record. The text is copied into strings, and the probability
// is compared exactly, so even a rounding difference between the batch and the single path shows
// up.
struct RecordSeen {
  std::string operation, rationale;
  qvx::runtime::DecisionAction action;
  double p;
  graph_store_test::Pairs evidence;
  bool operator==(const RecordSeen&) const = default;
};

template <class G>
std::vector<RecordSeen> records_of(const G& g) {
  std::vector<RecordSeen> out;
  for (const auto& r : g.runtime_policy().decision_log().records())
    out.push_back({std::string(r.operation.view()), std::string(r.rationale.view()), r.action,
                   r.incompatibility_probability, graph_store_test::evidence(r)});
  return out;
}

// The state of a store in comparable form, with each list in the store's own order, so a different
// node, row or edge order counts as a mismatch. `orientation` is filled for Graph only and stays
// empty for DiGraph.
struct Shape {
  graph_store_test::Names nodes;
  std::vector<graph_store_test::Names> rows;
  graph_store_test::Pairs store;
  std::vector<qvx_classes::SlotPair> orientation;
  std::vector<AttrMap> maps;
  bool operator==(const Shape&) const = default;
};

Shape shape_of(const Graph& g) {
  Shape s;
  s.nodes = graph_store_test::node_names(g);
  for (const auto& n : s.nodes) s.rows.push_back(graph_store_test::row(g, n));
  s.store = graph_store_test::store_order(g);
  s.orientation = g.edge_order();
  for (std::size_t p = 0; p < g.edge_count(); ++p) s.maps.push_back(g.edge_store().at_position(p).second);
  return s;
}

// Each node contributes two rows, successors and then predecessors, so an edge entered in only one
// direction's row is noticed.
Shape shape_of(const DiGraph& g) {
  Shape s;
  s.nodes = digraph_store_test::node_names(g);
  for (const auto& n : s.nodes) {
    s.rows.push_back(digraph_store_test::succ(g, n));
    s.rows.push_back(digraph_store_test::pred(g, n));
  }
  s.store = digraph_store_test::store_order(g);
  for (std::size_t p = 0; p < g.edge_count(); ++p) s.maps.push_back(g.edge_store().at_position(p).second);
  return s;
}

// The two overloads hide the different add_edge_found signatures, so the templates below can drive
// either store with the same call.
void add_found(Graph& g, const std::string& u, std::uint64_t su, const std::string& v, std::uint64_t sv, AttrMap a) {
  g.add_edge_found(u, 0, su, v, 0, sv, std::move(a));
}

void add_found(DiGraph& g, const std::string& u, std::uint64_t su, const std::string& v, std::uint64_t sv, AttrMap a) {
  g.add_edge_found(u, su, v, sv, std::move(a));
}

struct Case {
  std::uint64_t n;
  std::size_t m;
  LossMatrix losses;  // the preset when default
  bool incompatible;  // one item halfway carries a key the gate refuses
};

AttrMap edge_map(std::mt19937& rng, bool incompatible) {
  AttrMap a;
  if (incompatible) {
    a.insert("__qvx_incompatible", CgseValue::from_bool(true));
    return a;
  }
  // Most maps have 0 to 2 attributes; about one in 53 gets 40.
  const std::size_t k = rng() % 53 == 0 ? 40 : rng() % 3;
  for (std::size_t j = 0; j < k; ++j) a.insert("w" + std::to_string(j), CgseValue::from_float(0.25 * double(rng() % 9)));
  return a;
}

// Called twice with generators of the same seed, this must draw the same numbers both times to
// give equal stores. A refused edge does not upset that, as its attributes are drawn before the
// call that throws.
template <class G>
G start_store(const Case& c, std::mt19937& rng) {
  G g = c.losses == LossMatrix{} ? G(CompatibilityMode::strict)
                                 : G::with_policy(RuntimePolicy(CompatibilityMode::strict, {}, {}, {}, c.losses));
  g.extend_nodes_unrecorded(c.n);
  // A few edges before the batch, which some items then meet.
  for (std::uint64_t i = 0; i < c.n / 4; ++i) {
    const std::uint64_t a = rng() % c.n, b = rng() % c.n;
    if (a == b) continue;
    // A policy that refuses every edge refuses these as well (the same in both stores).
    try {
      add_found(g, std::to_string(a), a, std::to_string(b), b, edge_map(rng, false));
    } catch (const FailClosed&) {
    }
  }
  return g;
}

template <class G>
void check_against_item_by_item(const char* cls) {
  const std::vector<Case> cases = {
      {1, 9, {}, false},      {2, 30, {}, false},         {12, 40, {}, false},    {50, 400, {}, false},
      {300, 5000, {}, false}, {2000, 30000, {}, false},   {20, 200, {5.0, 1.0, 1.0}, false},
      {40, 300, {}, true},    {9, 60, {1000.0, 0.0, 0.0}, false},
  };
  // The 36 seeds go round the nine cases four times, each time with different random items.
  for (std::uint32_t seed = 1; seed <= 36; ++seed) {
    const Case& c = cases[seed % cases.size()];
    std::mt19937 rng(seed);
    G batch = start_store<G>(c, rng);
    // Only `rng` goes on to draw the items; the copy exists to replay the starting edges for the
    // second store.
    std::mt19937 rng_copy(seed);
    G single = start_store<G>(c, rng_copy);
    std::vector<Edge> items;
    for (std::size_t i = 0; i < c.m; ++i) {
      const std::uint64_t a = rng() % c.n;
      // At least one item in six is a self-loop, which brings out the policies that refuse them.
      const std::uint64_t b = rng() % 6 == 0 ? a : rng() % c.n;
      items.emplace_back(a, b, edge_map(rng, c.incompatible && i == c.m / 2));
    }
    // Taken before the batch runs, because that run moves attribute maps out of `items`. The
    // item-by-item store needs them intact.
    const std::vector<Edge> kept = items;
    std::string batch_error, single_error;
    try {
      for (std::size_t i = 0; i < items.size();) {
        // The call returns the index of the first item whose edge is already held, or items.size()
        // when it got through. That item is then added singly and the batch resumes one further
        // on: a stop at 7 adds item 7 and continues from 8.
        const std::size_t stop = batch.add_new_found_edges(items, i);
        if (stop == items.size()) break;
        ASSERT_LT(stop, items.size());
        ASSERT_TRUE(batch.edge_position_slots(std::get<0>(items[stop]), std::get<1>(items[stop])));
        auto& [a, b, m] = items[stop];
        add_found(batch, std::to_string(a), a, std::to_string(b), b, std::move(m));
        i = stop + 1;
      }
    } catch (const FailClosed& e) {
      batch_error = e.what();
    }
    try {
      for (const auto& [a, b, m] : kept) add_found(single, std::to_string(a), a, std::to_string(b), b, AttrMap(m));
    } catch (const FailClosed& e) {
      single_error = e.what();
    }
    const std::string what = std::string(cls) + " seed " + std::to_string(seed);
    EXPECT_EQ(batch_error, single_error) << what;
    ASSERT_EQ(shape_of(batch), shape_of(single)) << what;
    EXPECT_EQ(batch.revision(), single.revision()) << what;
    EXPECT_EQ(records_of(batch), records_of(single)) << what;
    EXPECT_EQ(batch.runtime_policy().posterior(), single.runtime_policy().posterior()) << what;
    EXPECT_EQ(batch.runtime_policy().decision_log().retired_records(),
              single.runtime_policy().decision_log().retired_records())
        << what;
  }
}

TEST(FoundEdgeRuns, GraphMatchesAddEdgeFoundItemByItem) { check_against_item_by_item<Graph>("Graph"); }

TEST(FoundEdgeRuns, DiGraphMatchesAddEdgeFoundItemByItem) { check_against_item_by_item<DiGraph>("DiGraph"); }

// The store holds 0-1, so the item (1, 0) names the same undirected edge and the batch stops at
// index 1. By then only 2-3 has gone in, which accounts for two edges and one revision step.
// Resuming at 2 adds the self-loop and returns 3, the length of the list.
TEST(FoundEdgeRuns, StopsAtAnEdgeTheStoreHoldsAndChangesNothingOfIt) {
  Graph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(4);
  g.add_edge_found("0", 0, 0, "1", 0, 1, graph_store_test::attrs({{"w", CgseValue::from_int(1)}}));
  const std::uint64_t rev = g.revision();
  std::vector<Edge> items;
  items.emplace_back(2, 3, AttrMap());
  items.emplace_back(1, 0, graph_store_test::attrs({{"w", CgseValue::from_int(9)}}));
  items.emplace_back(3, 3, AttrMap());
  EXPECT_EQ(g.add_new_found_edges(items, 0), 1u);
  EXPECT_EQ(g.edge_count(), 2u);
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_EQ(std::get<2>(items[1]).size(), 1u);  // the stopping item's map is still the caller's
  EXPECT_EQ(g.add_new_found_edges(items, 2), 3u);
  EXPECT_EQ(g.edge_count(), 3u);
}

}  // namespace
