#pragma once
// The unweighted all-pairs searches: one stamped breadth-first search per source over one
// compressed picture of the rows (read once per call), for hop counts, for the trees that give one
// shortest path per pair, and for every shortest path of every pair. Pure native code, no Python
// object; everything runs with the interpreter lock released.

#include <cstdint>
#include <optional>
#include <vector>

#include "algorithms/shortest_paths/unweighted_paths.hpp"
#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// A reached node and its hop count from the record's source.
struct HopCount {
  std::uint32_t node;
  std::uint32_t hops;
  friend bool operator==(const HopCount&, const HopCount&) = default;
};

// The nodes one source reaches, in discovery order: the source first with 0, then every node at
// the moment it is first reached; held at its exact size.
struct LengthsRecord {
  std::uint64_t source;
  std::vector<HopCount> reached;
  friend bool operator==(const LengthsRecord&, const LengthsRecord&) = default;
};

// One search from `source` on the scratch (made for n nodes) under the cutoff (kNoCutoff: none);
// stops as soon as every node is reached. A source or row entry of n or more, or offsets out of
// order, is a broken picture (internal failure). Complexity: O(reached nodes + their entries).
LengthsRecord stamped_bfs_lengths_from_source(StampedBfsScratch& scratch, const CsrPicture& rows,
                                              std::uint64_t source, std::optional<std::uint64_t> cutoff);

// Whether all_pairs_bfs_lengths splits its sources over the worker pool: n >= 128, the cutoff is
// not 0 and n x entries >= 262144 (the product saturating).
bool all_pairs_bfs_uses_pool(std::uint64_t n, std::uint64_t entries, std::optional<std::uint64_t> cutoff);

// The records of the sources 0..n-1 in source order, sequentially with one scratch or split over
// the pool with one scratch per split; the records are the same for any number of workers.
// Complexity: O(n x (n + m)) time, the records' size in memory.
std::vector<LengthsRecord> all_pairs_bfs_lengths(const CsrPicture& rows, std::uint64_t n,
                                                 std::optional<std::uint64_t> cutoff);

// The forward rows of a store (adjacency rows, successor rows of a directed store) read into one
// compressed picture. Complexity: O(n + m).
CsrPicture node_csr_picture(const qvx_classes::Graph& g);
CsrPicture node_csr_picture(const qvx_classes::DiGraph& g);

// all_pairs_bfs_lengths over a store's forward rows, in dense source order.
std::vector<LengthsRecord> all_pairs_shortest_path_length_kernel(const qvx_classes::Graph& g,
                                                                 std::optional<std::uint64_t> cutoff);
std::vector<LengthsRecord> all_pairs_shortest_path_length_kernel(const qvx_classes::DiGraph& g,
                                                                 std::optional<std::uint64_t> cutoff);

// The breadth-first tree of one source: (parent, child) per reached node but the source, in
// discovery order; the path of a node runs through its first discoverer (index_paths_of_tree
// spells the paths out).
struct SourceTree {
  std::uint64_t source;
  TreeEdges edges;
};

// The trees of the sources 0..n-1 in order, sequentially with one stamp scratch.
// Complexity: O(n x (n + m)) time, 16 bytes per reached pair.
std::vector<SourceTree> all_pairs_bfs_paths(const CsrPicture& rows, std::uint64_t n,
                                            std::optional<std::uint64_t> cutoff);

// Every shortest path from one source to each node it reaches (the source excepted), targets in
// discovery order. A target's paths are grouped by the predecessor they arrive through, the
// predecessors in the order they left the queue, each group in that predecessor's own order.
struct AllShortestPathsRecord {
  std::uint64_t source;
  std::vector<std::pair<std::uint32_t, std::vector<std::vector<std::uint32_t>>>> targets;
};

// The records of the sources 0..n-1 in order. The output has no bound (it can grow exponentially
// with n on ladder-like graphs); running out of memory throws std::bad_alloc.
std::vector<AllShortestPathsRecord> all_pairs_all_shortest_paths(const CsrPicture& rows, std::uint64_t n);

}  // namespace qvx::algo
