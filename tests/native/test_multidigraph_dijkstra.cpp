// The MultiDiGraph least-weight adjacency, its process-wide entry, and the Dijkstra searches on the
// adjacency and on the keyed storage.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "algorithms/shortest_paths/multidigraph_adjacency.hpp"
#include "algorithms/shortest_paths/multidigraph_dijkstra.hpp"
#include "classes/multidigraph_store.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/graph_serial.hpp"

namespace {

using qvx::algo::MultiDiGraphCacheStamp;
using qvx::algo::MultiDiGraphSearchStatus;
using qvx::algo::SharedWeightedAdjacency;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::MultiDiGraph;

// Builds a map holding a single entry under "weight", the key nearly all tests read; wi and wf
// wrap it for integer and float values.
AttrMap w(CgseValue v) {
  AttrMap m;
  m.insert("weight", std::move(v));
  return m;
}
AttrMap wi(std::int64_t x) { return w(CgseValue::from_int(x)); }
AttrMap wf(double x) { return w(CgseValue::from_float(x)); }

MultiDiGraph store() { return MultiDiGraph(CompatibilityMode::strict); }

// A graph with its binding-side stamp, as a graph object would hand them to the cache.
struct StampedGraph {
  MultiDiGraph g = store();
  // The serial is drawn once per object, so two graphs with equal contents and equal counters
  // still carry different stamps. The counters start at zero and are moved by hand, because the
  // store knows nothing of this stamp.
  MultiDiGraphCacheStamp stamp{qvx::runtime::next_graph_serial(), 0, 0, false};
  // Passes the graph and its stamp as they stand at the call. A test that changes g directly has
  // to bump the matching counter itself, unless it means to rely on the store's own revision.
  SharedWeightedAdjacency cached(std::string_view weight = "weight") const {
    return qvx::algo::cached_multidigraph_weighted_adjacency(g, stamp, weight);
  }
  // Adds the edge under an automatically chosen key and then counts the change. New endpoints do
  // not move nodes_seq; the edges_seq step already gives the cache a different stamp.
  void add(std::string_view u, std::string_view v, AttrMap a) {
    g.add_edge(u, v, std::nullopt, std::move(a));
    ++stamp.edges_seq;
  }
};

// ---- the strict reading ----

struct WeightCase {
  const char* what;
  std::optional<CgseValue> value;  // none: the key is missing
  bool accepted;
  // Compared only for accepted rows; rejected rows fill it and the flag with placeholders.
  double weight;
  bool integral;
};

// Each row is one attribute value and the expected reading. A missing key counts as integer 1 and
// booleans as integers 1 and 0, while negative, non-finite, text and map values yield no weight at
// all.
TEST(KeyedEdgeWeight, AcceptsOnlyPlainNonNegativeNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  const WeightCase cases[] = {
      {"missing", std::nullopt, true, 1.0, true},
      {"true", CgseValue::from_bool(true), true, 1.0, true},
      {"false", CgseValue::from_bool(false), true, 0.0, true},
      {"int 7", CgseValue::from_int(7), true, 7.0, true},
      {"int 0", CgseValue::from_int(0), true, 0.0, true},
      {"float 2.5", CgseValue::from_float(2.5), true, 2.5, false},
      {"float -0.0", CgseValue::from_float(-0.0), true, 0.0, false},
      {"int -1", CgseValue::from_int(-1), false, 0, false},
      {"float -0.5", CgseValue::from_float(-0.5), false, 0, false},
      {"nan", CgseValue::from_float(std::nan("")), false, 0, false},
      {"+inf", CgseValue::from_float(inf), false, 0, false},
      {"-inf", CgseValue::from_float(-inf), false, 0, false},
      {"numeric text", CgseValue::from_string("5"), false, 0, false},
      {"text inf", CgseValue::from_string("inf"), false, 0, false},
      {"nested map", CgseValue::from_map(wi(1)), false, 0, false},
  };
  for (const WeightCase& c : cases) {
    SCOPED_TRACE(c.what);
    AttrMap m;
    if (c.value) m.insert("weight", *c.value);
    // A second, unrelated entry keeps the map non-empty even in the missing row, so the reading
    // has to go by key and must not trip over a text value elsewhere.
    m.insert("other", CgseValue::from_string("ignored"));
    const auto got = qvx::algo::keyed_edge_weight(m, "weight");
    ASSERT_EQ(got.has_value(), c.accepted);
    // A rejected row has no weight or flag to compare.
    if (!got) continue;
    EXPECT_EQ(got->value, c.weight);
    // The equality above treats -0.0 and 0.0 as the same, so the sign is tested separately: a
    // float -0.0 has to come out as positive zero.
    EXPECT_FALSE(std::signbit(got->value));
    EXPECT_EQ(got->integral, c.integral);
  }
}

// ---- the adjacency ----

TEST(MultiDiGraphAdjacency, ParallelEdgesKeepTheFirstOfTheLeastAndItsFlag) {
  // Two parallel a-to-b edges in insertion order, then the weight and flag that the single merged
  // entry has to carry.
  struct Case {
    AttrMap first, second;
    double weight;
    bool integral;
  };
  // On a tie the earlier edge wins along with its flag: integer 2 then float 2.0 gives integral,
  // the reverse order gives not integral. A strictly smaller later edge replaces the first, as 1.5
  // does 4. In the last case the empty map reads as 1 and beats 3.
  Case cases[] = {{wi(2), wf(2.0), 2.0, true}, {wf(2.0), wi(2), 2.0, false}, {wi(4), wf(1.5), 1.5, false},
                  {wf(0.5), w(CgseValue::from_bool(true)), 0.5, false}, {AttrMap(), wi(3), 1.0, true}};
  for (Case& c : cases) {
    // In a fresh store a takes row 0 and b row 1, in order of first appearance, which the fixed
    // indices below depend on.
    MultiDiGraph g = store();
    g.add_edge("a", "b", std::nullopt, std::move(c.first));
    g.add_edge("a", "b", std::nullopt, std::move(c.second));
    SharedWeightedAdjacency adj = qvx::algo::build_multidigraph_weighted_adjacency(g, "weight");
    ASSERT_TRUE(adj);
    ASSERT_EQ(adj->row(0).size(), 1u);
    EXPECT_EQ(adj->row(0)[0].neighbor, 1u);
    EXPECT_EQ(adj->row(0)[0].weight, c.weight);
    EXPECT_EQ(adj->row(0)[0].integral, c.integral);
    // Edges are stored under their source only, so b, which has no outgoing edge, gets an empty
    // row rather than a mirrored one.
    EXPECT_TRUE(adj->row(1).empty());
  }
}

TEST(MultiDiGraphAdjacency, RowsFollowSuccessorOrderAndSlotOrderAfterRemovals) {
  MultiDiGraph g = store();
  // x is inserted first so that its removal shifts the others: a, b and c end up at positions 0, 1
  // and 2 although each was inserted one place later.
  for (const char* n : {"x", "a", "b", "c"}) g.add_node(n, AttrMap());
  // a meets c before b, so its row must list c (position 2) ahead of b (position 1); sorting rows
  // by position would break this.
  g.add_edge("a", "c", std::nullopt, wi(1));
  g.add_edge("a", "b", std::nullopt, wi(2));
  // The heavier parallel edge neither adds a second entry for c nor changes its weight of 1 or its
  // place in the row.
  g.add_edge("a", "c", std::nullopt, wi(5));
  g.add_edge("c", "a", std::nullopt, wf(0.25));
  ASSERT_TRUE(g.remove_node("x"));
  SharedWeightedAdjacency adj = qvx::algo::build_multidigraph_weighted_adjacency(g, "weight");
  ASSERT_TRUE(adj);
  EXPECT_EQ(adj->names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(adj->index_of("c"), std::optional<std::uint32_t>(2));
  EXPECT_FALSE(adj->index_of("x"));
  ASSERT_EQ(adj->row(0).size(), 2u);
  EXPECT_EQ(adj->row(0)[0].neighbor, 2u);
  EXPECT_EQ(adj->row(0)[0].weight, 1.0);
  EXPECT_EQ(adj->row(0)[1].neighbor, 1u);
  // The edge from c back to a is found under c's new position, 2, which shows that rows are
  // renumbered together with the names.
  EXPECT_EQ(adj->row(2)[0].weight, 0.25);
}

TEST(MultiDiGraphAdjacency, EmptyGraphHasNoNamesAndNoRows) {
  MultiDiGraph g = store();
  SharedWeightedAdjacency adj = qvx::algo::build_multidigraph_weighted_adjacency(g, "weight");
  ASSERT_TRUE(adj);
  EXPECT_TRUE(adj->names.empty());
  EXPECT_TRUE(adj->index.empty());
  EXPECT_EQ(adj->node_count(), 0u);
  // Searching from a name the adjacency does not hold gives an empty sweep, not a failure.
  EXPECT_TRUE(qvx::algo::multidigraph_dijkstra_search_cached(*adj, "a", std::nullopt).settled.entries.empty());
}

TEST(MultiDiGraphAdjacency, AnyRejectedEdgeAnywhereRefusesTheBuild) {
  const CgseValue bad[] = {CgseValue::from_string("5"), CgseValue::from_int(-1), CgseValue::from_float(std::nan("")),
                           CgseValue::from_float(std::numeric_limits<double>::infinity()),
                           CgseValue::from_map(wi(1))};
  // The rejected value sits on the second of two parallel edges, in a component apart from a and
  // b. The build has to read every keyed edge to notice it, and then yields no adjacency at all
  // instead of a partial one.
  for (const CgseValue& v : bad) {
    MultiDiGraph g = store();
    g.add_edge("a", "b", std::nullopt, wi(1));
    g.add_edge("lone", "other", std::nullopt, wi(3));
    g.add_edge("lone", "other", std::nullopt, w(v));  // a parallel edge far from any search
    EXPECT_FALSE(qvx::algo::build_multidigraph_weighted_adjacency(g, "weight"));
    // Under another key every edge reads as missing.
    EXPECT_TRUE(qvx::algo::build_multidigraph_weighted_adjacency(g, "cost"));
  }
}

// ---- the process-wide entry ----

TEST(MultiDiGraphWeightCache, HitsWhileUnchangedAndRebuildsOnEveryKeyPart) {
  StampedGraph sg;
  sg.add("a", "b", wi(1));
  sg.add("b", "c", wi(2));
  const SharedWeightedAdjacency first = sg.cached();
  ASSERT_TRUE(first);
  // Comparing pointers tells a hit from a rebuild: a hit hands back the same object, while an
  // equal but newly built adjacency would have another address.
  EXPECT_EQ(sg.cached().get(), first.get());

  sg.add("c", "d", wi(1));
  const SharedWeightedAdjacency after_edge = sg.cached();
  ASSERT_TRUE(after_edge);
  // first is still held here, so its address cannot be reused by the new build and the inequality
  // is reliable. The later comparisons depend on held pointers in the same way.
  EXPECT_NE(after_edge.get(), first.get());
  EXPECT_EQ(after_edge->names.size(), 4u);
  EXPECT_EQ(sg.cached().get(), after_edge.get());

  ASSERT_TRUE(sg.g.remove_node("d"));
  // The removal went straight to the store, so the stamp is advanced here by hand.
  ++sg.stamp.nodes_seq;
  const SharedWeightedAdjacency after_node = sg.cached();
  ASSERT_TRUE(after_node);
  EXPECT_NE(after_node.get(), after_edge.get());
  EXPECT_EQ(after_node->names.size(), 3u);

  const SharedWeightedAdjacency other_key = sg.cached("cost");
  ASSERT_TRUE(other_key);
  EXPECT_NE(other_key.get(), after_node.get());
  // Asking for "weight" again after "cost" must not return the adjacency built for the other
  // attribute, even though graph and stamp are unchanged.
  EXPECT_NE(sg.cached("weight").get(), other_key.get());

  // A replaced map moves the store's revision, and with it the key.
  const SharedWeightedAdjacency before = sg.cached();
  // Neither stamp counter is touched here, so the rebuild seen below comes from the store's side
  // alone. The edge was added without a key and is addressed as 0.
  ASSERT_TRUE(sg.g.replace_edge_attrs("a", "b", 0, wi(9)));
  const SharedWeightedAdjacency reweighted = sg.cached();
  ASSERT_TRUE(reweighted);
  EXPECT_NE(reweighted.get(), before.get());
  EXPECT_EQ(reweighted->row(0)[0].weight, 9.0);
}

TEST(MultiDiGraphWeightCache, IdenticalGraphsNeverShareAnEntry) {
  // Both graphs get the same edges through the same calls, leaving contents and counters equal;
  // what still tells their stamps apart is the serial.
  StampedGraph one, two;
  for (StampedGraph* sg : {&one, &two}) {
    sg->add("a", "b", wi(1));
    sg->add("b", "a", wi(1));
  }
  const SharedWeightedAdjacency a1 = one.cached();
  const SharedWeightedAdjacency b1 = two.cached();
  ASSERT_TRUE(a1 && b1);
  EXPECT_NE(a1.get(), b1.get());
  const SharedWeightedAdjacency a2 = one.cached();
  EXPECT_NE(a2.get(), a1.get());  // the entry held two's build in between
  EXPECT_NE(a2.get(), b1.get());
}

TEST(MultiDiGraphWeightCache, DirtyGraphGetsNothingAndAFailedBuildLeavesTheEntry) {
  StampedGraph sg;
  sg.add("a", "b", wi(1));
  const SharedWeightedAdjacency kept = sg.cached();
  ASSERT_TRUE(kept);
  // While the flag is set the call returns nothing, although the entry matches in every other
  // respect. Clearing it brings back the same object, so the dirty request did not evict or
  // rebuild the entry.
  sg.stamp.edges_dirty = true;
  EXPECT_FALSE(sg.cached());
  sg.stamp.edges_dirty = false;
  EXPECT_EQ(sg.cached().get(), kept.get());

  // A rejected weight on another graph: no adjacency, and the entry still serves the first graph.
  StampedGraph bad;
  bad.add("a", "b", w(CgseValue::from_string("5")));
  EXPECT_FALSE(bad.cached());
  // The failed build for the other graph must not have displaced this one, hence the identical
  // pointer.
  EXPECT_EQ(sg.cached().get(), kept.get());
  EXPECT_FALSE(bad.cached());  // the refusal is remembered for the unchanged key
  // Mended, the same graph is served at once.
  ASSERT_TRUE(bad.g.replace_edge_attrs("a", "b", 0, wi(5)));
  // Replacing the map changed the key, so the remembered refusal no longer matches and a new build
  // runs.
  const SharedWeightedAdjacency mended = bad.cached();
  ASSERT_TRUE(mended);
  EXPECT_EQ(mended->row(0)[0].weight, 5.0);
}

TEST(MultiDiGraphWeightCache, AHolderKeepsItsAdjacencyWhileTheEntryMovesOn) {
  StampedGraph one, two;
  one.add("a", "b", wi(3));
  two.add("x", "y", wi(4));
  SharedWeightedAdjacency held = one.cached();
  // Serving the second graph takes over the entry; from here on held is what keeps the first
  // adjacency alive for the search below.
  ASSERT_TRUE(two.cached());
  const auto r = qvx::algo::multidigraph_dijkstra_length_search_cached(*held, "a", "b");
  ASSERT_EQ(r.status, MultiDiGraphSearchStatus::Found);
  EXPECT_EQ(r.length.value, 3.0);
}

// ---- the searches ----

// A random multigraph with parallel edges, some weights floats.
MultiDiGraph random_graph(unsigned seed, int n, int m) {
  // mt19937 has a sequence fixed by the standard, and the raw modulo draws avoid the
  // library-dependent distributions, so a seed gives the same graph on every platform.
  std::mt19937 rng(seed);
  MultiDiGraph g = store();
  // Adding the nodes up front puts name i in slot i and includes nodes that no edge touches.
  for (int i = 0; i < n; ++i) g.add_node(std::to_string(i), AttrMap());
  for (int e = 0; e < m; ++e) {
    const auto u = std::to_string(rng() % n), v = std::to_string(rng() % n);
    const unsigned kind = rng() % 3;
    // One kind in three carries no weight and reads as 1; the others are integers from 0 to 9 or
    // floats from 0.00 to 9.99. All of them are acceptable weights, which the reference below
    // requires.
    AttrMap a = kind == 0 ? wi(rng() % 10) : kind == 1 ? wf((rng() % 1000) / 100.0) : AttrMap();
    g.add_edge(u, v, std::nullopt, std::move(a));
  }
  return g;
}

// A plain reference: least distances by repeated relaxation over every keyed edge.
std::vector<double> reference_distances(const MultiDiGraph& g, const std::string& source) {
  const auto names = g.nodes_ordered();
  std::vector<double> dist(names.size(), std::numeric_limits<double>::infinity());
  auto at = [&](std::string_view name) { return *g.node_table().index_of(name); };
  dist[at(source)] = 0;
  // With non-negative weights a least path needs at most one edge fewer than there are nodes, so
  // this many rounds is enough whatever the edge order.
  for (std::size_t round = 0; round < names.size(); ++round)
    for (const auto& e : g.edges_ordered()) {
      const double wt = qvx::algo::keyed_edge_weight(*e.attrs, "weight")->value;
      // An unreached tail holds infinity, and infinity plus a weight is not less than anything, so
      // such edges change nothing until their tail has been reached.
      if (dist[at(e.u)] + wt < dist[at(e.v)]) dist[at(e.v)] = dist[at(e.u)] + wt;
    }
  return dist;
}

TEST(MultiDiGraphDijkstra, CachedAndKeyedSearchesAgreeWithAReference) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const MultiDiGraph g = random_graph(seed, 40, 160);
    SharedWeightedAdjacency adj = qvx::algo::build_multidigraph_weighted_adjacency(g, "weight");
    ASSERT_TRUE(adj);
    const std::vector<double> ref = reference_distances(g, "0");
    const auto cached = qvx::algo::multidigraph_dijkstra_search_cached(*adj, "0", std::nullopt);
    const auto keyed = qvx::algo::multidigraph_dijkstra_search(g, "0", "weight", std::nullopt);
    ASSERT_TRUE(keyed.answerable);
    // Equal sizes are asserted because the loop below indexes both results with one counter.
    ASSERT_EQ(cached.settled.entries.size(), keyed.settled.entries.size());
    std::size_t reachable = 0;
    for (double d : ref) reachable += std::isfinite(d) ? 1 : 0;
    // Without a cutoff, the settled nodes must be exactly as many as the reference could reach.
    ASSERT_EQ(cached.settled.entries.size(), reachable);
    for (std::size_t i = 0; i < cached.settled.entries.size(); ++i) {
      const auto& c = cached.settled.entries[i];
      const auto& k = keyed.settled.entries[i];
      const std::string name = adj->names[c.node];
      EXPECT_EQ(name, *g.node_table().name_in_slot(k.node));  // no removals: slots are positions
      // A tolerance is needed against the reference, which may add the same floats along a
      // different route. The two searches are held to exact equality, so they have to make the
      // same additions.
      EXPECT_NEAR(c.distance, ref[c.node], 1e-9);
      EXPECT_EQ(c.distance, k.distance);
      EXPECT_EQ(c.integral, k.integral);
      EXPECT_EQ(c.parent, k.parent);
      const auto len = qvx::algo::multidigraph_dijkstra_length_search_cached(*adj, "0", name);
      const auto klen = qvx::algo::multidigraph_dijkstra_length_search(g, "0", name, "weight");
      ASSERT_EQ(len.status, MultiDiGraphSearchStatus::Found);
      // The search with a target must give bit for bit the distance the full sweep gave for that
      // node.
      EXPECT_EQ(len.length.value, c.distance);
      EXPECT_EQ(klen.length.value, c.distance);
      EXPECT_EQ(len.length.integral, c.integral);
      const auto path = qvx::algo::multidigraph_dijkstra_path_search_cached(*adj, "0", name);
      const auto kpath = qvx::algo::multidigraph_dijkstra_path_search(g, "0", name, "weight");
      ASSERT_EQ(path.status, MultiDiGraphSearchStatus::Found);
      // Comparing whole paths also pins down ties: both forms have to choose the same route among
      // equally short ones.
      EXPECT_EQ(path.path, kpath.path);
      EXPECT_EQ(path.path.front(), "0");
      EXPECT_EQ(path.path.back(), name);
    }
  }
}

