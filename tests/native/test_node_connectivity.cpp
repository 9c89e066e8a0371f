// Split-node networks and their Edmonds-Karp core, the indexed network's bounded preflow-push
// flow, and the connectivity and cut kernels' names, claims and counters.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "algorithms/connectivity/connectivity.hpp"
#include "algorithms/connectivity/preflow.hpp"
#include "algorithms/connectivity/split_network.hpp"
#include "simple_store_builders.hpp"

namespace {

using namespace qvx::algo;
using store_builders::digraph;
using store_builders::graph;

// Checks node connectivity and node cuts at several levels against one another. Small networks
// with known answers come first, where each node is an in copy and an out copy joined by an arc of
// capacity 1, so a flow counts node-disjoint paths. The whole-graph kernels are then compared with
// a search over all node subsets, and the pair computations of SplitPairs with flows in a built
// network. A flow changes the capacities of its network, so a network used again for a fresh
// answer must be reset first, while the scratch can be carried from one flow to the next.
std::uint64_t idx(const CanonicalRanks& r, const std::string& name) {
  for (std::uint64_t k = 0; k < r.size(); ++k)
    if (r.names[k] == name) return k;
  ADD_FAILURE() << "no node " << name;
  return 0;
}

// An absent arc gives NaN, which equals no number and is not infinite, so a missing arc can't pass
// for one with capacity 0.
double cap(const NodeSplitNetwork& net, std::uint64_t from, std::uint64_t to) {
  const std::uint64_t a = net.find_arc(from, to);
  return a < net.arc_count() ? net.capacity[a] : std::nan("");
}

bool has_arc(const NodeSplitNetwork& net, std::uint64_t from, std::uint64_t to) {
  return net.find_arc(from, to) < net.arc_count();
}

TEST(SplitNetwork, CopiesSortAsTheirNames) {
  // "a_b_in" < "a_b_out" < "a_in" < "a_out": the suffix decides against the longer key.
  const auto g = graph({{"a", "a_b"}}, {"a", "a_b"});
  // copy_rank holds two entries per node, in copy then out copy. Node "a" is first by name, but
  // its copies take places 2 and 3, behind those of "a_b".
  const CanonicalRanks r = canonical_ranks(g.node_table());
  EXPECT_EQ(r.rank, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(r.copy_rank, (std::vector<std::uint64_t>{2, 3, 0, 1}));
  const auto h = graph({{"10", "9"}, {"9", "1"}}, {"9", "10", "1"});
  // Names compare as text, "1" < "10" < "9", so the nodes listed as 9, 10, 1 get ranks 2, 1, 0.
  EXPECT_EQ(canonical_ranks(h.node_table()).rank, (std::vector<std::uint64_t>{2, 1, 0}));
}

TEST(SplitNetwork, ContentsOfSmallNetworks) {
  const auto empty = graph({});
  const CanonicalRanks r0 = canonical_ranks(empty.node_table());
  NodeSplitNetwork net0 = build_node_split_network(empty, r0);
  EXPECT_EQ(net0.copies(), 0u);
  FlowWorkCounters w0;
  SplitFlowScratch s0;
  // Copies 1 and 0 don't exist in an empty network; the flow must answer 0 without indexing them.
  EXPECT_EQ(node_split_max_flow(net0, 1, 0, w0, s0), 0.0);

  const auto loop = graph({{"x", "x"}});
  NodeSplitNetwork net1 = build_node_split_network(loop, canonical_ranks(loop.node_table()));
  // The two arcs are the node's own in-to-out arc and its reverse, so the self-loop adds none.
  ASSERT_EQ(net1.arc_count(), 2u);
  EXPECT_EQ(cap(net1, in_copy(0), out_copy(0)), 1.0);
  EXPECT_EQ(cap(net1, out_copy(0), in_copy(0)), 0.0);

  const auto path = digraph({{"u", "w"}});
  const CanonicalRanks r2 = canonical_ranks(path.node_table());
  NodeSplitNetwork net2 = build_node_split_network_directed(path, r2);
  const std::uint64_t u = idx(r2, "u"), w = idx(r2, "w");
  // Edge arcs are unbounded, so only the node arcs of capacity 1 can limit a flow, and a smallest
  // cut is made of nodes.
  EXPECT_TRUE(std::isinf(cap(net2, out_copy(u), in_copy(w))));
  EXPECT_EQ(cap(net2, in_copy(w), out_copy(u)), 0.0);
  EXPECT_FALSE(has_arc(net2, out_copy(w), in_copy(u)));
  FlowWorkCounters work;
  SplitFlowScratch scratch;
  EXPECT_EQ(node_split_max_flow(net2, out_copy(w), in_copy(u), work, scratch), 0.0);
}

TEST(SplitNetwork, FourCycleFlowSaturatesBothMiddleNodes) {
  const auto g = graph({{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "a"}});
  const CanonicalRanks r = canonical_ranks(g.node_table());
  NodeSplitNetwork net = build_node_split_network(g, r);
  FlowWorkCounters work;
  SplitFlowScratch scratch;
  // Both a-b-c and a-d-c carry one unit, as the ends are entered at a's out copy and left at c's
  // in copy and so never use their own node arcs.
  EXPECT_EQ(node_split_max_flow(net, out_copy(idx(r, "a")), in_copy(idx(r, "c")), work, scratch), 2.0);
  for (const char* mid : {"b", "d"}) {
    const std::uint64_t k = idx(r, mid);
    // A used node has its unit moved from the forward arc to the reverse one, which is how a later
    // path could take the flow back.
    EXPECT_EQ(cap(net, in_copy(k), out_copy(k)), 0.0) << mid;
    EXPECT_EQ(cap(net, out_copy(k), in_copy(k)), 1.0) << mid;
  }
  EXPECT_GT(work.edges_scanned, 0u);
  EXPECT_GE(work.queue_peak, 1u);
  // Without the reset the node arc of b would still read 0 from the flow above.
  net.reset();
  EXPECT_EQ(cap(net, in_copy(idx(r, "b")), out_copy(idx(r, "b"))), 1.0);
}

TEST(SplitNetwork, UnboundedDirectPathAndUnreachableSinkLeaveTheNetworkAlone) {
  const auto g = graph({{"s", "t"}, {"t", "x"}}, {"s", "t", "x", "lone"});
  const CanonicalRanks r = canonical_ranks(g.node_table());
  NodeSplitNetwork net = build_node_split_network(g, r);
  const std::vector<double> before = net.capacity;
  FlowWorkCounters work;
  SplitFlowScratch scratch;
  // The edge s-t gives a path with no finite bottleneck. The answer is then 0 and nothing is
  // pushed, so a caller that wants a count for adjacent nodes must deal with the direct arc
  // itself.
  EXPECT_EQ(node_split_max_flow(net, out_copy(idx(r, "s")), in_copy(idx(r, "t")), work, scratch), 0.0);
  EXPECT_EQ(net.capacity, before);

  FlowWorkCounters unreachable;
  EXPECT_EQ(node_split_max_flow(net, out_copy(idx(r, "s")), in_copy(idx(r, "lone")), unreachable, scratch), 0.0);
  EXPECT_EQ(net.capacity, before);
  // From s_out: itself, t_in, t_out, x_in, x_out and s_in (through t_out -> s_in).
  EXPECT_EQ(unreachable.nodes_touched, 6u);

  FlowWorkCounters same;
  EXPECT_EQ(node_split_max_flow(net, out_copy(0), out_copy(0), same, scratch), 0.0);
  EXPECT_EQ(net.capacity, before);
}

TEST(Preflow, ListedAnswers) {
  const auto edge = graph({{"p", "q"}});
  const IndexedSplitNetwork e5 = build_indexed_split_network(edge, 5.0);
  // The answer is the smaller of the cutoff and the true flow. The single edge arc holds 5, so
  // cutoff 3 gives 3 and cutoff 10 gives 5.
  EXPECT_EQ(preflow_push_local_connectivity(e5, 0, 1, 3).value, 3u);
  EXPECT_EQ(preflow_push_local_connectivity(e5, 0, 1, 10).value, 5u);

  const auto path = graph({{"x", "y"}, {"y", "z"}});
  const IndexedSplitNetwork p1 = build_indexed_split_network(path, 1.0);
  EXPECT_EQ(preflow_push_local_connectivity(p1, 0, 2, 1).value, 1u);
  EXPECT_EQ(preflow_push_local_connectivity(p1, 0, 2, 5).value, 1u);

  const auto c4 = graph({{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "a"}});
  const IndexedSplitNetwork c2 = build_indexed_split_network(c4, 2.0);
  // Edge arcs of capacity 2 don't raise the value above 2, because b and d each let just one unit
  // through.
  EXPECT_EQ(preflow_push_local_connectivity(c2, 0, 2, 2).value, 2u);
  EXPECT_EQ(preflow_push_local_connectivity(c2, 0, 2, 1).value, 1u);
  const LocalFlowAnswer full = preflow_push_local_connectivity(c2, 0, 2, 2);
  EXPECT_GT(full.edges_scanned, 0u);

  // An unknown node, a cutoff of 0 and an empty network are answered before any search, which the
  // zero counters show.
  for (const LocalFlowAnswer a : {preflow_push_local_connectivity(c2, 0, 9, 2),
                                  preflow_push_local_connectivity(c2, 0, 2, 0),
                                  preflow_push_local_connectivity(build_indexed_split_network(graph({}), 1.0), 0, 1, 1)}) {
    EXPECT_EQ(a.value, 0u);
    EXPECT_EQ(a.edges_scanned, 0u);
    EXPECT_EQ(a.queue_peak, 0u);
  }
}

TEST(Preflow, MatchesTheSplitFlowOnAGrid) {
  // A 3x4 grid with every edge-arc capacity above any cut: bounded by a large cutoff the preflow
  // value is the local node connectivity, the same as the Edmonds-Karp count.
  store_builders::Pairs edges;
  auto name = [](int r, int c) { return std::to_string(r) + "." + std::to_string(c); };
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      if (c + 1 < 4) edges.push_back({name(r, c), name(r, c + 1)});
      if (r + 1 < 3) edges.push_back({name(r, c), name(r + 1, c)});
    }
  const auto g = graph(edges);
  const IndexedSplitNetwork net = build_indexed_split_network(g, 4.0);
  SplitPairs pairs(g);
  for (std::uint64_t s = 0; s < pairs.nodes(); ++s)
    for (std::uint64_t t = 0; t < pairs.nodes(); ++t) {
      // Adjacent pairs are left out: their direct edge arc could carry 4 units alone, while it
      // stands for one path.
      if (s == t || g.has_edge_dense(s, t)) continue;
      FlowWorkCounters work;
      EXPECT_EQ(preflow_push_local_connectivity(net, s, t, 100).value, pairs.connectivity(s, t, false, work))
          << s << " " << t;
    }
}

TEST(ConnectivityKernels, NamesClaimsAndCounters) {
  const auto c5 = graph({{"0", "1"}, {"1", "2"}, {"2", "3"}, {"3", "4"}, {"4", "0"}});
  const auto pair = node_connectivity_kernel(c5, "0", "2");
  // The two disjoint ways round the cycle are 0-1-2 and 0-4-3-2.
  EXPECT_EQ(pair.value, 2u);
  EXPECT_EQ(pair.algorithm, "node_connectivity");
  EXPECT_EQ(pair.complexity, "O(|V| * |E|^2)");
  EXPECT_EQ(pair.nodes_touched, 5u);
  EXPECT_GT(pair.edges_scanned, 0u);
  const auto early = node_connectivity_kernel(c5, "0", "9");
  EXPECT_EQ(early.value, 0u);
  // The counters are unsigned, so a sum of 0 stands for each of them being 0.
  EXPECT_EQ(early.nodes_touched + early.edges_scanned + early.queue_peak, 0u);

  const auto whole = global_node_connectivity_kernel(c5);
  EXPECT_EQ(whole.value, 2u);
  EXPECT_EQ(whole.algorithm, "global_node_connectivity");
  EXPECT_EQ(whole.complexity, "O(|V|^2 * |V| * |E|^2)");
  EXPECT_EQ(whole.nodes_touched, 5u);
  EXPECT_GT(whole.edges_scanned, 0u);

  // The two disjoint paths are s-a-d-t and s-c-b-t. A search that takes s-a-b-t first must undo
  // a-b through the reverse arc to find the second, so this graph also tests the residual arcs.
  const auto d = digraph({{"s", "a"}, {"s", "c"}, {"a", "b"}, {"a", "d"}, {"c", "b"}, {"b", "t"}, {"d", "t"}});
  const auto dp = node_connectivity_directed(d, "s", "t");
  EXPECT_EQ(dp.value, 2u);
  EXPECT_EQ(dp.algorithm, "node_connectivity_directed");
  EXPECT_EQ(dp.nodes_touched, 6u);
  EXPECT_EQ(node_connectivity_directed(d, "t", "s").value, 0u);

  const auto cyc = digraph({{"a", "b"}, {"b", "a"}});
  const auto dg = node_connectivity_directed_global(cyc);
  EXPECT_EQ(dg.value, 1u);
  EXPECT_EQ(dg.algorithm, "node_connectivity_directed_global");
  EXPECT_EQ(dg.edges_scanned, 0u);  // strongly connected with a degree of 1: no flow needed
  // Every arc of three nodes: every pair is joined, so only the self-pair flows run.
  const auto k3 = digraph({{"a", "b"}, {"b", "a"}, {"a", "c"}, {"c", "a"}, {"b", "c"}, {"c", "b"}});
  const auto dk = node_connectivity_directed_global(k3);
  EXPECT_EQ(dk.value, 2u);
  EXPECT_GT(dk.edges_scanned, 0u);
  const auto ga = global_node_connectivity_directed(cyc);
  EXPECT_EQ(ga.value, 1u);
  EXPECT_EQ(ga.algorithm, "global_node_connectivity_directed");
}

TEST(CutKernels, NamesAndCounters) {
  const auto p = graph({{"0", "1"}, {"1", "2"}});
  const auto st = minimum_node_cut_kernel(p, "0", "2");
  EXPECT_EQ(st.value, (NodeCut{"1"}));
  EXPECT_EQ(st.algorithm, "minimum_node_cut");
  EXPECT_EQ(st.nodes_touched, 3u);
  EXPECT_GT(st.edges_scanned, 0u);
  // No node set can part adjacent nodes, so the cut is empty and no edge is scanned. The node
  // counter still reads 3, unlike the case of an unknown node below, where it is 0.
  const auto adjacent = minimum_node_cut_kernel(p, "0", "1");
  EXPECT_TRUE(adjacent.value.empty());
  EXPECT_EQ(adjacent.nodes_touched, 3u);
  EXPECT_EQ(adjacent.edges_scanned, 0u);
  const auto missing = minimum_node_cut_kernel(p, "0", "7");
  EXPECT_EQ(missing.nodes_touched, 0u);

  const auto whole = global_minimum_node_cut(p);
  EXPECT_EQ(whole.value, (NodeCut{"1"}));
  EXPECT_EQ(whole.algorithm, "global_minimum_node_cut");
  EXPECT_EQ(whole.complexity, "O(|V|^2 * |V| * |E|^2)");

  const auto both = digraph({{"0", "1"}, {"1", "0"}, {"0", "2"}, {"2", "0"}, {"1", "2"}, {"2", "1"}});
  const auto dw = global_minimum_node_cut_directed(both);
  // With every arc present no removal parts the graph, so the cut takes n - 1 = 2 nodes and leaves
  // one.
  EXPECT_EQ(dw.value, (NodeCut{"0", "1"}));
  EXPECT_EQ(dw.algorithm, "global_minimum_node_cut_directed");
  EXPECT_EQ(dw.complexity, "O(|V| * |E|^2)");
  EXPECT_EQ(dw.nodes_touched, 3u);
  EXPECT_GT(dw.edges_scanned, 0u);
  // The arc t -> s runs against the asked direction and must not make the pair count as adjacent;
  // read without directions, the cut would be empty.
  const auto back = digraph({{"s", "x"}, {"x", "t"}, {"t", "s"}});
  EXPECT_EQ(minimum_node_cut_directed(back, "s", "t").value, (NodeCut{"x"}));
  EXPECT_EQ(minimum_node_cut_directed(back, "s", "t").algorithm, "minimum_node_cut_directed");
}

// ---- whole-graph values and cuts against node subsets ----

// Arcs by bit masks over at most 8 nodes "0" .. "7"; an undirected edge is stored both ways.
struct SmallGraph {
  std::size_t n = 0;
  // Bit v of out[u] is set when an arc runs from u to v. Self-loops appear in edges but never
  // here.
  std::vector<std::uint32_t> out;
  store_builders::Pairs edges;
};

// Whether the nodes outside `removed` are two or more and not all reach one another.
bool apart_without(const SmallGraph& g, std::uint32_t removed) {
  // One bit per remaining node: with n = 3 and removed = 010 in binary, left is 101.
  const std::uint32_t left = ((1u << g.n) - 1) & ~removed;
  if (std::popcount(left) < 2) return false;
  // Breadth-first search on whole masks. Forwards it joins the out masks of the frontier;
  // backwards it collects the nodes with an arc into the frontier.
  const auto reach = [&](std::uint32_t from, bool backwards) {
    std::uint32_t seen = from, frontier = from;
    while (frontier != 0) {
      std::uint32_t next = 0;
      for (std::size_t v = 0; v < g.n; ++v) {
        if (backwards) {
          if ((left >> v & 1) != 0 && (g.out[v] & frontier) != 0) next |= 1u << v;
        } else if ((frontier >> v & 1) != 0) {
          next |= g.out[v];
        }
      }
      // Masking with left keeps paths from passing through removed nodes, and dropping the seen
      // ones leaves only new nodes in the frontier, so the loop ends.
      next &= left & ~seen;
      seen |= next;
      frontier = next;
    }
    return seen;
  };
  // Picks the lowest set bit: for left = 110 in binary the root is 010.
  const std::uint32_t root = left & (~left + 1);
  // All remaining nodes reach one another exactly when the root reaches each of them and each
  // reaches the root, so two searches replace one per node.
  return reach(root, false) != left || reach(root, true) != left;
}

// The fewest nodes whose removal leaves the graph apart; n - 1 when no removal does, 0 below two
// nodes.
std::size_t fewest_apart(const SmallGraph& g) {
  if (g.n < 2) return 0;
  // Starting at n - 1 with a strict comparison leaves the complete graph at that value. For the
  // path 0-1-2, removing node 1 alone leaves 0 and 2 apart and lowers best from 2 to 1.
  std::size_t best = g.n - 1;
  for (std::uint32_t removed = 0; removed < (1u << g.n); ++removed)
    if (static_cast<std::size_t>(std::popcount(removed)) < best && apart_without(g, removed))
      best = static_cast<std::size_t>(std::popcount(removed));
  return best;
}

SmallGraph random_small(std::mt19937_64& rng, bool directed) {
  SmallGraph g;
  // Two to six nodes, so the subset search tries at most 64 masks per graph.
  g.n = 2 + rng() % 5;
  g.out.assign(g.n, 0);
  const unsigned density = 40 + static_cast<unsigned>(rng() % 61);  // percent
  for (std::size_t u = 0; u < g.n; ++u) {
    // An undirected pair is drawn once, from its lower node; a directed one is drawn separately
    // for each direction.
    for (std::size_t v = directed ? 0 : u; v < g.n; ++v) {
      // self-loops half the time: they must change nothing
      const bool take = u == v ? rng() % 2 == 0 : rng() % 100 < density;
      if (!take) continue;
      g.edges.emplace_back(std::to_string(u), std::to_string(v));
      if (u == v) continue;
      g.out[u] |= 1u << v;
      if (!directed) g.out[v] |= 1u << u;
    }
  }
  return g;
}

// Passing all names puts nodes without edges into the store too. Without them a graph with an
// isolated node would lose it and no longer match its masks.
std::vector<std::string> names_of(std::size_t n) {
  std::vector<std::string> names;
  for (std::size_t v = 0; v < n; ++v) names.push_back(std::to_string(v));
  return names;
}

// Turns names back into bits: the cut {"0", "2"} becomes 101 in binary. It relies on the names
// being the plain node numbers.
std::uint32_t mask_of(const NodeCut& cut) {
  std::uint32_t m = 0;
  for (const std::string& key : cut) m |= 1u << std::stoi(key);
  return m;
}

// A smallest cut need not be unique, so the test checks its size and then its effect on removal,
// not a fixed set. With want = 0 the cut is empty and the graph must already be apart.
void expect_smallest_cut(const SmallGraph& g, const NodeCut& cut, std::size_t want) {
  EXPECT_EQ(cut.size(), want);
  // Only the complete graph has no set that leaves it apart; its cut leaves one node.
  EXPECT_TRUE(apart_without(g, mask_of(cut)) || (want > 0 && cut.size() == g.n - 1));
}

TEST(WholeGraphKernels, UndirectedValuesAndCutsMatchNodeSubsets) {
  std::mt19937_64 rng(127);
  for (int trial = 0; trial < 300; ++trial) {
    const SmallGraph sg = random_small(rng, false);
    const auto g = graph(sg.edges, names_of(sg.n));
    const std::size_t want = fewest_apart(sg);
    SCOPED_TRACE(trial);
    EXPECT_EQ(global_node_connectivity_kernel(g).value, want);
    expect_smallest_cut(sg, global_minimum_node_cut(g).value, want);
  }
}

TEST(WholeGraphKernels, DirectedValuesAndCutsMatchNodeSubsets) {
  std::mt19937_64 rng(721);
  int strong = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const SmallGraph sg = random_small(rng, true);
    const auto g = digraph(sg.edges, names_of(sg.n));
    const std::size_t want = fewest_apart(sg);
    SCOPED_TRACE(trial);
    EXPECT_EQ(node_connectivity_directed_global(g).value, want);
    EXPECT_EQ(global_node_connectivity_directed(g).value, want);
    expect_smallest_cut(sg, global_minimum_node_cut_directed(g).value, want);
    // A positive value means the graph was strongly connected, so the kernels had to find a real
    // cut or count.
    strong += want > 0 ? 1 : 0;
  }
  EXPECT_GT(strong, 100);  // most answers come from the pairs, not from a graph already apart
}

