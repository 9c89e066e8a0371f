#pragma once
// Structural tests of an undirected simple store in one pass over its rows by dense index: the
// two-colouring in discovery order, and the shapes of complete and complete bipartite graphs.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/graph_store.hpp"

namespace qvx::algo {

struct DiscoveryColouring {
  bool bipartite = true;
  // Dense indices in the order they were coloured: from each component's first node in node order
  // on, each node as it is first reached (a stack, last pushed first), then the isolated nodes in
  // node order. Empty when the graph is not bipartite.
  std::vector<std::uint64_t> order;
  // By dense index: 1 at an even distance from the component's first node, 0 at an odd one;
  // isolated nodes 0.
  std::vector<std::int8_t> colour;
};

// Stops at the first edge joining two nodes of one colour (a self-loop is one).
// Complexity: O(nodes + row entries) time, O(nodes) extra space.
DiscoveryColouring bipartite_discovery_colouring(const qvx_classes::Graph& g);

// Whether the store is a complete simple graph with at least one node: n(n - 1)/2 edges and every
// degree n - 1 (so no self-loop). Complexity: O(nodes + edges).
bool is_complete_simple_structure(const qvx_classes::Graph& g);

// The part sizes (a, b), a being the part of the first node, when the store is a connected complete
// bipartite graph with at least one edge; none otherwise. Complexity: O(nodes + row entries).
std::optional<std::pair<std::uint64_t, std::uint64_t>> complete_bipartite_part_sizes(const qvx_classes::Graph& g);

// The positions in `scan` (a row of dense indices) of the entries that `other` (another row) holds
// too, other than `skip_a` and `skip_b`, in row order. Entries must be below `n`. Uses a per-thread
// scratch of one byte per node, left clear. Complexity: O(|scan| + |other|) time.
std::vector<std::size_t> row_intersection_positions(qvx_classes::RowSpan scan, qvx_classes::RowSpan other,
                                                    std::uint64_t n,
                                                    std::uint64_t skip_a, std::uint64_t skip_b);

// Whether any edge's stored attribute map holds `key`. Complexity: O(edges * attributes) at worst.
bool any_stored_edge_map_has(const qvx_classes::Graph& g, std::string_view key);

}  // namespace qvx::algo
