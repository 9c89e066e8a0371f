// Subset betweenness: shortest paths from given sources to given targets only, node and edge
// scores, hops or weights. One source after another on the calling thread.

#include "algorithms/centrality/detail.hpp"
#include "algorithms/centrality/edge_betweenness.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Four kernels of one shape give node or edge scores by hops or by weights, and the exported
// overloads call them with the store's direction as a flag. Each resolves the sources, turns the
// targets into flags by dense index and reuses one scratch for a search per source. The nodes
// found are then walked backwards, so a node's delta is complete before it is shared among its
// predecessors, and a target adds one unit to what it passes back. Raw sums pile up across the
// sources and are scaled once at the end.
constexpr const char* kNodeName = "brandes_betweenness_centrality_subset";
// Also the claim of the unweighted edge kernel, which runs the same kind of search per source.
constexpr const char* kNodeClaim = "O(|S| * |E|)";
constexpr const char* kWeightedNodeName = "brandes_betweenness_centrality_subset_weighted";
constexpr const char* kWeightedClaim = "O(|S| * (|E| + |V| log |V|))";
constexpr const char* kEdgeName = "brandes_edge_betweenness_centrality_subset";
constexpr const char* kWeightedEdgeName = "brandes_edge_betweenness_centrality_subset_weighted";

// One byte per dense index lets the sweeps test a target without a name lookup. A name the table
// does not hold is skipped without an error, and a name given twice sets the same byte, so a
// repeated target counts once.
std::vector<std::uint8_t> target_flags(const qvx_classes::NodeTable& nodes, std::span<const std::string> targets) {
  std::vector<std::uint8_t> flags(nodes.live_count(), 0);
  for (const std::string& k : targets)
    if (auto i = nodes.index_of(k)) flags[*i] = 1;
  return flags;
}

// Node scores: halved undirected unless normalized; normalized by (n - 1)(n - 2) from 3 nodes.
double node_scale(std::uint64_t n, bool normalized, bool directed) {
  // For n of 1 or 2 the product is 0, so the factor stays 1.0 instead of dividing by it; n = 4
  // gives 1 / (3 * 2). Direction plays no part once normalized is set.
  if (normalized) return n > 2 ? 1.0 / static_cast<double>((n - 1) * (n - 2)) : 1.0;
  // The half does not depend on which ends were named: on the undirected path a-b-c with source a
  // and target c, b collects 1 and ends at 0.5.
  return directed ? 1.0 : 0.5;
}

// Edge scores: halved undirected unless normalized; normalized by n (n - 1) but for one node.
double edge_scale(std::uint64_t n, bool normalized, bool directed) {
  // n = 1 would divide by 0, and so would n = 0, which the callers rule out by returning early. n
  // = 4 gives 1 / 12.
  if (normalized) return n != 1 ? 1.0 / static_cast<double>(n * (n - 1)) : 1.0;
  return directed ? 1.0 : 0.5;
}

