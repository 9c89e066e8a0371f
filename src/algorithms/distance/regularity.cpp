/*
 * Checks whether neighbour counts in a graph depend only on the distance between two nodes. The
 * distance-regular test and the parameter lists both count, for a node v at distance k from a
 * source, the neighbours of v one step farther (b) and one step nearer (c). The test compares the
 * counts during the searches and keeps one row of distances, while the lists need the diameter
 * first and so keep the full matrix. The strongly regular test uses no distances, only marked
 * rows.
 */
#include "algorithms/distance/regularity.hpp"

#include <limits>
#include <unordered_set>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/components/components.hpp"
#include "algorithms/distance/bitpar.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();

// Hop distances from s into `dist` (n entries), rows in row order.
void hops_from(const CompactRows& rows, std::uint64_t s, std::uint64_t* dist, std::vector<std::uint32_t>& queue) {
  const std::uint64_t n = rows.node_count();
  // The queue is left holding exactly the reached nodes, so a caller can compare its size with n
  // to detect a graph that is not connected.
  std::fill(dist, dist + n, kUnreached);
  queue.clear();
  dist[s] = 0;
  queue.push_back(static_cast<std::uint32_t>(s));
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t u = queue[head];
    for (const std::uint32_t v : rows.row(u)) {
      if (dist[v] != kUnreached) continue;
      dist[v] = dist[u] + 1;
      queue.push_back(v);
    }
  }
}

// Table entry k set to `value` when unset; false when it holds another value.
bool agree(std::vector<std::optional<std::uint64_t>>& table, std::uint64_t k, std::uint64_t value) {
  // The table grows as larger distances turn up. The optional keeps "not seen yet" apart from a
  // real count of 0, which b takes at the largest distance.
  if (k >= table.size()) table.resize(k + 1);
  if (!table[k]) {
    table[k] = value;
    return true;
  }
  return *table[k] == value;
}

}  // namespace

bool is_distance_regular_kernel(const qvx_classes::Graph& g) {
  // This has to come first: it makes every distance below finite, and so usable as a table index.
  // For kUnreached, k + 1 in agree would wrap to 0.
  if (!bfs_is_connected(g).value) return false;
  const CompactRows rows = compact_rows(g);
  const std::uint64_t n = rows.node_count();
  if (n < 2) return true;
  std::vector<std::uint64_t> dist(n);
  std::vector<std::uint32_t> queue;
  queue.reserve(n);
  std::vector<std::optional<std::uint64_t>> b_table, c_table;
  for (std::uint64_t s = 0; s < n; ++s) {
    hops_from(rows, s, dist.data(), queue);
    for (std::uint64_t v = 0; v < n; ++v) {
      const std::uint64_t k = dist[v];
      std::uint64_t b = 0, c = 0;
      for (const std::uint32_t w : rows.row(v)) {
        // In a 4-cycle the counts (b, c) are (2, 0) at distance 0, (1, 1) at 1 and (0, 2) at 2
        // from every source. A path of three nodes fails, as b at distance 0 is 1 for an end and 2
        // for the middle.
        if (dist[w] == k + 1) ++b;
        if (k >= 1 && dist[w] + 1 == k) ++c;
      }
      if (!agree(b_table, k, b)) return false;
      if (k >= 1 && !agree(c_table, k, c)) return false;
    }
  }
  return true;
}

bool is_strongly_regular_kernel(const qvx_classes::Graph& g) {
  const CompactRows rows = compact_rows(g);
  const std::uint64_t n = rows.node_count();
  if (n < 2) return true;
  const std::size_t degree = rows.row(0).size();
  for (std::uint64_t u = 1; u < n; ++u)
    if (rows.row(u).size() != degree) return false;
  std::vector<std::uint8_t> mark(n, 0);
  std::optional<std::uint64_t> lambda, mu;
  for (std::uint64_t m = 0; m < n; ++m) {
    for (const std::uint32_t v : rows.row(m)) mark[v] = 1;
    for (std::uint64_t k = m + 1; k < n; ++k) {
      std::uint64_t common = 0;
      for (const std::uint32_t w : rows.row(k)) common += mark[w];
      // The reference picks which count this pair must match, and the first pair of each kind sets
      // it. A 5-cycle gives lambda 0 and mu 1. A complete graph never sets mu and still passes.
      std::optional<std::uint64_t>& slot = mark[k] ? lambda : mu;
      if (!slot) slot = common;
      else if (*slot != common) return false;
    }
    // Only the marks of row m are undone, so the array is all zero again for the next node.
    for (const std::uint32_t v : rows.row(m)) mark[v] = 0;
  }
  return true;
}

std::optional<std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>> global_parameters_kernel(
    const qvx_classes::Graph& g) {
  const CompactRows rows = compact_rows(g);
  const std::uint64_t n = rows.node_count();
  using Lists = std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>;
  if (n == 0) return Lists{};
  // Must stay ahead of the n * n allocation.
  check_dense_block_fits(n, n, sizeof(std::uint64_t), "global_parameters: distance matrix too large");
  std::vector<std::uint64_t> dist(n * n);
  std::vector<std::uint32_t> queue;
  queue.reserve(n);
  std::uint64_t diameter = 0;
  for (std::uint64_t s = 0; s < n; ++s) {
    std::uint64_t* row = dist.data() + s * n;
    hops_from(rows, s, row, queue);
    if (queue.size() < n) return std::nullopt;
    for (std::uint64_t v = 0; v < n; ++v) diameter = std::max(diameter, row[v]);
  }
  Lists out;
  std::unordered_set<std::uint64_t> bs, cs;
  for (std::uint64_t k = 0; k <= diameter; ++k) {
    bs.clear();
    cs.clear();
    for (std::uint64_t u = 0; u < n; ++u) {
      const std::uint64_t* du = dist.data() + u * n;
      for (std::uint64_t v = 0; v < n; ++v) {
        if (du[v] != k) continue;
        std::uint64_t b = 0, c = 0;
        for (const std::uint32_t w : rows.row(v)) {
          if (k < diameter && du[w] == k + 1) ++b;
          if (k >= 1 && du[w] + 1 == k) ++c;
        }
        bs.insert(b);
        cs.insert(c);
      }
    }
    // Each set holds the distinct counts seen at distance k, so a second element means that two
    // pairs disagree.
    if (bs.size() > 1 || cs.size() > 1) return std::nullopt;
    // A shortest path of diameter length has prefixes of every smaller length, so each k has a
    // pair. A 4-cycle yields (2, 1, 0) and (0, 1, 2), a single node (0) and (0).
    out.first.push_back(bs.empty() ? 0 : *bs.begin());
    out.second.push_back(cs.empty() ? 0 : *cs.begin());
  }
  return out;
}

}  // namespace qvx::algo
