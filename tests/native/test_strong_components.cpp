// The strong-connectivity kernels on the simple and multi directed stores, against a search by
// names over the stores' own successor lists (mutual reachability), with holes left by removals;
// the orders the searches fix; the witness of the name-sorted search; deep graphs.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/components/strong.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "runtime/blake3.hpp"
#include "runtime/witness.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::CompatibilityMode;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::vector<std::string>>;
using NameSet = std::set<std::string>;

// Every store here is built in this one mode, so two stores compared with each other never differ
// because of it.
constexpr auto kStrict = CompatibilityMode::strict;

// Listed nodes go in first, so their order in the list fixes the node order. Endpoints not listed
// are created by add_edge as the edges are read, which the fan case relies on to get "r" at index
// 0.
qvx_classes::DiGraph digraph(const Pairs& edges, const std::vector<std::string>& nodes = {}) {
  qvx_classes::DiGraph g(kStrict);
  for (const auto& n : nodes) g.add_node(n, {});
  for (const auto& [u, v] : edges) g.add_edge(u, v, {});
  return g;
}

// Puts the length in front of the text as eight bytes, lowest byte first, so "22" becomes 02,
// seven zero bytes, then "22". Without the length, "1" then "22" and "12" then "2" would give the
// same bytes.
std::string framed(std::string_view s) {
  std::string out;
  // The widening to 64 bits keeps shifts of up to 56 defined even where size_t is narrower; the
  // cast to char then keeps the lowest byte.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(static_cast<std::uint64_t>(s.size()) >> (8 * i)));
  return out.append(s);
}

// Component indices are positions in live_names(), so a kernel must number the remaining nodes
// without gaps. An index out of range throws through at() instead of reading past the end.
Names named(const qvx_classes::DiGraph& g, const Components<std::uint64_t>& comps) {
  const auto names = g.node_table().live_names();
  Names out;
  for (const auto& c : comps) {
    auto& o = out.emplace_back();
    for (auto i : c) o.emplace_back(names.at(i));
  }
  return out;
}

// Drops the order of the components and of their members, for kernels whose output follows the
// search rather than the names.
std::set<NameSet> as_sets(const Names& comps) {
  std::set<NameSet> out;
  for (const auto& c : comps) out.emplace(c.begin(), c.end());
  return out;
}

// Reachability by names over the store's successor lists.
struct Reference {
  std::vector<std::string> nodes;
  std::map<std::string, NameSet> reach;  // every node reaches itself

  // Runs one full search per node with an explicit stack, so the cost grows with nodes times
  // edges. That suits the small random graphs here but not the deep ones at the end of the suite.
  explicit Reference(const qvx_classes::DiGraph& g) {
    for (auto n : g.nodes()) nodes.emplace_back(n);
    for (const auto& s : nodes) {
      // Starting with s in the set is what makes a lone node mutually reachable with itself, and
      // so a component of its own.
      NameSet seen{s};
      std::vector<std::string> stack{s};
      while (!stack.empty()) {
        // The name is copied because pop_back destroys the element it came from.
        const std::string u = stack.back();
        stack.pop_back();
        // The row gets a name of its own so that it outlives the loop that walks through it.
        const auto succ = g.successors(u);
        // Only a name new to the set is pushed, so each node is expanded once and cycles end.
        for (auto v : *succ)
          if (seen.emplace(v).second) stack.emplace_back(v);
      }
      reach[s] = std::move(seen);
    }
  }
  bool mutual(const std::string& a, const std::string& b) const { return reach.at(a).count(b) && reach.at(b).count(a); }
  // Components, each sorted, sorted among themselves (std::string orders bytes as unsigned).
  Names components() const {
    Names out;
    NameSet done;
    // Walking the names in sorted order means the first name not yet done is the least of its
    // component. Components therefore come out by least member, and members in order: a cycle of
    // "2" and "10" plus a lone "1" gives {"1"}, {"10", "2"}.
    std::vector<std::string> sorted = nodes;
    std::sort(sorted.begin(), sorted.end());
    for (const auto& s : sorted) {
      if (done.count(s)) continue;
      auto& c = out.emplace_back();
      for (const auto& t : sorted)
        if (mutual(s, t)) {
          c.push_back(t);
          done.insert(t);
        }
    }
    return out;
  }
  Names attracting(const qvx_classes::DiGraph& g) const {
    Names out;
    for (const auto& c : components()) {
      const NameSet members(c.begin(), c.end());
      // One edge to a name outside the component is enough to rule it out. The components kept
      // stay in the order of components(), which the kernel is compared with exactly.
      bool leaves = false;
      for (const auto& u : c) {
        const auto succ = g.successors(u);
        for (auto v : *succ) leaves = leaves || !members.count(std::string(v));
      }
      if (!leaves) out.push_back(c);
    }
    return out;
  }
  // Each pair needs a path in at least one direction. A store with no nodes has no pair to fail
  // and counts as semiconnected.
  bool semiconnected() const {
    for (const auto& a : nodes)
      for (const auto& b : nodes)
        if (!reach.at(a).count(b) && !reach.at(b).count(a)) return false;
    return true;
  }
};

