#pragma once
// The Bellman-Ford searches: a first-in-first-out queue of nodes whose distance improved, each
// node's outgoing row relaxed when it leaves the queue, negative weights taken as they are and a
// negative cycle reachable from the source detected (a node put back into the queue as often as
// there are nodes). The rows walked are a Graph's adjacency rows or a DiGraph's successor rows;
// the multigraphs are searched on their least-weight projections.
//
// Per-node state lives in NodeStateMaps (a search that reaches a corner of a large graph pays for
// that corner), each reached node's weighted row is read from the store once per run, attributes
// by edge-store position, and no node name is touched while relaxing (names only for witnesses and
// the named results).
//
// Weights follow `bellman_ford_edge_weight`: +inf edges are left out of the rows, and the first
// unusable weight read ends the search with that edge reported. An improvement must beat the
// known distance by more than 1e-12 (absolute); an exact tie only joins the node's predecessor
// list. A node whose recorded predecessor still waits in the queue is dropped when it leaves the
// queue: that predecessor's turn will improve it again. No Python object is touched: the entry
// points run these with the interpreter lock released.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "algorithms/shortest_paths/unweighted_records.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

__extension__ using SignedWeightTotal = __int128;

// One entry of a node's weighted row: the neighbour's dense index, the edge's weight, and whether
// the weight is an integer (then `exact` is that integer).
struct BellmanFordRowEntry {
  std::uint64_t neighbor;
  double weight;
  std::int64_t exact;
  bool integral;
};

// Appends one entry per usable entry of `node`'s row (adjacency row; successor row for the
// directed form, the edge read as (node, neighbour)) in row order after what `row` holds, +inf
// edges left out. Returns the first unusable edge met, the row then holding the entries before
// it. A node past the end of the rows appends nothing.
// Complexity: O(row length) attribute lookups.
std::optional<UnusableEdge> append_weighted_row(const qvx_classes::Graph& g, std::uint64_t node,
                                                std::string_view weight, std::vector<BellmanFordRowEntry>& row);
std::optional<UnusableEdge> append_weighted_row_directed(const qvx_classes::DiGraph& g, std::uint64_t node,
                                                         std::string_view weight,
                                                         std::vector<BellmanFordRowEntry>& row);

enum class BellmanFordStop : std::uint8_t {
  Exhausted,      // the queue ran empty: the distances are final
  NegativeCycle,  // a negative cycle is reachable from the source
  TraceFull,      // the visit trace refused a push
  Unusable,       // an edge's weight cannot be used (`unusable`)
  NoSource,       // the source is not a node of the store
};

// One run. `entries` hold every reached node in first-discovery order, the source first: distance,
// dense index, parent (the node whose relaxation last lowered the distance; kNoSettledParent for
// the source unless a cycle through it lowered its distance) and whether every weight on the
// parent chain is integral; `exact` the exact integer distance of each integral entry. What a
// stopped run had reached is kept, but only an exhausted run's distances are shortest.
struct BellmanFordRun {
  std::vector<SettledEntry> entries;
  std::vector<SignedWeightTotal> exact;
  // With `predecessors` asked for: per entry, the node of the last improvement followed by every
  // node that later offered exactly the same distance (for the source: the nodes that did).
  std::vector<std::vector<std::uint32_t>> predecessors;
  BellmanFordStop stop = BellmanFordStop::Exhausted;
  std::optional<UnusableEdge> unusable;
  std::uint32_t source = kNoSettledParent;

  bool negative_cycle() const noexcept { return stop == BellmanFordStop::NegativeCycle; }
};

struct BellmanFordOptions {
  bool predecessors = false;  // fill BellmanFordRun::predecessors
};

// The search from `source` (a canonical key). Counters: nodes discovered (the source and each node
// that first got a finite distance), edges scanned (row entries examined), widest queue (1 at the
// start). A source that is no node gives an empty run (stop NoSource) and counters 0. The
// undirected form records a complexity witness ("n_m") on the calling thread for every run,
// feeding each improving relaxation (improved node's key, then its new parent's); the directed
// form records none. Each node whose row is read for the first time is pushed to the visit trace
// first; a refused push ends the run.
// Complexity: O(|V| * |E|).
KernelOutput<BellmanFordRun> bellman_ford_shortest_paths(const qvx_classes::Graph& g, std::string_view source,
                                                         std::string_view weight, BellmanFordOptions options = {});
