#pragma once
// Closeness vitality (the Wiener index of the graph minus that of the graph without the node,
// over unordered pairs by hop count) and the barycenter (the nodes of least distance sum) of an
// undirected, unweighted graph. Pure native code; run with the interpreter lock released.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/components/blocks.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// Every node's vitality in node order: -inf when the graph without it is not connected, +inf
// when only the whole graph is not; 0.0 for a single node. Complexity: O(|V|^2 (|V| + |E|)).
std::vector<double> closeness_vitality_kernel(const qvx_classes::Graph& g);

// The vitality of the node at dense index x. Complexity: O(|V| (|V| + |E|)).
double closeness_vitality_of_index(const qvx_classes::Graph& g, std::uint64_t x);

// The dense indices of the nodes whose distance sum is least, in node order, ties kept; sources
// whose search misses a node are left out. Complexity: O(|V| (|V| + |E|)).
std::vector<std::uint64_t> barycenter_kernel(const IndexRowVectors& rows);

}  // namespace qvx::algo
