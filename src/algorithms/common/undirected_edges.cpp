/*
 * Lists each undirected edge once by walking the index rows in node order and keeping only the
 * entries that do not point back to an earlier node. The string version maps those index pairs
 * through the live name list, so both lists have the same order.
 */
#include "algorithms/common/undirected_edges.hpp"

#include <string_view>

#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

std::vector<std::pair<std::uint64_t, std::uint64_t>> undirected_index_edges_in_adjacency_order(
    const qvx_classes::Graph& g) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;
  const std::uint64_t n = g.node_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  for (std::uint64_t u = 0; u < n; ++u)
    for (const auto entry : rows.row(u)) {
      const std::uint64_t v = entry;
      // Edge 0-2 is kept from row 0 and skipped in row 2; equality keeps self-loops.
      if (v >= u) edges.emplace_back(u, v);
    }
  return edges;
}

std::vector<std::pair<std::string, std::string>> undirected_edges_in_adjacency_order(const qvx_classes::Graph& g) {
  const std::vector<std::string_view> names = g.node_table().live_names();
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [u, v] : undirected_index_edges_in_adjacency_order(g))
    out.emplace_back(std::string(names.at(u)), std::string(names.at(v)));
  return out;
}

}  // namespace qvx::algo
