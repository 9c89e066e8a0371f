// The single-pair hop-count, path and reachability searches of the length entries.

#include "algorithms/shortest_paths/pair_lengths.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <utility>

#include "algorithms/common/node_state_map.hpp"
#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "algorithms/traversal/two_ended.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace qvx::algo {

namespace {

// Answers hop counts, one shortest path and reachability between two nodes for the simple and
// multi-edge stores. Each entry point resolves the two keys to node indexes, then walks rows of
// indexes, either with a one-sided first-in first-out queue or by handing both ends to
// two_ended_hops. The queue discovers nodes in order of distance, so the first arrival at the
// target has the fewest hops. Those searches keep their queue and visit marks in locals, and they
// check row entries against the node count before using them as subscripts.
constexpr std::uint64_t kUnseen = std::numeric_limits<std::uint64_t>::max();
constexpr const char* kLinear = "O(|V| + |E|)";

// The hop count of a one-sided queue search that recognises the target when it is discovered.
template <class Rows>
std::optional<std::uint64_t> hops_on_discovery(std::uint64_t n, std::uint64_t s, std::uint64_t t, const Rows& rows) {
  // The loop tests row entries only, so without this a cycle of three edges back to s would answer
  // 3 instead of 0.
  if (s == t) return 0;
  std::vector<std::uint8_t> seen(n, 0);
  seen[s] = 1;
  // Each entry carries its own depth, so a byte per node is enough for the visit marks.
  std::deque<std::pair<std::uint64_t, std::uint64_t>> queue{{s, 0}};
  while (!queue.empty()) {
    const auto [u, d] = queue.front();
    queue.pop_front();
    for (const std::uint64_t v : rows.row(u)) {
      if (v >= n) qvx::internal_failure("index out of bounds");
      // With row 0 = {1, 2}, row 1 = {3} and t = 3, popping (1, 1) meets 3 and returns 2 before
      // row 2 is read.
      if (v == t) return d + 1;
      if (seen[v] != 0) continue;
      // Marking on entry to the queue, not on exit, keeps a node from being queued twice.
      seen[v] = 1;
      queue.emplace_back(v, d + 1);
    }
  }
  return std::nullopt;
}

}  // namespace

KernelOutput<std::optional<std::uint64_t>> bfs_shortest_path_length(const qvx_classes::Graph& g,
                                                                    std::string_view source,
                                                                    std::string_view target) {
  using Out = KernelOutput<std::optional<std::uint64_t>>;
  const auto& nodes = g.node_table();
  const auto s = nodes.index_of(source);
  const auto t = nodes.index_of(target);
  // A missing key reports zero nodes touched, while equal keys count the source as one.
  if (!s || !t) return Out{std::nullopt, "bfs_shortest_path_length", kLinear, 0, 0, 0};
  if (*s == *t) return Out{0, "bfs_shortest_path_length", kLinear, 1, 0, 0};
  const std::uint64_t n = nodes.live_count();
  const detail::IndexRows rows(nodes, g.row_table());
  // Doubles as the visit mark: kUnseen lies above any hop count a search of n nodes can produce.
  std::vector<std::uint64_t> dist(n, kUnseen);
  dist[*s] = 0;
  std::deque<std::uint64_t> queue{*s};
  Out out{std::nullopt, "bfs_shortest_path_length", kLinear, 1, 0, 0};
  while (!queue.empty()) {
    const std::uint64_t u = queue.front();
    queue.pop_front();
    // Returns before the target's own row is added to the counters. On the path a-b-c from a to c,
    // the result is 2 hops with 3 nodes touched, 3 row entries scanned and a queue peak of 1.
    if (u == *t) {
      out.value = dist[u];
      return out;
    }
    const auto row = rows.row(u);
    for (const std::uint64_t v : row) {
      if (v >= n) qvx::internal_failure("index out of bounds");
      if (dist[v] != kUnseen) continue;
      dist[v] = dist[u] + 1;
      queue.push_back(v);
      ++out.nodes_touched;
    }
    out.edges_scanned += row.size();
    // Sampled after the row has been queued, with u already removed, so a source without
    // neighbours leaves the peak at 0.
    out.queue_peak = std::max<std::uint64_t>(out.queue_peak, queue.size());
  }
  return out;
}

