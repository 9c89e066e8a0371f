#pragma once
// The clique of greatest total node weight, by branch and bound over sorted neighbour rows (memory
// that grows with n + m; a MemoryError names what could not be built).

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
// plus its candidates' positive weights (a NaN sum never cuts), so the result is the heaviest
// clique whatever the signs. `weights` by dense index.
// Complexity: O(n + m log m) for the rows, O(n + m) memory, exponential search in the worst case;
// an explicit stack, so no clique size exhausts the call stack.
WeightedClique max_weight_clique_kernel(const qvx_classes::Graph& g, const std::vector<double>& weights);

}  // namespace qvx::algo
