#pragma once
// The branching kernel on dense ids, for the callers inside the family that have them already.

#include <cstdint>
#include <vector>

#include "algorithms/common/partition_queue.hpp"

namespace qvx::algo::detail {

struct DenseBranchingEdge {
  std::uint32_t source;
  std::uint32_t target;
  double weight;
  PartitionStatus partition;
};

// As edmonds_branching_keys over the nodes 0..n-1 (every endpoint below n) with each edge's
// position as its key: the positions of the chosen edges, ascending. `distinct_pairs`: no two
// edges share a (source, target) pair, as in a simple store.
std::vector<std::uint32_t> edmonds_branching_dense(std::uint32_t n, const std::vector<DenseBranchingEdge>& edges,
                                                   bool distinct_pairs = false);

}  // namespace qvx::algo::detail
