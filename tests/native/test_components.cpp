// The connectivity kernels: connected components (with the component search's witness and
// counters), isolates, weakly connected components, on every store they serve, checked against a
// search by names over the stores' own name-based neighbour lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/components/components.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/blake3.hpp"
#include "runtime/witness.hpp"

#include "simple_store_builders.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::CompatibilityMode;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::vector<std::string>>;

// Compares the component, isolate and weak-component kernels with hand-written answers and with a
// plain search over names. Small cases fix the order of roots and members, the counters and the
// witness. Random rounds feed the same draws to a simple store and its multi-edge counterpart,
// remove nodes, and pass the surviving names and neighbour rows to reference_components. Since the
// expected order is read from the built store after the removals, agreement covers order as well
// as membership. The parameterised suite at the end also recomputes the counters and the digest
// input.
constexpr auto kStrict = CompatibilityMode::strict;

using store_builders::digraph;
using store_builders::graph;

// Copies each name into its own string, so results compare with Names whatever N is. Order is kept
// within and between components, which makes every such comparison a check of discovery order too.
template <class N>
Names owned(const Components<N>& c) {
  Names out;
  for (const auto& comp : c) out.emplace_back(comp.begin(), comp.end());
  return out;
}

// Writes the length as eight bytes, lowest first, and then the text: "1" becomes 01, seven zero
// bytes and 31 in hex. The prefix keeps neighbouring fields apart, so "1" then "23" cannot give
// the same bytes as "12" then "3".
std::string framed(std::string_view s) {
  std::string out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(static_cast<std::uint64_t>(s.size()) >> (8 * i)));
  return out.append(s);
}

// Breadth-first components by names: roots in node order, each member's neighbours from `row`.
template <class Row>
Names reference_components(const std::vector<std::string>& order, Row&& row) {
  Names out;
  // Shared by all roots and filled when a name is queued, not when it is expanded, so a name
  // enters one component once.
  std::set<std::string> seen;
  for (const auto& r : order) {
    if (!seen.insert(r).second) continue;
    std::vector<std::string> comp{r};
    // comp is both the queue and the result. It grows inside the loop, so it is walked by index:
    // push_back may move its storage and would invalidate iterators.
    for (std::size_t i = 0; i < comp.size(); ++i)
      for (const auto& v : row(comp[i]))
        if (seen.insert(v).second) comp.push_back(v);
    out.push_back(comp);
  }
  return out;
}

std::vector<std::string> strings(const std::vector<std::string_view>& v) { return {v.begin(), v.end()}; }
// A store that gives no neighbour list for a name is read as an empty row.
std::vector<std::string> strings(const std::optional<std::vector<std::string_view>>& v) {
  return v ? strings(*v) : std::vector<std::string>{};
}

TEST(ConnectedComponents, RootsInNodeOrderMembersInDiscoveryOrder) {
  auto g = graph({{"2", "5"}}, {"5", "1", "2"});
  // Roots follow the node list 5, 1, 2. Node 5 reaches 2 over the only edge, so 2 never becomes a
  // root and 1 forms the second component.
  EXPECT_EQ(owned(component_search(g).components), (Names{{"5", "2"}, {"1"}}));
  auto out = bfs_connected_components(g);
  EXPECT_EQ(out.value, (Names{{"5", "2"}, {"1"}}));
  EXPECT_EQ(out.algorithm, "bfs_connected_components");
  EXPECT_EQ(out.complexity, "O(|V| + |E|)");
  EXPECT_EQ(bfs_number_connected_components(g).value, 2u);
  // The search starts at the named node, so "2" comes first here although "5" is the root in the
  // full search.
  EXPECT_EQ(node_connected_component_kernel(g, "2"), (std::vector<std::string>{"2", "5"}));
  EXPECT_TRUE(node_connected_component_kernel(g, "zz").empty());
  EXPECT_FALSE(bfs_is_connected(g).value);
  g.add_edge("1", "5", {});
  EXPECT_TRUE(bfs_is_connected(g).value);
}

TEST(ConnectedComponents, EmptyAndSingleNodeGraphs) {
  auto empty = graph({});
  EXPECT_TRUE(component_search(empty).components.empty());
  EXPECT_EQ(bfs_number_connected_components(empty).value, 0u);
  // A graph without nodes has zero components and counts as not connected.
  EXPECT_FALSE(bfs_is_connected(empty).value);
  auto loop = graph({{"a", "a"}});
  EXPECT_EQ(owned(component_search(loop).components), (Names{{"a"}}));
  EXPECT_TRUE(bfs_is_connected(loop).value);
}

