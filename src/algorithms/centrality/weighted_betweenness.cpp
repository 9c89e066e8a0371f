// Weighted node betweenness: the rows read once into the weighted picture, one Dijkstra source per
// node or per named source, summed in source order.

#include "algorithms/centrality/betweenness.hpp"
#include "algorithms/centrality/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

// Builds the weighted rows through a callable that the two exported functions supply for their
// store type, then sums one Dijkstra pass per source into a score per dense index. Small graphs
// and single sources run in a plain loop with one scratch, larger jobs through a batched sum. The
// rescaling at the end depends on whether sources were named, so it must follow the complete sum.
constexpr const char* kAllName = "brandes_betweenness_centrality_weighted";
constexpr const char* kAllClaim = "O(|V| * (|E| + |V| log |V|))";

template <class Store, class Picture>
WeightedBetweenness weighted(const Store& g, Picture&& picture, bool normalized, bool endpoints,
                             std::optional<std::span<const std::string>> sources, bool directed) {
  const std::uint64_t n = g.node_table().live_count();
  WeightedBetweenness out;
  out.output = BetweennessOutput{{}, kAllName, kAllClaim, 0, 0, 0};
  if (n == 0) return out;
  WeightedCsrResult p = picture(g);
  if (p.unusable) {
    // The scores stay empty, and the algorithm name is still the all-sources one even if sources
    // were given, as it changes only further down.
    out.unusable = p.unusable;
    return out;
  }
  const WeightedCsr& c = p.csr;
  std::vector<std::uint64_t> order;
  // Tests whether a list was given, not whether it has entries: an empty list takes the sampled
  // branch too and leaves the scores at 0 before rescaling.
  if (sources) {
    order = detail::resolve_sources(g.node_table(), *sources);
    out.output.algorithm = "brandes_betweenness_centrality_weighted_sampled";
    out.output.complexity = "O(|S| * (|E| + |V| log |V|))";
  } else {
    order.resize(n);
    for (std::uint64_t i = 0; i < n; ++i) order[i] = i;
  }
  std::vector<double>& scores = out.output.value;
  scores.assign(n, 0.0);
  // With fewer than two sources there is nothing to split into batches.
  if (n < kWeightedBetweennessPoolNodes || order.size() < 2) {
    BrandesDijkstraScratch sc(n);
    for (const std::uint64_t s : order) brandes_dijkstra_accumulate(sc, c, s, endpoints, scores);
  } else {
    // The index i is a position in order, not a node. The callables hold order and the rows by
    // reference, so neither may change until the sum returns.
    batched_source_order_sum<std::vector<double>>(
        scores, order.size(), source_batch_size(n, order.size()), n >= kBetweennessBlockMergeNodes,
        [n] { return BrandesDijkstraScratch(n); },
        [&](BrandesDijkstraScratch& sc, std::size_t i) { return brandes_dijkstra_source(sc, c, order[i], endpoints); },
        [](const std::vector<double>& r) { return std::span<const double>(r); }, [](const std::vector<double>&) {});
  }
  // Only the sampled rescaling needs to know which nodes served as sources, hence the extra order
  // argument.
  if (sources) {
    rescale_sampled_betweenness(scores, order, normalized, endpoints, directed);
  } else {
    rescale_all_sources_betweenness(scores, normalized, endpoints, directed);
  }
  return out;
}

}  // namespace

WeightedBetweenness weighted_betweenness_kernel(const qvx_classes::Graph& g, std::string_view weight,
                                                bool normalized, bool endpoints,
                                                std::optional<std::span<const std::string>> sources) {
  // The weight name is captured as a view, which is enough because the callable runs within this
  // call.
  return weighted(
      g, [weight](const qvx_classes::Graph& st) { return weighted_csr(st, weight); }, normalized, endpoints, sources,
      false);
}

WeightedBetweenness weighted_betweenness_kernel_directed(const qvx_classes::DiGraph& g, std::string_view weight,
                                                         bool normalized, bool endpoints,
                                                         std::optional<std::span<const std::string>> sources) {
  return weighted(
      g, [weight](const qvx_classes::DiGraph& st) { return weighted_csr_directed(st, weight); }, normalized, endpoints,
      sources, true);
}

}  // namespace qvx::algo
