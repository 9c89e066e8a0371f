/*
 * Ordering of nodes by key, yes-or-no tests of a graph's shape, and a breadth-first split into two
 * colour classes. The sort collects the names once and orders dense indices by them; the split
 * uses that order both to choose its starting nodes and to emit its results already sorted. The
 * shape tests try cheap counts before anything that walks the graph and return at the first node
 * or edge that breaks the rule.
 */
#include <algorithm>
#include <deque>

#include "algorithms/components/components.hpp"
#include "algorithms/structure/detail.hpp"
#include "algorithms/structure/structure.hpp"

namespace qvx::algo {

using namespace structure_detail;

void sort_by_node_key(const qvx_classes::NodeTable& nodes, std::vector<std::uint64_t>& indices) {
  if (indices.size() < 2) return;
  // Names by dense index once: a comparison must not walk the rank tree of a table with holes.
  const std::vector<std::string_view> names = nodes.live_names();
  // Every index is checked before sorting because the comparison reads the names without a bounds
  // check.
  for (std::uint64_t i : indices)
    if (i >= names.size()) qvx::internal_failure("index out of bounds");
  std::sort(indices.begin(), indices.end(), [&](std::uint64_t a, std::uint64_t b) {
    return names[a].compare(names[b]) < 0;
  });
}

std::vector<std::uint64_t> dense_indices_by_node_key(const qvx_classes::NodeTable& nodes) {
  std::vector<std::uint64_t> out(nodes.live_count());
  for (std::uint64_t i = 0; i < out.size(); ++i) out[i] = i;
  sort_by_node_key(nodes, out);
  return out;
}

bool is_path_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  if (n == 0) return false;
  // Loops are ruled out first because a loop takes a place in the row: an end node with one would
  // have two entries and pass for an inner node.
  for (std::uint64_t i = 0; i < n; ++i)
    if (row_holds(row_of(g, i), i)) return false;
  if (n == 1) return true;
  std::uint64_t ends = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::size_t d = row_of(g, i).size();
    if (d == 1) ++ends;
    else if (d != 2) return false;
  }
  // Two ends and otherwise degree 2 still admit a path beside a separate cycle, such as 0-1 with
  // the triangle 2-3-4, so connectivity has to be tested as well.
  if (ends != 2) return false;
  return bfs_is_connected(g).value;
}

bool is_tournament_kernel(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_count();
  if (n < 2) return g.edge_count() == 0;
  const unsigned __int128 pairs = static_cast<unsigned __int128>(n) * (n - 1) / 2;
  if (static_cast<unsigned __int128>(g.edge_count()) != pairs) return false;
  // With n(n - 1)/2 distinct arcs, a pair left without an arc means another pair has two (or a
  // node has a loop): no loop and no answered arc is exactly one arc per pair.
  std::vector<std::uint64_t> stamp(n, ~std::uint64_t{0});
  // Arcs 0 -> 1, 1 -> 0 and 1 -> 2 have the right count for three nodes but leave 0 and 2
  // unjoined; at i = 0 node 1 is both predecessor and successor, which gives false.
  for (std::uint64_t i = 0; i < n; ++i) {
    for (std::uint64_t p : pred_of(g, i)) stamp[p] = i;
    for (std::uint64_t s : succ_of(g, i))
      if (s == i || stamp[s] == i) return false;
  }
  return true;
}

bool is_regular_undirected(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  if (n == 0) return true;
  const std::uint64_t d = loop_twice_degree(g, 0);
  for (std::uint64_t i = 1; i < n; ++i)
    if (loop_twice_degree(g, i) != d) return false;
  return true;
}

// In-degrees and out-degrees have the same total over all nodes, so a graph that passes has `in`
// equal to `out` without a test for it.
bool is_regular_directed(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_count();
  if (n == 0) return true;
  const std::size_t in = pred_of(g, 0).size();
  const std::size_t out = succ_of(g, 0).size();
  for (std::uint64_t i = 1; i < n; ++i)
    if (pred_of(g, i).size() != in || succ_of(g, i).size() != out) return false;
  return true;
}

bool is_k_regular_kernel(const qvx_classes::Graph& g, std::uint64_t k) {
  const std::uint64_t n = g.node_count();
  for (std::uint64_t i = 0; i < n; ++i)
    if (loop_twice_degree(g, i) != k) return false;
  return true;
}

bool is_weighted_kernel(const qvx_classes::Graph& g, std::string_view key) {
  // Without this the loop would find no edge lacking the key and answer true for a graph with no
  // edges.
  if (g.edge_count() == 0) return false;
  for (const auto& entry : g.edge_store())
    if (!entry.second.get_index_of(key)) return false;
  return true;
}

// On a path a-b-c the search starts at a, giving first {a, c} and second {b}. Starting each
// component at its least key makes the split independent of the dense order.
KernelOutput<BipartiteSets> bipartite_sets_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  KernelOutput<BipartiteSets> out = kernel_output(BipartiteSets{}, "bipartite_bfs", "O(|V| + |E|)");
  if (n == 0) return out;
  const std::vector<std::uint64_t> starts = dense_indices_by_node_key(g.node_table());
  std::vector<std::int8_t> colour(n, -1);
  std::vector<std::uint64_t> queue;  // a ring would save nothing: each node enters once
  queue.reserve(n);
  for (std::uint64_t s : starts) {
    if (colour[s] != -1) continue;
    colour[s] = 0;
    // One vector serves all components: entries before `head` are finished, so a new component
    // begins at the current end.
    std::size_t head = queue.size();
    queue.push_back(s);
    ++out.nodes_touched;
    out.queue_peak = std::max<std::uint64_t>(out.queue_peak, 1);
    while (head < queue.size()) {
      const std::uint64_t u = queue[head++];
      const std::int8_t c = colour[u];
      for (std::uint64_t w : row_of(g, u)) {
        ++out.edges_scanned;
        if (w >= n) qvx::internal_failure("index out of bounds");
        // `c` is 0 or 1, so an uncoloured neighbour never matches; a self-loop does, since w is
        // then u itself. Both sets are still empty at this point, and the counters keep the work
        // done so far.
        if (colour[w] == c) {
          out.value.bipartite = false;
          return out;
        }
        if (colour[w] == -1) {
          colour[w] = static_cast<std::int8_t>(1 - c);
          queue.push_back(w);
          ++out.nodes_touched;
          // `head` has already moved past u, so this counts only the nodes waiting: a star with
          // three leaves, started at its centre, peaks at 3.
          out.queue_peak = std::max<std::uint64_t>(out.queue_peak, queue.size() - head);
        }
      }
    }
  }
  // The start order is the key order: splitting it by colour sorts both sets.
  for (std::uint64_t s : starts) (colour[s] == 0 ? out.value.first : out.value.second).push_back(s);
  return out;
}

}  // namespace qvx::algo
