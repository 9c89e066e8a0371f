#pragma once
// The all-pairs Dijkstra drivers that report paths by node name: one single-source search per live
// node in node order, one after another on the calling thread (each undirected search records its
// complexity witness while the thread collects them). The first search that meets an unusable
// weight ends the sweep with that edge.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_named.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

struct AllPairsSearchRecord {
  std::string source;
  SingleSourceSearch search;  // distances emptied by the paths-only driver
};

struct AllPairsSearch {
  std::vector<AllPairsSearchRecord> records;  // node order
  std::optional<UnusableEdge> unusable;       // set: the sweep stopped at this edge (records dropped)
};

// Distances and paths from every node. Complexity: n single-source searches.
AllPairsSearch all_pairs_dijkstra_search(const qvx_classes::Graph& g, std::string_view weight);
AllPairsSearch all_pairs_dijkstra_search_directed(const qvx_classes::DiGraph& g, std::string_view weight);
// Paths only from every node of an undirected store.
AllPairsSearch all_pairs_dijkstra_paths(const qvx_classes::Graph& g, std::string_view weight);

inline AllPairsSearch all_pairs_dijkstra_kernel(const qvx_classes::Graph& g, std::string_view weight) {
  return all_pairs_dijkstra_search(g, weight);
}
inline AllPairsSearch all_pairs_dijkstra_kernel_directed(const qvx_classes::DiGraph& g, std::string_view weight) {
  return all_pairs_dijkstra_search_directed(g, weight);
}
inline AllPairsSearch all_pairs_dijkstra_path_kernel(const qvx_classes::Graph& g, std::string_view weight) {
  return all_pairs_dijkstra_paths(g, weight);
}

}  // namespace qvx::algo
