// The local-ratio vertex cover: each edge not yet covered charges the cheaper endpoint's remaining
// weight to both endpoints.

#include "algorithms/covering/covering.hpp"
#include "algorithms/covering/detail.hpp"

namespace qvx::algo {

std::vector<std::uint64_t> min_weighted_vertex_cover_kernel(const qvx_classes::Graph& g,
                                                            const std::vector<double>& weights) {
  const std::uint64_t n = g.node_table().live_count();
  const detail::IndexRows rows = detail::undirected_rows(g);
  std::vector<double> w = weights;
  std::vector<std::uint8_t> covered(n, 0);
  std::vector<std::uint64_t> cover;
  for (std::uint64_t k = 0; k < n; ++k)
    for (const auto entry : rows.row(k)) {
      const std::uint64_t f = entry;
      if (f < k || covered[k] || covered[f]) continue;
      // NaN on either side takes the second branch, as the comparison is false.
      if (w[k] <= w[f]) {
        covered[k] = 1;
        cover.push_back(k);
        w[f] -= w[k];
      } else {
        covered[f] = 1;
        cover.push_back(f);
        w[k] -= w[f];
      }
    }
  return cover;
}

}  // namespace qvx::algo