// A random store with removed nodes (holes), and the same edges in a multigraph, each twice.
struct RandomPair {
  qvx_classes::DiGraph d{kStrict};
  qvx_classes::MultiDiGraph md{kStrict};
};

// Names are pick * 7 % 50, which stay distinct for picks below 50 but are out of textual order:
// picks 7, 8 and 9 give "49", "6" and "13". Picks repeat, so fewer than the asked number of nodes
// may be added here, and an edge may bring in a name not drawn before. Both stores get the same
// calls in the same order, so their node orders match.
void fill_random(RandomPair& p, std::mt19937& rng, int nodes, int edges, int removals) {
  std::uniform_int_distribution<int> pick(0, nodes - 1);
  for (int i = 0; i < nodes; ++i) {
    const std::string n = std::to_string(pick(rng) * 7 % 50);
    p.d.add_node(n, {});
    p.md.add_node(n, {});
  }
  for (int e = 0; e < edges; ++e) {
    const std::string u = std::to_string(pick(rng) * 7 % 50), v = std::to_string(pick(rng) * 7 % 50);
    p.d.add_edge(u, v, {});
    p.md.add_edge(u, v, std::nullopt, {});
    p.md.add_edge(u, v, std::nullopt, {});
  }
  for (int r = 0; r < removals; ++r) {
    const std::string n = std::to_string(pick(rng) * 7 % 50);
    p.d.remove_node(n);
    p.md.remove_node(n);
  }
}

TEST(StrongComponents, EveryKernelAgreesWithMutualReachabilityAfterRemovals) {
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    RandomPair p;
    // Gives 3 to 22 node draws, 0 to 39 edges and 0 to 3 removals. Rounds 0 and 40 have no edges
    // at all, and every fourth round keeps its node table without holes.
    fill_random(p, rng, 3 + round % 20, round % 40, round % 4);
    const Reference ref(p.d);
    const Names expected = ref.components();
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(tarjan_strongly_connected_components(p.d), expected);
    EXPECT_EQ(named(p.d, tarjan_component_indices(p.d)), expected);
    EXPECT_EQ(count_strongly_connected_components(p.d), expected.size());
    // These two kernels list components in search order, so only the grouping is compared here,
    // while the sorted results above must match in order too.
    EXPECT_EQ(as_sets(named(p.d, preorder_strongly_connected_components(p.d))), as_sets(expected));
    EXPECT_EQ(as_sets(named(p.d, kosaraju_strongly_connected_components_kernel(p.d))), as_sets(expected));
    const Names attracting = ref.attracting(p.d);
    EXPECT_EQ(named(p.d, attracting_components_kernel(p.d)), attracting);
    EXPECT_EQ(number_attracting_components_kernel(p.d), attracting.size());
    EXPECT_EQ(is_semiconnected_kernel(p.d), ref.semiconnected());
    for (const auto& c : expected) {
      // Repeats the first member, since the kernel must treat the list as a set: {"a", "b", "a"}
      // has to get the same answer as {"a", "b"}.
      const std::vector<std::string> with_repeat = [&] { auto r = c; r.push_back(c.front()); return r; }();
      const bool is_one = std::find(attracting.begin(), attracting.end(), c) != attracting.end();
      EXPECT_EQ(is_attracting_component_kernel(p.d, with_repeat), is_one);
    }
    // The multigraph searches see each pair once, in the same dense order.
    const auto md_names = p.md.node_table().live_names();
    std::set<NameSet> md_sets;
    for (const auto& c : multidigraph_preorder_strongly_connected_components(p.md)) {
      NameSet s;
      for (auto i : c) s.emplace(md_names.at(i));
      md_sets.insert(s);
    }
    EXPECT_EQ(md_sets, as_sets(expected));
    const std::uint64_t n = p.md.node_count();
    // The counting call takes a snapshot and a node count, and is skipped for an empty store,
    // where the expected count is 0.
    EXPECT_EQ(n == 0 ? 0 : multidigraph_count_strongly_connected_components(*p.md.csr_snapshot(), n), expected.size());
    // An empty store has no component, so it must answer false, not true.
    EXPECT_EQ(multidigraph_is_strongly_connected(p.md), expected.size() == 1);
  }
}