TEST(ConnectedComponents, CountersStopOnceEveryNodeIsReached) {
  // A star a-b, a-c, a-d then d-b: the search from a reaches all from a's row and stops there.
  auto g = graph({{"a", "b"}, {"a", "c"}, {"a", "d"}, {"d", "b"}});
  auto s = component_search(g);
  EXPECT_EQ(s.reached, 4u);
  // The star's rows hold 3 + 2 + 1 + 2 = 8 entries in all; reading on after the last node was
  // reached would raise this count above 3.
  EXPECT_EQ(s.scanned, 3u);  // only a's row was expanded
  // The root leaves the queue before its neighbours join it, so the peak is b, c and d, not four.
  EXPECT_EQ(s.largest_queue, 3u);
  auto c = bfs_is_connected(g);
  EXPECT_TRUE(c.value);
  EXPECT_EQ(c.nodes_touched, 4u);
  EXPECT_EQ(c.edges_scanned, 3u);
}

TEST(ConnectedComponents, WitnessFramesRootsAndParents) {
  auto g = graph({{"1", "2"}}, {"1", "2", "3"});
  // It must exist before the searches run, since it gathers what they record until finish is
  // called.
  qvx::runtime::WitnessCollection c;
  (void)component_search(g);
  (void)bfs_is_connected(g);                   // not instrumented
  (void)node_connected_component_kernel(g, "1");  // not instrumented
  (void)component_search(graph({}));
  auto out = c.finish();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].observed_count, 3u);
  EXPECT_EQ(out[0].n, 3u);
  EXPECT_EQ(out[0].m, 1u);
  EXPECT_EQ(out[0].policy, qvx::runtime::TieBreakPolicy::of(qvx::runtime::TieBreakTag::LexMin));
  // The digest input is a pair for each reached node, in discovery order: its name, then its
  // parent's name or the root marker. Here 1 is a root, 2 was found from 1, and 3 is a root.
  EXPECT_EQ(out[0].decision_path_hash, qvx::runtime::blake3(framed("1") + framed("component_root") + framed("2") +
                                                            framed("1") + framed("3") + framed("component_root")));
  EXPECT_EQ(out[1].observed_count, 0u);
  EXPECT_EQ(out[1].decision_path_hash, qvx::runtime::blake3(""));
}

TEST(ConnectedComponents, AgreeWithASearchByNamesAfterRemovals) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    qvx_classes::Graph g(kStrict);
    qvx_classes::MultiGraph mg(kStrict);
    const int n = 30;
    for (int i = 0; i < n; ++i) {
      g.add_node(std::to_string(i), {});
      mg.add_node(std::to_string(i), {});
    }
    for (int e = 0; e < 25; ++e) {
      const auto u = std::to_string(rng() % n), v = std::to_string(rng() % n);
      g.add_edge(u, v, {});
      (void)mg.add_edge(u, v, std::nullopt, {});
      (void)mg.add_edge(v, u, std::nullopt, {});  // parallel edges change nothing
    }
    for (int k = 0; k < 5; ++k) {
      const auto x = std::to_string(rng() % n);
      g.remove_node(x);
      mg.remove_node(x);
    }
    // Taken after the removals, so removed names are neither roots nor part of the expected count.
    const auto order = strings(g.node_table().live_names());
    const Names expected = reference_components(order, [&](const std::string& u) { return strings(g.neighbors(u)); });
    EXPECT_EQ(owned(component_search(g).components), expected);
    EXPECT_EQ(bfs_number_connected_components(g).value, expected.size());
    EXPECT_EQ(bfs_is_connected(g).value, expected.size() == 1);
    const auto names = mg.nodes_ordered();
    const auto rows = mg.int_adj_rows();
    EXPECT_EQ(owned(multigraph_connected_components(names, *rows)), expected);
    EXPECT_EQ(multigraph_number_connected_components(*rows), expected.size());
    EXPECT_EQ(multigraph_is_connected(*rows), expected.size() == 1);
    for (const auto& comp : expected) {
      // The member found last is the start furthest along the discovery order. From there the
      // order may differ from the root's, so only the sets are compared, together with the rule
      // that the start comes first.
      const std::string& member = comp.back();
      const auto from_member = node_connected_component_kernel(g, member);
      EXPECT_EQ(std::set<std::string>(from_member.begin(), from_member.end()),
                std::set<std::string>(comp.begin(), comp.end()));
      EXPECT_EQ(from_member.front(), member);
      EXPECT_EQ(strings(multigraph_node_connected_component(*mg.node_index_of(member), names, *rows)), from_member);
    }
  }
}

