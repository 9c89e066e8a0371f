#pragma once
// The single-pair Dijkstra searches. Each runs from a source until the target is final (nodes
// farther away are never expanded), on per-node state that stays hashed while the search touches
// few nodes of a large graph, with a binary heap of 24-byte entries (distance, push counter,
// node) popping the smallest distance and, among equal distances, the earlier push. A relaxation
// or a staleness test counts a difference only beyond 1e-12. Neighbours are offered in row order.
//
// Weights follow `dijkstra_edge_weight`: a +inf edge is skipped, and the first unusable weight the
// search reads ends it with that edge as the outcome (the search refuses only what it reads).
// No Python object is touched: the entry points run these with the interpreter lock released.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/shortest_paths/path_length.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// An edge the search read and could not use, by dense indices of the store searched, in the
// direction the search read it.
struct UnusableEdge {
  std::uint64_t u;
  std::uint64_t v;
};

// A path found: dense indices of the store searched, source first; its length as the search
// compared it with the exact integer sum beside it.
struct PairPath {
  std::vector<std::uint32_t> nodes;
  PathLength length;
};

struct PairOutcome {
  std::optional<PairPath> path;          // none: no path (or the trace refused a push)
  std::optional<UnusableEdge> unusable;  // set: the search stopped at this edge, `path` is none
};

// How a Graph's rows are ordered for the search: the store's own order, or that of a weight-only
// copy built from the store's canonical edge walk (see `WorkingCopyWeightRows`).
enum class PairRowOrder : std::uint8_t { Stored, WorkingCopy };

// The searches of `dijkstra_path` and of the weighted single-pair dispatch: counters nodes
// discovered (the source and every node whose distance first became finite), edges scanned (row
// entries of the expanded nodes), largest heap length. The undirected one records a complexity
// witness (Dijkstra) on the calling thread, feeding each relaxation; its claim is
// "O(|V|^2 + |E|)" on its early exits (an endpoint not in the store: counters 0, 0, 0; source
// equal to target: 1, 0, 1) and "O(|E| log |V|)" after a search. They push no visit trace.
KernelOutput<PairOutcome> dijkstra_shortest_path(const qvx_classes::Graph& g, std::string_view source,
                                                 std::string_view target, std::string_view weight,
                                                 PairRowOrder order = PairRowOrder::Stored);
KernelOutput<PairOutcome> dijkstra_shortest_path_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                          std::string_view target, std::string_view weight);

// The target-early-exit searches of the length and path entries: each expanded node (final, not
// the target) is pushed to the visit trace just before its row is read; a refused push ends the
// search with no path and no witness. A witness (Dijkstra) feeds each node made final. An endpoint
// not in the store gives no path; source equal to target the one-node path of length 0.
PairOutcome dijkstra_to_target(const qvx_classes::Graph& g, std::string_view source, std::string_view target,
                               std::string_view weight);
PairOutcome dijkstra_to_target_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                        std::string_view target, std::string_view weight);
// ---- dijkstra_shortest_path_length_directed ----
// The directed target-early-exit search of the length entries: the trace pushes of
// `dijkstra_to_target_directed`, no witness.
PairOutcome dijkstra_shortest_path_length_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                   std::string_view target, std::string_view weight);
// (end of dijkstra_shortest_path_length_directed)
// The same over a MultiGraph's own rows, each pair weighing its lightest parallel edge; no trace,
// no witness.
PairOutcome multigraph_dijkstra_to_target(const qvx_classes::MultiGraph& g, std::string_view source,
                                          std::string_view target, std::string_view weight);

}  // namespace qvx::algo
