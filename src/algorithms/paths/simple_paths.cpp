// Every simple path between two nodes, and the simple-path test.

#include <algorithm>
#include <unordered_set>

#include "algorithms/paths/all_paths.hpp"
#include "algorithms/paths/detail.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

bool canonical_path_less(std::span<const std::string_view> names, const IndexPath& a, const IndexPath& b) {
  // std::string_view compares by char_traits<char>, which orders bytes as unsigned char.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](std::uint64_t x, std::uint64_t y) { return names[x] < names[y]; });
}

namespace {

constexpr const char* kSimplePathsClaim = "O(|V|! / (|V|-k)!)";

// Depth-first search with an explicit stack. `path` and `stack` grow and shrink together, one
// frame for each node on the path, and a frame's `next` remembers where to resume in that node's
// row.
template <class Store>
KernelOutput<std::vector<IndexPath>> simple_paths(const Store& g, std::uint64_t source, std::uint64_t target,
                                                  std::optional<std::uint64_t> cutoff, const char* algorithm) {
  KernelOutput<std::vector<IndexPath>> out{{}, algorithm, kSimplePathsClaim, 0, 0, 0};
  if (source == target) {
    out.value.push_back({source});
    out.complexity = "O(1)";
    out.nodes_touched = 1;
    out.queue_peak = 1;
    return out;
  }
  const std::uint64_t n = g.node_count();
  // A bound of k edges keeps paths of at most k nodes before the target; 0 edges admits none.
  const std::uint64_t limit = cutoff ? *cutoff : (n == 0 ? 0 : n - 1);
  if (limit == 0) return out;
  detail::with_forward_rows(g, [&](const auto& rows) {
    struct Frame {
      std::uint64_t node;
      std::size_t next;
    };
    // Marks the nodes on the current path, not every node seen so far, so a node can appear again
    // in another path.
    std::vector<std::uint8_t> visited(n, 0);
    IndexPath path{source};
    std::vector<Frame> stack{{source, 0}};
    visited[source] = 1;
    while (!stack.empty()) {
      out.queue_peak = std::max<std::uint64_t>(out.queue_peak, stack.size());
      // This reference must not be used after the push below, which may move the stack's storage;
      // `next` is advanced before that.
      Frame& top = stack.back();
      const auto row = rows.row(top.node);
      if (top.next < row.size()) {
        const std::uint64_t w = row[top.next++];
        ++out.edges_scanned;
        if (w >= n) qvx::internal_failure("adj_indices entries are valid node slots");
        // The target is tested first and is never marked or pushed, so each arrival emits a path
        // and no path runs through it. With a limit of 2 and the path {s, a}, an edge from a to
        // the target still gives a path of 2 edges, but another neighbour of a is not pushed,
        // because 2 < 2 fails.
        if (w == target) {
          IndexPath& found = out.value.emplace_back(path);
          found.push_back(target);
          ++out.nodes_touched;
        } else if (!visited[w] && path.size() < limit) {
          visited[w] = 1;
          path.push_back(w);
          stack.push_back({w, 0});
          ++out.nodes_touched;
        }
        continue;
      }
      stack.pop_back();
      // Unmarking on the way back lets other branches use this node. The mark must be cleared
      // before the pop, while path.back() still names the node.
      visited[path.back()] = 0;
      path.pop_back();
    }
  });
  const std::vector<std::string_view> names = g.node_table().live_names();
  // The search finds paths in row order; sorting by node names makes the result independent of how
  // the rows are arranged.
  std::stable_sort(out.value.begin(), out.value.end(),
                   [&](const IndexPath& a, const IndexPath& b) { return canonical_path_less(names, a, b); });
  return out;
}

template <class Store>
bool simple_path_test(const Store& g, std::span<const std::optional<std::uint64_t>> path) {
  if (path.empty()) return false;
  std::unordered_set<std::uint64_t> seen;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (!path[i]) return false;
    // A repeated node fails here, so a self-loop step such as [a, a] is refused even when that
    // edge exists.
    if (!seen.insert(*path[i]).second) return false;
    // Both ends are known to be present by now, the earlier one from the previous round. A path of
    // one node needs no edge lookup and passes.
    if (i > 0 && !g.has_edge_dense(*path[i - 1], *path[i])) return false;
  }
  return true;
}

}  // namespace

KernelOutput<std::vector<IndexPath>> all_simple_paths_kernel(const qvx_classes::Graph& g, std::uint64_t source,
                                                             std::uint64_t target,
                                                             std::optional<std::uint64_t> cutoff) {
  return simple_paths(g, source, target, cutoff, "all_simple_paths");
}

KernelOutput<std::vector<IndexPath>> all_simple_paths_directed(const qvx_classes::DiGraph& g, std::uint64_t source,
                                                               std::uint64_t target,
                                                               std::optional<std::uint64_t> cutoff) {
  return simple_paths(g, source, target, cutoff, "all_simple_paths_directed");
}

bool is_simple_path_kernel(const qvx_classes::Graph& g, std::span<const std::optional<std::uint64_t>> path) {
  return simple_path_test(g, path);
}

bool is_simple_path_directed(const qvx_classes::DiGraph& g, std::span<const std::optional<std::uint64_t>> path) {
  return simple_path_test(g, path);
}

}  // namespace qvx::algo