// Traced on the directed path a, b, c with source a and target c: c has end 1, delta 0 and sigma
// 1, so its share 1 becomes delta(b) and b is credited 1, while a, the source, gets nothing.
// Normalized, n = 3 scales by 1 / 2 and b scores 0.5.
template <class Store>
BetweennessOutput subset_nodes(const Store& g, std::span<const std::string> sources,
                               std::span<const std::string> targets, bool normalized, bool directed) {
  BetweennessOutput out{{}, kNodeName, kNodeClaim, 0, 0, 0};
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return out;
  const NodeOrderCsr c = detail::betweenness_csr(g);
  const std::vector<std::uint64_t> order = detail::resolve_sources(g.node_table(), sources);
  const std::vector<std::uint8_t> flags = target_flags(g.node_table(), targets);
  std::vector<double>& scores = out.value;
  scores.assign(n, 0.0);
  BrandesScratch sc(n);
  SweepTotals t;
  for (const std::uint64_t s : order) {
    // Levels, path counts and deltas of the previous source are still in the scratch; left there,
    // they would mix into this source's sweep.
    sc.reset();
    t.add(sc.search(c, s));
    const std::span<const std::uint32_t> expanded = sc.expanded();
    // Farthest nodes come first: delta(w) is filled by nodes one level deeper, so it has to be
    // final when w is read.
    for (std::size_t i = expanded.size(); i-- > 0;) {
      const std::uint32_t w = expanded[i];
      const std::int64_t level = sc.level(w);
      // The unit for paths that stop at w goes into the share handed back but not into delta(w),
      // so a target earns no score from paths that merely end on it.
      const double end = flags[w] != 0 && w != s ? 1.0 : 0.0;
      const double share = (end + sc.delta(w)) / sc.sigma(w);
      if (level > 0) {
        for (std::uint32_t k = c.in_offsets[w]; k < c.in_offsets[w + 1]; ++k) {
          const std::uint32_t v = c.in_sources[k];
          // The row also lists neighbours at w's own level or deeper; only those exactly one level
          // nearer the source precede w on a shortest path.
          if (sc.level(v) + 1 == level) sc.delta(v) = sc.sigma(v) * share + sc.delta(v);
        }
      }
      if (w != s) scores[w] = scores[w] + sc.delta(w);
    }
  }
  const double scale = node_scale(n, normalized, directed);
  for (double& x : scores) x *= scale;
  out.nodes_touched = t.nodes_reached;
  out.edges_scanned = t.edges_scanned;
  out.queue_peak = t.peak_queue;
  return out;
}

// Differs from the hop version in that Dijkstra's search supplies the predecessors, so no level
// test is needed. The work counters in the output stay 0 here.
template <class Store>
WeightedBetweenness weighted_subset_nodes(const Store& g, std::span<const std::string> sources,
                                          std::span<const std::string> targets, std::string_view weight,
                                          bool normalized, bool directed) {
  WeightedBetweenness out;
  out.output = BetweennessOutput{{}, kWeightedNodeName, kWeightedClaim, 0, 0, 0};
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return out;
  WeightedEdgeSearch es = weighted_edge_search(g, weight);
  // Returns before the names are resolved, with the reason passed on and the scores left empty
  // rather than filled with n zeros.
  if (es.unusable) {
    out.unusable = es.unusable;
    return out;
  }
  const std::vector<std::uint64_t> order = detail::resolve_sources(g.node_table(), sources);
  const std::vector<std::uint8_t> flags = target_flags(g.node_table(), targets);
  std::vector<double>& scores = out.output.value;
  scores.assign(n, 0.0);
  BrandesEdgeDijkstraScratch sc(n);
  for (const std::uint64_t s : order) {
    // There is no reset call between sources, so search itself has to start from a fresh state.
    sc.search(es.rows, s);
    for (std::size_t i = sc.order.size(); i-- > 0;) {
      const std::uint32_t w = sc.order[i];
      const double end = flags[w] != 0 && w != s ? 1.0 : 0.0;
      const double share = (end + sc.delta[w]) / sc.sigma[w];
      for (const BrandesEdgeDijkstraScratch::Pred& p : sc.preds[w])
        sc.delta[p.node] = sc.sigma[p.node] * share + sc.delta[p.node];
      if (w != s) scores[w] = scores[w] + sc.delta[w];
    }
  }
  const double scale = node_scale(n, normalized, directed);
  for (double& x : scores) x *= scale;
  return out;
}

// The share of the edge from predecessor v into w, by path counts: of the shortest paths from the
// source through w, the fraction sigma[v] / sigma[w] enters w from v, targets and non-targets alike.
inline double subset_share(bool target, double delta_w, double sigma_v, double sigma_w) {
  // The added 1.0 stands for the paths that end at w. With two equal paths s-a-t and s-b-t to
  // target t, sigma_w is 2 and each edge into t gets (0 + 1) * (1 / 2) = 0.5. The node kernels
  // divide by sigma[w] before multiplying, so the two forms may round differently.
  return (target ? delta_w + 1.0 : delta_w) * (sigma_v / sigma_w);
}

