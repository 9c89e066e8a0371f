// Edge betweenness over every node as a source or a given source list, hops or weights.

#include "algorithms/centrality/detail.hpp"
#include "algorithms/centrality/edge_betweenness.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

// Turns a store into searchable rows and edge ids, runs one Brandes search per source, and sums
// the amounts into one total per edge id, which is then scaled and sorted by endpoint keys. The
// public kernels only choose the store type and the directed flag; two templates, one for hops and
// one for weights, hold the control flow. Both run either a sequential loop over one scratch or
// pooled batches, and add in source order on either path. The length of the resolved source list,
// repeats included, also sets the scale.
constexpr const char* kName = "brandes_edge_betweenness_centrality";
constexpr const char* kClaim = "O(|V| * |E|)";
constexpr const char* kWeightedName = "brandes_edge_betweenness_centrality_weighted";
constexpr const char* kWeightedClaim = "O(|V| * (|E| + |V| log |V|))";

// No list means every dense index 0..n-1. A list that is present but empty stays empty and is not
// widened to all nodes, so it leads to k = 0 in edge_scale.
template <class Store>
std::vector<std::uint64_t> source_order(const Store& g, std::optional<std::span<const std::string>> sources) {
  if (sources) return detail::resolve_sources(g.node_table(), *sources);
  std::vector<std::uint64_t> order(g.node_table().live_count());
  for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
  return order;
}

// k sources over n nodes; k = 0 makes the scale infinite (every score NaN).
double edge_scale(std::uint64_t n, std::size_t sources, bool normalized, bool directed) {
  // Guards the division below: with n = 1 the normalized form would divide by n - 1 = 0.
  if (n < 2) return 1.0;
  const double nf = static_cast<double>(n);
  const double k = static_cast<double>(sources);
  if (normalized) return 1.0 / ((nf - 1.0) * k);
  // With n = 5 and k = 2: normalized 1 / (4 x 2) = 0.125, directed 5 / 2 = 2.5, undirected 5 / 4 =
  // 1.25. The undirected form is halved because with every node a source each pair is searched
  // from both ends.
  return directed ? nf / k : nf / (k + k);
}

// Scales `totals` in place, so it must run once, after the last source is added. `ends` and
// `totals` are both indexed by edge id, and the endpoints are dense indices into live_names.
template <class Store>
std::vector<EdgeScore> finish(const Store& g, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ends,
                              std::vector<double>& totals, double scale) {
  for (double& x : totals) x *= scale;
  return sorted_edge_scores(ends, totals, g.node_table().live_names());
}

template <class Store>
EdgeBetweennessOutput unweighted(const Store& g, std::optional<std::span<const std::string>> sources,
                                 bool normalized, bool directed) {
  EdgeBetweennessOutput out{{}, kName, kClaim, 0, 0, 0};
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return out;
  const EdgeSearch es = edge_search(g);
  const std::uint64_t m = es.ends.size();
  const std::vector<std::uint64_t> order = source_order(g, sources);
  std::vector<double> totals(m, 0.0);
  SweepTotals t;
  // Without edges no search runs: the counters stay 0 and the result is an empty list.
  if (m > 0) {
    if (n < kBetweennessPoolNodes || order.size() < 2) {
      BrandesScratch sc(n);
      // Adding straight into the shared totals is sound here because a breadth-first source gives
      // each edge at most one amount, so the additions are the same as with a separate array per
      // source.
      for (const std::uint64_t s : order) t.add(brandes_bfs_edge_accumulate(sc, es.csr, s, totals));
    } else {
      // Each source fills its own array of m doubles, so the batch size is derived from m to bound
      // how many are held at once. The last callback merges that source's counters, which the
      // sequential loop does through t.add.
      batched_source_order_sum<EdgeSourceContribution>(
          totals, order.size(), source_batch_size(m, order.size()), false, [n] { return BrandesScratch(n); },
          [&](BrandesScratch& sc, std::size_t i) { return brandes_bfs_edge_source(sc, es.csr, m, order[i]); },
          [](const EdgeSourceContribution& r) { return std::span<const double>(r.partial); },
          [&](const EdgeSourceContribution& r) { t.add(r.totals); });
    }
  }
  out.value = finish(g, es.ends, totals, edge_scale(n, order.size(), normalized, directed));
  out.nodes_touched = t.nodes_reached;
  out.edges_scanned = t.edges_scanned;
  out.queue_peak = t.peak_queue;
  return out;
}