TEST(StrongComponents, SearchOrdersAreFixed) {
  const auto g = digraph({{"a", "b"}, {"b", "a"}, {"b", "c"}}, {"a", "b", "c"});
  // The search goes from a to b and on to c. As c has no way out it completes first, and a closes
  // its component with b only afterwards.
  EXPECT_EQ(named(g, preorder_strongly_connected_components(g)), (Names{{"c"}, {"a", "b"}}));
  EXPECT_EQ(named(g, kosaraju_strongly_connected_components_kernel(g)), (Names{{"c"}, {"a", "b"}}));
  EXPECT_EQ(tarjan_strongly_connected_components(g), (Names{{"a", "b"}, {"c"}}));
  // Strongly connected: the shortcut gives node order, not search order.
  const auto cyc = digraph({{"a", "b"}, {"b", "c"}, {"c", "a"}}, {"c", "a", "b"});
  EXPECT_EQ(named(cyc, preorder_strongly_connected_components(cyc)), (Names{{"c", "a", "b"}}));
  // The first node reaches all, but not all reach it: the full search runs.
  const auto fan = digraph({{"r", "x"}, {"r", "y"}, {"x", "y"}, {"y", "x"}});
  EXPECT_TRUE(reaches_all_nodes(fan, 3, 0));
  // Index 1 is "x", whose edges lead only to "y" and back, so "r" is not reached.
  EXPECT_FALSE(reaches_all_nodes(fan, 3, 1));
  EXPECT_EQ(named(fan, preorder_strongly_connected_components(fan)), (Names{{"x", "y"}, {"r"}}));
  // Key order is textual.
  const auto two = digraph({{"2", "10"}, {"10", "2"}, {"1", "10"}}, {"2", "10", "1"});
  // "1" is a prefix of "10" and sorts before it, and "10" sorts before "2", although the nodes
  // were added as 2, 10, 1.
  EXPECT_EQ(tarjan_strongly_connected_components(two), (Names{{"1"}, {"10", "2"}}));
}

// The search-order components, exactly: completion order, each component its root then the
// members popped from the component stack, and a strongly connected graph as every node in dense
// order; by a recursive search by names over the stores' own successor lists.
struct SearchOrderReference {
  // Must be set before run(). visit() asks for the same row twice, so it has to return the same
  // names in the same order both times.
  std::function<std::vector<std::string>(const std::string&)> succ;
  // pre numbers nodes from 1 in the order they are entered. low is the smallest such number found
  // reachable through components still open.
  std::map<std::string, std::uint64_t> pre, low;
  std::set<std::string> found;
  // Holds finished nodes that are not the root of their component and still wait for that root to
  // close. A root is never put here.
  std::vector<std::string> comp_stack;
  Names out;
  std::uint64_t counter = 0;

  // The first pass visits all new successors, and the second works out low once every successor
  // has a number. Recursion goes as deep as the search path, so this suits the shapes listed below
  // but not graphs of hundreds of thousands of nodes.
  void visit(const std::string& v) {
    pre[v] = ++counter;
    for (const auto& w : succ(v))
      if (pre.count(w) == 0) visit(w);
    low[v] = pre[v];
    for (const auto& w : succ(v)) {
      // A successor whose component is already closed cannot lead back to v, so its number must
      // not lower low[v].
      if (found.count(w) != 0) continue;
      // A higher number marks a node entered below v, whose low is already known; otherwise w's
      // own number counts, and a self-loop changes nothing. For a to b and back, pre is 1 and 2,
      // low[b] becomes 1, b waits on the stack, and a closes {a, b}.
      low[v] = std::min(low[v], pre[w] > pre[v] ? low[w] : pre[w]);
    }
    if (low[v] != pre[v]) {
      comp_stack.push_back(v);
      return;
    }
    std::vector<std::string> comp{v};
    found.insert(v);
    // Waiting nodes with a number above v's were entered below v and belong to it. Lower ones
    // belong to a component still open further up and must stay.
    while (!comp_stack.empty() && pre[comp_stack.back()] > pre[v]) {
      comp.push_back(comp_stack.back());
      found.insert(comp_stack.back());
      comp_stack.pop_back();
    }
    out.push_back(comp);
  }
  // Testing found is enough to skip visited nodes: a top-level visit closes every component it
  // opened before it returns.
  Names run(const std::vector<std::string>& order) {
    for (const auto& s : order)
      if (found.count(s) == 0) visit(s);
    // Order must list every node, since it replaces the only component as a whole.
    if (out.size() == 1) out[0] = order;
    return out;
  }
};

