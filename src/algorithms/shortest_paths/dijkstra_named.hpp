#pragma once
// The name-keyed multi-source Dijkstra search over a Graph store, which reports itself (algorithm
// name, complexity claim, work counters and, while the calling thread collects witnesses, a
// complexity witness), and the single-source path search built on it. Nodes come back by their
// canonical keys. Its state is that of the index-keyed search (it grows with what the search
// reaches; settle order and witness bytes are those of whole-graph arrays).
//
// Weights follow `dijkstra_edge_weight`: +inf edges are left out, and the first unusable weight
// read ends the search with the edge reported. No visit trace is pushed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "algorithms/shortest_paths/unweighted_records.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

struct SettledName {
  std::string node;
  double distance;
  friend bool operator==(const SettledName&, const SettledName&) = default;
};

struct SettledPredecessor {
  std::string node;
  std::optional<std::string> predecessor;  // none exactly for the sources
  friend bool operator==(const SettledPredecessor&, const SettledPredecessor&) = default;
};

// Both lists hold every settled node once, in settle order, the sources first.
struct NamedSettled {
  std::vector<SettledName> distances;
  std::vector<SettledPredecessor> predecessors;
  std::optional<UnusableEdge> unusable;  // set: the search stopped at this edge (dense indices)
};

// Sources the store does not hold, and repeated ones, are skipped. Counters: nodes given a finite
// distance, row entries scanned, peak heap length. Witness: one decision per relaxation (the node
// lowered from, then the lowered node's previous predecessor, or the node itself when it had none).
// Complexity: O((V + E) log V) for the part of the graph within reach.
KernelOutput<NamedSettled> multi_source_dijkstra_kernel(const qvx_classes::Graph& g,
                                                        std::span<const std::string> sources, std::string_view weight);

// The search from one source: distance records and path records (source first, each path from
// the source to the node), both in settle order; both empty when the store lacks the source.
struct SingleSourceSearch {
  std::vector<SettledName> distances;
  std::vector<SourcePathRecord> paths;
  std::optional<UnusableEdge> unusable;
};
// Complexity: O((V + E) log V + sum of path lengths).
SingleSourceSearch single_source_dijkstra_search(const qvx_classes::Graph& g, std::string_view source,
                                                 std::string_view weight);

// The settled entries of those two searches (each parent settled before its child), for results
// built from parents by dense index: the witnessed search of a Graph (its witness recorded) and
// the directed search below. Complexity: as the searches, without the path records.
SingleSourceSettled single_source_dijkstra_settled_witnessed(const qvx_classes::Graph& g, std::string_view source,
                                                             std::string_view weight);
SingleSourceSettled single_source_dijkstra_settled_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                            std::string_view weight);

// One least-weight path per node reached from `source` over a DiGraph's successor rows, read from
// a CSR snapshot whose weights are all read before the search starts: an unusable weight anywhere
// in the graph is reported (and nothing searched), +inf edges are left out. No cutoff, trace or
// integral flag. Complexity: O(E + (V + E) log V + sum of path lengths).
SingleSourceSearch single_source_dijkstra_paths_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                         std::string_view weight);

}  // namespace qvx::algo
