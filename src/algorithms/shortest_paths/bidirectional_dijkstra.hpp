#pragma once
// The two-ended Dijkstra search between two nodes: one search grows from the source along edge
// directions, one from the target against them, one pop each in strict alternation (the source's
// side first; a stale pop uses up its side's turn), until a popped node is final on both sides.
// Relaxations and the choice of the meeting node are strict comparisons (an equal total keeps the
// meeting node found first). Push counters: the source 0, the target 1, then 2 upwards across
// both heaps.
//
// Weights follow `dijkstra_edge_weight`, as in the single-pair searches: a +inf edge is skipped and
// the first unusable weight read ends the search with that edge (named in its own direction).
// No Python object is touched: the entry point runs these with the interpreter lock released.

#include <cstdint>
#include <string_view>

#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "algorithms/shortest_paths/dijkstra_scratch.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

struct BidirectionalPathOutcome {
  enum class Kind : std::uint8_t {
    Found,            // pair.path holds the path, its length the best total
    NoPath,           // also: a search cut short by its visit trace, or stopped by pair.unusable
    Contradictory,    // a final distance beaten by a later one (cannot come from usable weights)
    EndpointMissing,  // the source or the target is not a node of the store
  };
  Kind kind = Kind::NoPath;
  PairOutcome pair;
};

// Over a Graph's adjacency rows, and over a DiGraph's successor rows (source side) and predecessor
// rows (target side). Each node a side makes final is pushed to the visit trace before its row is
// read; a refused push ends the search with no path. Source equal to target: the one-node path.
// Complexity: O((n + m) log n) time at worst; per-side state stays hashed while the search is local.
BidirectionalPathOutcome bidirectional_dijkstra_kernel(const qvx_classes::Graph& g, std::string_view source,
                                                       std::string_view target, std::string_view weight);
BidirectionalPathOutcome bidirectional_dijkstra_kernel_directed(const qvx_classes::DiGraph& g,
                                                                std::string_view source, std::string_view target,
                                                                std::string_view weight);
// Over a MultiGraph's cached integer rows (`int_adj_rows`: the current revision's rows, or rows
// built and published for it), each pair weighing its lightest parallel edge as
// `multigraph_min_edge_weight` chooses it. Pushes no visit trace. Per-side state lives in the
// thread's scratch: a warm thread allocates none per call.
BidirectionalPathOutcome multigraph_bidirectional_dijkstra_cached(const qvx_classes::MultiGraph& g,
                                                                  std::string_view source, std::string_view target,
                                                                  std::string_view weight);
// The thread's two-ended scratch (its source side) as the cached searches left it, for tests.
DijkstraScratchStats two_ended_dijkstra_scratch_stats() noexcept;

}  // namespace qvx::algo
