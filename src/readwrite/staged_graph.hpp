#pragma once
// Staged reads: the walk order a reader's fresh store would give its edges, computed without the
// store, and the store filled from a staged graph for the callers that want one.

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "readwrite/engine.hpp"

namespace qvx::io {

using StagedEdge = std::tuple<std::uint64_t, std::uint64_t, AttrMap>;

// The edges of a fresh Graph of `n` nodes filled with `edges` in their order
// (extend_index_attr_edges_unrecorded), in its canonical walk: each edge once as (lower, higher),
// grouped by the lower endpoint, within a group in order of first appearance; a repeat (either
// orientation) merged into its first appearance as the store merges it. `may_repeat` false: the
// caller promises distinct pairs. Complexity: O(n + edges), stable counting by endpoint.
std::vector<StagedEdge> undirected_walk_order(std::vector<StagedEdge>&& edges, std::size_t n, bool may_repeat);
// The same with `counts` (one per edge, each its map's entry count or 0xFF) carried along: on return
// it holds one per edge of the walk, a merged edge's the count of its merged map (or 0xFF).
std::vector<StagedEdge> undirected_walk_order(std::vector<StagedEdge>&& edges, std::size_t n, bool may_repeat,
                                              std::vector<std::uint8_t>& counts);
// An entry count as the staged counts hold it: 0xFF for 255 or more.
inline std::uint8_t staged_map_count(std::size_t size) noexcept {
  return size < 0xFF ? static_cast<std::uint8_t>(size) : std::uint8_t{0xFF};
}

// The same for a fresh DiGraph and distinct (source, target) pairs: the source-major walk, grouped
// by source, within a group in the given order. Complexity: O(n + edges).
std::vector<StagedEdge> directed_walk_order(std::vector<StagedEdge>&& edges, std::size_t n);

// Moves a staged graph into its report's store (which must hold no node), as the reader's own fill
// would have left it: nodes with their maps, then the edges; the store's policy is kept as it was.
void fill_store_from_staged(ReadReport<qvx_classes::Graph>& report);
void fill_store_from_staged(ReadReport<qvx_classes::DiGraph>& report);

}  // namespace qvx::io