TEST(MultiDiGraphDijkstra, CutoffsTiesAndEnds) {
  // From a the distances are x 1, y 1, z 2, b 3 and c 4, with z reachable equally through x and y.
  MultiDiGraph g = store();
  g.add_edge("a", "b", std::nullopt, wi(3));
  g.add_edge("b", "c", std::nullopt, wi(1));
  g.add_edge("a", "x", std::nullopt, wi(1));
  g.add_edge("a", "y", std::nullopt, wi(1));
  g.add_edge("x", "z", std::nullopt, wi(1));
  g.add_edge("y", "z", std::nullopt, wi(1));
  SharedWeightedAdjacency adj = qvx::algo::build_multidigraph_weighted_adjacency(g, "weight");
  ASSERT_TRUE(adj);
  // Turns a sweep into names in settling order. Node numbers are looked up in adj, so it fits
  // sweeps made on that adjacency.
  auto settled_names = [&](const qvx::algo::MultiDiGraphSweep& s) {
    std::vector<std::string> out;
    for (const auto& e : s.settled.entries) out.push_back(adj->names[e.node]);
    return out;
  };
  using Names = std::vector<std::string>;
  // The cutoff is inclusive: b at exactly 3 is settled and c at 4 is not. x precedes y at the same
  // distance because its edge was added first.
  EXPECT_EQ(settled_names(qvx::algo::multidigraph_dijkstra_search_cached(*adj, "a", 3.0)),
            (Names{"a", "x", "y", "z", "b"}));
  // A negative cutoff still settles the source itself, and nothing beyond it.
  EXPECT_EQ(settled_names(qvx::algo::multidigraph_dijkstra_search_cached(*adj, "a", -1.0)), (Names{"a"}));
  // A NaN cutoff behaves as no cutoff here: all six nodes are settled.
  EXPECT_EQ(settled_names(qvx::algo::multidigraph_dijkstra_search_cached(*adj, "a", std::nan(""))).size(), 6u);
  EXPECT_TRUE(qvx::algo::multidigraph_dijkstra_search_cached(*adj, "absent", std::nullopt).settled.entries.empty());
  // z is reached through x first and keeps it.
  EXPECT_EQ(qvx::algo::multidigraph_dijkstra_path_search_cached(*adj, "a", "z").path, (Names{"a", "x", "z"}));
  EXPECT_EQ(qvx::algo::multidigraph_dijkstra_path_search_cached(*adj, "c", "a").status, MultiDiGraphSearchStatus::NoPath);
  // A target name the graph does not hold is reported in the same way as an unreachable one.
  EXPECT_EQ(qvx::algo::multidigraph_dijkstra_path_search_cached(*adj, "a", "nope").status,
            MultiDiGraphSearchStatus::NoPath);
  // A node's distance to itself is zero and integral, with no edge involved.
  const auto same = qvx::algo::multidigraph_dijkstra_length_search_cached(*adj, "b", "b");
  ASSERT_EQ(same.status, MultiDiGraphSearchStatus::Found);
  EXPECT_EQ(same.length.value, 0.0);
  EXPECT_TRUE(same.length.integral);
}

