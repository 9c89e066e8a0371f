// The Bellman-Ford arms of the shortest_path dispatcher's bodies. The source-target arm runs the
// search from the source and walks the predecessor links back from the target, the walk bounded
// by the nodes the run reached (links that do not lead to the source within that many steps are no
// path).

#include <utility>

#include "algorithms/shortest_paths/bellman_ford.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/dijkstra_outcomes.hpp"
#include "python/algorithms/shortest_path_bodies.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

template <class Store>
PairPathResult walk_back(const Store& s, const algo::BellmanFordRun& run, const std::string& target,
                         std::string_view weight) {
  PairPathResult out;
  if (run.unusable) {
    out.failure.unusable = unusable_report(s, *run.unusable, weight);
    return out;
  }
  if (run.negative_cycle()) {
    out.failure.negative_cycle = true;
    return out;
  }
  const auto t = s.node_table().index_of(target);
  if (!t) return out;
  const auto nodes = algo::bellman_ford_parent_path(run, static_cast<std::uint32_t>(*t));
  if (!nodes) return out;
  std::vector<std::string> path;
  path.reserve(nodes->size());
  for (const std::uint32_t i : *nodes) {
    const auto name = s.node_table().name_at(i);
    if (!name) qvx::internal_failure("index rows hold valid node slots");
    path.emplace_back(*name);
  }
  out.path = std::move(path);
  return out;
}

template <class Store>
SourceRecordsResult named_records(const Store& s, algo::BellmanFordNamedPaths r, std::string_view weight) {
  SourceRecordsResult out;
  if (r.unusable) out.failure.unusable = unusable_report(s, *r.unusable, weight);
  out.failure.negative_cycle = r.negative_cycle;
  if (!out.failure.failed()) out.records = std::move(r.paths);
  return out;
}

}  // namespace

PairPathResult bellman_ford_between(const SearchedGraph& g, const std::string& source, const std::string& target,
                                    std::string_view weight) {
  if (g.directed)
    return walk_back(**g.directed, algo::bellman_ford_shortest_paths_directed(**g.directed, source, weight).value,
                     target, weight);
  return walk_back(**g.undirected, algo::bellman_ford_shortest_paths(**g.undirected, source, weight).value, target,
                   weight);
}

SourceRecordsResult bellman_ford_from_source(const SearchedGraph& g, const std::string& start,
                                             std::string_view weight) {
  if (g.directed)
    return named_records(**g.directed, algo::bellman_ford_search_directed(**g.directed, start, weight), weight);
  return named_records(**g.undirected, algo::bellman_ford_search(**g.undirected, start, weight), weight);
}

}  // namespace qvx::python