// ---- the name order kept per store revision ----

template <class Store>
void expect_order_of(const Store& g, const char* when) {
  // The order that SplitPairs uses is compared with one computed afresh from the node table, so an
  // order left over from an earlier state shows up as a difference.
  const SplitPairs pairs(g);
  const CanonicalRanks want = canonical_ranks(g.node_table());
  EXPECT_EQ(std::vector<std::uint64_t>(pairs.ranks().begin(), pairs.ranks().end()), want.rank) << when;
  EXPECT_EQ(pairs.nodes(), want.size()) << when;
}

// Takes the store through each kind of change after which a kept order could be out of date, with
// a check after every step. The maker comes in as a function pointer, so the same steps serve both
// store types.
template <class Store>
void order_follows_the_store(Store (*make)(const store_builders::Pairs&, const std::vector<std::string>&)) {
  Store g = make({{"b", "a_b"}, {"a_b", "a"}}, {});
  expect_order_of(g, "built");
  const SplitPairs one(g), two(g);
  // Compares addresses, since equal contents would also come from two separate computations.
  EXPECT_EQ(&one.ranks(), &two.ranks()) << "one revision shares one order";

  // "a_" sorts between "a" and "a_b", so the ranks of nodes already present have to move.
  g.add_node("a_", {});
  expect_order_of(g, "node added");
  g.remove_node("b");
  expect_order_of(g, "node removed");

  // A copy starts at the original's revision; one step each brings both to the same revision
  // again, with other names.
  Store copy = g.clone();
  expect_order_of(copy, "copied");
  g.add_node("0", {});
  copy.add_node("z", {});
  // The original now has "0" ahead of the shared names and the copy has "z" behind them, so an
  // order handed from one to the other would fail here.
  expect_order_of(g, "original grown");
  expect_order_of(copy, "copy grown");

  // Cleared as the binding clears: a fresh store in place, built up again by the same steps.
  expect_order_of(g, "before the clear");
  g = Store::with_policy(g.runtime_policy().clone());
  g.add_node("z", {});
  g.add_node("a_", {});
  g.add_node("a", {});
  g.add_node("b", {});
  expect_order_of(g, "cleared and rebuilt");

  // A store made at the address of a dropped one, by the same steps, with the names met in
  // another order.
  std::optional<Store> slot;
  // The optional keeps its value inside itself, so the store made after the reset lies at the same
  // address as the first.
  slot.emplace(make({{"p", "q"}, {"q", "r"}}, {}));
  expect_order_of(*slot, "first at the address");
  slot.reset();
  slot.emplace(make({{"r", "q"}, {"q", "p"}}, {}));
  expect_order_of(*slot, "same address");
}

