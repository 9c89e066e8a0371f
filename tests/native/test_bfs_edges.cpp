// The breadth-first tree-edge kernels of the four stores, their witnesses, and the two-ended
// reachability test.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/blake3.hpp"
#include "runtime/witness.hpp"
#include "traversal_helpers.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::CompatibilityMode;
using qvx_test::named;
using qvx_test::Pairs;

constexpr auto kStrict = CompatibilityMode::strict;

// The node list carries names that no edge mentions, such as the isolated lone used below.
qvx_classes::Graph graph(const Pairs& edges, const std::vector<std::string>& nodes = {}) {
  return qvx_test::graph_of(edges, nodes);
}
constexpr auto digraph = qvx_test::digraph_of;

// The kernel answers in node references rather than names, so the result has to be translated
// through the table of the same graph that was searched.
Pairs bfs(const qvx_classes::Graph& g, std::string_view s, std::uint64_t limit = kNoDepthLimit) {
  return named(g.node_table(), bfs_edge_list(g, s, limit));
}

// Builds the byte form in which a name enters a witness digest: its length as eight bytes, lowest
// first, then its bytes. framed("b") is a byte 1, seven zero bytes and the letter b, nine bytes in
// all. The length in front keeps "ab" followed by "c" distinct from "a" followed by "bc".
std::string framed(std::string_view s) {
  std::string out;
  // The length is widened to 64 bits before shifting because the last shift is by 56, which a
  // narrower type could not take.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(static_cast<std::uint64_t>(s.size()) >> (8 * i)));
  return out.append(s);
}

// A breadth-first search by names through the stores' own name-based row readers: what every
// kernel must agree with.
Pairs reference_bfs(std::string_view source, std::uint64_t limit,
                    const std::function<std::vector<std::string>(const std::string&)>& row) {
  Pairs out;
  // The source counts as seen from the start, so neither a self-loop nor an edge back to it can
  // make it a child.
  std::set<std::string> seen{std::string(source)};
  std::deque<std::pair<std::string, std::uint64_t>> q{{std::string(source), 0}};
  while (!q.empty()) {
    // The front entry is copied, not bound by reference, since pop_front destroys it while u and d
    // are still needed.
    auto [u, d] = q.front();
    q.pop_front();
    // A node at the limit has already been reported as a child but its row is not read, so a limit
    // of 0 gives no edges and a limit of 1 gives just the new nodes in the source's row.
    if (d >= limit) continue;
    for (const auto& v : row(u)) {
      // Marking happens on discovery rather than when a node leaves the queue. The first parent in
      // queue order therefore wins, and parallel edges or later parents add nothing.
      if (!seen.insert(v).second) continue;
      out.emplace_back(u, v);
      q.emplace_back(v, d + 1);
    }
  }
  return out;
}

std::vector<std::string> strings(const std::vector<std::string_view>& v) { return {v.begin(), v.end()}; }
// An absent row reads as an empty one, so the reference search treats a name without a row like a
// node without neighbours.
std::vector<std::string> strings(const std::optional<std::vector<std::string_view>>& v) {
  return v ? strings(*v) : std::vector<std::string>{};
}

TEST(BfsEdgeList, TriangleFollowsRowOrder) {
  // From a, both other nodes are found at depth 1, so the edge b-c closes the triangle without
  // becoming a tree edge. From b, a comes before c because the edge a-b was inserted first.
  auto g = graph({{"a", "b"}, {"a", "c"}, {"b", "c"}});
  EXPECT_EQ(bfs(g, "a"), (Pairs{{"a", "b"}, {"a", "c"}}));
  EXPECT_EQ(bfs(g, "b"), (Pairs{{"b", "a"}, {"b", "c"}}));
}

// A depth limit and the tree edges from a that must be reported under it, in discovery order.
struct DepthCase {
  std::uint64_t limit;
  Pairs expected;
};

class BfsDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(BfsDepth, ReportsExactlyTheNodesWithinTheLimit) {
  auto g = graph({{"a", "b"}, {"b", "c"}, {"c", "d"}, {"a", "e"}});
  EXPECT_EQ(bfs(g, "a", GetParam().limit), GetParam().expected);
}