// The counts m and removed are numbers of draws, so repeated pairs can leave the DiGraph with
// fewer than m edges. Draws take the remainder by n, so n must be above 0 whenever anything is
// drawn.
struct StrongShape {
  int n;
  int m;
  int removed;
  unsigned seed;
};
class SearchOrderRandom : public ::testing::TestWithParam<StrongShape> {};

TEST_P(SearchOrderRandom, BothStoresGiveTheSearchOrder) {
  const StrongShape shape = GetParam();
  std::mt19937 rng(shape.seed);
  qvx_classes::DiGraph d(kStrict);
  qvx_classes::MultiDiGraph md(kStrict);
  // All nodes go in before the edges, so the node order is 0 to n - 1 whatever edges are drawn.
  for (int i = 0; i < shape.n; ++i) {
    d.add_node(std::to_string(i), {});
    md.add_node(std::to_string(i), {});
  }
  for (int e = 0; e < shape.m; ++e) {
    const std::string u = std::to_string(rng() % shape.n), v = std::to_string(rng() % shape.n);
    d.add_edge(u, v, {});
    md.add_edge(u, v, std::nullopt, {});
  }
  for (int r = 0; r < shape.removed; ++r) {
    const std::string x = std::to_string(rng() % shape.n);
    d.remove_node(x);
    md.remove_node(x);
  }
  // Odd seeds: the DiGraph's search reads its compressed snapshot; even ones the rows' kept copy.
  if (shape.seed % 2 == 1) (void)d.csr_snapshot();
  auto check = [&](const char* when) {
    std::vector<std::string> order;
    for (const auto name : d.node_table().live_names()) order.emplace_back(name);
    // A new reference for each check, because pre, found, out and counter fill up during a run.
    SearchOrderReference ref;
    ref.succ = [&](const std::string& u) {
      std::vector<std::string> out;
      const auto row = d.successors(u);
      for (const auto v : row.value()) out.emplace_back(v);
      return out;
    };
    const Names expected = ref.run(order);
    EXPECT_EQ(named(d, preorder_strongly_connected_components(d)), expected) << when;
    const auto md_names = md.node_table().live_names();
    Names from_md;
    for (const auto& c : multidigraph_preorder_strongly_connected_components(md)) {
      auto& o = from_md.emplace_back();
      for (auto i : c) o.emplace_back(md_names.at(i));
    }
    EXPECT_EQ(from_md, expected) << when;
  };
  check("first search");
  // Nothing has changed since the first search, so anything kept from it must not alter the
  // result.
  check("second search");
  // A change after a search: the next one must see it (the rows' copy is not the graph's any more).
  if (shape.n < 2) return;
  // The two may be equal, or name a node removed earlier. check() reads the node order anew each
  // time, so the expected result follows the store in either case.
  const std::string a = std::to_string(rng() % shape.n), b = std::to_string(rng() % shape.n);
  d.add_edge(a, b, {});
  md.add_edge(a, b, std::nullopt, {});
  check("edge added");
  const std::string gone = std::to_string(rng() % shape.n);
  d.remove_node(gone);
  md.remove_node(gone);
  check("node removed");
}

