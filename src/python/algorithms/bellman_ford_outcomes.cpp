/*
 * Picks the store a Bellman-Ford run searches and turns the run's failures into errors. The
 * unusable edge a run reports is first named against the searched store, then raised together with
 * the negative-cycle check in one place.
 */
#include "python/algorithms/bellman_ford_outcomes.hpp"

#include <string>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/dijkstra_outcomes.hpp"

namespace qvx::python {

namespace {

// Wraps the edge in an otherwise default pair outcome so that `named_outcome` can do the naming,
// and keeps only that part of the result. A run without an unusable edge gives nullopt.
template <class Store>
std::optional<UnusableWeightReport> report(const Store& s, const std::optional<qvx::algo::UnusableEdge>& e,
                                           std::string_view weight) {
  if (!e) return std::nullopt;
  qvx::algo::PairOutcome o;
  o.unusable = e;
  return named_outcome(s, std::move(o), weight).unusable;
}

}  // namespace

qvx::Error negative_cycle_error() { return qvx::Error(qvx::ErrorKind::GraphUnbounded, "Negative cycle detected."); }

qvx::Error bellman_ford_source_missing_error() {
  return qvx::Error(qvx::ErrorKind::Runtime, "Bellman-Ford source missing from its projection");
}

// Fills one of the two pointers, by direction; with both null there is nothing to search, which
// counts as an internal failure.
BellmanFordStore BellmanFordStore::of(GraphRef& g, std::string_view weight) {
  BellmanFordStore s;
  if (g.is_directed())
    s.directed = g.directed_weighted_negative(weight);
  else
    s.undirected = g.undirected_weighted_negative(weight);
  if (!s.directed && !s.undirected) qvx::internal_failure("a graph reference has a weighted store");
  return s;
}

const qvx_classes::NodeTable& BellmanFordStore::nodes() const {
  // The spelled-out return type matters: a deduced one would copy the table and leave the caller a
  // dangling reference.
  return visit([](const auto& store) -> const qvx_classes::NodeTable& { return store.node_table(); });
}

std::optional<UnusableWeightReport> unusable_report(const qvx_classes::Graph& s,
                                                    const std::optional<qvx::algo::UnusableEdge>& e,
                                                    std::string_view weight) {
  return report(s, e, weight);
}
std::optional<UnusableWeightReport> unusable_report(const qvx_classes::DiGraph& s,
                                                    const std::optional<qvx::algo::UnusableEdge>& e,
                                                    std::string_view weight) {
  return report(s, e, weight);
}

void raise_run_failure(const GraphRef& g, const std::optional<UnusableWeightReport>& unusable, bool negative_cycle,
                       std::string_view weight, const char* cycle_text) {
  // An unusable weight wins over a negative cycle when a run reports both. With neither, the call
  // returns and the caller goes on to build its result.
  if (unusable) raise_unusable_weight(g, *unusable, weight);
  if (negative_cycle) qvx::throw_error(qvx::ErrorKind::GraphUnbounded, cycle_text);
}

}  // namespace qvx::python