TEST(MultiDiGraphDijkstra, KeyedSearchRefusesOnlyWhatItReads) {
  MultiDiGraph g = store();
  g.add_edge("a", "b", std::nullopt, wi(1));
  g.add_edge("b", "c", std::nullopt, w(CgseValue::from_string("1")));
  g.add_edge("q", "a", std::nullopt, w(CgseValue::from_string("1")));  // out of a node never settled
  EXPECT_EQ(qvx::algo::multidigraph_dijkstra_length_search(g, "a", "c", "weight").status,
            MultiDiGraphSearchStatus::NotAnswerable);
  // The sweep settles b at 1 and then meets the text weight in its row, so the whole answer is
  // withdrawn, including the part already settled.
  EXPECT_FALSE(qvx::algo::multidigraph_dijkstra_search(g, "a", "weight", std::nullopt).answerable);
  // b is settled within the cutoff: its row is read, and refuses before any cutoff test.
  EXPECT_FALSE(qvx::algo::multidigraph_dijkstra_search(g, "a", "weight", 1.0).answerable);
  // Below it b is never settled and nothing rejected is read.
  const auto near = qvx::algo::multidigraph_dijkstra_search(g, "a", "weight", 0.5);
  ASSERT_TRUE(near.answerable);
  // The one entry is the source a; b lies at distance 1, beyond 0.5.
  EXPECT_EQ(near.settled.entries.size(), 1u);
  // Reaching b is enough to answer, so its own row with the rejected weight is not read.
  const auto ab = qvx::algo::multidigraph_dijkstra_path_search(g, "a", "b", "weight");
  ASSERT_EQ(ab.status, MultiDiGraphSearchStatus::Found);
  EXPECT_EQ(ab.path, (std::vector<std::string>{"a", "b"}));
  // With source and target equal the answer comes before b's row is read, rejected weight and all.
  EXPECT_EQ(qvx::algo::multidigraph_dijkstra_path_search(g, "b", "b", "weight").status, MultiDiGraphSearchStatus::Found);
}

