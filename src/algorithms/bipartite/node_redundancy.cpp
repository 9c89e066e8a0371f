// The overlap kernel of the bipartite node-redundancy coefficient.

#include "algorithms/bipartite/node_redundancy.hpp"

#include "runtime/error.hpp"

namespace qvx::algo {

std::vector<RedundancyOverlap> node_redundancy_overlaps(std::span<const std::vector<std::uint64_t>> rows) {
  // The views borrow the caller's rows, and this vector only has to live until the call below
  // returns.
  std::vector<std::span<const std::uint64_t>> views(rows.begin(), rows.end());
  return node_redundancy_overlaps(std::span<const std::span<const std::uint64_t>>(views));
}

namespace {

template <class Rows>
std::vector<RedundancyOverlap> overlaps_of_rows(Rows rows) {
  const std::size_t n = rows.size();
  // Every entry is checked first because the counting below uses entries unchecked as indices into
  // both mark and rows.
  for (const auto& row : rows)
    for (std::uint64_t x : row)
      if (x >= n) qvx::internal_failure("index rows hold valid node indices");

  std::vector<RedundancyOverlap> out(n, RedundancyOverlap{0, 0});
  // One mark per node, set for N(u) and cleared again before the next u, so it is reused throughout.
  std::vector<std::uint8_t> mark(n, 0);
  for (std::size_t v = 0; v < n; ++v) {
    const auto nv = rows[v];
    out[v].deg = nv.size();
    if (nv.size() < 2) continue;
    std::uint64_t count = 0;
    for (std::size_t a = 0; a + 1 < nv.size(); ++a) {
      const auto nu = rows[nv[a]];
      for (std::uint64_t x : nu)
        if (x != v) mark[x] = 1;
      for (std::size_t b = a + 1; b < nv.size(); ++b) {
        for (std::uint64_t y : rows[nv[b]]) {
          // One shared neighbour settles the pair; the break keeps further ones from counting it
          // again.
          if (mark[y]) {
            ++count;
            break;
          }
        }
      }
      // Clearing by row costs the length of the row rather than n. v was never marked, so
      // resetting it does no harm.
      for (std::uint64_t x : nu) mark[x] = 0;
    }
    out[v].overlap = count;
  }
  return out;
}

}  // namespace

std::vector<RedundancyOverlap> node_redundancy_overlaps(std::span<const std::span<const std::uint64_t>> rows) {
  return overlaps_of_rows(rows);
}

std::vector<RedundancyOverlap> node_redundancy_overlaps(std::span<const std::span<const std::uint32_t>> rows) {
  return overlaps_of_rows(rows);
}

}  // namespace qvx::algo
