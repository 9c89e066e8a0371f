#pragma once
// Row collectors shared by the projections and the kernels: the neighbour rows of the two multigraph
// stores by name (what the projections use to order their rows like the source's), and the index
// rows of a Graph store in dense indices.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "classes/row_table.hpp"

namespace qvx_classes {

class Graph;
class MultiGraph;
class MultiDiGraph;

// A node's key and its distinct neighbours' keys in row order.
using NeighborRow = std::pair<std::string, std::vector<std::string>>;
using NeighborRows = std::vector<NeighborRow>;

struct DirectedNeighborRows {
  NeighborRows successors;
  NeighborRows predecessors;
};

// One row per node in node order. Complexity: O(nodes + distinct neighbour entries).
NeighborRows multigraph_neighbor_rows(const MultiGraph& g);
// Successor rows of every live node in node order, then its predecessor rows.
// Complexity: O(slots + row entries).
DirectedNeighborRows multidigraph_neighbor_rows(const MultiDiGraph& g);

// Rows 0 .. n-1 in dense node indices; rows past the last node are empty. Without holes a row is a
// copy of the slot's row in 64-bit entries; with holes it comes from the dense-order row table (built
// on first use). Complexity: O(n + row entries), plus the dense-row build while the table has holes.
std::vector<std::vector<std::uint64_t>> collect_adjacency_index_rows(const Graph& g, std::uint64_t n);
// The same rows as views into the store, nothing copied: the slot rows themselves without holes,
// else the dense-order row table. Valid while the store is not mutated (kernels hold it borrowed).
// Complexity: O(n), plus the dense-row build while the table has holes.
std::vector<RowSpan> dense_adjacency_rows(const Graph& g);

}  // namespace qvx_classes
