#pragma once
// The searched graph and the per-method bodies of the shortest_path dispatcher. A body takes the
// searched graph and node names and runs exactly one kernel (or one chain of them for the
// Bellman-Ford walk) without the interpreter lock; what went wrong is carried back by name and
// raised once the lock is held again.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/unweighted_records.hpp"
#include "classes/store_fwd.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/graph_ref/graph_ref.hpp"

namespace qvx::python {

enum class PathMethod : std::uint8_t { Unweighted, Dijkstra, BellmanFord, Unknown };

// The method a call runs: `method` counts only with a weight, compared byte for byte.
PathMethod path_method(const std::optional<std::string_view>& weight, std::string_view method);

// The native graph one call searches: a Graph's or DiGraph's own store; a multigraph's simple
// snapshot without a weight, its least-weight projection for the weight key with one (for
// Bellman-Ford parallel edges compete with negative weights as weights). Exactly one
// of the two is set; a projection lives as long as the last copy of this value.
struct SearchedGraph {
  std::shared_ptr<ProjectedStore<qvx_classes::Graph>> undirected;
  std::shared_ptr<ProjectedStore<qvx_classes::DiGraph>> directed;

  bool is_directed() const noexcept { return directed != nullptr; }
  std::uint64_t node_count() const;
  std::uint64_t edge_count() const;
  std::vector<std::string_view> live_names() const;
};

SearchedGraph searched_graph(GraphRef& g, const std::optional<std::string_view>& weight, PathMethod method);

// What stopped a weighted body, by name (made without the lock).
struct BodyFailure {
  std::optional<UnusableWeightReport> unusable;
  bool negative_cycle = false;

  bool failed() const noexcept { return negative_cycle || unusable.has_value(); }
};

// Raises the failure's error (ValueError naming the edge, RodozezUUnbounded for a negative cycle);
// nothing when there is none.
void raise_body_failure(const GraphRef& g, const BodyFailure& f, std::string_view weight);

struct PairPathResult {
  std::optional<std::vector<std::string>> path;  // names, source first; none: no path
  BodyFailure failure;
};

struct SourceRecordsResult {
  std::vector<algo::SourcePathRecord> records;
  BodyFailure failure;
};

// The bodies run without the lock; `method` is not Unknown (the caller raised that). The weight
// is set for the weighted methods.
PairPathResult shortest_path_between_nogil(const SearchedGraph& g, const std::string& source,
                                           const std::string& target, std::string_view weight, PathMethod method);
SourceRecordsResult shortest_path_from_source_nogil(const SearchedGraph& g, const std::string& start,
                                                    std::string_view weight, PathMethod method);

// The Bellman-Ford arms of the two bodies (shortest_path_bellman.cpp).
PairPathResult bellman_ford_between(const SearchedGraph& g, const std::string& source, const std::string& target,
                                    std::string_view weight);
SourceRecordsResult bellman_ford_from_source(const SearchedGraph& g, const std::string& start,
                                             std::string_view weight);

}  // namespace qvx::python
