// The searched graph of the shortest_path dispatcher and its unweighted and Dijkstra bodies.

#include "python/algorithms/shortest_path_bodies.hpp"

#include <utility>

#include "algorithms/shortest_paths/dijkstra_named.hpp"
#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "algorithms/shortest_paths/unweighted_paths.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/dijkstra_outcomes.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// Turns the weight and method arguments into a PathMethod, picks the store that method runs on,
// and runs the searches on it while their callers have the interpreter lock released. path_method
// comes first, because its result decides which store searched_graph takes, and the same method
// must then go to the search. An unusable weight or negative cycle travels back as a BodyFailure,
// which raise_body_failure turns into an exception once the lock is held again. Without a weight
// the method text is not looked at, so even an unknown name gives Unweighted.
PathMethod path_method(const std::optional<std::string_view>& weight, std::string_view method) {
  if (!weight) return PathMethod::Unweighted;
  if (method == "dijkstra") return PathMethod::Dijkstra;
  if (method == "bellman-ford") return PathMethod::BellmanFord;
  return PathMethod::Unknown;
}

std::uint64_t SearchedGraph::node_count() const {
  // With directed null, undirected is dereferenced unchecked, so one of the two must be set before
  // any of these three accessors is called.
  return directed ? (*directed)->node_table().live_count() : (*undirected)->node_table().live_count();
}
std::uint64_t SearchedGraph::edge_count() const {
  return directed ? (*directed)->edge_count() : (*undirected)->edge_count();
}
// The views do not own their text: the store must stay alive and unchanged while they are used.
std::vector<std::string_view> SearchedGraph::live_names() const {
  return directed ? (*directed)->node_table().live_names() : (*undirected)->node_table().live_names();
}

SearchedGraph searched_graph(GraphRef& g, const std::optional<std::string_view>& weight, PathMethod method) {
  SearchedGraph out;
  if (g.is_directed()) {
    // An Unknown method with a weight takes the last arm and gets the same store as Dijkstra; the
    // dispatcher refuses it later, before a search starts.
    ProjectedStore<qvx_classes::DiGraph> store =
        !weight ? ProjectedStore<qvx_classes::DiGraph>::borrowed(g.directed())
        : method == PathMethod::BellmanFord ? g.directed_weighted_negative(*weight)
                                            : g.directed_weighted(*weight);
    out.directed = std::make_shared<ProjectedStore<qvx_classes::DiGraph>>(std::move(store));
  } else {
    ProjectedStore<qvx_classes::Graph> store =
        !weight ? ProjectedStore<qvx_classes::Graph>::borrowed(&g.undirected())
        : method == PathMethod::BellmanFord ? g.undirected_weighted_negative(*weight)
                                            : g.undirected_weighted(*weight);
    out.undirected = std::make_shared<ProjectedStore<qvx_classes::Graph>>(std::move(store));
  }
  return out;
}

// Returns normally when neither failure is set, so callers run it after every search, before they
// read the path or records.
void raise_body_failure(const GraphRef& g, const BodyFailure& f, std::string_view weight) {
  if (f.unusable) raise_unusable_weight(g, *f.unusable, weight);
  if (f.negative_cycle) qvx::throw_error(qvx::ErrorKind::GraphUnbounded, "Negative cost cycle detected.");
}

namespace {

// Builds the report while the searched store is at hand, so raising it later needs only the graph
// and the weight key.
template <class Store>
BodyFailure refused_at(const Store& s, const std::optional<algo::UnusableEdge>& e, std::string_view weight) {
  BodyFailure f;
  if (e) f.unusable = unusable_report(s, *e, weight);
  return f;
}

}  // namespace

PairPathResult shortest_path_between_nogil(const SearchedGraph& g, const std::string& source,
                                           const std::string& target, std::string_view weight, PathMethod method) {
  PairPathResult out;
  switch (method) {
    case PathMethod::Unweighted:
      // An empty path with no failure set means the target was not reached; the dispatcher turns
      // that into GraphNoPath.
      out.path = g.directed ? algo::bidirectional_bfs_path_directed(**g.directed, source, target)
                            : algo::bidirectional_bfs_path(**g.undirected, source, target);
      return out;
    case PathMethod::Dijkstra: {
      NamedPairOutcome named =
          g.directed ? named_outcome(**g.directed,
                                     algo::dijkstra_shortest_path_directed(**g.directed, source, target, weight).value,
                                     weight)
                     : named_outcome(**g.undirected,
                                     algo::dijkstra_shortest_path(**g.undirected, source, target, weight).value,
                                     weight);
      out.path = std::move(named.path);
      out.failure.unusable = std::move(named.unusable);
      return out;
    }
    case PathMethod::BellmanFord:
      return bellman_ford_between(g, source, target, weight);
    case PathMethod::Unknown:
      break;
  }
  // Reached with Unknown, which the dispatcher rejects with a GraphError before it releases the
  // lock.
  qvx::internal_failure("the method is checked before the search");
}

// The start is looked up in the store passed in, which may be a reversed copy; to_target then
// swaps the ends of a reported edge back.
SourceRecordsResult shortest_path_from_source_nogil(const SearchedGraph& g, const std::string& start,
                                                    std::string_view weight, PathMethod method) {
  SourceRecordsResult out;
  switch (method) {
    case PathMethod::Unweighted:
      out.records = g.directed
                        ? algo::single_source_shortest_paths_unweighted_directed(**g.directed, start, std::nullopt)
                        : algo::single_source_shortest_paths_unweighted(**g.undirected, start, std::nullopt);
      return out;
    case PathMethod::Dijkstra: {
      if (g.directed) {
        algo::SingleSourceSearch r = algo::single_source_dijkstra_paths_directed(**g.directed, start, weight);
        // The records are moved out even when a weight was refused, so the failure must be checked
        // before they are used.
        out.failure = refused_at(**g.directed, r.unusable, weight);
        out.records = std::move(r.paths);
      } else {
        algo::SingleSourceSearch r = algo::single_source_dijkstra_search(**g.undirected, start, weight);
        out.failure = refused_at(**g.undirected, r.unusable, weight);
        out.records = std::move(r.paths);
      }
      return out;
    }
    case PathMethod::BellmanFord:
      return bellman_ford_from_source(g, start, weight);
    case PathMethod::Unknown:
      break;
  }
  qvx::internal_failure("the method is checked before the search");
}

}  // namespace qvx::python
