// Line graphs of an undirected and of a directed store.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/operators/detail.hpp"
#include "algorithms/operators/operators.hpp"
#include "algorithms/operators/pair_nodes.hpp"

namespace qvx::algo {

using operators_detail::member_text;
using operators_detail::PairNodes;
using operators_detail::result_store;

std::string pair_node_name(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size() + 4);
  out.append("(").append(a).append(", ").append(b).push_back(')');
  return out;
}

PairResult<qvx_classes::Graph> line_graph_kernel(const qvx_classes::Graph& g, MemberTexts texts) {
  PairResult<qvx_classes::Graph> out{result_store(g), {}};
  const std::vector<std::string_view> keys = g.node_table().live_names();
  // Endpoints as dense indices, the smaller key first.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ends;
  for (const auto& e : g.dense_edges_with_attrs())
    ends.emplace_back(keys[e.v] < keys[e.u] ? std::pair{e.v, e.u} : std::pair{e.u, e.v});
  const std::size_t m = ends.size();
  PairNodes nodes(m);
  for (const auto& [a, b] : ends) nodes.add(member_text(texts, keys, a), member_text(texts, keys, b), a, b);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = i + 1; j < m; ++j) {
      const auto [a, b] = ends[i];
      const auto [c, d] = ends[j];
      if (a == c || a == d || b == c || b == d) edges.emplace_back(nodes.node_of(i), nodes.node_of(j));
    }
  out.members = nodes.insert_into(out.store);
  out.store.extend_index_edges_unrecorded(edges);
  return out;
}

PairResult<qvx_classes::DiGraph> line_graph_directed(const qvx_classes::DiGraph& g, MemberTexts texts) {
  PairResult<qvx_classes::DiGraph> out{result_store(g), {}};
  const std::vector<std::string_view> keys = g.node_table().live_names();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> arcs;
  for (const auto& e : g.dense_edges_with_attrs()) arcs.emplace_back(e.u, e.v);
  const std::size_t m = arcs.size();
  PairNodes nodes(m);
  for (const auto& [a, b] : arcs) nodes.add(member_text(texts, keys, a), member_text(texts, keys, b), a, b);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;
  for (std::size_t f = 0; f < m; ++f)
    for (std::size_t k = 0; k < m; ++k)
      if (arcs[f].second == arcs[k].first) edges.emplace_back(nodes.node_of(f), nodes.node_of(k));
  out.members = nodes.insert_into(out.store);
  out.store.extend_index_edges_unrecorded(edges);
  return out;
}

}  // namespace qvx::algo
