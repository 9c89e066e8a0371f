// The breadth-first tree of one source grouped by parent, or read child -> parent.

#include "algorithms/traversal/bfs_edges.hpp"

namespace qvx::algo {

namespace {

// Splits the edge list of one breadth-first walk into runs of equal parents, or turns it into
// child and parent pairs, so the kernels here do no searching themselves. Grouping by neighbours
// is enough because the walk finishes one node's row before it opens the next.
SuccessorGroups grouped(TreeEdges edges) {
  SuccessorGroups out;
  for (std::size_t i = 0; i < edges.size();) {
    // Parents 0, 0, 1, 3 give the runs [0, 2), [2, 3) and [3, 4); an empty list gives none.
    std::size_t j = i + 1;
    while (j < edges.size() && edges[j].parent == edges[i].parent) ++j;
    out.runs.emplace_back(i, j);
    i = j;
  }
  // Moved only after the loop, which still reads the edges.
  out.edges = std::move(edges);
  return out;
}

}  // namespace

SuccessorGroups bfs_successors_kernel(const qvx_classes::Graph& g, std::string_view source, std::uint64_t depth_limit) {
  return grouped(bfs_edge_list(g, source, depth_limit));
}

SuccessorGroups bfs_successors_kernel_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                               std::uint64_t depth_limit) {
  return grouped(bfs_edge_list_directed(g, source, depth_limit));
}

PredecessorMap bfs_predecessors_kernel(const qvx_classes::Graph& g, std::string_view source,
                                       std::uint64_t depth_limit) {
  return predecessor_map(bfs_edge_list(g, source, depth_limit));
}

PredecessorMap bfs_predecessors_kernel_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                std::uint64_t depth_limit) {
  return predecessor_map(bfs_edge_list_directed(g, source, depth_limit));
}

}  // namespace qvx::algo
