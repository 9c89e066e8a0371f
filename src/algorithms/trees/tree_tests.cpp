// The tree and branching tests. Edge counts decide first; a search runs only when they cannot.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "algorithms/components/components.hpp"
#include "algorithms/traversal/detail.hpp"
#include "algorithms/trees/trees.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {
constexpr const char* kLinear = "O(|V| + |E|)";
}

// A store of fewer than two nodes is settled first, since n - 1 would wrap at zero; a single node
// carrying a self-loop has m == 1 and is no tree.
KernelOutput<bool> is_tree_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  const std::uint64_t m = g.edge_count();
  KernelOutput<bool> out{false, "is_tree", kLinear, 0, 0, 0};
  if (n < 2) {
    out.value = n == 1 && m == 0;
    out.nodes_touched = n;
    return out;
  }
  // With exactly n - 1 edges, being connected and having no cycle are the same thing, so one
  // connectivity search decides. A mismatch returns with the counters still zero, as nothing was
  // searched.
  if (m != n - 1) return out;
  const KernelOutput<bool> c = bfs_is_connected(g);
  out.value = c.value;
  out.nodes_touched = c.nodes_touched;
  out.edges_scanned = c.edges_scanned;
  out.queue_peak = c.queue_peak;
  return out;
}

KernelOutput<bool> is_forest_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  KernelOutput<bool> out{true, "is_forest", kLinear, 0, 0, 0};
  if (n == 0) return out;
  const KernelOutput<std::uint64_t> c = bfs_number_connected_components(g);
  // A forest of c components has exactly n - c edges, and each further edge closes a cycle: 5
  // nodes in 2 components allow 3 edges.
  out.value = g.edge_count() == n - c.value;
  out.nodes_touched = c.nodes_touched;
  out.edges_scanned = c.edges_scanned;
  out.queue_peak = c.queue_peak;
  return out;
}

bool is_branching_kernel(const qvx_classes::DiGraph& g) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n == 0) return true;
  std::uint64_t m = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (g.in_degree_at(i) > 1) return false;
    m += g.out_degree_at(i);
  }
  // With in-degrees of at most one, n arcs would give every node a parent, and following parents
  // must then run into a cycle.
  if (m >= n) return false;
  const detail::IndexRows succ(nodes, g.succ_rows());
  std::vector<std::uint8_t> mark(n, 0);
  std::vector<std::uint64_t> members;
  for (const auto& comp : bfs_weakly_connected_components(g)) {
    members.clear();
    for (const auto& name : comp) {
      const auto i = nodes.index_of(name);
      if (!i) qvx::internal_failure("component member is a node");
      members.push_back(*i);
      mark[*i] = 1;
    }
    std::uint64_t inside = 0;
    for (const std::uint64_t i : members)
      for (const auto t : succ.row(i))
        if (t < n && mark[t] != 0) ++inside;
    for (const std::uint64_t i : members) mark[i] = 0;
    // The total can hide a cycle behind an isolated node: a -> b, b -> a and a lone c pass m < n
    // with 2 arcs on 3 nodes, but the component {a, b} holds 2 arcs where a tree has 1.
    if (inside != members.size() - 1) return false;
  }
  return true;
}

bool is_arborescence_kernel(const qvx_classes::DiGraph& g) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n == 0) return false;
  std::uint64_t m = 0;
  std::uint64_t roots = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t in = g.in_degree_at(i);
    if (in > 1) return false;
    if (in == 0) ++roots;
    m += g.out_degree_at(i);
  }
  // These counts alone do not suffice: a lone node 0 beside 1 -> 2 -> 1 has 2 arcs, 3 nodes and
  // one root, and only the search below rejects it.
  if (m != n - 1 || roots != 1) return false;
  // Every non-root has one parent and m = n - 1: weak connectivity settles it.
  const detail::IndexRows succ(nodes, g.succ_rows());
  const detail::IndexRows pred(nodes, g.pred_rows());
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> queue;
  queue.reserve(n);
  visited[0] = 1;
  queue.push_back(0);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint64_t u = queue[head];
    // Arcs are followed both ways, so the search may start at node 0 even when that is not the
    // root.
    for (const auto* side : {&succ, &pred})
      for (const auto v : side->row(u)) {
        if (v >= n) qvx::internal_failure("index rows hold valid node slots");
        if (visited[v] != 0) continue;
        visited[v] = 1;
        queue.push_back(v);
      }
  }
  return queue.size() == n;
}

}  // namespace qvx::algo