// Sparse graphs of many components, dense ones that are strongly connected, and some in between (near
// one edge per node: many middle-sized components joined by edges across them); the last ones deep
// enough for long search paths that back out through many ancestors.
INSTANTIATE_TEST_SUITE_P(Shapes, SearchOrderRandom,
                         ::testing::Values(StrongShape{200, 250, 0, 1}, StrongShape{200, 250, 15, 2},
                                           StrongShape{120, 1500, 0, 3}, StrongShape{120, 1500, 10, 4},
                                           StrongShape{300, 900, 0, 5}, StrongShape{1, 0, 0, 6},
                                           StrongShape{2, 2, 0, 7}, StrongShape{400, 440, 0, 8},
                                           StrongShape{400, 480, 25, 9}, StrongShape{250, 330, 0, 10},
                                           StrongShape{40, 1600, 0, 11}, StrongShape{500, 650, 0, 12},
                                           StrongShape{2000, 2600, 0, 13}, StrongShape{2000, 2600, 40, 14},
                                           StrongShape{1500, 6000, 0, 15}, StrongShape{1500, 6000, 30, 16}));

TEST(StrongComponents, CondensationEdgesOncePerPairInFirstSeenOrder) {
  const auto g = digraph({{"a", "b"}, {"b", "a"}, {"b", "c"}, {"a", "c"}, {"c", "c"}, {"c", "d"}, {"a", "d"}},
                         {"a", "b", "c", "d"});
  const auto picture = condensation_kernel(g);
  EXPECT_EQ(named(g, picture.components), (Names{{"a", "b"}, {"c"}, {"d"}}));
  using E = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  // Edges join component numbers and follow a walk node by node, not the order of insertion: a
  // gives (0, 1) and (0, 2), b repeats (0, 1), and c gives (1, 2). Edges inside a component, such
  // as a to b or c to c, are left out.
  EXPECT_EQ(picture.edges, (E{{0, 1}, {0, 2}, {1, 2}}));
  EXPECT_TRUE(condensation_kernel(digraph({})).edges.empty());
}

TEST(StrongComponents, AttractingComponentTestOnNamedLists) {
  const auto path = digraph({{"a", "b"}, {"b", "c"}});
  using L = std::vector<std::string>;
  EXPECT_TRUE(is_attracting_component_kernel(path, L{"c"}));
  EXPECT_TRUE(is_attracting_component_kernel(path, L{"c", "c"}));
  // No edge leaves {"b", "c"}, yet c does not reach b, so the list is not one component.
  EXPECT_FALSE(is_attracting_component_kernel(path, L{"b", "c"}));
  EXPECT_FALSE(is_attracting_component_kernel(path, L{}));
  // One unknown name spoils the list, even next to a real attracting component.
  EXPECT_FALSE(is_attracting_component_kernel(path, L{"c", "zz"}));
  EXPECT_FALSE(is_attracting_component_kernel(path, L{"zz"}));
}

TEST(StrongComponents, WitnessFeedsTreeEdgesChildFirst) {
  const auto g = digraph({{"1", "22"}});
  // Must exist before the kernels run. Records come back in call order: the count, the sorted
  // search, then the count on the empty store.
  qvx::runtime::WitnessCollection c;
  (void)count_strongly_connected_components(g);
  (void)tarjan_strongly_connected_components(g);
  (void)preorder_strongly_connected_components(g);       // not instrumented
  (void)kosaraju_strongly_connected_components_kernel(g);  // not instrumented
  (void)is_semiconnected_kernel(digraph({}));             // no search on an empty store
  (void)count_strongly_connected_components(digraph({}));
  auto out = c.finish();
  ASSERT_EQ(out.size(), 3u);
  // The bytes are spelled out by hand so that framed() is itself checked before other tests rely
  // on it.
  std::string expected;
  for (int i = 0; i < 8; ++i) expected.push_back(i == 0 ? '\x02' : '\0');
  expected += "22";
  for (int i = 0; i < 8; ++i) expected.push_back(i == 0 ? '\x01' : '\0');
  expected += "1";
  EXPECT_EQ(expected, framed("22") + framed("1"));
  EXPECT_EQ(out[0].decision_path_hash, qvx::runtime::blake3(expected));
  // Counting and listing must follow the same search path, hence the same hash.
  EXPECT_EQ(out[0].decision_path_hash, out[1].decision_path_hash);
  EXPECT_EQ(out[0].observed_count, 1u);
  EXPECT_EQ(out[0].n, 2u);
  EXPECT_EQ(out[0].m, 1u);
  EXPECT_EQ(out[0].policy, qvx::runtime::TieBreakPolicy::of(qvx::runtime::TieBreakTag::InsertionOrder));
  EXPECT_EQ(out[2].n, 0u);
  EXPECT_EQ(out[2].observed_count, 0u);
  EXPECT_EQ(out[2].decision_path_hash, qvx::runtime::blake3(""));
}