template <class Store>
EdgeBetweennessOutput subset_edges(const Store& g, std::span<const std::string> sources,
                                   std::span<const std::string> targets, bool normalized, bool directed) {
  EdgeBetweennessOutput out{{}, kEdgeName, kNodeClaim, 0, 0, 0};
  const std::uint64_t n = g.node_table().live_count();
  // Besides saving work, this keeps n = 0 away from edge_scale, where n * (n - 1) would be a zero
  // divisor.
  if (n == 0) return out;
  const EdgeSearch es = edge_search(g);
  const NodeOrderCsr& c = es.csr.rows;
  const std::uint64_t m = es.ends.size();
  const std::vector<std::uint64_t> order = detail::resolve_sources(g.node_table(), sources);
  const std::vector<std::uint8_t> flags = target_flags(g.node_table(), targets);
  // One slot per entry of es.ends, addressed through in_edges, which is read at the same position
  // k as in_sources.
  std::vector<double> totals(m, 0.0);
  BrandesScratch sc(n);
  SweepTotals t;
  for (const std::uint64_t s : order) {
    sc.reset();
    t.add(sc.search(c, s));
    const std::span<const std::uint32_t> expanded = sc.expanded();
    for (std::size_t i = expanded.size(); i-- > 0;) {
      const std::uint32_t w = expanded[i];
      const std::int64_t level = sc.level(w);
      // Level 0 is the source. Skipping it also means that a source which is a target too adds no
      // unit for itself, which the target flag below does not check.
      if (level <= 0) continue;
      const std::uint32_t b = c.in_offsets[w], e = c.in_offsets[w + 1];
      const bool target = flags[w] != 0;
      for (std::uint32_t k = b; k < e; ++k) {
        const std::uint32_t v = c.in_sources[k];
        if (sc.level(v) + 1 != level) continue;
        const std::uint32_t edge = es.csr.in_edges[k];
        // The edge id is tested before it indexes totals, since a larger one would write past the
        // end.
        if (edge >= m) qvx::internal_failure("index out of bounds");
        const double amount = subset_share(target, sc.delta(w), sc.sigma(v), sc.sigma(w));
        totals[edge] = totals[edge] + amount;
        // The same amount goes to the edge and to v's delta, so what v later splits among its own
        // incoming edges includes what passed through this one.
        sc.delta(v) = amount + sc.delta(v);
      }
    }
  }
  const double scale = edge_scale(n, normalized, directed);
  for (double& x : totals) x *= scale;
  // Totals must still be in the order of es.ends here, because the two are matched by position.
  out.value = sorted_edge_scores(es.ends, totals, g.node_table().live_names());
  out.nodes_touched = t.nodes_reached;
  out.edges_scanned = t.edges_scanned;
  out.queue_peak = t.peak_queue;
  return out;
}