TEST(Isolates, SelfLoopsAndDirectedEdgesAreNotIsolates) {
  auto g = graph({{"3", "2"}, {"4", "4"}}, {"3", "1", "2", "4", "5"});
  // Node 4 has only a loop, yet that is enough to keep it out. The result follows node order, not
  // name order.
  EXPECT_EQ(collect_isolates(g), (std::vector<std::string>{"1", "5"}));
  g.remove_edge("3", "2");
  EXPECT_EQ(collect_isolates(g), (std::vector<std::string>{"3", "1", "2", "5"}));
  EXPECT_TRUE(collect_isolates(graph({})).empty());
  auto d = digraph({{"a", "b"}, {"c", "c"}}, {"a", "b", "c", "d"});
  EXPECT_EQ(collect_isolates_directed(d), (std::vector<std::string>{"d"}));
  EXPECT_FALSE(is_isolate_directed(d, "a"));  // only outgoing
  EXPECT_FALSE(is_isolate_directed(d, "b"));  // only incoming
  EXPECT_FALSE(is_isolate_directed(d, "c"));
  EXPECT_TRUE(is_isolate_directed(d, "d"));
  EXPECT_FALSE(is_isolate_directed(d, "zz"));
}

TEST(WeakComponents, SuccessorsBeforePredecessors) {
  auto d = digraph({{"2", "1"}, {"1", "3"}}, {"1", "2", "3"});
  // Node 1 takes its successor 3 before its predecessor 2, although the edge from 2 was added
  // first.
  EXPECT_EQ(bfs_weakly_connected_components(d), (Names{{"1", "3", "2"}}));
  EXPECT_TRUE(bfs_is_weakly_connected(d));
  d.add_node("4", {});
  EXPECT_EQ(bfs_weakly_connected_components(d), (Names{{"1", "3", "2"}, {"4"}}));
  EXPECT_EQ(number_weakly_connected_components_kernel(d), 2u);
  EXPECT_FALSE(bfs_is_weakly_connected(d));
  auto empty = digraph({});
  EXPECT_FALSE(bfs_is_weakly_connected(empty));
  EXPECT_TRUE(bfs_weakly_connected_components(empty).empty());
  EXPECT_EQ(number_weakly_connected_components_kernel(empty), 0u);
  // No directed path joins a and c, but both point at b, and direction is ignored.
  EXPECT_TRUE(bfs_is_weakly_connected(digraph({{"a", "b"}, {"c", "b"}})));
}

TEST(WeakComponents, MultiDiGraphAgreesWithTheDirectedStore) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    qvx_classes::DiGraph d(kStrict);
    qvx_classes::MultiDiGraph md(kStrict);
    const int n = 25;
    for (int i = 0; i < n; ++i) {
      d.add_node(std::to_string(i), {});
      md.add_node(std::to_string(i), {});
    }
    for (int e = 0; e < 20; ++e) {
      const auto u = std::to_string(rng() % n), v = std::to_string(rng() % n);
      d.add_edge(u, v, {});
      md.add_edge(u, v, std::nullopt, {});
      md.add_edge(u, v, std::nullopt, {});
    }
    for (int k = 0; k < 4; ++k) {
      const auto x = std::to_string(rng() % n);
      d.remove_node(x);
      md.remove_node(x);
    }
    const auto order = strings(d.node_table().live_names());
    // The row lists successors before predecessors to match the kernels' order. A name in both
    // parts is harmless, since seen admits it once.
    const Names expected = reference_components(order, [&](const std::string& u) {
      auto out = strings(d.successors(u));
      for (auto& p : strings(d.predecessors(u))) out.push_back(p);
      return out;
    });
    EXPECT_EQ(bfs_weakly_connected_components(d), expected);
    EXPECT_EQ(weakly_connected_component_indices(d).size(), expected.size());
    EXPECT_EQ(number_weakly_connected_components_kernel(d), expected.size());
    EXPECT_EQ(bfs_is_weakly_connected(d), expected.size() == 1);
    EXPECT_EQ(owned(multidigraph_weakly_connected_components(md)), expected);
    EXPECT_EQ(multidigraph_number_weakly_connected_components(md), expected.size());
    EXPECT_EQ(multidigraph_is_weakly_connected(md), expected.size() == 1);
  }
}