// The limit counts edges from the source. The edge a-e precedes b-c although e was inserted last,
// because the whole row of a is read before that of b. Node d lies three edges away and appears
// only without a limit.
INSTANTIATE_TEST_SUITE_P(Limits, BfsDepth,
                         ::testing::Values(DepthCase{0, {}}, DepthCase{1, {{"a", "b"}, {"a", "e"}}},
                                           DepthCase{2, {{"a", "b"}, {"a", "e"}, {"b", "c"}}},
                                           DepthCase{kNoDepthLimit, {{"a", "b"}, {"a", "e"}, {"b", "c"}, {"c", "d"}}}));

TEST(BfsEdgeList, SelfLoopsAndMissingSources) {
  // The loop on a is dropped because the source is already seen, and the loop on b because b was
  // seen when a found it.
  auto g = graph({{"a", "a"}, {"a", "b"}, {"b", "b"}}, {"lone"});
  EXPECT_EQ(bfs(g, "a"), (Pairs{{"a", "b"}}));
  EXPECT_TRUE(bfs(g, "lone").empty());
  // An unknown source gives an empty tree rather than an error, both here and on a store without
  // nodes below.
  EXPECT_TRUE(bfs(g, "zz").empty());
  EXPECT_TRUE(bfs(qvx_classes::Graph(kStrict), "a").empty());
}

TEST(BfsEdgeList, DirectedForwardAndReverse) {
  // y has two predecessors, x and z, and one successor, w, so the two directions give different
  // trees from the same node.
  auto g = digraph({{"x", "y"}, {"z", "y"}, {"y", "w"}});
  auto fwd = [&](std::string_view s) { return named(g.node_table(), bfs_edge_list_directed(g, s, kNoDepthLimit)); };
  auto rev = [&](std::string_view s) { return named(g.node_table(), bfs_edge_list_reverse(g, s, kNoDepthLimit)); };
  EXPECT_EQ(fwd("y"), (Pairs{{"y", "w"}}));
  // Reverse pairs still read parent then child of the search: the stored edge x to y comes back as
  // y, x.
  EXPECT_EQ(rev("y"), (Pairs{{"y", "x"}, {"y", "z"}}));
  EXPECT_EQ(rev("w"), (Pairs{{"w", "y"}, {"y", "x"}, {"y", "z"}}));
  EXPECT_TRUE(fwd("w").empty());
  EXPECT_TRUE(rev("nope").empty());
  // A snapshot built before a change is never walked after it.
  (void)g.csr_snapshot();
  g.add_edge("w", "v", {});
  // A null pointer here means that the search on the next line cannot be using the snapshot taken
  // before w-v was added.
  EXPECT_EQ(g.csr_snapshot_if_built(), nullptr);
  EXPECT_EQ(fwd("y"), (Pairs{{"y", "w"}, {"w", "v"}}));
  (void)g.csr_snapshot();
  // The same search once more, now with a snapshot of the changed graph in place. Its answer must
  // match the one given without a snapshot.
  EXPECT_EQ(fwd("y"), (Pairs{{"y", "w"}, {"w", "v"}}));
  // The reverse search must see the added edge too: it starts at v, which did not exist when the
  // first snapshot was built.
  EXPECT_EQ(rev("v"), (Pairs{{"v", "w"}, {"w", "y"}, {"y", "x"}, {"y", "z"}}));
}

