/*
 * Runs a single-source search from each live node and collects the results under the source names;
 * the three drivers differ only in the search they hand to `sweep` and in whether distances are
 * kept.
 */
#include "algorithms/shortest_paths/dijkstra_all_pairs_search.hpp"

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

template <class Store, class Search>
AllPairsSearch sweep(const Store& g, bool keep_distances, Search&& search) {
  AllPairsSearch out;
  const auto names = g.node_table().live_names();
  out.records.reserve(names.size());
  for (const auto name : names) {
    SingleSourceSearch one = search(g, name);
    if (one.unusable) return AllPairsSearch{{}, one.unusable};
    // Swapping with an empty temporary releases the buffer, which clear() would keep; otherwise
    // each record would hold on to unused distances until the whole result is freed.
    if (!keep_distances) decltype(one.distances)().swap(one.distances);
    out.records.push_back(AllPairsSearchRecord{std::string(name), std::move(one)});
  }
  return out;
}

}  // namespace

AllPairsSearch all_pairs_dijkstra_search(const qvx_classes::Graph& g, std::string_view weight) {
  return sweep(g, true, [&](const qvx_classes::Graph& s, std::string_view name) {
    return single_source_dijkstra_search(s, name, weight);
  });
}

AllPairsSearch all_pairs_dijkstra_search_directed(const qvx_classes::DiGraph& g, std::string_view weight) {
  return sweep(g, true, [&](const qvx_classes::DiGraph& s, std::string_view name) {
    return single_source_dijkstra_paths_directed(s, name, weight);
  });
}

AllPairsSearch all_pairs_dijkstra_paths(const qvx_classes::Graph& g, std::string_view weight) {
  return sweep(g, false, [&](const qvx_classes::Graph& s, std::string_view name) {
    return single_source_dijkstra_search(s, name, weight);
  });
}

}  // namespace qvx::algo
