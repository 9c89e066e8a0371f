// The modularity of a partition of any of the four stores, and the partition test it rests on.

#include <cmath>
#include <cstdint>
#include <vector>

#include "algorithms/community/community.hpp"
#include "classes/edge_attr_store.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"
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

namespace {

using Partition = std::vector<std::vector<std::optional<std::uint64_t>>>;

// The weight of one edge by the modularity rule: a missing weight is 1, anything that is not a
// finite non-negative number is refused.
std::optional<double> modularity_weight(const qvx::runtime::AttrMap* attrs, std::string_view weight) {
  if (attrs == nullptr || attrs->empty()) return 1.0;
  const qvx::runtime::WeightReading r = qvx::runtime::read_weight(attrs, weight);
  if (r.status == qvx::runtime::WeightStatus::Unusable || r.value < 0.0) return std::nullopt;
  return r.value;
}

std::vector<std::uint32_t> community_index(std::uint64_t n, const Partition& communities) {
  std::vector<std::uint32_t> community_of(n, 0);
  for (std::uint64_t c = 0; c < communities.size(); ++c)
    for (const auto& member : communities[c]) community_of[*member] = static_cast<std::uint32_t>(c);
  return community_of;
}

// Runs `walk` and hands add(u, v, w) each edge's modularity weight; the first unusable weight stops
// the additions and is reported in `out` (false).
template <class Walk, class Add>
bool weigh_edges(Walk&& walk, std::string_view weight, ModularityOutcome& out, Add&& add) {
  bool refused = false;
  walk([&](std::uint64_t u, std::uint64_t v, const qvx::runtime::AttrMap* attrs) {
    if (refused) return;
    const std::optional<double> w = modularity_weight(attrs, weight);
    if (!w) {
      refused = true;
      out.kind = ModularityOutcome::Kind::Unusable;
      out.edge = UnusableEdge{u, v};
      out.attrs = attrs;
      return;
    }
    add(u, v, *w);
  });
  return !refused;
}

// The undirected value over `walk(visit)`, which calls visit(u, v, attrs) once per edge (every
// parallel edge of a multigraph on its own): degrees count a self-loop twice, as the adjacency
// matrix holds 2w on its diagonal, and the weight inside a community counts it once.
template <class Walk>
ModularityOutcome undirected_modularity(std::uint64_t n, const Partition& communities, std::string_view weight,
                                        double resolution, Walk&& walk) {
  ModularityOutcome out;
  if (!is_partition_kernel(n, communities)) {
    out.kind = ModularityOutcome::Kind::NotAPartition;
    return out;
  }
  const std::vector<std::uint32_t> community_of = community_index(n, communities);
  std::vector<double> k(n, -0.0);
  std::vector<double> inside(communities.size(), 0.0);
  const bool usable = weigh_edges(walk, weight, out, [&](std::uint64_t u, std::uint64_t v, double w) {
    k[u] += w;
    k[v] += w;
    const std::uint32_t cu = community_of[u];
    if (cu == community_of[v]) inside[cu] += w;
  });
  if (!usable) return out;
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

// The directed (Leicht-Newman) value, the one Louvain optimises on a directed graph:
// (1/m) * sum over communities of (L_c - resolution * out_c * in_c / m), m the total arc weight,
// L_c the weight of the arcs inside c (a loop once), out_c and in_c its out- and in-degree sums.
template <class Walk>
ModularityOutcome directed_modularity(std::uint64_t n, const Partition& communities, std::string_view weight,
                                      double resolution, Walk&& walk) {
  ModularityOutcome out;
  if (!is_partition_kernel(n, communities)) {
    out.kind = ModularityOutcome::Kind::NotAPartition;
    return out;
  }
  const std::vector<std::uint32_t> community_of = community_index(n, communities);
  std::vector<double> k_out(n, -0.0), k_in(n, -0.0);
  std::vector<double> inside(communities.size(), 0.0);
  const bool usable = weigh_edges(walk, weight, out, [&](std::uint64_t u, std::uint64_t v, double w) {
    k_out[u] += w;
    k_in[v] += w;
    const std::uint32_t cu = community_of[u];
    if (cu == community_of[v]) inside[cu] += w;
  });
  if (!usable) return out;
  double total = -0.0;
  for (double x : k_out) total += x;
  if (total == 0.0) return out;
  double s = 0.0;
  for (std::uint64_t c = 0; c < communities.size(); ++c) {
    double d_out = -0.0, d_in = -0.0;
    for (const auto& member : communities[c]) {
      d_out += k_out[*member];
      d_in += k_in[*member];
    }
    s = s + (inside[c] - ((d_out * resolution) * d_in) / total);
  }
  out.value = s / total;
  return out;
}

}  // namespace

ModularityOutcome modularity_kernel(const qvx_classes::Graph& g, const Partition& communities,
                                    std::string_view weight, double resolution) {
  // One walk over the edges in store order (the value is a sum over edges, no walk order is asked for).
  return undirected_modularity(g.node_count(), communities, weight, resolution, [&](auto&& visit) {
    const std::optional<std::vector<std::uint64_t>> dense = g.node_table().slot_dense_map();
    const std::uint64_t* slot_to_dense = dense ? dense->data() : nullptr;
    for (const auto& entry : g.edge_store()) {
      const auto [s, t] = entry.first;
      const std::uint64_t u = slot_to_dense ? slot_to_dense[s] : s, v = slot_to_dense ? slot_to_dense[t] : t;
      visit(u, v, &entry.second);
    }
  });
}

ModularityOutcome modularity_kernel(const qvx_classes::MultiGraph& g, const Partition& communities,
                                    std::string_view weight, double resolution) {
  return undirected_modularity(g.node_count(), communities, weight, resolution, [&](auto&& visit) {
    for (const auto& e : g.adjacency_arrays()) visit(e.u, e.v, e.attrs);
  });
}

ModularityOutcome modularity_kernel(const qvx_classes::DiGraph& g, const Partition& communities,
                                    std::string_view weight, double resolution) {
  return directed_modularity(g.node_count(), communities, weight, resolution, [&](auto&& visit) {
    for (const auto& t : g.dense_edges_with_attrs()) visit(t.u, t.v, t.attrs);
  });
}

ModularityOutcome modularity_kernel(const qvx_classes::MultiDiGraph& g, const Partition& communities,
                                    std::string_view weight, double resolution) {
  return directed_modularity(g.node_count(), communities, weight, resolution, [&](auto&& visit) {
    const qvx_classes::NodeTable& nodes = g.node_table();
    for (const auto& arc : g.edges_ordered()) {
      const std::optional<std::uint64_t> u = nodes.index_of(arc.u), v = nodes.index_of(arc.v);
      if (!u || !v) qvx::internal_failure("arc ends are nodes");
      visit(*u, *v, arc.attrs);
    }
  });
}

}  // namespace qvx::algo::community