TEST(NameOrderPerRevision, FollowsEveryChangeOfAGraph) { order_follows_the_store<qvx_classes::Graph>(&graph); }
TEST(NameOrderPerRevision, FollowsEveryChangeOfADiGraph) { order_follows_the_store<qvx_classes::DiGraph>(&digraph); }

// The arcs the rows call for, each copy's arcs by its heads' copy ranks, every arc with its reverse as
// partner, on names whose copies sort unlike the names ("1" < "10" but "10_in" < "1_in").
template <class Store>
void expect_laid_out(const Store& g, const NodeSplitNetwork& net) {
  const CanonicalRanks r = canonical_ranks(g.node_table());
  const std::uint64_t n = r.size();
  std::uint64_t edge_arcs = 0;
  for (std::uint64_t u = 0; u < n; ++u)
    for (std::uint64_t w = 0; w < n; ++w) {
      if (u == w) continue;
      // Absent edges are checked as well as present ones, so an extra arc between two nodes fails
      // too.
      const bool edge = g.has_edge_dense(u, w);
      EXPECT_EQ(has_arc(net, out_copy(u), in_copy(w)), edge) << u << " " << w;
      if (edge) {
        EXPECT_TRUE(std::isinf(cap(net, out_copy(u), in_copy(w))));
        EXPECT_EQ(cap(net, in_copy(w), out_copy(u)), 0.0);
        ++edge_arcs;
      }
    }
  // Each node brings its own arc and a reverse, and so does each edge arc. One undirected edge
  // between two nodes counts in both directions, giving 2 * 2 + 2 * 2 = 8.
  EXPECT_EQ(net.arc_count(), 2 * n + 2 * edge_arcs);
  for (std::uint64_t c = 0; c < net.copies(); ++c)
    for (std::uint64_t a = net.offsets[c]; a < net.offsets[c + 1]; ++a) {
      if (a + 1 < net.offsets[c + 1]) {
        // The strict order also rules out two arcs from one copy to the same head.
        EXPECT_LT(r.copy_rank[net.head[a]], r.copy_rank[net.head[a + 1]]);
      }
      EXPECT_EQ(net.head[net.partner[a]], c);
      // Partners must point at each other, since pushing flow along one arc gives capacity to the
      // other.
      EXPECT_EQ(net.partner[net.partner[a]], a);
    }
}

