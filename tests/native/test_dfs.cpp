// The depth-first kernels of the four stores: tree edges, preorders, predecessor maps, forests and
// postorders, their witnesses and the multigraph's cached rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/traversal/dfs.hpp"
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
using Names = std::vector<std::string>;
using Row = std::function<Names(const std::string&)>;

constexpr auto kStrict = CompatibilityMode::strict;

// A preorder or postorder by name.
template <class Table>
Names named(const Table& nodes, const std::vector<std::uint64_t>& order) {
  // Every index in the order must be live, since the result of name_at is dereferenced without a
  // check. Comparing names keeps the expected values independent of how a store numbers its nodes.
  Names out;
  for (auto i : order) out.emplace_back(*nodes.name_at(i));
  return out;
}

// Listed nodes go in before the edges, so a caller can fix the node order and add isolated nodes.
// For example, the edge 2-0 with nodes 0, 1, 2 gives the order 0, 1, 2, where the edge alone would
// put 2 first. Row order follows the order of the edges, and the expected walks depend on both.
qvx_classes::Graph graph(const Pairs& edges, const Names& nodes = {}) {
  qvx_classes::Graph g(kStrict);
  for (const auto& n : nodes) g.add_node(n, {});
  for (const auto& [u, v] : edges) g.add_edge(u, v, {});
  return g;
}

qvx_classes::DiGraph digraph(const Pairs& edges, const Names& nodes = {}) {
  qvx_classes::DiGraph g(kStrict);
  for (const auto& n : nodes) g.add_node(n, {});
  for (const auto& [u, v] : edges) g.add_edge(u, v, {});
  return g;
}

Names strings(const std::vector<std::string_view>& v) { return {v.begin(), v.end()}; }
// A row reader that returns nothing reads as an empty row, so the reference walk takes such a node
// for a leaf. The names are copied, because the views own no text and a test may change the store
// afterwards.
Names strings(const std::optional<std::vector<std::string_view>>& v) { return v ? strings(*v) : Names{}; }

// The recursive searches by names through the stores' own name-based row readers: what every
// kernel must agree with. A root is always expanded, another node while its depth is below the
// limit; the postorder enters only roots and nodes below the limit, and marks the rest it meets.
struct Reference {
  // One object serves one search or one forest: the seen set lasts across roots and is not reset.
  // Edges and preorder come from tree, the postorder from post_tree. Running both on the same
  // object would make the second skip each root the first had marked.
  Reference(Row r, std::uint64_t l) : row(std::move(r)), limit(l) {}
  Row row;
  std::uint64_t limit;
  std::set<std::string> seen;
  Pairs edges;
  Names pre, post;

  // The edge and the preorder entry are written before the depth test, so children of an expanded
  // node are recorded even when they may not be expanded themselves. From root 0 of the path
  // 0-1-2, limits 0 and 1 both give only (0, 1), while limit 2 expands 1 at depth 1 and adds (1,
  // 2).
  void walk(const std::string& u, std::uint64_t d) {
    for (const auto& v : row(u)) {
      // A failed insert covers self-loops, parallel edges and edges back to the path alike, so a
      // node gets one parent: the first row entry that meets it.
      if (!seen.insert(v).second) continue;
      edges.emplace_back(u, v);
      pre.push_back(v);
      if (d + 1 < limit) walk(v, d + 1);
    }
  }
  // A child is marked before the depth test but posted only by its own call. With limit 2 on the
  // path 0-1-2, node 1 is entered at depth 1, node 2 is marked and left out, and the result is 1,
  // 0.
  void finish(const std::string& x, std::uint64_t d) {
    for (const auto& w : row(x)) {
      if (!seen.insert(w).second) continue;
      if (d + 1 < limit) finish(w, d + 1);
    }
    // Posting after the loop puts a node behind all it entered. It has no depth condition, so a
    // root is posted even with limit 0.
    post.push_back(x);
  }
  void tree(const std::string& root) {
    // A root met by an earlier tree adds nothing. This is what turns a run over all nodes into a
    // forest, and a lone root still gets its preorder entry.
    if (!seen.insert(root).second) return;
    pre.push_back(root);
    walk(root, 0);
  }
  void post_tree(const std::string& root) {
    if (!seen.insert(root).second) return;
    finish(root, 0);
  }
};

// A single root gives the search from a source, and the whole node order gives the forest. Each
// call starts with an empty seen set, so results for different sources don't affect each other.
Reference walked(const Row& row, std::uint64_t limit, const Names& roots) {
  Reference r(row, limit);
  for (const auto& x : roots) r.tree(x);
  return r;
}

// Uses only the post_tree side, so the edges and preorder of this object stay empty. They have to
// come from a separate call to walked.
Names postordered(const Row& row, std::uint64_t limit, const Names& roots) {
  Reference r(row, limit);
  for (const auto& x : roots) r.post_tree(x);
  return r.post;
}

