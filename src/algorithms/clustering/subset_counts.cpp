// Degrees and triangle counts of requested nodes, undirected and directed. The neighbour sets are
// byte marks over the n nodes, set and cleared by walking the same rows, so a request costs its
// node's rows and its neighbours' rows only.

#include "algorithms/clustering/clustering.hpp"
#include "algorithms/clustering/detail.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

std::vector<DegreeTriangles> triangles_and_degrees_kernel(const qvx_classes::Graph& g,
                                                          std::span<const std::uint64_t> nodes) {
  const std::uint64_t n = g.node_table().live_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<DegreeTriangles> out;
  out.reserve(nodes.size());
  std::vector<std::uint8_t> in_n(nodes.empty() ? 0 : n, 0);
  for (const std::uint64_t u : nodes) {
    if (u >= n) qvx::internal_failure("index out of bounds");
    const auto ru = rows.row(u);
    std::uint64_t degree = 0;
    for (const auto x : ru)
      if (x != u && in_n[x] == 0) in_n[x] = 1, ++degree;
    std::uint64_t k = 0;
    for (const auto v : ru) {
      if (v == u) continue;
      for (const auto f : rows.row(v)) k += (f != v && in_n[f] != 0) ? 1 : 0;
    }
    for (const auto x : ru) in_n[x] = 0;
    out.push_back({degree, k});
  }
  return out;
}

std::vector<DirectedDegreeTriangles> directed_triangles_and_degrees_kernel(const qvx_classes::DiGraph& g,
                                                                           std::span<const std::uint64_t> nodes) {
  const std::uint64_t n = g.node_table().live_count();
  const detail::IndexRows pred(g.node_table(), g.pred_rows());
  const detail::IndexRows succ(g.node_table(), g.succ_rows());
  std::vector<DirectedDegreeTriangles> out;
  out.reserve(nodes.size());
  std::vector<std::uint8_t> in_p(nodes.empty() ? 0 : n, 0), in_s(nodes.empty() ? 0 : n, 0);
  for (const std::uint64_t j : nodes) {
    if (j >= n) qvx::internal_failure("index out of bounds");
    detail::DirectedMarks marks(pred, succ, j, in_p.data(), in_s.data());
    const DirectedDegreeTriangles found{marks.total_degree(), marks.reciprocal_degree(), marks.triangles()};
    marks.clear();
    out.push_back(found);
  }
  return out;
}

}  // namespace qvx::algo
