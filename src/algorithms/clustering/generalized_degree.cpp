// The generalized degree: for each edge at a node, the triangles through that edge, tallied by
// triangle count. One byte array of marks serves every node, set and cleared by walking its row.

#include "algorithms/clustering/clustering.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

std::vector<GeneralizedDegree> generalized_degree_kernel(const qvx_classes::Graph& g,
                                                         std::span<const std::uint64_t> nodes) {
  const std::uint64_t n = g.node_table().live_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<GeneralizedDegree> out;
  out.reserve(nodes.size());
  std::vector<std::uint8_t> marks(nodes.empty() ? 0 : n, 0);
  std::vector<std::uint64_t> tally;  // by triangle count, which is below the row length
  for (const std::uint64_t u : nodes) {
    if (u >= n) qvx::internal_failure("index out of bounds");
    const auto ru = rows.row(u);
    for (const auto x : ru) marks[x] = 1;
    tally.assign(ru.size() + 1, 0);
    for (const auto v : ru) {
      std::uint64_t t = 0;
      for (const auto y : rows.row(v)) t += (y != u && marks[y] != 0) ? 1 : 0;
      ++tally[t];
    }
    for (const auto x : ru) marks[x] = 0;
    GeneralizedDegree& gd = out.emplace_back();
    for (std::uint64_t t = 0; t < tally.size(); ++t)
      if (tally[t] != 0) gd.emplace_back(t, tally[t]);
  }
  return out;
}

}  // namespace qvx::algo
