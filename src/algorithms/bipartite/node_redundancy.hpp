#pragma once
// The pair counts behind the bipartite node-redundancy coefficient; the caller divides.

#include <cstdint>
#include <span>
#include <vector>

namespace qvx::algo {

struct RedundancyOverlap {
  std::uint64_t overlap;  // neighbour pairs {u, w} of the node sharing a neighbour other than it
  std::uint64_t deg;      // the length of the node's row
  friend bool operator==(const RedundancyOverlap&, const RedundancyOverlap&) = default;
};

// One entry per row of `rows` (row i: the dense indices of node i's neighbours in row order). Each
// unordered pair of row positions a < b counts once. An entry naming no row is an internal failure,
// raised before any counting.
// Complexity: O(sum over v of sum over u in N(v) of (|N(u)| + sum of |N(w)| over the later w in N(v)))
// time, worst case O(sum of deg(v)^2 * max degree); O(n) extra space (one byte per node).
std::vector<RedundancyOverlap> node_redundancy_overlaps(std::span<const std::span<const std::uint64_t>> rows);
// The same over 32-bit rows, as the stores keep them.
std::vector<RedundancyOverlap> node_redundancy_overlaps(std::span<const std::span<const std::uint32_t>> rows);
std::vector<RedundancyOverlap> node_redundancy_overlaps(std::span<const std::vector<std::uint64_t>> rows);

}  // namespace qvx::algo