TEST(DfsEdgeList, FollowsRowsDepthFirst) {
  // Rows 0: [1, 2], 1: [0, 3], 2: [0], 3: [1].
  auto g = graph({{"0", "1"}, {"0", "2"}, {"1", "3"}});
  // From 0 the walk takes 1 first, and in the row of 1 it skips 0 and takes 3. Only then does it
  // return to the row of 0 for 2, so 3 comes before 2 although 2 is nearer the root.
  EXPECT_EQ(named(g.node_table(), dfs_edge_list(g, "0", kNoDepthLimit)), (Pairs{{"0", "1"}, {"1", "3"}, {"0", "2"}}));
  EXPECT_EQ(named(g.node_table(), dfs_preorder_list(g, "0", kNoDepthLimit)), (Names{"0", "1", "3", "2"}));
  EXPECT_EQ(named(g.node_table(), dfs_postorder_list(g, "0", kNoDepthLimit)), (Names{"3", "1", "2", "0"}));
  // The triangle: the pending entry (0, 2) is dropped, 2 being reached through 1 first.
  auto t = graph({{"0", "1"}, {"0", "2"}, {"1", "2"}});
  EXPECT_EQ(named(t.node_table(), dfs_edge_list(t, "0", kNoDepthLimit)), (Pairs{{"0", "1"}, {"1", "2"}}));
}

// The expected tree edges and postorder of one limit, both from node 0 on the path 0-1-2.
struct LimitCase {
  std::uint64_t limit;
  Pairs edges;
  Names post;
};

class DfsLimits : public ::testing::TestWithParam<LimitCase> {};

// The undirected and directed stores share the expected values: on a path the extra entries of an
// undirected row lead back to a visited node and change nothing.
TEST_P(DfsLimits, TreeEdgesReachOneLevelFurtherThanThePostorder) {
  auto g = graph({{"0", "1"}, {"1", "2"}});
  auto d = digraph({{"0", "1"}, {"1", "2"}});
  const auto& c = GetParam();
  EXPECT_EQ(named(g.node_table(), dfs_edge_list(g, "0", c.limit)), c.edges);
  EXPECT_EQ(named(d.node_table(), dfs_edge_list_directed(d, "0", c.limit)), c.edges);
  EXPECT_EQ(named(g.node_table(), dfs_postorder_list(g, "0", c.limit)), c.post);
  EXPECT_EQ(named(d.node_table(), dfs_postorder_list_directed(d, "0", c.limit)), c.post);
}

// Limits 0 and 1 agree in both results. At limit 2 the edge list already reaches node 2, but the
// postorder has only 1 and 0. Without a limit node 2 is entered too and comes first.
INSTANTIATE_TEST_SUITE_P(Path, DfsLimits,
                         ::testing::Values(LimitCase{0, {{"0", "1"}}, {"0"}}, LimitCase{1, {{"0", "1"}}, {"0"}},
                                           LimitCase{2, {{"0", "1"}, {"1", "2"}}, {"1", "0"}},
                                           LimitCase{kNoDepthLimit, {{"0", "1"}, {"1", "2"}}, {"2", "1", "0"}}));

TEST(DfsEdgeList, LonelySourcesSelfLoopsAndMissingSources) {
  auto g = graph({{"a", "a"}, {"a", "b"}}, {"lone"});
  // The row of a holds a itself, which is already marked as the root, so the self-loop yields no
  // tree edge.
  EXPECT_EQ(named(g.node_table(), dfs_edge_list(g, "a", kNoDepthLimit)), (Pairs{{"a", "b"}}));
  // An isolated source has no edges and no predecessors, yet it appears in its own preorder and
  // postorder, the latter even at limit 0. A missing source differs: there the preorder and
  // postorder are empty as well.
  EXPECT_TRUE(dfs_edge_list(g, "lone", kNoDepthLimit).empty());
  EXPECT_EQ(named(g.node_table(), dfs_preorder_list(g, "lone", kNoDepthLimit)), (Names{"lone"}));
  EXPECT_EQ(named(g.node_table(), dfs_postorder_list(g, "lone", 0)), (Names{"lone"}));
  EXPECT_TRUE(dfs_predecessor_map(g, "lone", kNoDepthLimit).empty());
  // An unknown source is an ordinary empty result for these kernels and not an error, and the same
  // holds for a store without nodes.
  EXPECT_TRUE(dfs_edge_list(g, "zz", kNoDepthLimit).empty());
  EXPECT_TRUE(dfs_preorder_list(g, "zz", kNoDepthLimit).empty());
  EXPECT_TRUE(dfs_postorder_list(g, "zz", kNoDepthLimit).empty());
  EXPECT_TRUE(dfs_edge_list(qvx_classes::Graph(kStrict), "a", kNoDepthLimit).empty());
}

TEST(DfsEdgeList, PredecessorMapsComeInDiscoveryOrder) {
  auto g = graph({{"0", "1"}, {"0", "2"}, {"1", "3"}});
  const auto& nodes = g.node_table();
  // Predecessor maps hold indices, so the expected names are translated first. The name must exist
  // in the table, because the lookup is dereferenced unchecked.
  auto at = [&](const char* x) { return *nodes.index_of(x); };
  // Entries read (reached node, parent), the reverse of the edge list's (parent, child). Node 3 is
  // found through 1 before the walk returns for 2, hence its place in the middle.
  const PredecessorMap expected{{at("1"), at("0")}, {at("3"), at("1")}, {at("2"), at("0")}};
  EXPECT_EQ(dfs_predecessor_map(g, "0", kNoDepthLimit), expected);
  EXPECT_EQ(dfs_predecessor_map(g, "0", kNoDepthLimit), dfs_predecessor_map(g, "0", kNoDepthLimit));
  auto d = digraph({{"x", "y"}, {"y", "z"}, {"z", "x"}});
  const auto& dn = d.node_table();
  // The cycle closes at y, which is already marked as the root, so the source gets no entry of its
  // own.
  EXPECT_EQ(dfs_predecessor_map_directed(d, "y", kNoDepthLimit),
            (PredecessorMap{{*dn.index_of("z"), *dn.index_of("y")}, {*dn.index_of("x"), *dn.index_of("z")}}));
}

