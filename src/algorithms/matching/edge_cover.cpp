// The minimum edge cover: a maximum-cardinality matching, then every node it leaves unmatched
// takes the edge to its least-keyed neighbour (whose other end the matching already covers).

#include <algorithm>
#include <string_view>

#include "algorithms/matching/matching.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

// Builds an edge cover from a maximum-cardinality matching and adds one edge for each node left
// over. It stops early with an empty cover for an empty graph, with no_cover when a node has
// degree zero, and with the fault when a weight is unusable. Nodes are handled by dense index and
// turned into keys only for the output pairs.
EdgeCoverResult min_edge_cover_kernel(const qvx_classes::Graph& g) {
  EdgeCoverResult r;
  r.out = KernelOutput<std::vector<KeyPair>>{{}, "min_edge_cover", "O(|V|^3)", 0, 0, 0};
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n == 0) return r;
  for (std::uint64_t u = 0; u < n; ++u)
    if (g.degree_at(u) == 0) {
      r.no_cover = true;
      return r;
    }
  WeightedMatchingResult matched = blossom_max_weight_matching(g, true, "weight");
  if (const auto* fault = std::get_if<MatchingWeightFault>(&matched)) {
    r.fault = *fault;
    return r;
  }
  WeightedMatching& m = std::get<WeightedMatching>(matched);
  r.out.nodes_touched = n;
  r.out.edges_scanned = m.out.edges_scanned;
  r.out.queue_peak = m.out.queue_peak;
  std::vector<std::uint8_t> covered(n, 0);
  std::vector<KeyPair> cover;
  for (KeyPair& p : m.out.value) {
    // Both keys are looked up before the pair is moved away below.
    covered[*nodes.index_of(p.first)] = 1;
    covered[*nodes.index_of(p.second)] = 1;
    cover.push_back(std::move(p));
  }
  const std::vector<std::string_view> names = nodes.live_names();
  const detail::IndexRows rows(nodes, g.row_table());
  for (std::uint64_t x = 0; x < n; ++x) {
    if (covered[x] != 0) continue;
    std::string_view least;
    bool any = false;
    for (const auto entry : rows.row(x)) {
      const std::uint64_t y = entry;
      if (y >= n) qvx::internal_failure("adj_indices entries are valid node slots");
      // The any flag, not an empty least, marks that no neighbour has been seen yet.
      if (!any || names[y] < least) least = names[y];
      any = true;
    }
    // Puts the lower key first, as in the matching's pairs: node "c" with neighbours "d" and "b"
    // adds ("b", "c").
    const std::string_view a = std::min(names[x], least);
    const std::string_view b = std::max(names[x], least);
    cover.emplace_back(std::string(a), std::string(b));
    covered[x] = 1;
  }
  // Sorting fixes the output order and brings equal pairs together, which unique needs to drop
  // repeats.
  std::sort(cover.begin(), cover.end());
  cover.erase(std::unique(cover.begin(), cover.end()), cover.end());
  r.out.value = std::move(cover);
  return r;
}

}  // namespace qvx::algo
