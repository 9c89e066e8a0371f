// Line graphs of an undirected and of a directed store.

#include <algorithm>
#include <array>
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

namespace {

// Per node, the positions of the listed edges at it (each edge once per distinct end), ascending.
template <class Ends>
std::vector<std::vector<std::uint64_t>> incidence(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& list,
                                                  std::size_t n, Ends&& ends_of) {
  std::vector<std::vector<std::uint64_t>> out(n);
  for (std::uint64_t i = 0; i < list.size(); ++i) {
    const auto ends = ends_of(list[i]);
    for (std::size_t k = 0; k < ends.size(); ++k)
      if (k == 0 || ends[k] != ends[0]) out[ends[k]].push_back(i);
  }
  return out;
}

}  // namespace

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
  for (const auto& [u, v] : operators_detail::dense_pairs(g)) ends.emplace_back(keys[v] < keys[u] ? std::pair{v, u} : std::pair{u, v});
  const std::size_t m = ends.size();
  PairNodes nodes(m);
  for (const auto& [a, b] : ends) nodes.add(member_text(texts, keys, a), member_text(texts, keys, b), a, b);
  // Each node's edges in list order: the edges meeting edge i after it are the merge of its two
  // endpoints' lists past i, which is the order the pairwise scan (i, j > i) finds them in.
  const auto incident = incidence(ends, keys.size(), [](const auto& e) { return std::array{e.first, e.second}; });
  std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;
  for (std::uint64_t i = 0; i < m; ++i) {
    const auto [a, b] = ends[i];
    const auto& x = incident[a];
    const auto& y = incident[b];
    auto p = std::upper_bound(x.begin(), x.end(), i), q = std::upper_bound(y.begin(), y.end(), i);
    if (a == b) q = y.end();
    while (p != x.end() || q != y.end()) {
      std::uint64_t j;
      if (q == y.end() || (p != x.end() && *p < *q))
        j = *p++;
      else if (p == x.end() || *q < *p)
        j = *q++;
      else
        j = *p++, ++q;
      edges.emplace_back(nodes.node_of(i), nodes.node_of(j));
    }
  }
  out.members = nodes.insert_into(out.store);
  out.store.extend_index_edges_unrecorded(edges);
  return out;
}

PairResult<qvx_classes::DiGraph> line_graph_directed(const qvx_classes::DiGraph& g, MemberTexts texts) {
  PairResult<qvx_classes::DiGraph> out{result_store(g), {}};
  const std::vector<std::string_view> keys = g.node_table().live_names();
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> arcs = operators_detail::dense_pairs(g);
  const std::size_t m = arcs.size();
  PairNodes nodes(m);
  for (const auto& [a, b] : arcs) nodes.add(member_text(texts, keys, a), member_text(texts, keys, b), a, b);
  // The arcs leaving each node in list order: those follow arc f, in increasing k.
  const auto leaving = incidence(arcs, keys.size(), [](const auto& e) { return std::array{e.first}; });
  std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;
  for (std::uint64_t f = 0; f < m; ++f)
    for (const std::uint64_t k : leaving[arcs[f].second]) edges.emplace_back(nodes.node_of(f), nodes.node_of(k));
  out.members = nodes.insert_into(out.store);
  out.store.extend_index_edges_unrecorded(edges);
  return out;
}

}  // namespace qvx::algo
