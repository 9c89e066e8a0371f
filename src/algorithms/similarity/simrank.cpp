// SimRank iteration over position lists.

#include "algorithms/similarity/simrank.hpp"

#include <cmath>
#include <utility>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/traversal/detail.hpp"

namespace qvx::algo::similarity {

namespace {

using Lists = std::vector<std::vector<std::uint64_t>>;

// Copies each row into a plain list of positions, so that iterate is the same for neighbours and
// predecessors.
template <class Rows>
Lists lists_of(const Rows& rows, std::uint64_t n) {
  Lists out(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto r = rows.row(i);
    out[i].assign(r.begin(), r.end());
  }
  return out;
}

std::vector<double> identity(std::uint64_t n) {
  std::vector<double> m(n * n, 0.0);
  for (std::uint64_t i = 0; i < n; ++i) m[i * n + i] = 1.0;
  return m;
}

// Each round computes next from old alone, so the order of pairs does not matter. The diagonal
// stays 1 from identity, and a node with an empty list keeps 0 against every other node. For two
// nodes whose only neighbour is the same x, total is old[x][x] = 1 and the value equals
// importance_factor, 0.9 by default.
std::vector<double> iterate(const Lists& nb, const SimRankParams& p) {
  const std::uint64_t n = nb.size();
  // The factor 2 covers old and next, which are alive together. The check has to come before the
  // first identity call, which allocates n * n doubles.
  check_dense_block_fits(n, n, 2 * sizeof(double), "SimRank similarity matrices too large");
  std::vector<double> old = identity(n);
  // Handled apart because the loop tests its limit only after a full round.
  if (p.max_iterations == 0) return old;
  for (std::uint64_t it = 0;; ++it) {
    std::vector<double> next = identity(n);
    for (std::uint64_t a = 0; a < n; ++a) {
      if (nb[a].empty()) continue;
      for (std::uint64_t b = a + 1; b < n; ++b) {
        if (nb[b].empty()) continue;
        double total = 0.0;
        for (const std::uint64_t x : nb[a]) {
          const double* row = old.data() + x * n;
          for (const std::uint64_t y : nb[b]) total = total + row[y];
        }
        // Averages over all neighbour pairs: with lists of 2 and 3 entries and a factor of 0.9 the
        // scale is 0.9 / 6 = 0.15. Both sizes are nonzero here thanks to the skips above.
        const double scale =
            p.importance_factor / (static_cast<double>(nb[b].size()) * static_cast<double>(nb[a].size()));
        const double value = scale * total;
        next[a * n + b] = value;
        next[b * n + a] = value;
      }
    }
    double diff = 0.0;
    for (std::uint64_t k = 0; k < n * n; ++k) {
      const double d = std::fabs(old[k] - next[k]);
      if (d > diff) diff = d;  // a NaN difference compares false and is skipped
    }
    old = std::move(next);
    // Convergence is judged by the largest single change, strictly below the tolerance, so a
    // tolerance of 0 always runs max_iterations rounds.
    if (diff < p.tolerance || it + 1 == p.max_iterations) return old;
  }
}

}  // namespace

std::vector<double> simrank_similarity_kernel(const qvx_classes::Graph& g, const SimRankParams& p) {
  const std::uint64_t n = g.node_table().live_count();
  return iterate(lists_of(detail::IndexRows(g.node_table(), g.row_table()), n), p);
}

std::vector<double> simrank_similarity_kernel_directed(const qvx_classes::DiGraph& g, const SimRankParams& p) {
  const std::uint64_t n = g.node_table().live_count();
  return iterate(lists_of(detail::IndexRows(g.node_table(), g.pred_rows()), n), p);
}

// Runs the full matrix iteration and reads one entry, so asking for many pairs is cheaper through
// the kernel. A position outside the graph yields 0.0.
double simrank_pair_similarity(const qvx_classes::Graph& g, std::uint64_t source, std::uint64_t target,
                               const SimRankParams& p) {
  const std::uint64_t n = g.node_table().live_count();
  if (source >= n || target >= n) return 0.0;
  return simrank_similarity_kernel(g, p)[source * n + target];
}

}  // namespace qvx::algo::similarity