TEST(StrongComponents, ObservedCountIsNodesMinusSearches) {
  const auto path = digraph({{"a", "b"}, {"b", "c"}}, {"a", "b", "c", "x"});
  qvx::runtime::WitnessCollection c;
  (void)count_strongly_connected_components(path);
  auto out = c.finish();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].observed_count, 2u);  // two searches: from a, then x
  // The edge into b is fed before the edge into c, so edges enter as they are discovered, not as
  // the search backs out; within each edge the child comes first.
  EXPECT_EQ(out[0].decision_path_hash, qvx::runtime::blake3(framed("b") + framed("a") + framed("c") + framed("b")));
}

TEST(StrongComponents, DeepGraphsUseNoThreadStack) {
  // One search path here can hold all 300000 nodes, so a kernel that recursed per node would need
  // as many stack frames.
  constexpr int kN = 300000;
  qvx_classes::DiGraph cycle(kStrict), chain(kStrict);
  for (int i = 0; i < kN; ++i) {
    // The remainder closes the ring, with the last edge running from 299999 to 0; the chain leaves
    // that edge out.
    cycle.add_edge(std::to_string(i), std::to_string((i + 1) % kN), {});
    if (i + 1 < kN) chain.add_edge(std::to_string(i), std::to_string(i + 1), {});
  }
  EXPECT_EQ(count_strongly_connected_components(cycle), 1u);
  EXPECT_EQ(tarjan_component_indices(cycle).front().size(), static_cast<std::size_t>(kN));
  EXPECT_EQ(kosaraju_strongly_connected_components_kernel(cycle).size(), 1u);
  EXPECT_EQ(count_strongly_connected_components(chain), static_cast<std::uint64_t>(kN));
  EXPECT_EQ(preorder_strongly_connected_components(chain).size(), static_cast<std::size_t>(kN));
  EXPECT_EQ(kosaraju_strongly_connected_components_kernel(chain).size(), static_cast<std::size_t>(kN));
  EXPECT_TRUE(is_semiconnected_kernel(chain));
  // Only the last node of the chain has no edge leaving it.
  EXPECT_EQ(attracting_components_kernel(chain).size(), 1u);
}

}  // namespace

namespace {

// Paths with forward shortcuts and back edges are semiconnected; dropping a path edge may break it.
TEST(StrongComponents, SemiconnectedAgreesOnPathsWithShortcuts) {
  std::mt19937 rng(3);
  int semiconnected_seen = 0, broken_seen = 0;
  for (int round = 0; round < 80; ++round) {
    const int k = 2 + round % 9;
    qvx_classes::DiGraph g(kStrict);
    std::vector<std::string> order;
    // Each name lies between 100 * i and 100 * i + 10, so names never clash, while their textual
    // order differs from the path order: round 3 begins "3", "108", "202".
    for (int i = 0; i < k; ++i) order.push_back(std::to_string((i * 5 + round) % 11 + 100 * i));
    for (int i = 0; i + 1 < k; ++i) g.add_edge(order[i], order[i + 1], {});
    std::uniform_int_distribution<int> pick(0, k - 1);
    for (int e = 0; e < k; ++e) {
      const int a = pick(rng), b = pick(rng);
      // Taking the smaller position first makes every shortcut run forward along the path. Equal
      // draws give a self-loop.
      g.add_edge(order[std::min(a, b)], order[std::max(a, b)], {});
      if (rng() % 4 == 0) g.add_edge(order[std::max(a, b)], order[std::min(a, b)], {});
    }
    if (round % 2 == 1) {
      // k is at least 2, so the remainder is defined and i names one of the k - 1 path edges, all
      // of which were added above.
      const int i = pick(rng) % (k - 1);
      g.remove_edge(order[i], order[i + 1]);
    }
    const bool expected = Reference(g).semiconnected();
    (expected ? semiconnected_seen : broken_seen)++;
    EXPECT_EQ(is_semiconnected_kernel(g), expected) << "round " << round;
  }
  // Guards the test itself: both answers must turn up often enough for the agreement to mean
  // something.
  EXPECT_GT(semiconnected_seen, 10);
  EXPECT_GT(broken_seen, 10);
}

}  // namespace
