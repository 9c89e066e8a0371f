// The modularity of a partition of an undirected simple store, and the partition test it rests on.

#include <cmath>
#include <cstdint>
#include <vector>

#include "algorithms/community/community.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_weight.hpp"

namespace qvx::algo::community {

bool is_partition_kernel(std::uint64_t n, const std::vector<std::vector<std::optional<std::uint64_t>>>& communities) {
  std::vector<bool> seen(n, false);
  std::uint64_t count = 0;
  for (const auto& c : communities) {
    for (const auto& member : c) {
      if (!member || *member >= n || seen[*member]) return false;
      seen[*member] = true;
      ++count;
    }
  }
  return count == n;
}

ModularityOutcome modularity_kernel(const qvx_classes::Graph& g,
                                    const std::vector<std::vector<std::optional<std::uint64_t>>>& communities,
                                    std::string_view weight, double resolution) {
  ModularityOutcome out;
  const std::uint64_t n = g.node_count();
  if (!is_partition_kernel(n, communities)) {
    out.kind = ModularityOutcome::Kind::NotAPartition;
    return out;
  }
  const auto edges = g.dense_edges_with_attrs();
  std::vector<double> w(edges.size());
  for (std::size_t e = 0; e < edges.size(); ++e) {
    const qvx::runtime::WeightReading r = qvx::runtime::read_weight(edges[e].attrs, weight);
    // A missing weight is the edge's 1; anything that is not a finite non-negative number is refused.
    if (r.status == qvx::runtime::WeightStatus::Unusable || r.value < 0.0) {
      out.kind = ModularityOutcome::Kind::Unusable;
      out.edge = UnusableEdge{edges[e].u, edges[e].v};
      return out;
    }
    w[e] = r.value;
  }
  // Degrees count a self-loop twice, as the diagonal of the adjacency matrix holds 2w for it.
  std::vector<double> k(n, -0.0);
  for (std::size_t e = 0; e < edges.size(); ++e) {
    k[edges[e].u] += w[e];
    k[edges[e].v] += w[e];
  }
  double total = -0.0;
  for (double x : k) total += x;
  if (total == 0.0) return out;

  std::vector<std::uint64_t> community_of(n, 0);
  for (std::uint64_t c = 0; c < communities.size(); ++c)
    for (const auto& member : communities[c]) community_of[*member] = c;
  // Weight inside each community, a self-loop once.
  std::vector<double> inside(communities.size(), 0.0);
  for (std::size_t e = 0; e < edges.size(); ++e)
    if (community_of[edges[e].u] == community_of[edges[e].v]) inside[community_of[edges[e].u]] += w[e];
  double s = 0.0;
  for (std::uint64_t c = 0; c < communities.size(); ++c) {
    double d = -0.0;
    for (const auto& member : communities[c]) d += k[*member];
    s = s + ((inside[c] + inside[c]) - ((d * resolution) * d) / total);
  }
  out.value = s / total;
  return out;
}

}  // namespace qvx::algo::community