TEST(BfsEdgeList, HolesInTheNodeTableReadTheDenseRows) {
  auto g = graph({{"a", "b"}, {"b", "c"}, {"c", "d"}, {"a", "d"}, {"x", "a"}});
  ASSERT_TRUE(g.remove_node("b"));
  // Guards the premise of the test: without a hole in the table, the expectations below would pass
  // without touching the case they are meant for.
  ASSERT_TRUE(g.node_table().has_holes());
  // With b gone the edges left are c-d, a-d and x-a, a single chain from c to x, so each step of
  // the search finds exactly one new node.
  EXPECT_EQ(bfs(g, "c"), (Pairs{{"c", "d"}, {"d", "a"}, {"a", "x"}}));
  auto d = digraph({{"a", "b"}, {"b", "c"}, {"a", "c"}, {"c", "d"}});
  ASSERT_TRUE(d.remove_node("b"));
  ASSERT_TRUE(d.node_table().has_holes());
  // The route over b is gone, but the direct edge from a to c remains and carries the search on to
  // d.
  EXPECT_EQ(named(d.node_table(), bfs_edge_list_directed(d, "a", kNoDepthLimit)), (Pairs{{"a", "c"}, {"c", "d"}}));
  EXPECT_EQ(named(d.node_table(), bfs_edge_list_reverse(d, "d", kNoDepthLimit)), (Pairs{{"d", "c"}, {"c", "a"}}));
}

TEST(BfsEdgeList, MultigraphParallelEdgesGiveOneTreeEdge) {
  qvx_classes::MultiGraph g(kStrict);
  // a and b are joined three times, once written as b, a, and c has a loop. None of these repeats
  // may show up as a second tree edge.
  for (auto [u, v] : Pairs{{"a", "b"}, {"a", "b"}, {"b", "a"}, {"b", "c"}, {"c", "c"}, {"a", "d"}})
    (void)g.add_edge(u, v, std::nullopt, {});
  auto rows = g.int_adj_rows();
  auto run = [&](std::string_view s, std::uint64_t limit) {
    // node_index_of is dereferenced unchecked, so run may only be given names that are in g.
    return named(g.nodes(), bfs_edge_list_multigraph(*rows, *g.node_index_of(s), limit));
  };
  EXPECT_EQ(run("a", kNoDepthLimit), (Pairs{{"a", "b"}, {"a", "d"}, {"b", "c"}}));
  EXPECT_EQ(run("c", 1), (Pairs{{"c", "b"}}));
  // This overload takes an index instead of a name. 99 lies past the four nodes and must give an
  // empty tree, not a read outside the rows.
  EXPECT_TRUE(bfs_edge_list_multigraph(*rows, 99, kNoDepthLimit).empty());
  // By name, over the rows cached for the current revision; a change is seen by the next search.
  EXPECT_EQ(named(g.nodes(), bfs_edge_list_multigraph(g, "c", kNoDepthLimit)),
            (Pairs{{"c", "b"}, {"b", "a"}, {"a", "d"}}));
  EXPECT_TRUE(g.int_adj_cache_current());
  (void)g.add_edge("c", "e", std::nullopt, {});
  // The edge c-e was added after the rows were cached, so finding e shows that the search by name
  // did not reuse the old rows.
  EXPECT_EQ(named(g.nodes(), bfs_edge_list_multigraph(g, "c", 1)), (Pairs{{"c", "b"}, {"c", "e"}}));
  EXPECT_TRUE(bfs_edge_list_multigraph(g, "zz", kNoDepthLimit).empty());
}

TEST(BfsEdgeList, MultidigraphBothSides) {
  qvx_classes::MultiDiGraph g(kStrict);
  for (auto [u, v] : Pairs{{"a", "b"}, {"a", "b"}, {"c", "b"}, {"b", "d"}, {"d", "d"}})
    g.add_edge(u, v, std::nullopt, {});
  // The flag picks the side to walk: false follows successors, true follows predecessors.
  auto run = [&](std::string_view s, bool pred) {
    return named(g.node_table(), bfs_edge_list_multidigraph(g, s, pred, kNoDepthLimit));
  };
  // c is absent because its edge points into b, and the search follows edges forward only.
  EXPECT_EQ(run("a", false), (Pairs{{"a", "b"}, {"b", "d"}}));
  // The loop on d makes d its own predecessor, but d is the source and already seen. b then gives
  // a once, in spite of the doubled edge, and c after it.
  EXPECT_EQ(run("d", true), (Pairs{{"d", "b"}, {"b", "a"}, {"b", "c"}}));
  EXPECT_TRUE(run("missing", false).empty());
  EXPECT_TRUE(bfs_edge_list_multidigraph(g, "a", false, 0).empty());
}