KernelOutput<BellmanFordRun> bellman_ford_shortest_paths_directed(const qvx_classes::DiGraph& g,
                                                                  std::string_view source, std::string_view weight,
                                                                  BellmanFordOptions options = {});

// The same search from a dense index below the store's node count, without counters: the settled
// entries of the length entry points. `bellman_ford_settled_entries` records no witness;
// `bellman_ford_spfa_lengths` records the "n_m" witness on both forms.
// Complexity: O(|V| * |E|).
BellmanFordRun bellman_ford_settled_entries(const qvx_classes::Graph& g, std::uint32_t source,
                                            std::string_view weight);
BellmanFordRun bellman_ford_settled_entries_directed(const qvx_classes::DiGraph& g, std::uint32_t source,
                                                     std::string_view weight);
BellmanFordRun bellman_ford_spfa_lengths(const qvx_classes::Graph& g, std::uint32_t source, std::string_view weight);
BellmanFordRun bellman_ford_spfa_lengths_directed(const qvx_classes::DiGraph& g, std::uint32_t source,
                                                  std::string_view weight);

// The dense indices of the path from the run's source to `node` by parent links, source first;
// none when `node` was not reached or the walk does not reach the source within as many steps as
// the run reached nodes (a run cut short may leave its parents in a loop).
// Complexity: O(path length) expected.
std::optional<std::vector<std::uint32_t>> bellman_ford_parent_path(const BellmanFordRun& run, std::uint32_t node);

// Named results of one run: distances (key, distance) and path records (key, keys from the
// source) of every reached node in first-discovery order. Set instead: `negative_cycle`, or
// `unusable` (indices of the store searched). A source that is no node gives empty lists.
struct BellmanFordFailure {
  bool negative_cycle = false;
  std::optional<UnusableEdge> unusable;

  bool failed() const noexcept { return negative_cycle || unusable.has_value(); }
};

struct BellmanFordNamedPaths : BellmanFordFailure {
  std::vector<std::pair<std::string, double>> distances;  // filled by the distances forms only
  std::vector<SourcePathRecord> paths;
};

// Complexity: O(|V| * |E| + sum of the path lengths).
BellmanFordNamedPaths bellman_ford_distances_and_paths(const qvx_classes::Graph& g, std::string_view source,
                                                  std::string_view weight);
BellmanFordNamedPaths bellman_ford_distances_and_paths_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                           std::string_view weight);
BellmanFordNamedPaths bellman_ford_search(const qvx_classes::Graph& g, std::string_view source, std::string_view weight);
BellmanFordNamedPaths bellman_ford_search_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                              std::string_view weight);
// The undirected single-source kernel of `single_source_bellman_ford`.
inline BellmanFordNamedPaths single_source_bellman_ford_kernel(const qvx_classes::Graph& g, std::string_view source,
                                                          std::string_view weight) {
  return bellman_ford_distances_and_paths(g, source, weight);
}

// The paths from every node, one record (source key, its paths) per live node in node order; a
// negative cycle or an unusable edge met from any source ends the sweep with nothing else kept.
struct AllPairsBellmanFordPaths : BellmanFordFailure {
  std::vector<std::pair<std::string, std::vector<SourcePathRecord>>> sources;
};

// Complexity: O(|V|^2 * |E| + sum of the path lengths).
AllPairsBellmanFordPaths all_pairs_bellman_ford_search(const qvx_classes::Graph& g, std::string_view weight);
AllPairsBellmanFordPaths all_pairs_bellman_ford_search_directed(const qvx_classes::DiGraph& g,
                                                                std::string_view weight);
// The undirected sweep of `all_pairs_bellman_ford_path`.
inline AllPairsBellmanFordPaths all_pairs_bellman_ford_path_kernel(const qvx_classes::Graph& g,
                                                                   std::string_view weight) {
  return all_pairs_bellman_ford_search(g, weight);
}

}  // namespace qvx::algo