TEST(DfsForest, RootsInNodeOrderEachStartingAtDepthZero) {
  // 0 -> 1 and 2 -> 0: the forest over 0, 1, 2 has the one edge (0, 1); 2 becomes a root.
  auto d = digraph({{"0", "1"}, {"2", "0"}});
  auto f = dfs_forest_walk_directed(d, kNoDepthLimit);
  EXPECT_EQ(named(d.node_table(), f.edges), (Pairs{{"0", "1"}}));
  EXPECT_EQ(named(d.node_table(), f.preorder), (Names{"0", "1", "2"}));
  // Root 0 finishes 1 and then itself. When 1 comes up as a root it is already marked, and 2 finds
  // only the marked 0 in its row, so it is posted alone at the end.
  EXPECT_EQ(named(d.node_table(), dfs_postorder_forest_directed(d, kNoDepthLimit)), (Names{"1", "0", "2"}));
  // Nodes 0, 1, 2 and the edge 2-0.
  auto g = graph({{"2", "0"}}, {"0", "1", "2"});
  auto u = dfs_forest_walk(g, kNoDepthLimit);
  // Node 0 is the first root because the node list was added first, so the tree edge runs from 0
  // to 2 although the edge was added as 2-0.
  EXPECT_EQ(named(g.node_table(), u.edges), (Pairs{{"0", "2"}}));
  EXPECT_EQ(named(g.node_table(), u.preorder), (Names{"0", "2", "1"}));
  EXPECT_EQ(named(g.node_table(), dfs_postorder_forest(g, kNoDepthLimit)), (Names{"2", "0", "1"}));
  // Two paths a-b-c and x-y-z with limit 1: each root starts again at depth 0; b and y are met at
  // the limit and marked, so they are no roots later.
  auto p = graph({{"a", "b"}, {"b", "c"}, {"x", "y"}, {"y", "z"}});
  auto limited = dfs_forest_walk(p, 1);
  EXPECT_EQ(named(p.node_table(), limited.edges), (Pairs{{"a", "b"}, {"x", "y"}}));
  // Node c is not met from a at limit 1, so it becomes a root later. Its row holds only b, which
  // is marked, so it adds a preorder entry but no edge, and z behaves the same way.
  EXPECT_EQ(named(p.node_table(), limited.preorder), (Names{"a", "b", "c", "x", "y", "z"}));
  EXPECT_EQ(named(p.node_table(), dfs_postorder_forest(p, 1)), (Names{"a", "c", "x", "z"}));
  // Empty stores give empty forests.
  EXPECT_TRUE(dfs_forest_walk(qvx_classes::Graph(kStrict), kNoDepthLimit).preorder.empty());
  EXPECT_TRUE(dfs_postorder_forest_directed(qvx_classes::DiGraph(kStrict), kNoDepthLimit).empty());
}

TEST(DfsMultigraph, ParallelEdgesGiveOneTreeEdgeAndRowsAreCachedPerRevision) {
  qvx_classes::MultiGraph g(kStrict);
  for (auto [u, v] : Pairs{{"a", "b"}, {"a", "b"}, {"b", "a"}, {"b", "c"}, {"c", "c"}, {"a", "d"}})
    (void)g.add_edge(u, v, std::nullopt, {});
  // Adding edges alone does not build the integer rows; the first search below does, which is why
  // the check has to come before it.
  EXPECT_FALSE(g.int_adj_cache_current());
  EXPECT_EQ(named(g.nodes(), dfs_edge_list_multigraph(g, "a", kNoDepthLimit)),
            (Pairs{{"a", "b"}, {"b", "c"}, {"a", "d"}}));
  ASSERT_TRUE(g.int_adj_cache_current());
  // The second search walks the rows stamped for this revision: the very same rows.
  const auto stamped = g.int_adj_rows();
  EXPECT_EQ(named(g.nodes(), dfs_forest_walk_multigraph(g, kNoDepthLimit).edges),
            (Pairs{{"a", "b"}, {"b", "c"}, {"a", "d"}}));
  EXPECT_EQ(g.int_adj_rows().get(), stamped.get());
  // The walk goes a, b, c, and the self-loop at c leads nowhere. So c finishes first, then b, then
  // the second branch d, and a last.
  EXPECT_EQ(named(g.nodes(), dfs_postorder_list_multigraph(g, "a", kNoDepthLimit)), (Names{"c", "b", "d", "a"}));
  EXPECT_EQ(g.int_adj_rows().get(), stamped.get());
  // A change is seen by the next search: the store patches and re-stamps its rows, or drops them
  // and the next search builds and stamps fresh ones.
  (void)g.add_edge("c", "e", std::nullopt, {});
  // From c the walk takes b, then a, then d before it comes back for the new neighbour e. The
  // expected last edge is therefore the one that rows from before the change would lack.
  EXPECT_EQ(named(g.nodes(), dfs_edge_list_multigraph(g, "c", kNoDepthLimit)),
            (Pairs{{"c", "b"}, {"b", "a"}, {"a", "d"}, {"c", "e"}}));
  EXPECT_TRUE(g.int_adj_cache_current());
  ASSERT_TRUE(g.remove_node("b"));
  // With b gone, c keeps only its self-loop and e, so a and d can no longer be reached from it.
  EXPECT_EQ(named(g.nodes(), dfs_edge_list_multigraph(g, "c", kNoDepthLimit)), (Pairs{{"c", "e"}}));
  EXPECT_TRUE(g.int_adj_cache_current());
  // Root a reaches d, which therefore comes before c although c was added to the store earlier.
  EXPECT_EQ(named(g.nodes(), dfs_forest_walk_multigraph(g, kNoDepthLimit).preorder), (Names{"a", "d", "c", "e"}));
  EXPECT_TRUE(dfs_edge_list_multigraph(g, "zz", kNoDepthLimit).empty());
  // The row-level kernel takes an index and no name, and an index past the last row gives an empty
  // result. It runs on the rows held since before the changes.
  EXPECT_TRUE(dfs_rows_edge_list(*stamped, 99, kNoDepthLimit).empty());
  EXPECT_TRUE(dfs_forest_walk_multigraph(qvx_classes::MultiGraph(kStrict), kNoDepthLimit).edges.empty());
}

