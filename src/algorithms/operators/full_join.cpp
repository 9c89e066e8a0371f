// The full join: both graphs, and an edge from every node of the first to every node of the second.

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/operators/detail.hpp"
#include "algorithms/operators/operators.hpp"

namespace qvx::algo {

// Both node lists go in before the edges, and the edges are then built by name rather than by
// position: a key held by both graphs becomes one node, so positions in the joined list would not
// match the store. The operands' own edges come first with their attributes, then the cross pairs,
// and one batch insert takes them all.
qvx_classes::Graph full_join_kernel(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2) {
  qvx_classes::Graph r = operators_detail::result_store(g1);
  const auto k1 = g1.node_table().live_names(), k2 = g2.node_table().live_names();
  std::vector<std::string_view> names(k1.begin(), k1.end());
  names.insert(names.end(), k2.begin(), k2.end());
  r.extend_nodes_unrecorded(std::span<const std::string_view>(names));
  // The |V1| * |V2| cross pairs dominate the list, so their size is checked before the reserve
  // below multiplies the same counts.
  check_dense_block_fits(k1.size(), k2.size(), sizeof(std::tuple<std::string, std::string, qvx::runtime::AttrMap>),
                         "the full join's edge list");
  std::vector<std::tuple<std::string, std::string, qvx::runtime::AttrMap>> edges;
  edges.reserve(g1.edge_count() + g2.edge_count() + k1.size() * k2.size());
  auto copy_edges = [&](const qvx_classes::Graph& g, const std::vector<std::string_view>& k) {
    operators_detail::each_edge_with_attrs(g, [&](std::uint64_t u, std::uint64_t v, const qvx::runtime::AttrMap& a) {
      edges.emplace_back(std::string(k[u]), std::string(k[v]), a);
    });
  };
  copy_edges(g1, k1);
  copy_edges(g2, k2);
  for (std::string_view a : k1)
    for (std::string_view b : k2) edges.emplace_back(std::string(a), std::string(b), qvx::runtime::AttrMap{});
  r.extend_attr_edges_unrecorded(std::move(edges));
  return r;
}

}  // namespace qvx::algo