// Random graphs with removals (holes) on all four stores, against the search by names.
TEST(BfsEdgeList, AgreesWithTheSearchByNamesOnRandomGraphs) {
  // The fixed seed makes each run see the same sequence of graphs, so a failure can be repeated.
  std::mt19937_64 rng(11);
  for (int round = 0; round < 40; ++round) {
    // Sizes run from 2 to 41 nodes and the requested edge count from 0 to 3n - 1, which takes in
    // graphs too sparse to be connected.
    const int n = 2 + static_cast<int>(rng() % 40);
    const int m = static_cast<int>(rng() % (3 * n));
    auto stores = qvx_test::FourStores::random(rng, n, m);
    auto& [g, d, mg, md] = stores;
    // Every other round the directed searches find a current snapshot and walk it instead of the rows.
    if (round % 2 == 1) (void)d.csr_snapshot();
    // Checks both halves of the setup: odd rounds do have a snapshot, and even rounds do not have
    // one left over from building the stores.
    ASSERT_EQ(d.csr_snapshot_if_built() != nullptr, round % 2 == 1);
    // The names come from the undirected store but serve as sources on all four, and the
    // multigraph lookup below is dereferenced, so the stores must share these nodes.
    for (const std::string_view s : g.nodes()) {
      for (std::uint64_t limit : {std::uint64_t{1}, std::uint64_t{2}, kNoDepthLimit}) {
        EXPECT_EQ(bfs(g, s, limit),
                  reference_bfs(s, limit, [&](const std::string& u) { return strings(g.neighbor_names(u)); }));
        EXPECT_EQ(named(d.node_table(), bfs_edge_list_directed(d, s, limit)),
                  reference_bfs(s, limit, [&](const std::string& u) { return strings(d.successors(u)); }));
        EXPECT_EQ(named(d.node_table(), bfs_edge_list_reverse(d, s, limit)),
                  reference_bfs(s, limit, [&](const std::string& u) { return strings(d.predecessors(u)); }));
        // The multigraph kernel is run here over integer rows from an index, while its reference
        // reads rows by name, so the two share little beyond the store itself.
        EXPECT_EQ(named(mg.nodes(), bfs_edge_list_multigraph(*mg.int_adj_rows(), *mg.node_index_of(s), limit)),
                  reference_bfs(s, limit, [&](const std::string& u) { return strings(mg.neighbors(u)); }));
        for (bool pred : {false, true})
          EXPECT_EQ(named(md.node_table(), bfs_edge_list_multidigraph(md, s, pred, limit)),
                    reference_bfs(s, limit, [&](const std::string& u) {
                      // The reference must read the same side as the kernel call above it, or the
                      // comparison would set one direction against the other.
                      return strings(pred ? md.predecessors(u) : md.successors(u));
                    }));
      }
    }
  }
}

TEST(BfsWitness, MissingSourceEmitsAnEmptyWitnessOfTheWholeStore) {
  auto g = graph({{"a", "b"}, {"b", "c"}});
  // The collection has to exist before the search runs, since witnesses are gathered while it is
  // open and handed over by finish.
  qvx::runtime::WitnessCollection c;
  EXPECT_TRUE(bfs_edge_list(g, "zz", kNoDepthLimit).empty());
  auto out = c.finish();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].observed_count, 0u);
  // The sizes describe the store, three nodes and two edges, even though the search stopped
  // without visiting any of them.
  EXPECT_EQ(out[0].n, 3u);
  EXPECT_EQ(out[0].m, 2u);
  EXPECT_EQ(out[0].dominant_term, "n_plus_m");
  EXPECT_EQ(out[0].policy, qvx::runtime::TieBreakPolicy::of(qvx::runtime::TieBreakTag::InsertionOrder));
  EXPECT_FALSE(out[0].seed.has_value());
  EXPECT_EQ(out[0].decision_path_hash, qvx::runtime::blake3(""));
}

