#pragma once
// The two-ended breadth-first search between two nodes as path steps: each node of the path with
// the node through whose row it was reached, so that the entry point can show every node as the
// object that row holds for it. One search serves the four stores and `bidirectional_bfs_path`.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

// One node of the path, in path order (dense node indices).
struct BidirectionalPathStep {
  bool has_parent;
  std::uint64_t parent;  // the node through whose row this one is shown (none for a side's root)
  std::uint64_t node;
  // false: the parent is this node's predecessor on the path and shows it from its successor (or
  // adjacency) row; true: the parent is its successor on the path and shows it from its
  // predecessor (or adjacency) row.
  bool backward;
};

using BidirectionalPath = std::optional<std::vector<BidirectionalPathStep>>;

// The steps of one path with the fewest edges from `source` to `target` (none: no path, or either
// is not a node). Each round expands one whole level of a side, the smaller frontier (the source's
// on a tie); rows are read in row order and the first neighbour already reached by the other side
// ends the search. Directed stores: successor rows on the source's side, predecessor rows on the
// target's. Multigraph rows hold each neighbour once, however many parallel edges join them (a
// MultiGraph's cached integer rows, a MultiDiGraph's compressed snapshot).
// Complexity: O(n + m) time; a byte per node and side, links hashed while few nodes are reached.
BidirectionalPath bidirectional_shortest_path_kernel(const qvx_classes::Graph& g, std::string_view source,
                                                     std::string_view target);
BidirectionalPath bidirectional_shortest_path_kernel_directed(const qvx_classes::DiGraph& g,
                                                              std::string_view source, std::string_view target);
BidirectionalPath bidirectional_shortest_path_multigraph(const qvx_classes::MultiGraph& g, std::string_view source,
                                                         std::string_view target);
BidirectionalPath bidirectional_shortest_path_multidigraph(const qvx_classes::MultiDiGraph& g,
                                                           std::string_view source, std::string_view target);

}  // namespace qvx::algo
