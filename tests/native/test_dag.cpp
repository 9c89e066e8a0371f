// The DAG kernels against their stated orders and against simple searches by names.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/dag/dag.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "runtime/blake3.hpp"
#include "runtime/witness.hpp"

namespace {

using namespace qvx::algo;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;
using PairSet = std::set<std::pair<std::string, std::string>>;
constexpr auto kStrict = qvx::runtime::CompatibilityMode::strict;

// Listed nodes go in first, so a node's position is its index in `nodes`. Endpoints missing from
// that list are added by their edges, in order of first appearance. Tests that check positions or
// tie-breaks rest on this order.
qvx_classes::DiGraph digraph(const Pairs& edges, const Names& nodes = {}) {
  qvx_classes::DiGraph g(kStrict);
  for (const auto& n : nodes) g.add_node(n, {});
  for (const auto& [u, v] : edges) g.add_edge(u, v, {});
  return g;
}

// Nodes go in the same way as in digraph, so a graph built from the same lists by both helpers has
// matching positions. A pair may be repeated to get parallel edges.
qvx_classes::MultiDiGraph multidigraph(const Pairs& edges, const Names& nodes = {}) {
  qvx_classes::MultiDiGraph g(kStrict);
  for (const auto& n : nodes) g.add_node(n, {});
  for (const auto& [u, v] : edges) g.add_edge(u, v, std::nullopt, {});
  return g;
}

// Kernels answer in positions, which index the live names in node order. The names are copied into
// strings, so the result does not depend on the graph afterwards.
Names named(const qvx_classes::DiGraph& g, const Positions& p) {
  const auto names = g.node_table().live_names();
  Names out;
  for (auto i : p) out.emplace_back(names[i]);
  return out;
}

Pairs named_pairs(const qvx_classes::DiGraph& g, const PositionPairs& p) {
  const auto names = g.node_table().live_names();
  Pairs out;
  for (auto [u, v] : p) out.emplace_back(names[u], names[v]);
  return out;
}

// In insertion order (the edge store's).
Pairs store_edges(const qvx_classes::DiGraph& g) {
  Pairs out;
  // The edge store is keyed by slots and not by live positions, so names are looked up by slot
  // here instead of through live_names as in named.
  for (const auto& [key, a] : g.edge_store())
    out.emplace_back(*g.node_table().name_in_slot(key.first), *g.node_table().name_in_slot(key.second));
  return out;
}

// Puts the length in front of the bytes as eight bytes, lowest first: "b" becomes 1, seven zeros,
// then the letter. The prefix keeps joined strings apart, since "ab" + "c" and "a" + "bc" would
// otherwise give the same bytes to hash.
std::string framed(std::string_view s) {
  std::string out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(static_cast<std::uint64_t>(s.size()) >> (8 * i)));
  return out.append(s);
}

// ---- depth-first topological sort ----

struct DfsCase {
  Names nodes;
  Pairs edges;
  // Empty optional means the graph has a cycle. That differs from an empty list, which is the
  // right answer for a graph without nodes.
  std::optional<Names> order;
};

class DfsTopologicalSort : public ::testing::TestWithParam<DfsCase> {};

TEST_P(DfsTopologicalSort, FollowsRowOrderAndPositions) {
  const auto& c = GetParam();
  const auto g = digraph(c.edges, c.nodes);
  const auto out = dfs_topological_sort(g);
  EXPECT_EQ(out.value, c.order);
  EXPECT_EQ(out.algorithm, "dfs_topological_sort");
  EXPECT_EQ(out.complexity, "O(|V| + |E|)");
}

// The expected orders are the finish order reversed. In the first case b, c and a finish in that
// turn, which gives a, c, b. In the fourth, the roots are tried as c, b, a and finish so, which
// puts a first.
INSTANTIATE_TEST_SUITE_P(
    Cases, DfsTopologicalSort,
    ::testing::Values(DfsCase{{"a", "b", "c"}, {{"a", "b"}, {"a", "c"}}, Names{"a", "c", "b"}},
                      DfsCase{{"a", "c", "b"}, {{"a", "c"}, {"a", "b"}}, Names{"a", "b", "c"}},
                      DfsCase{{"a", "b", "c"}, {{"a", "b"}, {"a", "c"}, {"b", "c"}}, Names{"a", "b", "c"}},
                      DfsCase{{"c", "b", "a"}, {{"a", "b"}}, Names{"a", "b", "c"}},
                      DfsCase{{}, {}, Names{}},
                      // a cycle the search from position 0 never reaches
                      DfsCase{{"a", "b", "c"}, {{"b", "c"}, {"c", "b"}}, std::nullopt},
                      DfsCase{{"a"}, {{"a", "a"}}, std::nullopt}));

