// The sampled average clustering, drawing as the interpreter's `random.Random(seed)` does: all node
// draws first (`random() * n`, truncated), then per drawn node two row entries by `sample(row, 2)`:
// the pool method up to 21 entries, the selection-set method from 22.

#include <cmath>
#include <new>

#include "algorithms/clustering/clustering.hpp"
#include "algorithms/clustering/sample_pair.hpp"
#include "algorithms/common/dense_block.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"
#include "runtime/python_random.hpp"

namespace qvx::algo {

double approx_average_clustering_kernel(const qvx_classes::Graph& g, std::uint64_t trials, std::uint64_t seed) {
  check_dense_block_fits(trials, 1, sizeof(std::uint64_t), "approx_average_clustering: too many trials");
  std::vector<std::uint64_t> drawn;
  try {
    drawn.resize(static_cast<std::size_t>(trials));
  } catch (const std::bad_alloc&) {
    qvx::throw_error(ErrorKind::Memory, "approx_average_clustering: too many trials");
  }
  runtime::PythonRandom rng(seed);
  const std::uint64_t n = g.node_table().live_count();
  const double nd = static_cast<double>(n);
  for (std::uint64_t& v : drawn) v = static_cast<std::uint64_t>(rng.random() * nd);
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::uint64_t hits = 0;
  for (const std::uint64_t v : drawn) {
    const auto row = rows.row(v);
    const std::uint64_t m = row.size();
    if (m < 2) continue;
    const auto [j0, j1] = detail::sample_two_positions(rng, m);
    const std::uint64_t first = row[j0], second = row[j1];
    for (const auto x : rows.row(second))
      if (x == first) {
        ++hits;
        break;
      }
  }
  return static_cast<double>(hits) / static_cast<double>(static_cast<std::int64_t>(trials));
}

}  // namespace qvx::algo