TEST(DfsMultidigraph, SnapshotRowsFollowNodeOrderAfterRemovals) {
  qvx_classes::MultiDiGraph g(kStrict);
  for (auto [u, v] : Pairs{{"a", "b"}, {"a", "b"}, {"x", "a"}, {"b", "d"}, {"d", "d"}, {"d", "a"}, {"a", "c"}})
    g.add_edge(u, v, std::nullopt, {});
  // In the row of d both the self-loop and the edge back to a meet marked nodes, so the walk
  // returns to a and takes c. The doubled edge a-b counts once.
  EXPECT_EQ(named(g.node_table(), dfs_edge_list_multidigraph(g, "a", kNoDepthLimit)),
            (Pairs{{"a", "b"}, {"b", "d"}, {"a", "c"}}));
  ASSERT_TRUE(g.remove_node("b"));
  // The checks below are of use only if the removal left a gap in the indices. Then a node's index
  // and its place in the node order can differ, and the kernel must return indices the table can
  // still name.
  ASSERT_TRUE(g.node_table().has_holes());
  EXPECT_EQ(named(g.node_table(), dfs_edge_list_multidigraph(g, "x", kNoDepthLimit)), (Pairs{{"x", "a"}, {"a", "c"}}));
  auto f = dfs_forest_walk_multidigraph(g, kNoDepthLimit);
  EXPECT_EQ(strings(g.nodes_ordered()), (Names{"a", "x", "d", "c"}));
  // Root a takes c. After that x finds only the marked a, and d only itself and a, so both stand
  // alone, in node order.
  EXPECT_EQ(named(g.node_table(), f.preorder), (Names{"a", "c", "x", "d"}));
  EXPECT_EQ(named(g.node_table(), dfs_postorder_forest_multidigraph(g, kNoDepthLimit)), (Names{"c", "a", "x", "d"}));
  // At limit 1 the neighbour a is met and marked but not entered, so only the root is posted.
  EXPECT_EQ(named(g.node_table(), dfs_postorder_list_multidigraph(g, "d", 1)), (Names{"d"}));
  EXPECT_TRUE(dfs_edge_list_multidigraph(g, "missing", kNoDepthLimit).empty());
}

