// The start node of the reverse Cuthill-McKee ordering: repeated breadth-first searches, each from
// a farthest node of least degree of the previous one, until the eccentricity stops growing.

#include <cstdint>
#include <limits>
#include <vector>

#include "algorithms/algebraic/algebraic.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::algebraic {

std::optional<std::uint64_t> pseudo_peripheral_node_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  if (n == 0) return std::nullopt;
  std::vector<qvx_classes::RowSpan> rows(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::optional<qvx_classes::RowSpan> row = g.row_at_position(i);
    if (!row) qvx::internal_failure("every live node has a row");
    rows[i] = *row;
  }
  constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> distance(n, kUnreached);
  std::vector<std::uint64_t> visit;  // discovery order; also the queue (read from `head`)
  visit.reserve(n);
  std::uint64_t root = 0, best = 0;
  for (;;) {
    for (const std::uint64_t v : visit) distance[v] = kUnreached;
    visit.clear();
    distance[root] = 0;
    visit.push_back(root);
    for (std::size_t head = 0; head < visit.size(); ++head) {
      const std::uint64_t u = visit[head];
      for (const qvx_classes::RowEntry v : rows[u]) {
        if (distance[v] != kUnreached) continue;
        distance[v] = distance[u] + 1;
        visit.push_back(v);
      }
    }
    std::uint64_t ecc = 0;
    for (const std::uint64_t v : visit) ecc = std::max(ecc, distance[v]);
    if (ecc <= best) return root;
    best = ecc;
    std::uint64_t next = kUnreached;
    for (const std::uint64_t v : visit)
      if (distance[v] == ecc && (next == kUnreached || rows[v].size() < rows[next].size())) next = v;
    root = next;
  }
}

}  // namespace qvx::algo::algebraic