TEST(SplitNetwork, ArcsLieByHeadCopyRankWithTheirPartners) {
  std::mt19937 rng(3);
  const std::vector<std::string> names = {"1", "10", "1_", "1_i", "1_o", "2", "a", "a_in", "a_", "ab"};
  for (int round = 0; round < 6; ++round) {
    store_builders::Pairs edges;
    std::bernoulli_distribution keep(0.35);
    for (const auto& u : names)
      for (const auto& w : names)
        if (keep(rng)) edges.push_back({u, w});  // self-loops among them
    // Shuffling the nodes makes their store positions differ from their name order, so mixing up
    // the two is noticed.
    std::vector<std::string> order = names;
    std::shuffle(order.begin(), order.end(), rng);
    const auto g = graph(edges, order);
    expect_laid_out(g, build_node_split_network(g, canonical_ranks(g.node_table())));
    const auto d = digraph(edges, order);
    expect_laid_out(d, build_node_split_network_directed(d, canonical_ranks(d.node_table())));
  }
}

// The pair computations run over the rows agree with flows in the built network: every value, every
// sink-side cut of a non-adjacent pair and every source-side cut of the cycles through a node.
template <class Store, class Build>
void expect_pairs_match_the_built_network(const Store& g, Build build) {
  const CanonicalRanks r = canonical_ranks(g.node_table());
  NodeSplitNetwork net = build(g, r);
  SplitFlowScratch scratch;
  SplitPairs pairs(g);
  const std::uint64_t n = r.size();
  ASSERT_EQ(pairs.nodes(), n);
  // Reads a cut from the marks of the last search. A node belongs to it when the search passed one
  // of its copies and stopped at the node's own arc: out marked without in when searching back
  // from the sink, in marked without out when searching from the source. The ends are skipped, and
  // the result is put in name order.
  auto read_cut = [&](std::uint64_t skip_a, std::uint64_t skip_b, std::uint64_t mark, bool sink_side) {
    std::vector<std::uint64_t> cut;
    for (std::uint64_t v = 0; v < n; ++v) {
      if (v == skip_a || v == skip_b) continue;
      const bool in = scratch.stamp[in_copy(v)] == mark, out = scratch.stamp[out_copy(v)] == mark;
      if (sink_side ? (out && !in) : (in && !out)) cut.push_back(v);
    }
    std::sort(cut.begin(), cut.end(), [&](std::uint64_t a, std::uint64_t b) { return r.rank[a] < r.rank[b]; });
    return cut;
  };
  for (std::uint64_t s = 0; s < n; ++s)
    for (std::uint64_t t = 0; t < n; ++t) {
      FlowWorkCounters built, rows;
      // Each pair starts from full capacities. This undoes the previous flow and also restores a
      // direct arc that was set to 0 for an adjacent pair.
      net.reset();
      if (s == t) {
        // Flow from a node's out copy back to its in copy counts the cycles through it that share
        // no other node.
        const double flow = node_split_max_flow(net, out_copy(s), in_copy(s), built, scratch);
        EXPECT_EQ(pairs.cycles_through(s, rows), flow_to_count(flow)) << s;
        // The marks must be taken after the flow and before the next reset, because they follow
        // the capacities the flow left behind.
        const std::uint64_t mark = mark_source_side(net, out_copy(s), scratch);
        EXPECT_EQ(pairs.self_pair_cut(s, rows), read_cut(s, s, mark, false)) << s;
        continue;
      }
      const bool adjacent = g.has_edge_dense(s, t);
      // The direct arc is unbounded and would make the flow answer 0, so it is closed here and
      // counted as one path below. In a triangle the way round the third node gives 1, and the
      // edge makes it 2.
      if (adjacent) net.capacity[net.find_arc(out_copy(s), in_copy(t))] = 0.0;
      const double flow = node_split_max_flow(net, out_copy(s), in_copy(t), built, scratch);
      EXPECT_EQ(pairs.connectivity(s, t, adjacent, rows), flow_to_count(flow) + (adjacent ? 1 : 0)) << s << " " << t;
      // Adjacent nodes have no separating node set to compare.
      if (adjacent) continue;
      const std::uint64_t mark = mark_sink_side(net, in_copy(t), scratch);
      EXPECT_EQ(pairs.sink_side_cut(s, t, rows), read_cut(s, t, mark, true)) << s << " " << t;
    }
}