TEST(DfsTopologicalSort, CountersAndWitnessOfPostorder) {
  const auto g = digraph({{"a", "b"}, {"a", "c"}});
  // Must exist before the sorts run, as it gathers the witness of both calls, in call order, until
  // finish.
  qvx::runtime::WitnessCollection c;
  const auto out = dfs_topological_sort(g);
  EXPECT_EQ(out.nodes_touched, 3u);
  EXPECT_EQ(out.edges_scanned, 2u);
  (void)dfs_topological_sort(digraph({{"x", "y"}, {"y", "x"}}));
  const auto w = c.finish();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].dominant_term, "n_plus_m");
  EXPECT_EQ(w[0].n, 3u);
  EXPECT_EQ(w[0].m, 2u);
  EXPECT_EQ(w[0].observed_count, 3u);
  const std::string p = framed("postorder");
  // The hash covers the nodes as they finish (b, c, a), not the returned order (a, c, b), with the
  // framed word "postorder" after each name.
  EXPECT_EQ(w[0].decision_path_hash, qvx::runtime::blake3(framed("b") + p + framed("c") + p + framed("a") + p));
  EXPECT_EQ(w[1].observed_count, 0u);  // the cycle is met before anything finishes
}

// A search that recursed once per node would go 300000 calls deep on this chain, so the three
// kernels must get by without that.
TEST(DfsTopologicalSort, LongChainNeedsNoDeepStack) {
  qvx_classes::DiGraph g(kStrict);
  constexpr std::uint64_t n = 300000;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;
  std::uint64_t done = 0;
  g.add_decimal_nodes(n, done);
  for (std::uint64_t i = 0; i + 1 < n; ++i) edges.emplace_back(i, i + 1);
  g.extend_index_edges_unrecorded(edges);
  const auto order = dfs_topological_order(g).value;
  ASSERT_TRUE(order);
  Positions expected(n);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(*order, expected);
  // Each node of a chain must follow the one before it, so there is exactly one topological order
  // to list.
  const auto all = all_topological_sorts_kernel(g);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], expected);
  EXPECT_EQ(dag_longest_path_kernel(g).path.size(), n);
}

// ---- random DAGs (plus a back edge) against searches by names ----

struct Picture {
  Names nodes;
  Pairs edges;
};

// Edges run from a lower number to a higher one, so the numbers are a topological rank and the
// graph is acyclic until a back edge is added. Both the node list and the edge list are shuffled,
// so that a kernel cannot pass by merely repeating its input order.
Picture random_picture(std::mt19937& rng, int n, double p, bool back_edge) {
  Picture out;
  std::vector<int> perm(n);
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin(), perm.end(), rng);  // node order is not the topological rank
  for (int i = 0; i < n; ++i) out.nodes.push_back("n" + std::to_string(perm[i]));
  std::bernoulli_distribution coin(p);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (coin(rng)) out.edges.emplace_back("n" + std::to_string(i), "n" + std::to_string(j));
  std::shuffle(out.edges.begin(), out.edges.end(), rng);
  // Reversing an existing edge closes a cycle of two nodes. With no edges nothing is added, so a
  // picture that was asked to be cyclic can still be acyclic.
  if (back_edge && !out.edges.empty()) out.edges.emplace_back(out.edges[0].second, out.edges[0].first);
  return out;
}

// Depth-first search from each node. The source is not put in its own set at the start, so it
// appears there only when a path leads back to it; callers use this to detect cycles.
std::map<std::string, std::set<std::string>> reach_by_names(const Picture& pic) {
  std::map<std::string, std::vector<std::string>> succ;
  for (const auto& [u, v] : pic.edges) succ[u].push_back(v);
  std::map<std::string, std::set<std::string>> out;
  for (const auto& s : pic.nodes) {
    std::vector<std::string> stack{s};
    // Creates the entry even when nothing is reached, so every node of the picture has a set and
    // lookups with at() succeed.
    auto& r = out[s];
    while (!stack.empty()) {
      auto x = stack.back();
      stack.pop_back();
      for (const auto& t : succ[x])
        if (r.insert(t).second) stack.push_back(t);
    }
  }
  return out;
}

