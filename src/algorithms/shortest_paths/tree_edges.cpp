// The breadth-first trees behind the single-source and single-target path searches.

#include "algorithms/shortest_paths/unweighted_paths.hpp"
#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

// Shared by both overloads, whatever row type they bring. Pairs are appended in the order the walk
// reports them, and readers of a tree rely on it: a parent must be the start or the child of an
// earlier pair.
template <class Rows>
TreeEdges tree_of(const Rows& rows, std::uint64_t n, std::uint64_t start, std::uint64_t depth_limit) {
  TreeEdges out;
  // A tree on n nodes has at most n - 1 edges; the zero test keeps 0 - 1 from wrapping to a huge
  // unsigned size. Under a depth limit the vector grows as needed.
  if (depth_limit == kNoDepthLimit) out.reserve(n == 0 ? 0 : n - 1);
  detail::bfs_walk(rows, n, start, depth_limit, [&](std::uint64_t u, std::uint64_t v) { out.push_back(TreeEdge{u, v}); });
  return out;
}

}  // namespace

TreeEdges unweighted_tree_edges(const qvx_classes::Graph& g, std::string_view start, std::uint64_t depth_limit) {
  const auto& nodes = g.node_table();
  auto s = nodes.index_of(start);
  if (!s) return {};
  return tree_of(detail::IndexRows(nodes, g.row_table()), nodes.live_count(), *s, depth_limit);
}

TreeEdges unweighted_tree_edges(const qvx_classes::DiGraph& g, std::string_view start, bool predecessors,
                                std::uint64_t depth_limit) {
  const auto& nodes = g.node_table();
  auto s = nodes.index_of(start);
  if (!s) return {};
  return detail::with_directed_rows(
      g, predecessors, [&](const auto& rows) { return tree_of(rows, nodes.live_count(), *s, depth_limit); });
}

}  // namespace qvx::algo
