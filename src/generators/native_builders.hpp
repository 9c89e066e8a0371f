#pragma once
// Whole-graph builders for the plain integer shapes of the lattice, caveman, r-ary tree and circular
// ladder generators: every pair comes from index arithmetic and goes into the store in one batch.
// Tuple-named nodes carry the repr of their int tuple, "(i, j)", as their name.

#include <cstdint>
#include <string>

#include "generators/generators.hpp"

namespace qvx::gen {

using qvx::runtime::CompatibilityMode;

// "(i, j)"
std::string pair_name(std::uint64_t i, std::uint64_t j);

// Columns 0..n, rows 0..2m+1, less the two corners without a hexagon. Refuses a node count beyond
// 64 bits (ValueError) before anything is allocated. Complexity: O(m n).
qvx_classes::Graph hexagonal_lattice_store(CompatibilityMode mode, std::uint64_t m, std::uint64_t n);
// Columns 0..ceil(n/2), rows 0..m, less the right-hand column's odd rows when n is odd. Complexity: O(m n).
qvx_classes::Graph triangular_lattice_store(CompatibilityMode mode, std::uint64_t m, std::uint64_t n);
// l cliques of k nodes on 0..lk-1. ValueError when a count overflows. Complexity: O(l k^2).
qvx_classes::Graph caveman_store(CompatibilityMode mode, std::uint64_t l, std::uint64_t k);
// The breadth-first numbered r-ary tree on 0..n-1. Hardened mode above 100000 nodes fails closed
// ("full_rary_tree"); n beyond i64 is a ValueError. Complexity: O(n).
qvx_classes::Graph full_rary_tree_store(CompatibilityMode mode, std::uint64_t r, std::uint64_t n);

// Two n-cycles joined by rungs (k, n+k); n <= 1 fails closed; hardened mode gates n at 50000.
// Complexity: O(n).
GraphReport circular_ladder_graph_kernel(RuntimePolicy& policy, std::uint64_t n);

}  // namespace qvx::gen