TEST(SplitPairs, RowFlowsMatchTheBuiltNetwork) {
  std::mt19937 rng(11);
  for (int round = 0; round < 12; ++round) {
    const int n = 4 + round % 6;
    std::vector<std::string> names;
    // The factor 7 shares no divisor with 13, so the at most nine names of a round are distinct;
    // round 0 starts 0, 7, 1, 8. Names such as "10" make text order differ from number order.
    for (int k = 0; k < n; ++k) names.push_back(std::to_string((k * 7 + round) % 13));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    names.push_back("gone");
    std::shuffle(names.begin(), names.end(), rng);
    // The first six rounds are sparse and the rest denser, and each half runs through all sizes
    // from 4 to 9.
    std::bernoulli_distribution keep(round < 6 ? 0.3 : 0.55);
    store_builders::Pairs edges;
    for (const auto& u : names)
      for (const auto& w : names)
        if (keep(rng)) edges.push_back({u, w});
    // "gone" leaves a hole in the node table, so the rows are read through their dense copy.
    auto g = graph(edges, names);
    // The removal comes after the edges are in, so it takes the edges at "gone" with it, and the
    // hole falls at a shuffled place in the table.
    g.remove_node("gone");
    expect_pairs_match_the_built_network(
        g, [](const qvx_classes::Graph& x, const CanonicalRanks& o) { return build_node_split_network(x, o); });
    auto d = digraph(edges, names);
    d.remove_node("gone");
    expect_pairs_match_the_built_network(
        d, [](const qvx_classes::DiGraph& x, const CanonicalRanks& o) { return build_node_split_network_directed(x, o); });
  }
}

}  // namespace
