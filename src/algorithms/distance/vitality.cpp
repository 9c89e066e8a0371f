/*
 * Measures how much the total hop distance changes when a node is taken out, and finds the nodes
 * with the least distance sum. Vitality subtracts a sum recomputed without the node from the sum
 * over the whole graph, which is computed once and passed in. The node is skipped during the
 * searches, so the rows are never rebuilt. The barycenter works on its own row type and uses
 * stamps in place of refilling the distances.
 */
#include "algorithms/distance/vitality.hpp"

#include <limits>

#include "algorithms/distance/bitpar.hpp"
#include "algorithms/distance/wiener.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();

// The Wiener index of the graph without node x over unordered pairs; -inf when it is not
// connected, so that W minus it is -inf.
double wiener_without(const CompactRows& rows, std::uint64_t x, std::vector<std::uint64_t>& dist,
                      std::vector<std::uint32_t>& queue) {
  const std::uint64_t n = rows.node_count();
  double total = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i == x) continue;
    std::fill(dist.begin(), dist.end(), kUnreached);
    queue.clear();
    dist[i] = 0;
    queue.push_back(static_cast<std::uint32_t>(i));
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::uint32_t u = queue[head];
      for (const std::uint32_t v : rows.row(u)) {
        // Since x never enters the queue, no path runs through it, which has the same effect as
        // deleting it from the rows.
        if (v == x || dist[v] != kUnreached) continue;
        dist[v] = dist[u] + 1;
        queue.push_back(v);
      }
    }
    for (std::uint64_t j = i + 1; j < n; ++j) {
      if (j == x) continue;
      // One missing pair settles the answer. The arrays may be left half used, because each source
      // resets them.
      if (dist[j] == kUnreached) return std::numeric_limits<double>::infinity();
      total = total + static_cast<double>(dist[j]);
    }
  }
  return total;
}

double vitality(const CompactRows& rows, double whole, std::uint64_t x, std::vector<std::uint64_t>& dist,
                std::vector<std::uint32_t>& queue) {
  const double without = wiener_without(rows, x, dist, queue);
  // Handled before the subtraction, as +inf minus +inf would be NaN when the whole graph is not
  // connected either. In the path a-b-c the whole sum is 4: removing a leaves 1 and gives 3, while
  // removing b splits the graph and gives -inf.
  if (without == std::numeric_limits<double>::infinity()) return -std::numeric_limits<double>::infinity();
  return whole - without;
}

}  // namespace

std::vector<double> closeness_vitality_kernel(const qvx_classes::Graph& g) {
  const CompactRows rows = compact_rows(g);
  const std::uint64_t n = rows.node_count();
  std::vector<double> out(n, 0.0);
  if (n < 2) return out;
  const double whole = wiener_index_bfs(g).value;
  std::vector<std::uint64_t> dist(n);
  std::vector<std::uint32_t> queue;
  queue.reserve(n);
  for (std::uint64_t x = 0; x < n; ++x) out[x] = vitality(rows, whole, x, dist, queue);
  return out;
}

double closeness_vitality_of_index(const qvx_classes::Graph& g, std::uint64_t x) {
  const CompactRows rows = compact_rows(g);
  const std::uint64_t n = rows.node_count();
  // Checked before the small-graph return, so an empty graph fails for every x.
  if (x >= n) qvx::internal_failure("index out of bounds");
  if (n < 2) return 0.0;
  std::vector<std::uint64_t> dist(n);
  std::vector<std::uint32_t> queue;
  queue.reserve(n);
  return vitality(rows, wiener_index_bfs(g).value, x, dist, queue);
}

std::vector<std::uint64_t> barycenter_kernel(const IndexRowVectors& rows) {
  const std::uint64_t n = rows.size();
  std::vector<std::uint64_t> stamp(n, 0);
  std::vector<std::uint64_t> dist(n, 0);
  std::vector<std::uint64_t> queue;
  queue.reserve(n);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sums;
  std::uint64_t minimum = std::numeric_limits<std::uint64_t>::max();
  for (std::uint64_t v = 0; v < n; ++v) {
    // Marks start at 1 because the stamps start at 0. An entry of dist is valid only where its
    // stamp equals the current mark.
    const std::uint64_t mark = v + 1;
    stamp[v] = mark;
    dist[v] = 0;
    queue.clear();
    queue.push_back(v);
    std::uint64_t sum = 0;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::uint64_t u = queue[head];
      sum += dist[u];  // below n per node, so below n^2 < 2^64 per source
      for (const std::uint64_t w : rows[u]) {
        if (w >= n) qvx::internal_failure("index out of bounds");
        if (stamp[w] == mark) continue;
        stamp[w] = mark;
        dist[w] = dist[u] + 1;
        queue.push_back(w);
      }
    }
    // A partial sum would look too small and could win the minimum. If no source reaches every
    // node, the result is empty.
    if (queue.size() != n) continue;
    sums.emplace_back(v, sum);
    minimum = std::min(minimum, sum);
  }
  std::vector<std::uint64_t> out;
  // The minimum is final only after the last source, hence this second pass. The path 0-1-2 has
  // sums 3, 2, 3 and yields {1}.
  for (const auto& [v, s] : sums)
    if (s == minimum) out.push_back(v);
  return out;
}

}  // namespace qvx::algo