// Random graphs with removals (holes) on all four stores, against the recursive search by names.
TEST(DfsKernels, AgreeWithTheRecursiveSearchOnRandomGraphs) {
  std::mt19937_64 rng(17);
  for (int round = 0; round < 40; ++round) {
    // Between 2 and 31 for n, and from 0 to 3n - 1 for m, so runs with no edges asked for also
    // occur.
    const int n = 2 + static_cast<int>(rng() % 30);
    const int m = static_cast<int>(rng() % (3 * n));
    auto stores = qvx_test::FourStores::random(rng, n, m, n);
    // The names bind by reference to the members in their declared order, so changes through them
    // reach the stores themselves.
    auto& [g, d, mg, md] = stores;
    // Even rounds leave the snapshot unbuilt, so the directed kernels are checked both with and
    // without it.
    if (round % 2 == 1) (void)d.csr_snapshot();  // the directed kernels walk the snapshot then
    // The readers capture the stores by reference and read the row at each call, by name and
    // without the integer kernels under test.
    const Row grow = [&](const std::string& u) { return strings(g.neighbor_names(u)); };
    const Row drow = [&](const std::string& u) { return strings(d.successors(u)); };
    const Row mgrow = [&](const std::string& u) { return strings(mg.neighbors(u)); };
    const Row mdrow = [&](const std::string& u) { return strings(md.successors(u)); };
    const Names order = strings(g.nodes());
    // One order supplies the sources and forest roots for the references of all the stores. If
    // another store ordered its nodes differently, the forests would differ without any kernel
    // being wrong.
    ASSERT_EQ(strings(mg.nodes_ordered()), order);
    ASSERT_EQ(strings(md.nodes_ordered()), order);
    for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, kNoDepthLimit}) {
      for (const std::string& s : order) {
        const Reference rg = walked(grow, limit, {s}), rd = walked(drow, limit, {s});
        const Reference rmg = walked(mgrow, limit, {s}), rmd = walked(mdrow, limit, {s});
        EXPECT_EQ(named(g.node_table(), dfs_edge_list(g, s, limit)), rg.edges);
        EXPECT_EQ(named(g.node_table(), dfs_preorder_list(g, s, limit)), rg.pre);
        EXPECT_EQ(named(d.node_table(), dfs_edge_list_directed(d, s, limit)), rd.edges);
        EXPECT_EQ(named(d.node_table(), dfs_preorder_list_directed(d, s, limit)), rd.pre);
        EXPECT_EQ(named(mg.nodes(), dfs_edge_list_multigraph(mg, s, limit)), rmg.edges);
        EXPECT_EQ(named(md.node_table(), dfs_edge_list_multidigraph(md, s, limit)), rmd.edges);
        EXPECT_EQ(named(g.node_table(), dfs_postorder_list(g, s, limit)), postordered(grow, limit, {s}));
        EXPECT_EQ(named(d.node_table(), dfs_postorder_list_directed(d, s, limit)), postordered(drow, limit, {s}));
        EXPECT_EQ(named(mg.nodes(), dfs_postorder_list_multigraph(mg, s, limit)), postordered(mgrow, limit, {s}));
        EXPECT_EQ(named(md.node_table(), dfs_postorder_list_multidigraph(md, s, limit)),
                  postordered(mdrow, limit, {s}));
      }
      // A forest is checked as one reference walk over all nodes as roots with a shared seen set.
      // The table is a generic parameter because the stores expose their node tables in different
      // ways.
      auto check_forest = [&](const auto& nodes, const DfsForest& f, const Row& row) {
        const Reference r = walked(row, limit, order);
        EXPECT_EQ(named(nodes, f.edges), r.edges);
        EXPECT_EQ(named(nodes, f.preorder), r.pre);
      };
      check_forest(g.node_table(), dfs_forest_walk(g, limit), grow);
      check_forest(d.node_table(), dfs_forest_walk_directed(d, limit), drow);
      check_forest(mg.nodes(), dfs_forest_walk_multigraph(mg, limit), mgrow);
      check_forest(md.node_table(), dfs_forest_walk_multidigraph(md, limit), mdrow);
      EXPECT_EQ(named(g.node_table(), dfs_postorder_forest(g, limit)), postordered(grow, limit, order));
      EXPECT_EQ(named(d.node_table(), dfs_postorder_forest_directed(d, limit)), postordered(drow, limit, order));
      EXPECT_EQ(named(mg.nodes(), dfs_postorder_forest_multigraph(mg, limit)), postordered(mgrow, limit, order));
      EXPECT_EQ(named(md.node_table(), dfs_postorder_forest_multidigraph(md, limit)), postordered(mdrow, limit, order));
    }
  }
}

// Larger and denser graphs than above, where the search path runs deep and most row entries meet a
// visited node: the walk must resume each row where it left it.
struct DfsShape {
  int n;
  int m;
  std::uint64_t seed;
};
class DfsDeepRandom : public ::testing::TestWithParam<DfsShape> {};