TEST(BfsWitness, DigestFramesChildThenParentPerTreeEdge) {
  auto g = graph({{"a", "b"}, {"a", "c"}, {"b", "c"}});
  auto d = digraph({{"x", "y"}, {"z", "y"}});
  qvx::runtime::WitnessCollection c;
  // Kept for the comparison after finish, where the same search runs without a collection.
  auto plain = bfs_edge_list(g, "a", kNoDepthLimit);
  (void)bfs_edge_list(g, "a", kNoDepthLimit);
  (void)bfs_edge_list_reverse(d, "y", kNoDepthLimit);
  (void)bfs_edge_list_directed(d, "y", kNoDepthLimit);
  auto out = c.finish();
  // Witnesses come out in call order, and the directed search from y counts as well although it
  // finds nothing: y has no successor.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].observed_count, 2u);
  // The tree edges are a-b and a-c, so the digest covers b, a, c, a: the child goes first in each
  // pair, the opposite of the order in the edge list.
  EXPECT_EQ(out[0].decision_path_hash, qvx::runtime::blake3(framed("b") + framed("a") + framed("c") + framed("a")));
  // The same search on an unchanged graph must give the same digest.
  EXPECT_EQ(out[0].decision_path_hash, out[1].decision_path_hash);
  // Searching backwards from y finds x and then z, each with y as its parent in the tree, so y is
  // framed second both times.
  EXPECT_EQ(out[2].decision_path_hash, qvx::runtime::blake3(framed("x") + framed("y") + framed("z") + framed("y")));
  EXPECT_EQ(out[3].observed_count, 0u);
  // With collection off: no witness, the same tree.
  EXPECT_EQ(bfs_edge_list(g, "a", kNoDepthLimit), plain);
  // A new collection starts empty: neither the four earlier witnesses nor the uncollected search
  // above may turn up in it.
  qvx::runtime::WitnessCollection again;
  EXPECT_TRUE(again.finish().empty());
}

TEST(BfsWitness, RowOrderChangesTheDigestOfTheSameTreeShape) {
  // Both graphs have the same nodes and edges and differ only in insertion order. The first digest
  // covers p, s, q, s and the second q, s, p, s.
  auto g1 = graph({{"s", "p"}, {"s", "q"}});
  auto g2 = graph({{"s", "q"}, {"s", "p"}});
  qvx::runtime::WitnessCollection c;
  (void)bfs_edge_list(g1, "s", kNoDepthLimit);
  (void)bfs_edge_list(g2, "s", kNoDepthLimit);
  auto out = c.finish();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NE(out[0].decision_path_hash, out[1].decision_path_hash);
}

// Two node names and whether a path is expected between them.
struct PathCase {
  const char* source;
  const char* target;
  bool reachable;
};

class BfsHasPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(BfsHasPath, AnswersReachability) {
  // Two components: a path a-b-c-d-e with a branch c-f, and g-h.
  auto g = graph({{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}, {"c", "f"}, {"g", "h"}}, {"lone"});
  const auto& c = GetParam();
  auto out = bfs_has_path(g, c.source, c.target);
  EXPECT_EQ(out.value, c.reachable) << c.source << " -> " << c.target;
  EXPECT_EQ(out.algorithm, "bfs_has_path");
  EXPECT_EQ(out.complexity, "O(|V| + |E|)");
  // One sum checks three counters at once: this kernel is expected to leave them at zero rather
  // than report work done.
  EXPECT_EQ(out.nodes_touched + out.edges_scanned + out.queue_peak, 0u);
}

// A node reaches itself without any edge, as a and lone show, but only if it is in the graph: zz
// to zz is false. The pairs a, e and e, a ask the same question from both ends, and lone as a
// target has no edge to be reached by.
INSTANTIATE_TEST_SUITE_P(Cases, BfsHasPath,
                         ::testing::Values(PathCase{"a", "e", true}, PathCase{"e", "a", true}, PathCase{"f", "e", true},
                                           PathCase{"a", "a", true}, PathCase{"lone", "lone", true},
                                           PathCase{"a", "h", false}, PathCase{"h", "g", true},
                                           PathCase{"a", "lone", false}, PathCase{"a", "zz", false},
                                           PathCase{"zz", "zz", false}));

