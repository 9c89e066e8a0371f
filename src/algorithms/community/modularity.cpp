// The modularity of a partition of an undirected simple store, and the partition test it rests on.

#include <cmath>
#include <cstdint>
#include <vector>

#include "algorithms/community/community.hpp"
#include "classes/edge_attr_store.hpp"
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
  std::vector<std::uint32_t> community_of(n, 0);
  for (std::uint64_t c = 0; c < communities.size(); ++c)
    for (const auto& member : communities[c]) community_of[*member] = static_cast<std::uint32_t>(c);
  // One walk over the edges in store order (the value is a sum over edges, no walk order is asked
  // for): degrees count a self-loop twice, as the adjacency matrix holds 2w on its diagonal, and the
  // weight inside a community counts it once.
  const auto& store = g.edge_store();
  const std::optional<std::vector<std::uint64_t>> dense = g.node_table().slot_dense_map();
  std::vector<double> k(n, -0.0);
  std::vector<double> inside(communities.size(), 0.0);
  const std::uint64_t* slot_to_dense = dense ? dense->data() : nullptr;
  for (const auto& entry : store) {
    const auto [s, t] = entry.first;
    const std::uint64_t u = slot_to_dense ? slot_to_dense[s] : s, v = slot_to_dense ? slot_to_dense[t] : t;
    double w = 1.0;  // a missing weight is the edge's 1
    if (!entry.second.empty()) {
      const qvx::runtime::WeightReading r = qvx::runtime::read_weight(&entry.second, weight);
      // Anything that is not a finite non-negative number is refused.
      if (r.status == qvx::runtime::WeightStatus::Unusable || r.value < 0.0) {
        out.kind = ModularityOutcome::Kind::Unusable;
        out.edge = UnusableEdge{u, v};
        return out;
      }
      w = r.value;
    }
    k[u] += w;
    k[v] += w;
    const std::uint32_t cu = community_of[u];
    if (cu == community_of[v]) inside[cu] += w;
  }
  double total = -0.0;
  for (double x : k) total += x;
  if (total == 0.0) return out;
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