TEST_P(DfsDeepRandom, EveryStoreAgreesWithTheRecursiveSearch) {
  // The seed belongs to the shape, so a failing case can be repeated by itself.
  const DfsShape shape = GetParam();
  std::mt19937_64 rng(shape.seed);
  auto stores = qvx_test::FourStores::random(rng, shape.n, shape.m, shape.n);
  auto& [g, d, mg, md] = stores;
  (void)d.csr_snapshot();
  const Row grow = [&](const std::string& u) { return strings(g.neighbor_names(u)); };
  const Row drow = [&](const std::string& u) { return strings(d.successors(u)); };
  const Row mgrow = [&](const std::string& u) { return strings(mg.neighbors(u)); };
  const Row mdrow = [&](const std::string& u) { return strings(md.successors(u)); };
  const Names order = strings(g.nodes());
  for (std::uint64_t limit : {std::uint64_t{3}, kNoDepthLimit}) {
    // The step exceeds a fifth of the order, so at most five sources are tried. With 400 names it
    // is 81 and the sources are 0, 81, 162, 243 and 324. The recursive reference on dense graphs
    // makes trying every node costly.
    for (std::size_t k = 0; k < order.size(); k += 1 + order.size() / 5) {
      const std::string& s = order[k];
      const Reference rg = walked(grow, limit, {s}), rd = walked(drow, limit, {s});
      EXPECT_EQ(named(g.node_table(), dfs_edge_list(g, s, limit)), rg.edges);
      EXPECT_EQ(named(g.node_table(), dfs_preorder_list(g, s, limit)), rg.pre);
      EXPECT_EQ(named(d.node_table(), dfs_edge_list_directed(d, s, limit)), rd.edges);
      EXPECT_EQ(named(d.node_table(), dfs_preorder_list_directed(d, s, limit)), rd.pre);
      EXPECT_EQ(named(mg.nodes(), dfs_edge_list_multigraph(mg, s, limit)), walked(mgrow, limit, {s}).edges);
      EXPECT_EQ(named(md.node_table(), dfs_edge_list_multidigraph(md, s, limit)), walked(mdrow, limit, {s}).edges);
    }
    const Reference rg = walked(grow, limit, order), rd = walked(drow, limit, order);
    EXPECT_EQ(named(g.node_table(), dfs_forest_walk(g, limit).preorder), rg.pre);
    EXPECT_EQ(named(d.node_table(), dfs_forest_walk_directed(d, limit).edges), rd.edges);
    EXPECT_EQ(named(mg.nodes(), dfs_forest_walk_multigraph(mg, limit).edges), walked(mgrow, limit, order).edges);
    EXPECT_EQ(named(md.node_table(), dfs_forest_walk_multidigraph(md, limit).preorder),
              walked(mdrow, limit, order).pre);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, DfsDeepRandom,
                         ::testing::Values(DfsShape{400, 450, 3}, DfsShape{300, 3000, 5}, DfsShape{120, 4000, 7},
                                           DfsShape{600, 1200, 11}, DfsShape{50, 40, 13}));

// An unlimited walk keeps a contiguous copy of the rows it read for the walks after it, limited or
// not: whatever changes the rows afterwards (or the nodes they are numbered by) must reach the
// next walk. Each case changes the four stores alike where they share the operation.
struct RowChange {
  // Becomes part of the test name through the generator at the end of the list, so it must be
  // unique there and contain only letters and digits.
  const char* name;
  // Gets the node names as they were before the change. They are owned copies, so they stay usable
  // while the function removes those nodes.
  std::function<void(qvx_test::FourStores&, const Names&)> apply;
};
class DfsAfterAChange : public ::testing::TestWithParam<RowChange> {};

// The row of `u` in `nodes`' order reversed, as a named row order.
std::vector<std::pair<std::string, Names>> reversed_rows(const Names& nodes, const Row& row) {
  std::vector<std::pair<std::string, Names>> out;
  for (const auto& u : nodes) {
    Names r = row(u);
    std::reverse(r.begin(), r.end());
    out.emplace_back(u, std::move(r));
  }
  return out;
}

TEST_P(DfsAfterAChange, TheNextWalkSeesIt) {
  std::mt19937_64 rng(23);
  for (int round = 0; round < 6; ++round) {
    auto stores = qvx_test::FourStores::random(rng, 70, 60 + 60 * round, 70);
    auto& [g, d, mg, md] = stores;
    const Names before = strings(g.nodes());
    // The walks and several of the changes take the first or last name, which needs at least one
    // node.
    ASSERT_FALSE(before.empty());
    // Walks that keep the copies, then one that reads them.
    (void)dfs_edge_list(g, before.front(), kNoDepthLimit);
    (void)dfs_edge_list_directed(d, before.front(), kNoDepthLimit);
    (void)dfs_forest_walk(g, kNoDepthLimit);
    (void)dfs_forest_walk_directed(d, kNoDepthLimit);
    (void)dfs_edge_list_multigraph(mg, before.front(), kNoDepthLimit);
    // Without these checks the test could pass without a kept copy ever existing, and would then
    // show nothing about stale ones.
    ASSERT_TRUE(g.row_table().dense_rows_built());
    ASSERT_TRUE(d.succ_rows().dense_rows_built());
    (void)dfs_edge_list(g, before.back(), 2);
    GetParam().apply(stores, before);
    const Row grow = [&](const std::string& u) { return strings(g.neighbor_names(u)); };
    const Row drow = [&](const std::string& u) { return strings(d.successors(u)); };
    const Row mgrow = [&](const std::string& u) { return strings(mg.neighbors(u)); };
    const Row mdrow = [&](const std::string& u) { return strings(md.successors(u)); };
    const Names order = strings(g.nodes());
    // A change must leave all the stores with the same node order, because the references below
    // take their roots from the first store. A new case that adds or removes a node has to do so
    // in all four.
    ASSERT_EQ(strings(d.nodes()), order);
    ASSERT_EQ(strings(mg.nodes_ordered()), order);
    ASSERT_EQ(strings(md.nodes_ordered()), order);
    // Twice: limited walks first (the copy is gone, or stale if kept wrongly), then again once an
    // unlimited walk has built a new one.
    for (int pass = 0; pass < 2; ++pass) {
      // The limited walks run before the unlimited one in each pass. In the first pass they thus
      // meet whatever the change left behind, and in the second what the unlimited walk has since
      // built.
      for (std::uint64_t limit : {std::uint64_t{1}, std::uint64_t{3}, kNoDepthLimit}) {
        // The step exceeds a quarter of the order, so at most four sources are tried per limit.
        for (std::size_t k = 0; k < order.size(); k += 1 + order.size() / 4) {
          const std::string& s = order[k];
          const Reference rg = walked(grow, limit, {s}), rd = walked(drow, limit, {s});
          EXPECT_EQ(named(g.node_table(), dfs_edge_list(g, s, limit)), rg.edges) << s << " " << limit;
          EXPECT_EQ(named(g.node_table(), dfs_preorder_list(g, s, limit)), rg.pre) << s << " " << limit;
          EXPECT_EQ(named(d.node_table(), dfs_edge_list_directed(d, s, limit)), rd.edges) << s << " " << limit;
          EXPECT_EQ(named(mg.nodes(), dfs_edge_list_multigraph(mg, s, limit)), walked(mgrow, limit, {s}).edges);
          EXPECT_EQ(named(md.node_table(), dfs_edge_list_multidigraph(md, s, limit)), walked(mdrow, limit, {s}).edges);
        }
        EXPECT_EQ(named(g.node_table(), dfs_forest_walk(g, limit).preorder), walked(grow, limit, order).pre);
        EXPECT_EQ(named(d.node_table(), dfs_forest_walk_directed(d, limit).edges), walked(drow, limit, order).edges);
        EXPECT_EQ(named(mg.nodes(), dfs_forest_walk_multigraph(mg, limit).edges), walked(mgrow, limit, order).edges);
        EXPECT_EQ(named(md.node_table(), dfs_forest_walk_multidigraph(md, limit).preorder),
                  walked(mdrow, limit, order).pre);
      }
    }
  }
}

// The first node with a neighbour, and that neighbour (the stores share their edges).
std::pair<std::string, std::string> some_edge(const qvx_classes::Graph& g, const Names& nodes) {
  for (const auto& u : nodes) {
    const Names r = strings(g.neighbor_names(u));
    if (!r.empty()) return {u, r.front()};
  }
  // Without any edge the first node is returned twice, so callers that need only a node still get
  // an existing one. The list must not be empty.
  return {nodes.front(), nodes.front()};
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DfsAfterAChange,
    ::testing::Values(
        RowChange{"EdgeBetweenNodes",
                  [](qvx_test::FourStores& s, const Names& n) {
                    // Both ends exist already, so no node is added and only rows can change.
                    const std::string& u = n[n.size() / 3];
                    const std::string& v = n.back();
                    s.g.add_edge(u, v, {});
                    s.d.add_edge(u, v, {});
                    (void)s.mg.add_edge(u, v, std::nullopt, {});
                    s.md.add_edge(u, v, std::nullopt, {});
                  }},
        RowChange{"EdgeToANewNode",
                  [](qvx_test::FourStores& s, const Names& n) {
                    // The edge also creates its second end, so the set of nodes and a row change
                    // together.
                    s.g.add_edge(n.front(), "fresh", {});
                    s.d.add_edge(n.front(), "fresh", {});
                    (void)s.mg.add_edge(n.front(), "fresh", std::nullopt, {});
                    s.md.add_edge(n.front(), "fresh", std::nullopt, {});
                  }},
        RowChange{"LoneNode",
                  [](qvx_test::FourStores& s, const Names&) {
                    // No existing row changes, only the number of nodes. The new node shows up as
                    // a source and forest root with an empty row.
                    s.g.add_node("lone", {});
                    s.d.add_node("lone", {});
                    (void)s.mg.add_node("lone", {});
                    s.md.add_node("lone", {});
                  }},
        RowChange{"EdgeRemoved",
                  [](qvx_test::FourStores& s, const Names& n) {
                    const auto [u, v] = some_edge(s.g, n);
                    s.g.remove_edge(u, v);
                    s.d.remove_edge(u, v);
                    // An undirected neighbour pair may stand in the directed store as either
                    // direction or as both, so both are removed.
                    s.d.remove_edge(v, u);
                    s.mg.remove_edge(u, v, std::nullopt);
                    s.md.remove_edge(u, v, std::nullopt);
                  }},
        RowChange{"NodeRemoved",
                  [](qvx_test::FourStores& s, const Names& n) {
                    // A node with a neighbour is chosen where there is one, so the removal has to
                    // reach the rows of other nodes too. The name is copied before the stores
                    // change.
                    const std::string u = some_edge(s.g, n).first;
                    s.g.remove_node(u);
                    s.d.remove_node(u);
                    s.mg.remove_node(u);
                    s.md.remove_node(u);
                  }},
        RowChange{"NodeRemovedAndBackLast",
                  [](qvx_test::FourStores& s, const Names& n) {
                    const std::string u = some_edge(s.g, n).first;
                    s.g.remove_node(u);
                    s.d.remove_node(u);
                    s.mg.remove_node(u);
                    s.md.remove_node(u);
                    // The name returns with one new edge and a new place at the end of the order.
                    // A copy that still tied it to its old row would bring back its former
                    // neighbours.
                    s.g.add_edge(n.back(), u, {});
                    s.d.add_edge(n.back(), u, {});
                    (void)s.mg.add_edge(n.back(), u, std::nullopt, {});
                    s.md.add_edge(n.back(), u, std::nullopt, {});
                  }},
        RowChange{"HolesCompacted",
                  [](qvx_test::FourStores& s, const Names& n) {
                    s.g.remove_node(n.front());
                    s.d.remove_node(n.front());
                    s.mg.remove_node(n.front());
                    s.md.remove_node(n.front());
                    // The removal comes first so that there is a hole to close. Compacting can
                    // then change the indices while the names and their order stay the same, so
                    // rows numbered the old way would name wrong nodes.
                    s.g.compact_nodes();
                    s.d.compact_nodes();
                  }},
        RowChange{"EdgesCleared",
                  [](qvx_test::FourStores& s, const Names&) {
                    // All rows become empty, so every remaining node is a root of its own and any
                    // tree edge found comes from a stale copy.
                    s.g.clear_edges();
                    s.d.clear_edges();
                    s.mg.clear_edges();
                    s.md.clear_edges();
                  }},
        RowChange{"RowsReordered",
                  [](qvx_test::FourStores& s, const Names& n) {
                    // The neighbours stay the same and only their order turns round, so a stale
                    // copy would reach the same nodes by a different tree. All reversed rows are
                    // read before the call changes any.
                    s.g.apply_row_orders(
                        reversed_rows(n, [&](const std::string& u) { return strings(s.g.neighbor_names(u)); }));
                    s.d.apply_row_orders(
                        reversed_rows(n, [&](const std::string& u) { return strings(s.d.successors(u)); }), 0);
                  }}),
    [](const ::testing::TestParamInfo<RowChange>& info) { return std::string(info.param.name); });

TEST(DfsKernels, AMillionNodePathNeedsNoDeepThreadStack) {
  // One call per level would need about a million nested frames here. That is also why the
  // expected values are written out and not taken from the recursive reference.
  constexpr int kN = 1'000'000;
  qvx_classes::Graph g(kStrict);
  qvx_classes::DiGraph d(kStrict);
  for (int i = 0; i + 1 < kN; ++i) {
    g.add_edge(std::to_string(i), std::to_string(i + 1), {});
    d.add_edge(std::to_string(i), std::to_string(i + 1), {});
  }
  const auto edges = dfs_edge_list(g, "0", kNoDepthLimit);
  ASSERT_EQ(edges.size(), static_cast<std::size_t>(kN - 1));
  EXPECT_EQ(edges.capacity(), edges.size());  // reserved at its bound, never grown
  const auto post = dfs_postorder_list(g, "0", kNoDepthLimit);
  ASSERT_EQ(post.size(), static_cast<std::size_t>(kN));
  // The far end of the path, 999999, finishes first and the source last, so the two ends of the
  // result show that the walk went all the way down and back.
  EXPECT_EQ(*g.node_table().name_at(post.front()), std::to_string(kN - 1));
  EXPECT_EQ(*g.node_table().name_at(post.back()), "0");
  // Node 0 reaches the whole directed path, so the forest is a single tree with one edge fewer
  // than nodes.
  EXPECT_EQ(dfs_postorder_forest_directed(d, kNoDepthLimit).size(), static_cast<std::size_t>(kN));
  EXPECT_EQ(dfs_forest_walk_directed(d, kNoDepthLimit).edges.size(), static_cast<std::size_t>(kN - 1));
}

// Puts the length in front of the text as eight bytes, lowest first: "b" becomes 01, seven zero
// bytes and 62. This keeps the borders between names, so "ab" with "c" differs from "a" with "bc".
// The cast to 64 bits keeps the shifts, up to 56, defined where the size type is narrower.
std::string framed(std::string_view s) {
  std::string out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(static_cast<std::uint64_t>(s.size()) >> (8 * i)));
  return out.append(s);
}

