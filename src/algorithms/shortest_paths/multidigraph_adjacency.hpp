#pragma once
// The least-weight successor adjacency of a MultiDiGraph store and the one process-wide entry that
// keeps the adjacency built last. Every ordered pair with keyed edges is one row entry holding the
// least weight over its parallel edges under the strict keyed reading; a graph with any edge that
// reading rejects has no adjacency (its searches read the keyed storage instead).
//
// The adjacency is immutable once built and shared by reference counting: a search keeps the one
// it was handed alive while another thread replaces the entry. The entry's mutex is held only to
// compare or replace, never while building. No Python object is touched.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "classes/store_fwd.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/dijkstra_weight.hpp"

namespace qvx_classes {
class KeyedCell;
}

namespace qvx::algo {

// The strict reading of one keyed edge: a missing key 1, a truth value 1 or 0, an int of at least 0
// and a finite float of at least 0 are accepted; a negative number, NaN, an infinite float, a text
// (whatever it holds) and a nested map are rejected (none).
std::optional<qvx::runtime::DijkstraWeight> keyed_edge_weight(const qvx::runtime::AttrMap& attrs,
                                                              std::string_view key) noexcept;

// The least weight of one pair's keyed edges in key order: the first accepted edge, replaced only
// by a strictly smaller value, its integral flag kept with it. None when any edge is rejected or
// the pair holds none. Complexity: O(keys of the pair).
std::optional<qvx::runtime::DijkstraWeight> keyed_pair_least_weight(const qvx_classes::KeyedCell& cell,
                                                                    std::string_view key) noexcept;

struct MultiDiGraphWeightedAdjacency {
  MultiDiGraphWeightedAdjacency() = default;
  MultiDiGraphWeightedAdjacency(const MultiDiGraphWeightedAdjacency&) = delete;
  MultiDiGraphWeightedAdjacency& operator=(const MultiDiGraphWeightedAdjacency&) = delete;

  std::vector<std::string> names;  // live node names in slot order: position = dense index
  std::unordered_map<std::string_view, std::uint32_t> index;  // views into `names`
  std::vector<std::uint64_t> offsets{0};                      // row i: entries[offsets[i], offsets[i+1])
  std::vector<WeightedRowEntry> entries;                      // distinct successors in row order

  std::uint64_t node_count() const noexcept { return names.size(); }
  std::optional<std::uint32_t> index_of(std::string_view name) const {
    auto it = index.find(name);
    if (it == index.end()) return std::nullopt;
    return it->second;
  }
  std::span<const WeightedRowEntry> row(std::uint64_t i) const noexcept {
    return {entries.data() + offsets[i], entries.data() + offsets[i + 1]};
  }
};

using SharedWeightedAdjacency = std::shared_ptr<const MultiDiGraphWeightedAdjacency>;

// The adjacency of `g` under `weight`, read through the store's dense successor snapshot; null when
// a pair's edges are rejected or a successor pair holds no keyed edge. A build that gives up frees
// what it made. Complexity: O(nodes + keyed edges).
SharedWeightedAdjacency build_multidigraph_weighted_adjacency(const qvx_classes::MultiDiGraph& g,
                                                              std::string_view weight);

// What the binding state adds to the store's own counters for the entry's key: the state's
// process-wide serial, its two mutation counters, and whether live edge dicts hold writes that no
// sync has pushed into the store yet.
struct MultiDiGraphCacheStamp {
  std::uint64_t graph_serial = 0;
  std::uint64_t nodes_seq = 0;
  std::uint64_t edges_seq = 0;
  bool edges_dirty = false;
};

// The adjacency for `g` and `weight`: the process-wide entry when all seven parts of its key (the
// serial, the live node count, the store revision, the two counters, the keyed edge count, the
// weight key) are equal, else a new build that replaces the entry. Null while `edges_dirty` is
// set, when the build gives up (the entry then stays as it was; the refused key is remembered
// beside it, so asking again unchanged costs no second build) or when memory runs out.
// Complexity: O(1) on a hit, a build otherwise.
SharedWeightedAdjacency cached_multidigraph_weighted_adjacency(const qvx_classes::MultiDiGraph& g,
                                                               const MultiDiGraphCacheStamp& stamp,
                                                               std::string_view weight);

}  // namespace qvx::algo