TEST(MultiDiGraphDijkstra, IntegerLengthsStayExactPastTwoToThe53) {
  MultiDiGraph g = store();
  // A double cannot hold 2^53 + 1: adding 1 to 2^53 rounds back to 2^53. The sum therefore
  // survives only in the exact integer total, not in the floating distance.
  g.add_edge("a", "b", std::nullopt, wi(std::int64_t{1} << 53));
  g.add_edge("b", "c", std::nullopt, wi(1));
  SharedWeightedAdjacency adj = qvx::algo::build_multidigraph_weighted_adjacency(g, "weight");
  ASSERT_TRUE(adj);
  const auto r = qvx::algo::multidigraph_dijkstra_length_search_cached(*adj, "a", "c");
  ASSERT_EQ(r.status, MultiDiGraphSearchStatus::Found);
  EXPECT_TRUE(r.length.integral);
  EXPECT_EQ(r.length.exact, (qvx::algo::WeightTotal{1} << 53) + 1);
  const auto sweep = qvx::algo::multidigraph_dijkstra_search(g, "a", "weight", std::nullopt);
  // Index 2 is a place in settling order: a, b, then c.
  EXPECT_EQ(qvx::algo::settled_length(sweep.settled, 2).exact, (qvx::algo::WeightTotal{1} << 53) + 1);
}

