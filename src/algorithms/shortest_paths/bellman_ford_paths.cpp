// The named results of the Bellman-Ford runs: distances and paths of one source, paths of all.

#include <string>
#include <unordered_map>

#include "algorithms/shortest_paths/bellman_ford.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// The name is copied into an owned string. An index the table has no name for is an internal
// failure, not an empty name.
template <class Store>
std::string name_of(const Store& g, std::uint32_t i) {
  if (auto n = g.node_table().name_at(i)) return std::string(*n);
  qvx::internal_failure("node index must be valid");
}

// The parent walk of every reached node, reversed, named; a walk that does not end within the
// run's reach (parents in a loop) is an internal failure: only an exhausted run is named.
template <class Store>
BellmanFordNamedPaths name_run(const Store& g, BellmanFordRun&& run, bool with_distances) {
  BellmanFordNamedPaths out;
  // Both stops return before the parent walk, with paths and distances left empty. A negative
  // cycle can leave parents in a loop, which the walk below would report as an internal failure
  // instead of a result.
  if (run.stop == BellmanFordStop::NegativeCycle) {
    out.negative_cycle = true;
    return out;
  }
  if (run.stop == BellmanFordStop::Unusable) {
    out.unusable = run.unusable;
    return out;
  }
  std::unordered_map<std::uint32_t, std::uint32_t> parent;
  parent.reserve(run.entries.size());
  for (const SettledEntry& e : run.entries) parent.emplace(e.node, e.parent);
  std::vector<std::string> names;
  names.reserve(run.entries.size());
  std::unordered_map<std::uint32_t, std::size_t> position;
  position.reserve(run.entries.size());
  // Entries come in discovery order, so a node index cannot subscript them. The position is taken
  // before the push and is therefore the slot the name is about to fill; later paths reuse that
  // name without another table lookup.
  for (const SettledEntry& e : run.entries) {
    position.emplace(e.node, names.size());
    names.push_back(name_of(g, e.node));
  }
  out.paths.reserve(run.entries.size());
  if (with_distances) out.distances.reserve(run.entries.size());
  std::vector<std::uint32_t> walk;
  for (const SettledEntry& e : run.entries) {
    walk.assign(1, e.node);
    for (std::uint32_t x = e.node;;) {
      auto it = parent.find(x);
      if (it == parent.end() || it->second == kNoSettledParent) break;
      // The root breaks out before this test, so a chain through all of 3 entries ends with 3
      // nodes in the walk. A loop lets the walk grow to 4, and the next step fails here instead of
      // running forever.
      if (walk.size() > run.entries.size()) qvx::internal_failure("parents of a finished run form a tree");
      x = it->second;
      walk.push_back(x);
    }
    SourcePathRecord r{names[position.at(e.node)], {}};
    r.path.reserve(walk.size());
    // The walk runs from the node back to its root: c, b, a becomes the path a, b, c. The root's
    // own path holds just itself.
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) r.path.push_back(names[position.at(*it)]);
    out.paths.push_back(std::move(r));
    if (with_distances) out.distances.emplace_back(names[position.at(e.node)], e.distance);
  }
  return out;
}

// Runs one independent search per live name, in the table's order. The first failure ends the
// sweep and discards the sources already gathered, so a caller gets either complete results or a
// failure.
template <class Store, class Run>
AllPairsBellmanFordPaths sweep(const Store& g, Run&& run_from) {
  AllPairsBellmanFordPaths out;
  for (std::string_view source : g.node_table().live_names()) {
    BellmanFordNamedPaths one = run_from(source);
    if (one.failed()) {
      out.sources.clear();
      // Only the failure part of the single-source result is assigned; its paths stay behind.
      static_cast<BellmanFordFailure&>(out) = one;
      return out;
    }
    out.sources.emplace_back(std::string(source), std::move(one.paths));
  }
  return out;
}

}  // namespace

BellmanFordNamedPaths bellman_ford_distances_and_paths(const qvx_classes::Graph& g, std::string_view source,
                                                       std::string_view weight) {
  return name_run(g, bellman_ford_shortest_paths(g, source, weight).value, true);
}
BellmanFordNamedPaths bellman_ford_distances_and_paths_directed(const qvx_classes::DiGraph& g,
                                                                std::string_view source, std::string_view weight) {
  return name_run(g, bellman_ford_shortest_paths_directed(g, source, weight).value, true);
}
BellmanFordNamedPaths bellman_ford_search(const qvx_classes::Graph& g, std::string_view source,
                                          std::string_view weight) {
  return name_run(g, bellman_ford_shortest_paths(g, source, weight).value, false);
}
BellmanFordNamedPaths bellman_ford_search_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                   std::string_view weight) {
  return name_run(g, bellman_ford_shortest_paths_directed(g, source, weight).value, false);
}

// Nothing is carried from one source to the next, so the cost is a full run per node.
AllPairsBellmanFordPaths all_pairs_bellman_ford_search(const qvx_classes::Graph& g, std::string_view weight) {
  return sweep(g, [&](std::string_view s) { return bellman_ford_search(g, s, weight); });
}
AllPairsBellmanFordPaths all_pairs_bellman_ford_search_directed(const qvx_classes::DiGraph& g,
                                                                std::string_view weight) {
  return sweep(g, [&](std::string_view s) { return bellman_ford_search_directed(g, s, weight); });
}

}  // namespace qvx::algo
