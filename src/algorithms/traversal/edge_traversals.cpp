// Edge breadth-first and depth-first traversals of the simple stores.

#include "algorithms/traversal/edge_traversals.hpp"

#include <unordered_set>
#include <utility>
#include <vector>

#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "classes/detail/ordered_map.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Lists the edges reachable from a named source as pairs of dense indices. Each kernel passes
// from_source a callback, which runs only if the name resolves and then receives the live node
// count and the index. The callback wraps the store's rows in a view, and one of two templates
// walks it. The breadth-first one emits every row entry it reads, while the depth-first one keeps
// a stack of row cursors and emits an edge when its key is first met.
template <class Rows>
TreeEdges edge_bfs(const Rows& rows, std::uint64_t n, std::uint64_t source) {
  TreeEdges out;
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> queue;  // every node enters once: read from the front, never wraps
  queue.push_back(source);
  visited[source] = 1;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint64_t u = queue[head];
    for (const auto entry : rows.row(u)) {
      const std::uint64_t v = entry;
      // Must come before visited[v] is read, since v indexes a vector of n bytes.
      if (v >= n) qvx::internal_failure("index out of bounds");
      if (visited[v] == 0) {
        visited[v] = 1;
        queue.push_back(v);
      }
      // Outside the visited test, so entries leading to seen nodes are recorded too: an undirected
      // edge 0-1 from source 0 gives (0, 1), then (1, 0).
      out.push_back(TreeEdge{u, v});
    }
  }
  return out;
}

template <class Rows>
TreeEdges edge_dfs(const Rows& rows, std::uint64_t n, std::uint64_t source, bool undirected) {
  using Row = decltype(rows.row(0));
  struct Frame {
    Row row;
    // Index of the next unread entry, so the scan of this row resumes where it left off once a
    // deeper frame is popped.
    std::size_t next;
    std::uint64_t node;
  };
  TreeEdges out;
  std::vector<std::uint8_t> visited(n, 0);
  std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, qvx_classes::detail::SlotPairHash> met;
  std::vector<Frame> stack;
  visited[source] = 1;
  stack.push_back(Frame{rows.row(source), 0, source});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.row.size()) {
      stack.pop_back();
      continue;
    }
    const std::uint64_t u = top.node;
    const std::uint64_t v = top.row[top.next++];
    if (v >= n) qvx::internal_failure("index out of bounds");
    // Undirected keys put the smaller end first: edge 1-4 scanned from 4 becomes (1, 4), which the
    // scan from 1 has already inserted. Directed keys keep 1->4 and 4->1 apart.
    const auto key = undirected && v < u ? std::pair{v, u} : std::pair{u, v};
    if (!met.insert(key).second) continue;
    out.push_back(TreeEdge{u, v});
    // The edge is already recorded here, so one that leads to a visited node is emitted without
    // being descended.
    if (visited[v] == 0) {
      visited[v] = 1;
      stack.push_back(Frame{rows.row(v), 0, v});  // `top` is not used past this point
    }
  }
  return out;
}

template <class Run>
TreeEdges from_source(const qvx_classes::NodeTable& nodes, std::string_view source, Run&& run) {
  auto s = nodes.index_of(source);
  if (!s) return {};
  return run(nodes.live_count(), *s);
}

}  // namespace

TreeEdges edge_bfs_kernel(const qvx_classes::Graph& g, std::string_view source) {
  return from_source(g.node_table(), source, [&](std::uint64_t n, std::uint64_t s) {
    return edge_bfs(detail::IndexRows(g.node_table(), g.row_table()), n, s);
  });
}

TreeEdges edge_bfs_kernel_directed(const qvx_classes::DiGraph& g, std::string_view source) {
  return from_source(g.node_table(), source, [&](std::uint64_t n, std::uint64_t s) {
    return detail::with_directed_rows(g, false, [&](const auto& rows) { return edge_bfs(rows, n, s); });
  });
}

TreeEdges edge_dfs_kernel(const qvx_classes::Graph& g, std::string_view source) {
  return from_source(g.node_table(), source, [&](std::uint64_t n, std::uint64_t s) {
    return edge_dfs(detail::IndexRows(g.node_table(), g.row_table()), n, s, true);
  });
}

TreeEdges edge_dfs_kernel_directed(const qvx_classes::DiGraph& g, std::string_view source) {
  return from_source(g.node_table(), source, [&](std::uint64_t n, std::uint64_t s) {
    return detail::with_directed_rows(g, false, [&](const auto& rows) { return edge_dfs(rows, n, s, false); });
  });
}

}  // namespace qvx::algo
