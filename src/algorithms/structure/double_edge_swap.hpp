#pragma once
// Degree-preserving double edge swaps on an undirected simple store.

#include <cstdint>

#include "classes/graph_store.hpp"

namespace qvx::algo {

// nswap * max_tries, 2^64 - 1 when the product does not fit.
std::uint64_t swap_try_limit(std::uint64_t nswap, std::uint64_t max_tries) noexcept;

// Up to nswap swaps of two edges u-v, x-y (drawn from the store's canonical edge list by an MMIX
// linear congruential generator started at seed + 1) into u-x, v-y, each refused when the four
// names are not distinct or a new edge exists; at most swap_try_limit tries. Returns the swaps
// made. Complexity: O(m) per swap made (the edge list is rebuilt), O(1) expected per failed try.
std::uint64_t double_edge_swap_kernel(qvx_classes::Graph& g, std::uint64_t nswap, std::uint64_t max_tries,
                                      std::uint64_t seed);

}  // namespace qvx::algo
