#pragma once
// The single-source Dijkstra search: settles the nodes of one simple store in order of distance
// from a source (outgoing edges only on a DiGraph), with an optional cutoff on tentative
// distances, and returns one record per settled node. Per-node state lives in NodeStateMaps (a
// near search of a huge graph touches a handful of entries), one row buffer is reused for every
// expanded node, and rows and attribute maps are read in place.
//
// Weights follow `dijkstra_edge_weight`: +inf edges are left out of the rows, and the first
// unusable weight read ends the search with that edge reported (what was settled until then is
// kept). Each expanded node is pushed to the visit trace first; a refused push ends the search.
// No Python object is touched and no witness is recorded.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "algorithms/shortest_paths/path_length.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

inline constexpr std::uint32_t kNoSettledParent = 0xFFFFFFFFu;

// One neighbour of a row: its dense index, the edge's weight, integral flag and exact integer.
struct WeightedRowEntry {
  std::uint64_t neighbor;
  double weight;
  std::uint64_t exact;  // the integer weight when integral
  bool integral;
};

// Clears `row` and fills it with the usable entries of `node`'s row (adjacency row; successor row
// for the directed form) in row order, +inf edges left out. Returns the first unusable edge met,
// the row then holding the entries before it; none otherwise. A node past the end leaves it empty.
// Complexity: O(row length) attribute lookups.
std::optional<UnusableEdge> collect_weighted_row(const qvx_classes::Graph& g, std::uint64_t node,
                                                 std::string_view weight, std::vector<WeightedRowEntry>& row);
std::optional<UnusableEdge> collect_weighted_row_directed(const qvx_classes::DiGraph& g, std::uint64_t node,
                                                          std::string_view weight, std::vector<WeightedRowEntry>& row);

// One settled node: final distance, dense index, the node from which the distance was last lowered
// (kNoSettledParent for the source), and whether every weight on that parent chain is integral.
struct SettledEntry {
  double distance;
  std::uint32_t node;
  std::uint32_t parent;
  bool integral;
};
static_assert(sizeof(SettledEntry) == 24);

// An integral settled entry whose float distance is not its exact integer length (sums past 2^53).
struct ExactSettledLength {
  std::uint64_t position;  // in `entries`
  WeightTotal exact;
};

struct SingleSourceSettled {
  std::vector<SettledEntry> entries;  // settle order, the source first
  std::uint32_t source = 0;
  std::vector<ExactSettledLength> exact;  // ascending positions
  std::optional<UnusableEdge> unusable;   // set: the search stopped at this edge
};

// The search from `source` (a canonical key); none when the store lacks it. A cutoff (when
// `has_cutoff`) skips tentative distances above it; the source is settled whatever the cutoff, and
// a NaN cutoff cuts nothing. Properties: distances do not decrease along the entries; equal
// distances come in push order; each parent is settled before its child.
// Complexity: O((V + E) log V) for the part of the graph within reach.
std::optional<SingleSourceSettled> single_source_dijkstra_distances(const qvx_classes::Graph& g,
                                                                    std::string_view source, std::string_view weight,
                                                                    double cutoff, bool has_cutoff);
std::optional<SingleSourceSettled> single_source_dijkstra_distances_directed(const qvx_classes::DiGraph& g,
                                                                             std::string_view source,
                                                                             std::string_view weight, double cutoff,
                                                                             bool has_cutoff);

// The length of entry `position` with its exact integer beside the float.
PathLength settled_length(const SingleSourceSettled& settled, std::size_t position);

// Appends a settled node; an integral one whose float distance is not `exact_length` keeps that
// exact length beside it.
inline void push_settled_entry(SingleSourceSettled& out, const SettledEntry& e, WeightTotal exact_length) {
  if (e.integral && (e.distance >= 0x1p128 || static_cast<WeightTotal>(e.distance) != exact_length ||
                     static_cast<double>(exact_length) != e.distance))
    out.exact.push_back(ExactSettledLength{out.entries.size(), exact_length});
  out.entries.push_back(e);
}

// ---- single-target and multi-source searches ----
// The search of single_source_dijkstra_distances_directed run backwards from `target` over
// predecessor rows: an entry's distance is the length of a least-weight path from the node to the
// target, its parent the next node on that path. None when the store lacks the target.
// Complexity: O((V + E) log V) for the part of the graph that reaches the target.
std::optional<SingleSourceSettled> single_target_dijkstra_distances(const qvx_classes::DiGraph& g,
                                                                    std::string_view target, std::string_view weight,
                                                                    double cutoff, bool has_cutoff);

// The same search from every node of `sources` (dense indices, duplicates seeded once), all at 0
// and settled in list order; sources have no parent. With `target` the search ends as soon as the
// target settles (it is neither traced nor expanded). An empty list gives no entries; `source` of
// the result is the first source. State grows with what the search reaches.
// Complexity: O((V + E) log V) for the part of the graph within reach.
SingleSourceSettled multi_source_dijkstra_distances(const qvx_classes::Graph& g, std::span<const std::uint32_t> sources,
                                                    std::optional<std::uint32_t> target, std::optional<double> cutoff,
                                                    std::string_view weight);
SingleSourceSettled multi_source_dijkstra_distances_directed(const qvx_classes::DiGraph& g,
                                                             std::span<const std::uint32_t> sources,
                                                             std::optional<std::uint32_t> target,
                                                             std::optional<double> cutoff, std::string_view weight);
// (end of single-target and multi-source searches)

}  // namespace qvx::algo