TEST(DfsWitness, OnlyTheSingleSourceSimpleKernelsLeaveOne) {
  auto g = graph({{"a", "b"}, {"a", "c"}, {"b", "d"}});
  auto d = digraph({{"x", "y"}, {"z", "y"}});
  qvx_classes::MultiGraph mg(kStrict);
  (void)mg.add_edge("a", "b", std::nullopt, {});
  // The collection must exist before the kernels run, and its records are read below in the order
  // of the calls.
  qvx::runtime::WitnessCollection c;
  (void)dfs_edge_list(g, "a", kNoDepthLimit);
  (void)dfs_preorder_list(g, "a", kNoDepthLimit);
  (void)dfs_predecessor_map(g, "a", kNoDepthLimit);
  (void)dfs_edge_list_directed(d, "z", kNoDepthLimit);
  (void)dfs_edge_list(g, "zz", kNoDepthLimit);
  // None of these is instrumented.
  (void)dfs_forest_walk(g, kNoDepthLimit);
  (void)dfs_postorder_list(g, "a", kNoDepthLimit);
  (void)dfs_postorder_forest_directed(d, kNoDepthLimit);
  (void)dfs_edge_list_multigraph(mg, "a", kNoDepthLimit);
  auto out = c.finish();
  // Five of the nine calls leave a record, among them the one with the missing source. The check
  // also guards the indexing up to 4 below.
  ASSERT_EQ(out.size(), 5u);
  // The hash covers each tree edge as child and then parent, in discovery order: (a, b), (b, d),
  // (a, c) becomes b a d b c a.
  const auto digest =
      qvx::runtime::blake3(framed("b") + framed("a") + framed("d") + framed("b") + framed("c") + framed("a"));
  // Edge list, preorder and predecessor map come from the same walk, so their witnesses must agree
  // although their results have different forms.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i].observed_count, 3u);
    EXPECT_EQ(out[i].decision_path_hash, digest);
    EXPECT_EQ(out[i].dominant_term, "n_plus_m");
    EXPECT_EQ(out[i].n, 4u);
    EXPECT_EQ(out[i].m, 3u);
  }
  EXPECT_EQ(out[3].decision_path_hash, qvx::runtime::blake3(framed("y") + framed("z")));
  // A missing source still leaves a witness: nothing observed, and the hash of an empty input.
  EXPECT_EQ(out[4].observed_count, 0u);
  EXPECT_EQ(out[4].decision_path_hash, qvx::runtime::blake3(""));
}

}  // namespace
