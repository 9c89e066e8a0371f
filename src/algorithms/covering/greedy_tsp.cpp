// The nearest-neighbour tour of a complete graph, given up (none) on every ambiguity so that the
// caller takes its own path.

#include <limits>

#include "algorithms/covering/covering.hpp"
#include "algorithms/covering/detail.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/attr_weight.hpp"

namespace qvx::algo {

namespace {

// Builds a closed tour from start by moving each time to the unvisited neighbour of lowest weight,
// scanning one row per step. It returns none when a step has no single best choice, a row does not
// reach all other nodes, or a weight it reads is not a number. Both public overloads run it and
// differ in the rows they pass.
template <class Store>
std::optional<std::vector<std::uint64_t>> tour(const Store& g, const detail::IndexRows& rows, std::uint64_t start,
                                               std::string_view weight) {
  const std::uint64_t n = g.node_table().live_count();
  if (n < 3 || start >= n) return std::nullopt;
  auto others = [&](std::uint64_t v) {
    std::uint64_t c = 0;
    for (const auto q : rows.row(v)) c += q != v;
    return c;
  };
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> path;
  path.reserve(n + 1);
  path.push_back(start);
  visited[start] = 1;
  std::uint64_t v = start;
  while (path.size() < n) {
    double best_w = std::numeric_limits<double>::infinity();
    std::uint64_t best = n;
    bool tie = false;
    std::uint64_t counted = 0;
    for (const auto entry : rows.row(v)) {
      const std::uint64_t q = entry;
      if (q == v) continue;
      // Visited neighbours count too, because the test below asks whether v is joined to all n - 1
      // others.
      ++counted;
      if (visited[q]) continue;
      double w = 1.0;
      if (const auto* attrs = g.edge_attrs_at_positions(v, q))
        if (const auto* value = attrs->get(weight)) {
          const auto x = qvx::runtime::number_of_value(*value);
          if (!x) return std::nullopt;
          w = *x;
        }
      // A strictly lower weight clears an earlier tie: 3, 3, 2 picks the 2, while 3, 2, 2 gives
      // up.
      if (w < best_w) {
        best_w = w;
        best = q;
        tie = false;
      } else if (w == best_w) {
        tie = true;
      }
    }
    if (counted != n - 1 || best == n || tie) return std::nullopt;
    visited[best] = 1;
    path.push_back(best);
    v = best;
  }
  // The loop ends before scanning the last node's row, so its links, including the one back to
  // start, are checked here.
  if (others(v) != n - 1) return std::nullopt;
  path.push_back(start);
  return path;
}

}  // namespace

std::optional<std::vector<std::uint64_t>> greedy_tsp_kernel(const qvx_classes::Graph& g, std::uint64_t start,
                                                            std::string_view weight) {
  return tour(g, detail::undirected_rows(g), start, weight);
}

std::optional<std::vector<std::uint64_t>> greedy_tsp_kernel(const qvx_classes::DiGraph& g, std::uint64_t start,
                                                            std::string_view weight) {
  // With successor rows, each step and the closing return follow edge direction.
  return tour(g, detail::IndexRows(g.node_table(), g.succ_rows()), start, weight);
}

}  // namespace qvx::algo