TEST(MultiDiGraphDijkstra, WarmScratchDoesNotGrowAndStartsEachSearchAfresh) {
  const MultiDiGraph g = random_graph(11, 50, 200);
  SharedWeightedAdjacency adj = qvx::algo::build_multidigraph_weighted_adjacency(g, "weight");
  ASSERT_TRUE(adj);
  const auto first = qvx::algo::multidigraph_dijkstra_search_cached(*adj, "0", std::nullopt);
  const auto warm = qvx::algo::dijkstra_scratch_stats();
  // The scratch must have room for at least the 50 nodes just searched.
  EXPECT_GE(warm.capacity, 50u);
  for (int i = 0; i < 5; ++i) {
    const auto again = qvx::algo::multidigraph_dijkstra_search_cached(*adj, "0", std::nullopt);
    ASSERT_EQ(again.settled.entries.size(), first.settled.entries.size());
    for (std::size_t k = 0; k < again.settled.entries.size(); ++k)
      EXPECT_EQ(again.settled.entries[k].distance, first.settled.entries[k].distance);
  }
  const auto after = qvx::algo::dijkstra_scratch_stats();
  EXPECT_EQ(after.capacity, warm.capacity);
  // Each search advances the generation by exactly one, so no other search may be placed between
  // the two readings.
  EXPECT_EQ(after.generation, warm.generation + 5);
}