KernelOutput<std::optional<std::vector<std::string>>> bfs_shortest_path_directed(const qvx_classes::DiGraph& g,
                                                                                 std::string_view source,
                                                                                 std::string_view target) {
  using Path = std::optional<std::vector<std::string>>;
  auto answer = [](Path p) { return kernel_output(std::move(p), "bfs_shortest_path_directed", kLinear); };
  const auto& nodes = g.node_table();
  const auto s = nodes.index_of(source);
  const auto t = nodes.index_of(target);
  if (!s || !t) return answer(std::nullopt);
  if (*s == *t) return answer(std::vector<std::string>{std::string(source)});
  return detail::with_directed_rows(g, false, [&](const auto& rows) {
    // For two distinct nodes one hop is the minimum, so a direct edge gives the same path as the
    // search and spares the parent map and the row scan.
    if (rows.row(*s).size() >= 3 && g.has_edge_dense(*s, *t))
      return answer(std::vector<std::string>{std::string(source), std::string(target)});
    const std::uint64_t n = nodes.live_count();
    // A node is visited once it has a parent; the source is its own parent.
    NodeStateMap<std::uint64_t> parent(n, kUnseen);
    parent.set_u64(*s, *s);
    std::deque<std::uint64_t> queue{*s};
    bool found = false;
    while (!queue.empty() && !found) {
      const std::uint64_t u = queue.front();
      queue.pop_front();
      for (const std::uint64_t v : rows.row(u)) {
        if (v >= n) qvx::internal_failure("index out of bounds");
        if (parent.get(v) != kUnseen) continue;
        // The first node to discover v stays its parent, so row order decides between equally
        // short paths.
        parent.set_u64(v, u);
        if (v == *t) {
          found = true;
          // Leaves the row only; the found flag is what ends the outer loop.
          break;
        }
        queue.push_back(v);
      }
    }
    if (!found) return answer(std::nullopt);
    std::vector<std::string> path;
    // Follows parents from the target and tests for the source after adding it, since the source
    // is its own parent and the chain has no other end. Parents 3 to 1 to 0 collect 3, 1, 0, which
    // the reverse turns into 0, 1, 3.
    for (std::uint64_t x = *t;; x = parent.get(x)) {
      const auto name = nodes.name_at(x);
      if (!name) qvx::internal_failure("index rows hold valid node slots");
      path.emplace_back(*name);
      if (x == *s) break;
    }
    std::reverse(path.begin(), path.end());
    return answer(std::move(path));
  });
}

KernelOutput<bool> bfs_has_path_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                         std::string_view target) {
  auto answer = [](bool v) { return kernel_output(v, "bfs_has_path_directed", kLinear); };
  const auto& nodes = g.node_table();
  const auto s = nodes.index_of(source);
  const auto t = nodes.index_of(target);
  if (!s || !t) return answer(false);
  // The row views arrive as callback arguments, so the calls are nested to have successors and
  // predecessors available together. Equal indexes are passed on to two_ended_hops, not answered
  // here.
  return detail::with_directed_rows(g, false, [&](const auto& succ) {
    return detail::with_directed_rows(g, true, [&](const auto& pred) {
      return answer(detail::two_ended_hops(nodes.live_count(), *s, *t, succ, pred).has_value());
    });
  });
}

std::optional<std::uint64_t> multigraph_bidirectional_bfs_path_length(const qvx_classes::MultiGraph& g,
                                                                      std::string_view source,
                                                                      std::string_view target) {
  if (source == target) return 0;
  const auto s = g.node_index_of(source);
  const auto t = g.node_index_of(target);
  if (!s || !t) return std::nullopt;
  // Held in a local until the search returns, because the view is built on the rows it points to.
  const auto rows = g.int_adj_rows();
  if (*s >= rows->size() || *t >= rows->size()) qvx::internal_failure("index out of bounds");
  const detail::VectorRows view(*rows);
  // Edges have no direction here, so one view serves both ends, and the row count stands for the
  // node count.
  return detail::two_ended_hops(rows->size(), *s, *t, view, view);
}

std::optional<std::uint64_t> multidigraph_bfs_path_length(const qvx_classes::MultiDiGraph& g,
                                                          std::string_view source, std::string_view target) {
  if (source == target) return 0;
  const auto s = g.node_table().index_of(source);
  const auto t = g.node_table().index_of(target);
  if (!s || !t) return std::nullopt;
  // The local keeps the snapshot for the whole search, whose rows are built from its offset and
  // target arrays.
  const auto snapshot = g.csr_snapshot();
  return hops_on_discovery(g.node_count(), *s, *t, detail::CsrRows(snapshot->succ_offsets, snapshot->succ_targets));
}

}  // namespace qvx::algo
