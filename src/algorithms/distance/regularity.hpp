#pragma once
// Regularity tests of an undirected, unweighted graph from its hop distances: distance
// regularity, strong regularity and the intersection numbers (b-list, c-list) of a
// distance-regular graph. Pure native code; run with the interpreter lock released.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

// False for a graph that is not connected (so for one without nodes); stops at the first count
// that differs from an earlier one at the same distance. Complexity: O(|V| (|V| + |E|)).
bool is_distance_regular_kernel(const qvx_classes::Graph& g);

// Equal degrees and equal common-neighbour counts over adjacent (lambda) and non-adjacent (mu)
// pairs; connectivity is not looked at. Complexity: O(|V| (|V| + |E|)).
bool is_strongly_regular_kernel(const qvx_classes::Graph& g);

// (b-list, c-list) of D + 1 entries each, D the diameter; none when the graph is not connected or
// not distance-regular. The n x n distance matrix is checked to fit in memory first (a
// MemoryError otherwise). Complexity: O(|V|^2 D + |V| (|V| + |E|)) time, O(|V|^2) memory.
std::optional<std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>> global_parameters_kernel(
    const qvx_classes::Graph& g);

}  // namespace qvx::algo