// The component search as runs on graphs large enough that the queue runs far ahead of its head,
// against the search by names: members, run bounds, counters (the queue's length after each push,
// scanning stopped once every node is reached) and the witness digest of roots and parents.
struct ComponentShape {
  int n;
  // Number of random pairs drawn. A pair may repeat or be a loop.
  int m;
  // Number of removals tried; a name may be drawn again after it is gone.
  int removed;
  unsigned seed;
};
class ComponentRunsRandom : public ::testing::TestWithParam<ComponentShape> {};

TEST_P(ComponentRunsRandom, AgreeWithTheSearchByNames) {
  const ComponentShape shape = GetParam();
  std::mt19937 rng(shape.seed);
  qvx_classes::Graph g(kStrict);
  for (int i = 0; i < shape.n; ++i) g.add_node(std::to_string(i), {});
  // The two draws in one call may be evaluated in either order, so a seed alone does not fix the
  // graph. The expectations are computed from the graph as built and hold either way.
  for (int e = 0; e < shape.m; ++e) g.add_edge(std::to_string(rng() % shape.n), std::to_string(rng() % shape.n), {});
  for (int k = 0; k < shape.removed; ++k) g.remove_node(std::to_string(rng() % shape.n));
  const auto order = strings(g.node_table().live_names());
  auto row = [&](const std::string& u) { return strings(g.neighbors(u)); };
  Names expected;
  std::uint64_t scanned = 0, largest = 0;
  std::string digest_input;
  {
    std::set<std::string> seen;
    for (const auto& r : order) {
      if (seen.size() == order.size()) break;
      if (!seen.insert(r).second) continue;
      digest_input += framed(r) + framed("component_root");
      std::vector<std::string> comp{r};
      largest = std::max<std::uint64_t>(largest, 1);
      // The size test stops expansion once every live node is reached. Without it the members
      // would stay the same, but scanned would also count the rows of nodes still waiting.
      for (std::size_t i = 0; i < comp.size() && seen.size() < order.size(); ++i) {
        const auto nb = row(comp[i]);
        // A row counts in full, even when its first entry is the last node still missing.
        scanned += nb.size();
        for (const auto& v : nb) {
          if (!seen.insert(v).second) continue;
          digest_input += framed(v) + framed(comp[i]);
          comp.push_back(v);
          // Of the members found so far, i + 1 have left the queue. With the first root and three
          // new neighbours that is 4 - 1 = 3, as in the star test.
          largest = std::max<std::uint64_t>(largest, comp.size() - (i + 1));
        }
      }
      expected.push_back(comp);
    }
  }
  // The collection spans this one search, so exactly one witness is expected from it.
  qvx::runtime::WitnessCollection collect;
  const ComponentRuns runs = component_search_runs(g);
  const auto ws = collect.finish();
  // Must hold before the loop below, which uses k to index expected as well.
  ASSERT_EQ(runs.count(), expected.size());
  const auto& nodes = g.node_table();
  for (std::size_t k = 0; k < runs.count(); ++k) {
    std::vector<std::string> named;
    for (const std::uint64_t i : runs.component(k)) named.emplace_back(*nodes.name_at(i));
    EXPECT_EQ(named, expected[k]) << "component " << k;
  }
  EXPECT_EQ(runs.reached, order.size());
  EXPECT_EQ(runs.scanned, scanned);
  EXPECT_EQ(runs.largest_queue, largest);
  ASSERT_EQ(ws.size(), 1u);
  EXPECT_EQ(ws[0].observed_count, order.size());
  EXPECT_EQ(ws[0].decision_path_hash, qvx::runtime::blake3(digest_input));
  // Outside a collection: the same runs, and the count and the vectors agree with them.
  const ComponentRuns again = component_search_runs(g);
  EXPECT_EQ(again.members, runs.members);
  EXPECT_EQ(again.starts, runs.starts);
  EXPECT_EQ(bfs_number_connected_components(g).value, expected.size());
  EXPECT_EQ(owned(component_search(g).components), expected);
}

// The shapes run from dense to sparse, with and without removals. With 600 nodes and 500 pairs at
// least 100 components remain, which exercises many roots; 200 nodes with 4000 pairs test the
// early stop. The single node without edges reads no row, so scanned is 0 and the largest queue is
// 1.
INSTANTIATE_TEST_SUITE_P(Shapes, ComponentRunsRandom,
                         ::testing::Values(ComponentShape{400, 2400, 0, 1}, ComponentShape{400, 2400, 30, 2},
                                           ComponentShape{600, 500, 0, 3}, ComponentShape{600, 500, 40, 4},
                                           ComponentShape{300, 150, 10, 5}, ComponentShape{1, 0, 0, 6},
                                           ComponentShape{200, 4000, 0, 7}));

}  // namespace
