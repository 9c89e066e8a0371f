#pragma once
// The named graphs: deterministic families over unsigned parameters and the fixed small graphs.
// Every kernel builds a fresh store in mode strict and touches no Python object, so it runs without
// the interpreter lock. A parameter the family refuses throws qvx::Error (GraphError) with the
// family's text, checked in the family's order before anything is built; a size beyond 64-bit
// arithmetic is refused the same way, naming the parameter, and one beyond memory is a MemoryError.
// Node names are decimal texts (integer families) or the canonical keys of the strs a text family
// shows ("0,1" is stored as "str:3:0,1"), so that the str a caller sees finds its node.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "classes/graph_store.hpp"

namespace qvx::gen::named {

using qvx_classes::Graph;
using U64 = std::uint64_t;

// ---- grids, ladders, hypercubes and Sudoku graphs (lattices.cpp) ----
// `str_names` (when not null) is set to whether the names are str keys ("str:3:0,1", two or more
// dimensions, at least one point), rather than decimal texts or none.
// Complexity: O(N d) for N points in d dimensions.
Graph grid_graph_kernel(std::span<const U64> dim, bool* str_names = nullptr);
// Complexity: O(m n).
Graph grid_2d_graph_kernel(U64 m, U64 n, bool* str_names = nullptr);
// Complexity: O(n) each.
Graph ladder_graph_kernel(U64 n);
Graph circular_ladder_graph_kernel(U64 n);
// Complexity: O(n 2^n).
Graph hypercube_graph_kernel(U64 n);
// One insert per offered pair. Complexity: O(n^6).
Graph sudoku_graph_kernel(U64 n);

// ---- trees and the Dorogovtsev-Goltsev-Mendes graph (trees.cpp) ----
// Complexity: O(N) for N nodes each.
Graph balanced_tree_kernel(U64 r, U64 h);
Graph binomial_tree_kernel(U64 n);
Graph full_rary_tree_kernel(U64 r, U64 n);
// The same stores (nodes, edges, rows, revision) with the edges in one batch record instead of one
// record each: for a caller that drops the store's records (a Python result takes a fresh policy).
Graph binomial_tree_batch_recorded(U64 n);
Graph full_rary_tree_batch_recorded(U64 r, U64 n);
// Complexity: O(3^n).
Graph dorogovtsev_goltsev_mendes_graph_kernel(U64 n);

// ---- composites: cliques joined by paths, wheels, multipartite graphs (composites.cpp) ----
// Complexity: O(N + E) for N nodes and E edges each.
Graph barbell_graph_kernel(U64 n1, U64 n2);
Graph lollipop_graph_kernel(U64 m, U64 n);
Graph tadpole_graph_kernel(U64 m, U64 n);
Graph windmill_graph_kernel(U64 k, U64 n);
Graph ring_of_cliques_kernel(U64 num_cliques, U64 clique_size);
Graph wheel_graph_kernel(U64 n);
// Complexity: O(n^2).
Graph turan_graph_kernel(U64 n, U64 r);
Graph complete_bipartite_graph_kernel(U64 n1, U64 n2);
Graph complete_multipartite_graph_kernel(std::span<const U64> block_sizes);

// ---- algebraic families (algebraic.cpp) ----
// Complexity: O(q^2).
Graph paley_graph_kernel(U64 q);
// Complexity: O(C(n, k)^2 k).
Graph kneser_graph_kernel(U64 n, U64 k);
// Complexity: O(n |offsets|).
Graph circulant_graph_kernel(U64 n, std::span<const U64> offsets);
// Complexity: O(n) each.
Graph generalized_petersen_graph_kernel(U64 n, U64 k);
Graph chordal_cycle_graph_kernel(U64 n);

// ---- the fixed small graphs (fixed_graphs.cpp) ----
// In the module's order of these functions.
inline constexpr std::array<std::string_view, 24> kFixedGraphNames{
    "bull_graph",          "chvatal_graph",       "cubical_graph",         "desargues_graph",
    "diamond_graph",       "dodecahedral_graph",  "frucht_graph",          "heawood_graph",
    "house_graph",         "house_x_graph",       "icosahedral_graph",     "krackhardt_kite_graph",
    "moebius_kantor_graph", "octahedral_graph",   "pappus_graph",          "petersen_graph",
    "sedgewick_maze_graph", "tetrahedral_graph",  "truncated_cube_graph",  "truncated_tetrahedron_graph",
    "tutte_graph",         "hoffman_singleton_graph", "null_graph",        "trivial_graph"};
// The graph kFixedGraphNames[which] names. Complexity: O(its size).
Graph fixed_graph_kernel(std::size_t which);

}  // namespace qvx::gen::named
