// Two-ended breadth-first reachability over the undirected rows of a Graph store.

#include "algorithms/traversal/bfs_edges.hpp"
#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/two_ended.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

// Answers reachability by resolving both names to dense indices, settling the trivial cases and
// leaving the rest to a two-ended search. The same row view serves both ends because the graph is
// undirected.
KernelOutput<bool> bfs_has_path(const qvx_classes::Graph& g, std::string_view source, std::string_view target) {
  auto answer = [](bool v) { return kernel_output(v, "bfs_has_path", "O(|V| + |E|)"); };
  const auto& nodes = g.node_table();
  const auto s = nodes.index_of(source);
  const auto t = nodes.index_of(target);
  if (!s || !t) return answer(false);
  if (*s == *t) return answer(true);
  const detail::IndexRows rows(nodes, g.row_table());
  // Only whether a hop count exists matters here; its value is dropped.
  return answer(detail::two_ended_hops(nodes.live_count(), *s, *t, rows, rows).has_value());
}

}  // namespace qvx::algo
