// The beam, labelled and node-ordered breadth-first edge streams.

#include "algorithms/traversal/bfs_variants.hpp"

#include <algorithm>
#include <unordered_set>

#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

// Three separate searches over one undirected store, each with its own visited marks and frontier.
// The beam search works on names and ranks a whole layer before accepting any of it, while the
// other two work on dense indices and read a growing vector as their queue.
NamePairs bfs_beam_edges_kernel(const qvx_classes::Graph& g, std::string_view source, std::uint64_t width) {
  NamePairs out;
  const auto& nodes = g.node_table();
  auto s = nodes.index_of(source);
  if (width == 0 || !s) return out;
  const detail::IndexRows rows(nodes, g.row_table());
  struct Candidate {
    std::string_view parent;
    std::string_view child;
    std::uint64_t score;
  };
  // The name is taken from the table rather than from the argument, so the returned pairs do not
  // depend on the caller's string.
  const std::string_view source_name = *nodes.name_at(*s);
  std::unordered_set<std::string_view> visited{source_name};
  std::vector<std::string_view> frontier{source_name}, next;
  std::vector<Candidate> candidates;
  while (!frontier.empty()) {
    candidates.clear();
    for (std::string_view u : frontier) {
      auto row = g.neighbors(u);
      if (!row) continue;
      for (std::string_view v : *row) {
        // Nothing is marked at this point, so a child met from two frontier nodes is listed twice.
        // A candidate that loses the ranking stays unvisited and can compete again in a later
        // layer.
        if (visited.count(v) != 0) continue;
        auto i = nodes.index_of(v);
        candidates.push_back(Candidate{u, v, i ? static_cast<std::uint64_t>(rows.row(*i).size()) : 0});
      }
    }
    // Stability keeps ties in generation order: scores 3, 5, 5 with width 2 accept the second
    // candidate and then the third.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    next.clear();
    std::uint64_t accepted = 0;
    for (const Candidate& c : candidates) {
      if (accepted == width) break;
      // A repeated child is skipped without using up any of the width.
      if (!visited.insert(c.child).second) continue;
      out.emplace_back(c.parent, c.child);
      next.push_back(c.child);
      ++accepted;
    }
    frontier.swap(next);
  }
  return out;
}

std::vector<LabeledEdge> bfs_labeled_edges_kernel(const qvx_classes::Graph& g, std::string_view source) {
  std::vector<LabeledEdge> out;
  auto s = g.node_table().index_of(source);
  if (!s) return out;
  const std::uint64_t n = g.node_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> queue{*s};
  visited[*s] = 1;
  out.push_back(LabeledEdge{*s, *s, EdgeLabel::Forward});
  for (std::size_t head = 0; head < queue.size(); ++head) {
    // Copied out by value, since the pushes below may reallocate the queue.
    const std::uint64_t u = queue[head];
    for (const std::uint64_t v : rows.row(u)) {
      if (v >= n) qvx::internal_failure("index out of bounds");
      if (visited[v] != 0) {
        // The entry leading back to a node's own parent lands here too. For a single edge a-b
        // searched from a, the stream is (a, a, Forward), (a, b, Forward), (a, a, Reverse), (b, a,
        // Nontree), (b, b, Reverse).
        out.push_back(LabeledEdge{u, v, EdgeLabel::Nontree});
        continue;
      }
      visited[v] = 1;
      queue.push_back(v);
      out.push_back(LabeledEdge{u, v, EdgeLabel::Forward});
    }
    out.push_back(LabeledEdge{u, u, EdgeLabel::Reverse});
  }
  return out;
}

TreeEdges generic_bfs_edges_kernel(const qvx_classes::Graph& g, std::string_view source, std::uint64_t depth_limit) {
  TreeEdges out;
  auto s = g.node_table().index_of(source);
  if (!s) return out;
  const std::uint64_t n = g.node_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> queue{{*s, 0}};  // (node, depth)
  std::vector<std::uint64_t> fresh;
  visited[*s] = 1;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const auto [u, d] = queue[head];
    // Checked before the row is read: with a limit of 1 only the source is expanded, and its
    // children at depth 1 are reported but not opened.
    if (d >= depth_limit) break;  // depths never decrease along the queue
    fresh.clear();
    for (const std::uint64_t v : rows.row(u)) {
      if (v >= n) qvx::internal_failure("index out of bounds");
      if (visited[v] == 0) fresh.push_back(v);
    }
    // Sorting fixes the discovery order whatever the row order: a row 5, 2, 9 with 2 already
    // visited yields 5 and then 9.
    std::sort(fresh.begin(), fresh.end());
    for (const std::uint64_t v : fresh) {
      if (visited[v] != 0) continue;  // a row may hold a node twice
      visited[v] = 1;
      out.push_back(TreeEdge{u, v});
      queue.emplace_back(v, d + 1);
    }
  }
  return out;
}

}  // namespace qvx::algo