TEST(BfsHasPath, AgreesWithTheTreeSearchOnRandomGraphs) {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 30; ++round) {
    const int n = 2 + static_cast<int>(rng() % 30);
    qvx_classes::Graph g(kStrict);
    // Nodes are added before the edges so that those no edge happens to touch are tested too. The
    // random edges may be loops or repeats.
    for (int i = 0; i < n; ++i) g.add_node(std::to_string(i), {});
    for (int i = 0, m = static_cast<int>(rng() % (2 * n)); i < m; ++i)
      g.add_edge(std::to_string(rng() % n), std::to_string(rng() % n), {});
    for (int s = 0; s < n; ++s) {
      // The source never appears as a child in its own tree, so it is put in by hand. Collecting
      // the children is then enough, since a parent is either the source or an earlier child.
      std::set<std::string> reach{std::to_string(s)};
      for (const auto& [p, c] : bfs(g, std::to_string(s))) reach.insert(c);
      // Each ordered pair is asked, including a node with itself, so wrong answers in both
      // directions would show.
      for (int t = 0; t < n; ++t)
        EXPECT_EQ(bfs_has_path(g, std::to_string(s), std::to_string(t)).value, reach.count(std::to_string(t)) == 1);
    }
  }
}

}  // namespace

namespace {

// A search tree handed to a new store by positions reads like the same edges given by name.
TEST(BfsTreeStore, PositionalEdgesMatchTheNamedBatch) {
  using Views = std::vector<std::string_view>;
  using Named = std::vector<std::pair<std::string_view, std::string_view>>;
  const Views names{"s", "a", "b", "c"};
  // Each pair indexes into names: 0, 1 is s-a, 0, 2 is s-b and 1, 3 is a-c, the same three edges
  // as the named batch below.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> at{{0, 1}, {0, 2}, {1, 3}};
  qvx_classes::DiGraph by_name(kStrict), by_pos(kStrict);
  // Both stores already hold s, so each batch meets one existing node and creates three.
  by_name.add_node("s", {});
  by_pos.add_node("s", {});
  by_name.extend_edges_unrecorded(Named{{"s", "a"}, {"s", "b"}, {"a", "c"}});
  by_pos.extend_positional_edges_unrecorded(names, at);
  // Equality here includes the order of the nodes, which later row and search orders depend on.
  EXPECT_EQ(by_pos.nodes(), by_name.nodes());
  EXPECT_EQ(by_pos.edges_ordered().size(), 3u);
  for (const auto& [u, v] : Named{{"s", "a"}, {"s", "b"}, {"a", "c"}}) EXPECT_TRUE(by_pos.has_edge(u, v));
  // The two ways of adding must also advance the revision alike, because caches are judged by it.
  EXPECT_EQ(by_pos.revision(), by_name.revision());
  const auto& r1 = by_name.runtime_policy().decision_log().records();
  const auto& r2 = by_pos.runtime_policy().decision_log().records();
  ASSERT_EQ(r1.size(), r2.size());
  // The positional call is logged under the name of the named batch, so the decision log does not
  // tell the two apart.
  EXPECT_EQ(r2.back().operation.view(), "extend_edges_unrecorded");
  EXPECT_EQ(r2.back().evidence[0], r1.back().evidence[0]);
  // A position past the names changes nothing.
  EXPECT_THROW(by_pos.extend_positional_edges_unrecorded(Views{"x"},
                                                         std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1}}),
               qvx::Error);
  // Position 0 is valid and only position 1 is out of range, so x could have been inserted before
  // the bad pair was met. Its absence shows that a failing batch leaves no part of itself behind.
  EXPECT_FALSE(by_pos.node_table().slot_of("x").has_value());
  // The failed call adds no log record either. The count of the named store serves as the expected
  // value because both logs were equal before it.
  EXPECT_EQ(by_pos.runtime_policy().decision_log().records().size(), r1.size());
}

}  // namespace