TEST(MultiDiGraphWeightCache, ThreadsReplacingTheEntryWhileSearching) {
  StampedGraph one, two;
  for (int i = 0; i < 200; ++i) {
    // Each graph is a chain of 201 nodes, 0 to 200, with the same shape but steps of 1 and 2, so a
    // mixed-up adjacency shows in the length.
    one.add(std::to_string(i), std::to_string(i + 1), wi(1));
    two.add(std::to_string(i), std::to_string(i + 1), wi(2));
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop goes on changing it; everything else is captured by reference
    // and has to outlive the joins below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 60; ++round) {
        // In any given round half the threads ask for one graph and half for the other, and each
        // thread alternates, so the entry keeps being contested.
        const StampedGraph& sg = (round + t) % 2 == 0 ? one : two;
        const double step = &sg == &one ? 1.0 : 2.0;
        SharedWeightedAdjacency adj = sg.cached();
        if (!adj) {
          ++wrong;
          continue;
        }
        const auto r = qvx::algo::multidigraph_dijkstra_length_search_cached(*adj, "0", "200");
        // The whole chain measures 200 for the first graph and 400 for the second.
        if (r.status != MultiDiGraphSearchStatus::Found || r.length.value != 200 * step) ++wrong;
        const auto s = qvx::algo::multidigraph_dijkstra_search_cached(*adj, "100", std::nullopt);
        // From node 100 the chain reaches 100 through 200, which is 101 nodes counting the start.
        if (s.settled.entries.size() != 101) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
