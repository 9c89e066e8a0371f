// Transitive closure and reduction of a simple directed store, and the pairs a multidigraph's
// closure adds. Each search reuses one stamp array and one queue across its passes.

#include <algorithm>
#include <span>

#include "algorithms/dag/dag.hpp"
#include "algorithms/dag/detail.hpp"
#include "classes/digraph_store.hpp"

namespace qvx::algo {

namespace {

// A new store holding g's nodes in position order, without attributes, and a copy of g's policy.
qvx_classes::DiGraph nodes_only_copy(const qvx_classes::DiGraph& g) {
  qvx_classes::DiGraph out = qvx_classes::DiGraph::with_policy(g.runtime_policy().clone());
  const std::vector<std::string_view> names = g.node_table().live_names();
  out.extend_nodes_unrecorded(std::span<const std::string_view>(names));
  return out;
}

}  // namespace

qvx_classes::DiGraph transitive_closure_kernel(const qvx_classes::DiGraph& g, bool reflexive) {
  const std::uint64_t n = g.node_table().live_count();
  dag_detail::PassStamps stamps(n);
  qvx_classes::DiGraph out = nodes_only_copy(g);
  const auto succ = dag_detail::successors_of(g);
  PositionPairs edges;
  std::vector<std::uint64_t> queue;
  queue.reserve(n);
  for (std::uint64_t s = 0; s < n; ++s) {
    stamps.begin(s);
    queue.clear();
    queue.push_back(s);
    // The source's own row first, then the reached nodes' rows: s is its target only when a path
    // leads back to it.
    for (std::size_t head = 0; head < queue.size(); ++head)
      for (const auto e : succ.row(queue[head])) {
        const std::uint64_t t = dag_detail::checked(e, n);
        if (!stamps.mark(t)) continue;
        edges.emplace_back(s, t);
        queue.push_back(t);
      }
    if (reflexive && stamps.mark(s)) edges.emplace_back(s, s);
  }
  out.extend_index_edges_unrecorded(edges);
  return out;
}

std::optional<PositionPairs> transitive_reduction_edges(const qvx_classes::DiGraph& g) {
  auto order = dfs_topological_order(g).value;
  if (!order) return std::nullopt;
  const std::uint64_t n = g.node_table().live_count();
  if (order->size() != n) qvx::internal_failure("topological_sort nodes are graph nodes");
  std::vector<std::uint64_t> rank(n, 0);
  for (std::uint64_t k = 0; k < n; ++k) rank[dag_detail::checked((*order)[k], n)] = k;
  dag_detail::PassStamps stamps(n);
  const auto succ = dag_detail::successors_of(g);
  PositionPairs kept;
  std::vector<std::uint64_t> children, queue;
  queue.reserve(n);
  for (std::uint64_t pass = 0; pass < n; ++pass) {
    const std::uint64_t u = (*order)[pass];
    stamps.begin(pass);
    const auto row = succ.row(u);
    children.assign(row.begin(), row.end());
    std::sort(children.begin(), children.end(), [&](std::uint64_t a, std::uint64_t b) { return rank[a] < rank[b]; });
    // Only the marks of later children matter, and a path only climbs in rank: a search stops at
    // the last child's rank, and the last child needs none (a chain searches nothing).
    const std::uint64_t limit = children.empty() ? 0 : rank[children.back()];
    for (const std::uint64_t c : children) {
      if (stamps.seen(c)) continue;  // reached through an earlier child
      kept.emplace_back(u, c);
      if (rank[c] == limit) break;
      queue.assign(1, c);
      for (std::size_t head = 0; head < queue.size(); ++head)
        for (const auto e : succ.row(queue[head])) {
          const std::uint64_t t = dag_detail::checked(e, n);
          if (rank[t] <= limit && stamps.mark(t) && rank[t] < limit) queue.push_back(t);
        }
    }
  }
  return kept;
}

std::optional<qvx_classes::DiGraph> transitive_reduction_kernel(const qvx_classes::DiGraph& g) {
  auto kept = transitive_reduction_edges(g);
  if (!kept) return std::nullopt;
  qvx_classes::DiGraph out = nodes_only_copy(g);
  out.extend_index_edges_unrecorded(*kept);
  return out;
}

PositionPairs multidigraph_closure_new_pairs(const qvx_classes::CsrSnapshot& s, std::uint64_t n) {
  const auto succ = dag_detail::successors_of(s);
  // A pair (src, t) is known when src's own row holds t or it was added earlier in src's pass; a
  // target other than src is added when first visited, src itself when first scanned.
  dag_detail::PassStamps visited(n), direct(n);
  PositionPairs out;
  std::vector<std::uint64_t> queue;
  queue.reserve(n);
  for (std::uint64_t src = 0; src < n; ++src) {
    visited.begin(src);
    direct.begin(src);
    for (const auto e : succ.row(src)) direct.mark(dag_detail::checked(e, n));
    bool self_done = direct.seen(src);
    visited.mark(src);
    queue.assign(1, src);
    for (std::size_t head = 0; head < queue.size(); ++head)
      for (const auto e : succ.row(queue[head])) {
        const std::uint64_t t = dag_detail::checked(e, n);
        if (visited.mark(t)) {
          queue.push_back(t);
          if (!direct.seen(t)) out.emplace_back(src, t);
        } else if (t == src && !self_done) {
          self_done = true;
          out.emplace_back(src, src);
        }
      }
  }
  return out;
}

}  // namespace qvx::algo
