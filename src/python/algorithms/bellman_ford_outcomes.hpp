#pragma once
// What the Bellman-Ford entry points share: their error values, the store a call searches, and the
// naming of a run's refused edge while that store is still there.

#include <optional>
#include <string_view>

#include "algorithms/shortest_paths/bellman_ford.hpp"
#include "classes/store_fwd.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// RodozezUUnbounded "Negative cycle detected." (the single-source and all-pairs text; the
// single-pair entries say "Negative cost cycle detected.").
qvx::Error negative_cycle_error();
// RuntimeError: the store searched lacks a node the graph has.
qvx::Error bellman_ford_source_missing_error();

// The store a Bellman-Ford call searches: a DiGraph's own store or a MultiDiGraph's least-weight
// projection, a Graph's own store or a MultiGraph's least-weight projection. Exactly one is set;
// a projection is owned here and dropped with it.
struct BellmanFordStore {
  ProjectedStore<qvx_classes::Graph> undirected;
  ProjectedStore<qvx_classes::DiGraph> directed;

  static BellmanFordStore of(GraphRef& g, std::string_view weight);
  const qvx_classes::NodeTable& nodes() const;
  // f(const Graph&) or f(const DiGraph&).
  template <class F>
  decltype(auto) visit(F&& f) const {
    if (directed) return f(*directed);
    return f(*undirected);
  }
};

// The refused edge of a run, named by the store it ran on.
std::optional<UnusableWeightReport> unusable_report(const qvx_classes::Graph& s,
                                                    const std::optional<qvx::algo::UnusableEdge>& e,
                                                    std::string_view weight);
std::optional<UnusableWeightReport> unusable_report(const qvx_classes::DiGraph& s,
                                                    const std::optional<qvx::algo::UnusableEdge>& e,
                                                    std::string_view weight);

// The errors every Bellman-Ford entry raises after its run, in this order: the refused edge's
// ValueError, then RodozezUUnbounded with `cycle_text` for a negative cycle.
void raise_run_failure(const GraphRef& g, const std::optional<UnusableWeightReport>& unusable, bool negative_cycle,
                       std::string_view weight, const char* cycle_text);

}  // namespace qvx::python
