#pragma once
// The spanning trees of an undirected store in order of total weight, by splitting the tree set
// into partitions (edges forced in or kept out) held in a `PartitionQueue` keyed by the weight of
// each partition's best tree, found by Kruskal's rule under the partition.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

struct EnumeratedTrees {
  std::vector<std::string> names;  // the store's live nodes in node order
  // Each tree's edges as dense (u, v) pairs, u < v, in the order the tree's own store lists them
  // (node-major, rows in insertion order), which is the edge order of the graph made from it.
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> trees;
};

// At most `max_count` trees. No nodes or one node: one tree without edges. A disconnected store:
// one forest, Kruskal's (`kruskal_mst`, with its witness, or `kruskal_max_st`). A connected one:
// its spanning trees, lightest first when `minimum` (else heaviest first), equal totals in the
// order the partition scheme and the queue give them. Weights as the partition kernel reads them;
// a NaN weight anywhere in a connected store gives no tree (callers refuse one first).
// Complexity: O(n + m log m) to start, then O(n (n + m)) per tree.
EnumeratedTrees enumerate_spanning_trees(const qvx_classes::Graph& g, std::string_view weight, bool minimum,
                                         std::uint64_t max_count);

}  // namespace qvx::algo