template <class Store>
WeightedEdgeBetweenness weighted(const Store& g, std::string_view weight,
                                 std::optional<std::span<const std::string>> sources, bool normalized, bool directed) {
  WeightedEdgeBetweenness out;
  out.output = EdgeBetweennessOutput{{}, kWeightedName, kWeightedClaim, 0, 0, 0};
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return out;
  WeightedEdgeSearch es = weighted_edge_search(g, weight);
  // An unusable weight ends the run before any search. The caller gets the offending edge and an
  // empty score list, so `unusable` has to be tested before the scores are read.
  if (es.unusable) {
    out.unusable = es.unusable;
    return out;
  }
  const std::uint64_t m = es.ends.size();
  const std::vector<std::uint64_t> order = source_order(g, sources);
  std::vector<double> totals(m, 0.0);
  if (m > 0) {
    // A zero-weight edge between two nodes at one distance can take two amounts from one source,
    // so each source sums into an array of its own before it is added.
    if (n < kWeightedBetweennessPoolNodes || order.size() < 2) {
      BrandesEdgeDijkstraScratch sc(n);
      for (const std::uint64_t s : order) {
        const std::vector<double> partial = brandes_dijkstra_edge_source(sc, es.rows, m, s);
        // Grouping matters in floating point: adding 1 twice to 1e16 leaves 1e16, while adding the
        // finished sum 2 gives 1e16 + 2. Adding whole per-source arrays keeps this loop in step
        // with the batched branch.
        for (std::uint64_t e = 0; e < m; ++e) totals[e] = totals[e] + partial[e];
      }
    } else {
      // Uses the same per-source arrays as the loop above. The last callback is empty because the
      // weighted search returns no counters, so those in the output stay 0.
      batched_source_order_sum<std::vector<double>>(
          totals, order.size(), source_batch_size(m, order.size()), false,
          [n] { return BrandesEdgeDijkstraScratch(n); },
          [&](BrandesEdgeDijkstraScratch& sc, std::size_t i) {
            return brandes_dijkstra_edge_source(sc, es.rows, m, order[i]);
          },
          [](const std::vector<double>& r) { return std::span<const double>(r); }, [](const std::vector<double>&) {});
    }
  }
  out.output.value = finish(g, es.ends, totals, edge_scale(n, order.size(), normalized, directed));
  return out;
}

}  // namespace

EdgeBetweennessOutput edge_betweenness_kernel(const qvx_classes::Graph& g,
                                              std::optional<std::span<const std::string>> sources, bool normalized) {
  // The flag only affects the scale; the direction of the rows and the naming of edges are settled
  // by the edge_search overload for the store type.
  return unweighted(g, sources, normalized, false);
}

EdgeBetweennessOutput edge_betweenness_kernel(const qvx_classes::DiGraph& g,
                                              std::optional<std::span<const std::string>> sources, bool normalized) {
  return unweighted(g, sources, normalized, true);
}

WeightedEdgeBetweenness weighted_edge_betweenness_kernel(const qvx_classes::Graph& g, std::string_view weight,
                                                         std::optional<std::span<const std::string>> sources,
                                                         bool normalized) {
  return weighted(g, weight, sources, normalized, false);
}

WeightedEdgeBetweenness weighted_edge_betweenness_kernel(const qvx_classes::DiGraph& g, std::string_view weight,
                                                         std::optional<std::span<const std::string>> sources,
                                                         bool normalized) {
  return weighted(g, weight, sources, normalized, true);
}

}  // namespace qvx::algo
