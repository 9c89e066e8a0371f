#pragma once
// The edges of an undirected store once each, in adjacency order: the path searches and the
// weighted matchings both list edges this way.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

// For every node u in node order, for every neighbour v in u's row in row order, (u, v) unless v
// came before u in node order; a self-loop once, at its place in its node's row.
// Complexity: O(n + m).
std::vector<std::pair<std::uint64_t, std::uint64_t>> undirected_index_edges_in_adjacency_order(
    const qvx_classes::Graph& g);
// The same as pairs of owned node keys.
std::vector<std::pair<std::string, std::string>> undirected_edges_in_adjacency_order(const qvx_classes::Graph& g);

}  // namespace qvx::algo