bool is_topological(const Picture& pic, const Names& order) {
  std::map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < order.size(); ++i) at[order[i]] = i;
  // A list of the right length that repeats a node leaves another one out, so the map comes up
  // short and the order is refused.
  if (at.size() != pic.nodes.size()) return false;
  for (const auto& [u, v] : pic.edges)
    if (at.at(u) >= at.at(v)) return false;
  return true;
}

TEST(DagKernels, AgreeWithSearchesByNames) {
  std::mt19937 rng(93);
  for (int round = 0; round < 60; ++round) {
    const bool cyclic = round % 3 == 2;
    // Sizes run from 2 to 10 nodes. The rounds that ask for a back edge are those with 4, 7 or 10.
    const Picture pic = random_picture(rng, 2 + round % 9, 0.35, cyclic);
    const auto g = digraph(pic.edges, pic.nodes);
    const auto reach = reach_by_names(pic);
    bool has_cycle = false;
    // Decided from the reach sets and not from `cyclic`, because the back edge is left out when
    // the picture has no edges.
    for (const auto& [s, r] : reach) has_cycle = has_cycle || r.count(s) != 0;
    SCOPED_TRACE(round);
    EXPECT_EQ(is_directed_acyclic_graph_kernel(g), !has_cycle);
    const auto m = multidigraph(pic.edges, pic.nodes);
    EXPECT_EQ(is_directed_acyclic_graph_kernel(*m.csr_snapshot(), m.node_count()), !has_cycle);

    // The lexicographic order: the smallest free key each time.
    const auto lex = lexicographic_topological_sort_kernel(g);
    ASSERT_EQ(lex.has_value(), !has_cycle);
    if (lex) {
      const Names order = named(g, *lex);
      EXPECT_TRUE(is_topological(pic, order));
      std::set<std::string> left(pic.nodes.begin(), pic.nodes.end());
      for (const auto& x : order) {
        std::string least;
        for (const auto& c : left) {
          bool free = true;
          // A candidate is free when no edge into it starts at a node still in `left`. As the set
          // is sorted, the first free candidate is the smallest one.
          for (const auto& [u, v] : pic.edges) free = free && !(v == c && left.count(u));
          if (free) {
            least = c;
            break;  // the set is in byte order
          }
        }
        EXPECT_EQ(x, least);
        left.erase(x);
      }
    }

    // Closure: every reached node once, source by source.
    const auto closure = transitive_closure_kernel(g, false);
    std::set<std::pair<std::string, std::string>> want, got;
    for (const auto& [s, r] : reach)
      for (const auto& t : r) want.emplace(s, t);
    Pairs closure_edges = store_edges(closure);
    got.insert(closure_edges.begin(), closure_edges.end());
    EXPECT_EQ(got, want);
    // Comparing sets hides repeated pairs, so the raw count is checked as well.
    EXPECT_EQ(closure_edges.size(), want.size());
    EXPECT_EQ(closure.node_table().live_names(), g.node_table().live_names());

    // Multidigraph closure: exactly the reached pairs without an edge.
    std::set<std::pair<std::string, std::string>> added_want;
    const std::set<std::pair<std::string, std::string>> existing(pic.edges.begin(), pic.edges.end());
    for (const auto& p : want)
      if (!existing.count(p)) added_want.insert(p);
    // Positions from the multidigraph can be named through g because both graphs were built from
    // the same node list.
    const Pairs added = named_pairs(g, multidigraph_closure_new_pairs(*m.csr_snapshot(), m.node_count()));
    EXPECT_EQ(PairSet(added.begin(), added.end()), added_want);
    EXPECT_EQ(added.size(), added_want.size());

    const auto reduction = transitive_reduction_edges(g);
    ASSERT_EQ(reduction.has_value(), !has_cycle);
    if (!has_cycle) {
      // An edge stays exactly when no other successor of its source reaches its target.
      std::set<std::pair<std::string, std::string>> keep;
      // With a->b, b->c and a->c, the last edge is implied because a's other successor b reaches
      // c, so only the first two are kept.
      for (const auto& [u, v] : pic.edges) {
        bool implied = false;
        for (const auto& [a, b] : pic.edges)
          implied = implied || (a == u && b != v && reach.at(b).count(v));
        if (!implied) keep.emplace(u, v);
      }
      const Pairs r = named_pairs(g, *reduction);
      EXPECT_EQ(PairSet(r.begin(), r.end()), keep);

      // Longest path in hops: the longest chain of reach.
      std::map<std::string, std::size_t> depth;  // longest path ending at a node
      const auto order = named(g, *dfs_topological_order(g).value);
      // Going in topological order means every predecessor's depth is final before it is used. For
      // a->b, b->c, a->c the depths are 0, 1 and 2. Nodes without predecessors keep the map's
      // default of 0.
      for (const auto& v : order)
        for (const auto& [a, b] : pic.edges)
          if (b == v) depth[v] = std::max(depth[v], depth[a] + 1);
      std::size_t best = 0;
      for (const auto& [v, d] : depth) best = std::max(best, d);
      const auto lp = dag_longest_path_kernel(g);
      // Depth counts edges and the path lists nodes, hence the extra one; a graph without edges
      // still gives a path of a single node. Several longest paths may tie, so only the length and
      // the edges along the path are checked.
      ASSERT_EQ(lp.path.size(), best + 1);
      for (std::size_t k = 1; k < lp.path.size(); ++k)
        EXPECT_TRUE(g.has_edge_dense(lp.path[k - 1], lp.path[k]));

      // All orders of a small graph: the topological permutations, in position order.
      if (pic.nodes.size() <= 7) {
        std::vector<Positions> want_all;
        Positions perm(pic.nodes.size());
        std::iota(perm.begin(), perm.end(), 0);
        // Starting from the sorted permutation, next_permutation visits all of them in
        // lexicographic order, which is also the order expected of the kernel. Seven nodes mean at
        // most 5040 permutations.
        do {
          if (is_topological(pic, named(g, perm))) want_all.push_back(perm);
        } while (std::next_permutation(perm.begin(), perm.end()));
        EXPECT_EQ(all_topological_sorts_kernel(g), want_all);
      }
    } else {
      EXPECT_TRUE(dag_longest_path_kernel(g).cycle);
      EXPECT_TRUE(all_topological_sorts_kernel(g).empty());
    }
  }
}

