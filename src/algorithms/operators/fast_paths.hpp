#pragma once
// The edge lists of the products, line graphs, corona, rooted and modular products and the
// Mycielskian step that the entry points build their results from. Every list names nodes by
// position in the result's node list (a product node (i, j) is i * nH + j), so the entries spend
// nothing per edge but index arithmetic and the batch insert. Every list is sized in checked
// arithmetic first: a list the machine cannot hold is a MemoryError, never a wrapped size.

#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "algorithms/operators/operators.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_map.hpp"

namespace qvx::algo {

enum class ProductKind : std::uint8_t { Cartesian = 0, Tensor = 1, Strong = 2, Lexicographic = 3 };

// a * b and a + b, the largest value when they overflow (a reservation of it then fails checked).
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept;
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept;
// Raises MemoryError (naming `what`) unless `count` cells of `cell_bytes` fit the machine's memory.
void check_cells_fit(std::uint64_t count, std::uint64_t cell_bytes, const char* what);

// Every edge of an undirected store once as (a, b), b >= a, by a in node order, each a's pairs in
// its row order; a self-loop once as (a, a). Complexity: O(n + row entries).
IndexPairs row_edge_pairs(const qvx_classes::Graph& g);
// Every arc (a, b), a in node order, each a's successors in row order. Complexity: O(n + m).
IndexPairs row_arc_pairs(const qvx_classes::DiGraph& g);

// The product's edges by product-node positions, in the order the product's kind lists them.
// Complexity: O(product edges).
IndexPairs product_edge_positions(const qvx_classes::Graph& g, const qvx_classes::Graph& h, ProductKind kind);
IndexPairs product_edge_positions(const qvx_classes::DiGraph& g, const qvx_classes::DiGraph& h, ProductKind kind);

// A line graph: `entries` are its nodes (the operand's edges as dense pairs, in the order that
// becomes its node order), `edges` its edges by entry positions. Complexity: O(n + m + result edges).
struct LineGraphPlan {
  IndexPairs entries;
  IndexPairs edges;
};
LineGraphPlan line_graph_plan(const qvx_classes::Graph& g);
LineGraphPlan line_graph_plan(const qvx_classes::DiGraph& g);

// Corona product over the node list g's nodes (positions 0 .. nG-1) then the product nodes
// (nG + i * nH + j): g's edges (its self-loops kept), then per node of g its copy of h (h's
// self-loops kept) and its joins. Complexity: O(|E(g)| + nG (|E(h)| + nH)).
IndexPairs corona_edge_positions(const qvx_classes::Graph& g, const qvx_classes::Graph& h);
// Rooted product over the product nodes: the copies of h (self-loops kept), then g's edges between
// root copies (a loop of g at its root copy). Complexity: O(nG |E(h)| + |E(g)|).
IndexPairs rooted_edge_positions(const qvx_classes::Graph& g, const qvx_classes::Graph& h, std::uint64_t root);
// Modular product over the product nodes, from two adjacency byte matrices.
// Complexity: O(nG^2 + nH^2 + nG^2 nH^2 / 4).
IndexPairs modular_edge_positions(const qvx_classes::Graph& g, const qvx_classes::Graph& h);
// One Mycielski step over the nodes 0 .. 2n: M's edges, the two shadow passes, the apex edges.
// Complexity: O(n + m).
IndexPairs mycielskian_edges(const qvx_classes::Graph& m);

// ---- with the factors' edge attributes (deep copies of the inheriting edge's map) ----

using AttrEdgeList = std::vector<std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>>;

// Cartesian (layer edges, then per node of g the copy of h) or lexicographic (join edges, then the
// copies with h's edge outermost) product edges, each with its factor edge's map. The undirected
// lexicographic batch, the largest, is sized once in checked arithmetic.
// Complexity: O(product edges) plus the map copies.
AttrEdgeList product_attr_edges(const qvx_classes::Graph& g, const qvx_classes::Graph& h, ProductKind kind);
AttrEdgeList product_attr_edges(const qvx_classes::DiGraph& g, const qvx_classes::DiGraph& h, ProductKind kind);
// The corona product's edges (positions as corona_edge_positions lists them): the copies of h's
// edges, self-loops included, carry their maps; g's edges and the joins carry none.
AttrEdgeList corona_attr_edges(const qvx_classes::Graph& g, const qvx_classes::Graph& h);

}  // namespace qvx::algo