// Follows the hop version, but each recorded predecessor carries its edge id, so there is no row
// or level to consult. The work counters stay 0.
template <class Store>
WeightedEdgeBetweenness weighted_subset_edges(const Store& g, std::span<const std::string> sources,
                                              std::span<const std::string> targets, std::string_view weight,
                                              bool normalized, bool directed) {
  WeightedEdgeBetweenness out;
  out.output = EdgeBetweennessOutput{{}, kWeightedEdgeName, kWeightedClaim, 0, 0, 0};
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return out;
  WeightedEdgeSearch es = weighted_edge_search(g, weight);
  if (es.unusable) {
    out.unusable = es.unusable;
    return out;
  }
  const std::uint64_t m = es.ends.size();
  const std::vector<std::uint64_t> order = detail::resolve_sources(g.node_table(), sources);
  const std::vector<std::uint8_t> flags = target_flags(g.node_table(), targets);
  std::vector<double> totals(m, 0.0);
  BrandesEdgeDijkstraScratch sc(n);
  for (const std::uint64_t s : order) {
    sc.search(es.rows, s);
    for (std::size_t i = sc.order.size(); i-- > 0;) {
      const std::uint32_t w = sc.order[i];
      const bool target = flags[w] != 0;
      for (const BrandesEdgeDijkstraScratch::Pred& p : sc.preds[w]) {
        if (p.edge >= m) qvx::internal_failure("index out of bounds");
        const double amount = subset_share(target, sc.delta[w], sc.sigma[p.node], sc.sigma[w]);
        totals[p.edge] = totals[p.edge] + amount;
        sc.delta[p.node] = amount + sc.delta[p.node];
      }
    }
  }
  const double scale = edge_scale(n, normalized, directed);
  for (double& x : totals) x *= scale;
  out.output.value = sorted_edge_scores(es.ends, totals, g.node_table().live_names());
  return out;
}

}  // namespace

// Passing false only matters without normalization, where it halves the scores.
BetweennessOutput subset_betweenness_kernel(const qvx_classes::Graph& g, std::span<const std::string> sources,
                                            std::span<const std::string> targets, bool normalized) {
  return subset_nodes(g, sources, targets, normalized, false);
}
// Unnormalized scores keep their full value here: the middle node of the path a, b, c with source
// a and target c scores 1.0.
BetweennessOutput subset_betweenness_kernel(const qvx_classes::DiGraph& g, std::span<const std::string> sources,
                                            std::span<const std::string> targets, bool normalized) {
  return subset_nodes(g, sources, targets, normalized, true);
}

WeightedBetweenness weighted_subset_betweenness_kernel(const qvx_classes::Graph& g,
                                                       std::span<const std::string> sources,
                                                       std::span<const std::string> targets, std::string_view weight,
                                                       bool normalized) {
  return weighted_subset_nodes(g, sources, targets, weight, normalized, false);
}
WeightedBetweenness weighted_subset_betweenness_kernel(const qvx_classes::DiGraph& g,
                                                       std::span<const std::string> sources,
                                                       std::span<const std::string> targets, std::string_view weight,
                                                       bool normalized) {
  return weighted_subset_nodes(g, sources, targets, weight, normalized, true);
}

// On the path a-b-c with source a and target c each edge totals 1, which becomes 0.5, or 1 / 6
// when normalized.
EdgeBetweennessOutput subset_edge_betweenness_kernel(const qvx_classes::Graph& g,
                                                     std::span<const std::string> sources,
                                                     std::span<const std::string> targets, bool normalized) {
  return subset_edges(g, sources, targets, normalized, false);
}
EdgeBetweennessOutput subset_edge_betweenness_kernel(const qvx_classes::DiGraph& g,
                                                     std::span<const std::string> sources,
                                                     std::span<const std::string> targets, bool normalized) {
  return subset_edges(g, sources, targets, normalized, true);
}

WeightedEdgeBetweenness weighted_subset_edge_betweenness_kernel(const qvx_classes::Graph& g,
                                                                std::span<const std::string> sources,
                                                                std::span<const std::string> targets,
                                                                std::string_view weight, bool normalized) {
  return weighted_subset_edges(g, sources, targets, weight, normalized, false);
}
// Weights alter which paths are shortest, not the scaling, which is the same as for the unweighted
// directed edges.
WeightedEdgeBetweenness weighted_subset_edge_betweenness_kernel(const qvx_classes::DiGraph& g,
                                                                std::span<const std::string> sources,
                                                                std::span<const std::string> targets,
                                                                std::string_view weight, bool normalized) {
  return weighted_subset_edges(g, sources, targets, weight, normalized, true);
}

}  // namespace qvx::algo