TEST(LexicographicSort, KeysSharingTheirFirstEightBytes) {
  using namespace std::string_literals;
  // Without edges every node is free from the start, so the result is purely the key order. The s
  // suffix keeps the embedded zero bytes, which make "a" and "a\0" different keys, and "\xff" must
  // sort last, as bytes compare unsigned.
  const Names keys{"abcdefgh1", "b", "abcdefgh", "a\0"s, "abcdefgh\0"s, "a", "abcdefgi", "\xff"s, "abcdefgh0"};
  const auto g = digraph({}, keys);
  Names want = keys;
  std::sort(want.begin(), want.end(), [](const std::string& x, const std::string& y) {
    return std::string_view(x).compare(std::string_view(y)) < 0;
  });
  EXPECT_EQ(named(g, *lexicographic_topological_sort_kernel(g)), want);
}

// ---- generations ----

TEST(TopologicalGenerations, LogBoundariesAndLeftOver) {
  // a, b, c, d with a->b, b->a, c->a, c->d: c's scan lowers a and frees d.
  const auto g = digraph({{"a", "b"}, {"b", "a"}, {"c", "a"}, {"c", "d"}}, {"a", "b", "c", "d"});
  // Only c starts with in-degree 0. Its scan lowers a from 2 to 1 and d from 1 to 0, so d forms
  // the next generation while a and b hold each other back.
  const auto r = topological_generations_kernel(g);
  ASSERT_EQ(r.generations.size(), 2u);
  ASSERT_EQ(r.generations[0].size(), 1u);
  EXPECT_EQ(r.generations[0][0].position, 2u);
  EXPECT_FALSE(r.generations[0][0].via);
  ASSERT_EQ(r.generations[1].size(), 1u);
  EXPECT_EQ(r.generations[1][0].position, 3u);
  EXPECT_EQ(r.generations[1][0].via, std::optional<std::uint64_t>(2));
  EXPECT_EQ(r.left_over, (Positions{0, 1}));
  // These are the in-degrees before any scan lowered them.
  EXPECT_EQ(r.base_in_degrees, (std::vector<std::uint64_t>{2, 1, 0, 1}));
  EXPECT_EQ(r.decrements, (PositionPairs{{2, 0}, {2, 3}}));
  // The decrement log is empty at first and holds two entries after c's scan, hence 0 and 2.
  EXPECT_EQ(r.boundaries, (std::vector<std::uint64_t>{0, 2}));
}

