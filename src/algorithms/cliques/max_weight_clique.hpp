#pragma once
// The clique of greatest total node weight, by branch and bound over an n x n adjacency byte
// matrix (checked for room first: MemoryError when it cannot fit).

#include <cstdint>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

struct WeightedClique {
  std::vector<std::uint64_t> members;  // dense indices, ascending
  double weight = 0.0;
};

// Cliques are explored in lexicographic order of their ascending index lists; the first to reach
// the best weight is kept. A branch is cut on entry when the best weight is at least its weight
// plus its candidates' weights (a NaN sum never cuts). `weights` by dense index.
// Complexity: O(n^2) for the matrix, exponential search in the worst case; an explicit stack,
// so no clique size exhausts the call stack.
WeightedClique max_weight_clique_kernel(const qvx_classes::Graph& g, const std::vector<double>& weights);

}  // namespace qvx::algo
