#pragma once
// Graph and DiGraph stores from an edge list by name, with nodes added first, in order, so a
// test can fix the node order and leave some nodes without edges.

#include <string>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace store_builders {

using Pairs = std::vector<std::pair<std::string, std::string>>;

template <class Store>
Store built(const Pairs& edges, const std::vector<std::string>& nodes) {
  Store g(qvx::runtime::CompatibilityMode::strict);
  for (const auto& n : nodes) g.add_node(n, {});
  for (const auto& [u, v] : edges) g.add_edge(u, v, {});
  return g;
}

inline qvx_classes::Graph graph(const Pairs& edges, const std::vector<std::string>& nodes = {}) {
  return built<qvx_classes::Graph>(edges, nodes);
}

inline qvx_classes::DiGraph digraph(const Pairs& edges, const std::vector<std::string>& nodes = {}) {
  return built<qvx_classes::DiGraph>(edges, nodes);
}

}  // namespace store_builders