TEST(TopologicalGenerations, SnapshotPassAgreesAndOnlyTheStoreKernelWitnesses) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    const Picture pic = random_picture(rng, 3 + round % 8, 0.4, round % 4 == 3);
    const auto g = digraph(pic.edges, pic.nodes);
    const auto m = multidigraph(pic.edges, pic.nodes);
    // Both passes run while this collection is open, yet one witness is expected, from the store
    // kernel.
    qvx::runtime::WitnessCollection c;
    const auto a = topological_generations_kernel(g);
    const auto b = topological_generations_csr(*m.csr_snapshot(), m.node_count());
    const auto w = c.finish();
    ASSERT_EQ(w.size(), 1u);
    // Nodes left over on or behind a cycle belong to no generation, so they are not part of the
    // witnessed count.
    std::uint64_t processed = 0;
    for (const auto& gen : a.generations) processed += gen.size();
    EXPECT_EQ(w[0].observed_count, processed);
    ASSERT_EQ(a.generations.size(), b.generations.size());
    for (std::size_t k = 0; k < a.generations.size(); ++k) {
      ASSERT_EQ(a.generations[k].size(), b.generations[k].size());
      for (std::size_t i = 0; i < a.generations[k].size(); ++i) {
        EXPECT_EQ(a.generations[k][i].position, b.generations[k][i].position);
        EXPECT_EQ(a.generations[k][i].via, b.generations[k][i].via);
      }
    }
    EXPECT_EQ(a.left_over, b.left_over);
    EXPECT_EQ(a.decrements, b.decrements);
    EXPECT_EQ(a.boundaries, b.boundaries);
    EXPECT_EQ(a.base_in_degrees, b.base_in_degrees);
  }
}

// ---- closure orders ----

TEST(TransitiveClosure, SourcesInNodeOrderTargetsInDiscoveryOrder) {
  const auto chain = digraph({{"a", "b"}, {"b", "c"}});
  EXPECT_EQ(store_edges(transitive_closure_kernel(chain, false)), (Pairs{{"a", "b"}, {"a", "c"}, {"b", "c"}}));
  // With the flag set, each node also gets an edge to itself, placed after the targets it reached.
  EXPECT_EQ(store_edges(transitive_closure_kernel(chain, true)),
            (Pairs{{"a", "b"}, {"a", "c"}, {"a", "a"}, {"b", "c"}, {"b", "b"}, {"c", "c"}}));
  // On a cycle the self edges appear even without the flag, since a reaches itself through b.
  const auto cycle = digraph({{"a", "b"}, {"b", "a"}});
  EXPECT_EQ(store_edges(transitive_closure_kernel(cycle, false)),
            (Pairs{{"a", "b"}, {"a", "a"}, {"b", "a"}, {"b", "b"}}));
}

TEST(TransitiveReduction, EdgesBySourceInTopologicalOrder) {
  // The node list runs against the edges, so going by position would put b's edge before a's.
  const auto g = digraph({{"a", "b"}, {"b", "c"}}, {"c", "b", "a"});
  const auto r = transitive_reduction_kernel(g);
  ASSERT_TRUE(r);
  EXPECT_EQ(store_edges(*r), (Pairs{{"a", "b"}, {"b", "c"}}));
  EXPECT_FALSE(transitive_reduction_kernel(digraph({{"a", "a"}})));
}

TEST(MultidigraphClosure, NewPairsInSourceThenDiscoveryOrder) {
  auto m = multidigraph({{"c", "a"}, {"a", "b"}, {"b", "d"}}, {"a", "b", "c", "d"});
  // With a to d at positions 0 to 3, a newly reaches d, and c newly reaches b and then d. The
  // existing pairs, such as c to a, are left out.
  EXPECT_EQ(multidigraph_closure_new_pairs(*m.csr_snapshot(), 4), (PositionPairs{{0, 3}, {2, 1}, {2, 3}}));
  auto cycle = multidigraph({{"a", "b"}, {"b", "a"}, {"a", "b"}});
  EXPECT_EQ(multidigraph_closure_new_pairs(*cycle.csr_snapshot(), 2), (PositionPairs{{0, 0}, {1, 1}}));
  // The loop on a is already an edge, so only b's self pair is new.
  auto looped = multidigraph({{"a", "b"}, {"b", "a"}, {"a", "a"}});
  EXPECT_EQ(multidigraph_closure_new_pairs(*looped.csr_snapshot(), 2), (PositionPairs{{1, 1}}));
}

}  // namespace
