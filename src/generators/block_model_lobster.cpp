// The stochastic block model and the random lobster.

#include <array>
#include <cmath>

#include "generators/growth_models.hpp"
#include "runtime/error.hpp"
#include "runtime/mmix_lcg.hpp"

namespace qvx::gen {

void validate_block_matrix(std::size_t blocks, std::span<const std::vector<double>> p) {
  if (p.size() != blocks) qvx::throw_error(qvx::ErrorKind::Value, "'sizes' and 'p' do not match.");
  for (const auto& row : p) {
    if (row.size() != blocks) qvx::throw_error(qvx::ErrorKind::Value, "'p' must be a square matrix.");
    for (const double x : row)
      if (!(x >= 0.0 && x <= 1.0)) qvx::throw_error(qvx::ErrorKind::Value, "Entries of 'p' not in [0,1].");
  }
  for (std::size_t i = 0; i < blocks; ++i)
    for (std::size_t j = 0; j < blocks; ++j)
      if (std::fabs(p[i][j] - p[j][i]) > 1e-8) qvx::throw_error(qvx::ErrorKind::Value, "'p' must be symmetric.");
}

qvx_classes::Graph stochastic_block_model_kernel(std::span<const std::uint64_t> sizes,
                                                 std::span<const std::vector<double>> p, std::uint64_t seed) {
  std::uint64_t n = 0;
  for (const std::uint64_t s : sizes)
    if (__builtin_add_overflow(n, s, &n))
      qvx::throw_error(qvx::ErrorKind::Value, "the block sizes add up to more than 2^64 - 1 nodes");
  if (!runtime::graph_fits(n, 0)) qvx::throw_error(qvx::ErrorKind::Memory, "not enough memory to hold the nodes");
  // The block table is reserved first: a node count beyond memory costs nothing yet.
  std::vector<std::uint32_t> block;
  reserve_or_memory_error(block, n, "the block table");
  for (std::size_t b = 0; b < sizes.size(); ++b) block.insert(block.end(), sizes[b], static_cast<std::uint32_t>(b));
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  insert_or_memory_error([&] { g.extend_nodes_unrecorded(n); }, "the nodes");
  // r < p with r = q 2^-53 exactly is q < ceil(p 2^53): the test on the step's top 53 bits.
  std::vector<std::vector<std::uint64_t>> below(p.size());
  for (std::size_t i = 0; i < p.size(); ++i)
    for (const double x : p[i]) below[i].push_back(static_cast<std::uint64_t>(std::ceil(x * 0x1p53)));
  IndexPairs edges;
  qvx::runtime::MmixLcg lcg(seed);
  // Four lanes hold the next four states (the stride-4 step keeps them apart), so the
  // multiply-add chain of the stream no longer serialises the pairs.
  const std::array<qvx::runtime::MmixLcg::Jump, 4> jump = qvx::runtime::MmixLcg::jumps<4>();
  const std::uint32_t* const bl = block.data();
  runtime::InterruptTicker ticker;
  for (std::uint64_t u = 0; u < n; ++u) {
    ticker.advance(n - u);
    const std::uint64_t* const row = below[bl[u]].data();
    std::uint64_t v = u + 1;
    if (n - v >= 4) {
      const std::uint64_t x = lcg.state();
      std::uint64_t s0 = jump[0].apply(x), s1 = jump[1].apply(x), s2 = jump[2].apply(x), s3 = jump[3].apply(x);
      for (; n - v >= 4; v += 4) {
        // Joins are rare for most matrices: one test of all four first.
        const bool j0 = (s0 >> 11) < row[bl[v]], j1 = (s1 >> 11) < row[bl[v + 1]],
                   j2 = (s2 >> 11) < row[bl[v + 2]], j3 = (s3 >> 11) < row[bl[v + 3]];
        if (j0 | j1 | j2 | j3) {
          if (j0) edges.emplace_back(u, v);
          if (j1) edges.emplace_back(u, v + 1);
          if (j2) edges.emplace_back(u, v + 2);
          if (j3) edges.emplace_back(u, v + 3);
        }
        lcg.set_state(s3);
        s0 = jump[3].apply(s0);
        s1 = jump[3].apply(s1);
        s2 = jump[3].apply(s2);
        s3 = jump[3].apply(s3);
      }
    }
    for (; v < n; ++v)
      if ((lcg.next() >> 11) < row[bl[v]]) edges.emplace_back(u, v);
  }
  g.extend_index_edges_unrecorded(edges);
  return g;
}

LobsterGraph random_lobster_graph_kernel(std::uint64_t n, PythonRandom& rng, double p1, double p2) {
  p1 = std::fabs(p1);
  p2 = std::fabs(p2);
  if (p1 >= 1.0 || p2 >= 1.0)
    throw qvx_classes::FailClosed("random_lobster_graph", "Probability values for `p1` and `p2` must both be < 1.");
  const double g = static_cast<double>(n) * (2.0 * rng.random()) + 0.5;
  std::uint64_t length = 0;
  if (g >= 18446744073709551616.0)
    length = ~std::uint64_t{0};
  else if (g > 0.0)
    length = static_cast<std::uint64_t>(g);
  // The backbone alone is a path of `length` nodes.
  if (!runtime::graph_fits(length, length == 0 ? 0 : length - 1))
    qvx::throw_error(qvx::ErrorKind::Memory, "not enough memory to build the lobster backbone");
  LobsterGraph out;
  reserve_or_memory_error(out.edges, length == 0 ? 0 : length - 1, "the lobster backbone");
  for (std::uint64_t j = 0; j + 1 < length; ++j) out.edges.emplace_back(j, j + 1);
  if (length == 0) return out;
  std::uint64_t c = length - 1;
  // A NaN fails both tests, so it adds nothing.
  runtime::InterruptTicker ticker;
  for (std::uint64_t j = 0; j < length; ++j) {
    ticker.tick();
    while (rng.random() < p1) {
      const std::uint64_t leg = ++c;
      out.edges.emplace_back(j, leg);
      while (rng.random() < p2) {
        ++c;
        out.edges.emplace_back(leg, c);
      }
    }
  }
  out.nodes = c + 1;
  return out;
}

}  // namespace qvx::gen
