// The two integers of the Robins-Alexander coefficient: the sum over unordered node pairs of
// d (d - 1) for their d common neighbours (4 * the 4-cycles), and twice the paths of three edges on
// four nodes, in exact 128-bit arithmetic.

#include "algorithms/clustering/clustering.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

RobinsAlexanderCounts robins_alexander_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  RobinsAlexanderCounts out;
  if (n == 0) return out;
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<std::uint8_t> processed(n, 0), near(n, 0), seen(n, 0);
  std::vector<std::uint64_t> candidates;
  for (std::uint64_t u = 0; u < n; ++u) {
    processed[u] = 1;
    const auto ru = rows.row(u);
    if (ru.size() <= 1) continue;
    for (const auto x : ru) near[x] = 1;
    candidates.clear();
    for (const auto v : ru)
      for (const auto x : rows.row(v))
        if (processed[x] == 0 && seen[x] == 0) {
          seen[x] = 1;
          candidates.push_back(x);
        }
    for (const std::uint64_t x : candidates) {
      seen[x] = 0;
      std::uint64_t d = 0;
      for (const auto y : rows.row(x)) d += near[y];
      if (d >= 2) out.c4_numer += static_cast<unsigned __int128>(d) * (d - 1);
    }
    for (const auto x : ru) near[x] = 0;
  }
  // `near` is all zero again: the second pass reuses it.
  for (std::uint64_t u = 0; u < n; ++u) {
    const auto ru = rows.row(u);
    if (ru.empty()) continue;
    for (const auto x : ru) near[x] = 1;
    for (const auto v : ru)
      for (const auto c : rows.row(v)) {
        if (c == u) continue;
        const std::uint64_t reach = rows.row(c).size() - 1;  // c's row holds v
        const std::uint64_t back = near[c];
        if (reach > back) out.l3_numer += reach - back;
      }
    for (const auto x : ru) near[x] = 0;
  }
  return out;
}

}  // namespace qvx::algo
