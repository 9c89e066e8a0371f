#pragma once
// Edge betweenness (every node a source, or a given source list; hops or weights) and the subset
// kernels (paths from given sources to given targets only; node and edge scores; hops or
// weights). Pure native code, no Python object; run with the interpreter lock released.
//
// Edges carry ids 0..m-1 handed out in order of first meeting, walking the nodes in node order and
// each row in row order; an undirected edge is named by its endpoint with the smaller canonical key
// first (byte order, a prefix first), a directed one by (tail, head). Edge results are sorted once
// by those two keys. Every sum over sources runs in source order, so results never depend on the
// number of workers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/centrality/betweenness.hpp"
#include "algorithms/common/kernel_output.hpp"
#include "algorithms/common/source_sweeps.hpp"
#include "algorithms/shortest_paths/dijkstra_all_pairs.hpp"
#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// ---- edge ids ----

// The edge id of every forward row entry (parallel to the rows' targets) and the named endpoints
// (a, b) of every edge id, as dense indices.
struct EdgeIndex {
  std::vector<std::uint32_t> entry_edge;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ends;

  std::uint64_t edge_count() const noexcept { return ends.size(); }
};

// Ids over n forward rows (offsets[u] .. offsets[u + 1] of targets); `names` the canonical keys in
// dense order, which orient undirected edges. Complexity: O(n + entries) expected.
EdgeIndex edge_index(std::span<const std::uint32_t> offsets, std::span<const std::uint32_t> targets,
                     std::span<const std::string_view> names, bool directed);

// ---- the edge search structure ----

// Forward rows (rows.offsets, rows.columns) with their transpose (rows.in_offsets, rows.in_sources:
// the rows that list t, in ascending row number) and, parallel to the transpose, the edge id of each
// forward entry. `rows` is what the breadth-first phase of BrandesScratch walks.
struct BrandesEdgeCsr {
  NodeOrderCsr rows;
  std::vector<std::uint32_t> in_edges;

  std::uint64_t node_count() const noexcept { return rows.node_count(); }
};

// From forward rows and the edge id of each of their entries; a target at or past n, or ids not one
// per entry, is an internal failure. Complexity: O(n + entries).
BrandesEdgeCsr build_brandes_edge_csr(std::vector<std::uint32_t> offsets, std::vector<std::uint32_t> targets,
                                      std::span<const std::uint32_t> entry_edge, std::uint64_t n);

// One breadth-first source's edge contributions in an array of its own (m entries).
struct EdgeSourceContribution {
  std::vector<double> partial;
  SweepTotals totals;
};

// The breadth-first phase from s, then the reverse walk: every reached w other than s spreads
// (delta(w) + 1) / sigma(w) x sigma(v) over each in-row v one level closer, onto that entry's edge.
// An edge gets at most one amount per source, so adding into a running total (`sink`, m entries)
// gives the sums of a zeroed array added afterwards. Complexity: O(reached nodes + their entries).
SweepTotals brandes_bfs_edge_accumulate(BrandesScratch& scratch, const BrandesEdgeCsr& csr, std::uint64_t source,
                                        std::span<double> sink);
EdgeSourceContribution brandes_bfs_edge_source(BrandesScratch& scratch, const BrandesEdgeCsr& csr, std::uint64_t m,
                                               std::uint64_t source);

// The weighted picture (usable weights only, +inf edges left out) with the edge id of each entry.
struct WeightedEdgeRows {
  WeightedCsr csr;
  std::vector<std::uint32_t> entry_edge;  // parallel to csr.targets
};

// The Dijkstra phase of the node kernels over weighted edge rows, with (predecessor, edge id) lists:
// entries leave the heap by distance, then push order; an equal offer adds its count and
// predecessor, also to a settled node; an offer back into the source or along a self-loop is
// skipped. The arrays are reused over the sources of one worker.
class BrandesEdgeDijkstraScratch {
 public:
  explicit BrandesEdgeDijkstraScratch(std::uint64_t n);
  std::uint64_t size() const noexcept { return sigma.size(); }

  // Complexity: O((reached nodes + their entries) log n).
  void search(const WeightedEdgeRows& rows, std::uint64_t source);

  struct Pred {
    std::uint32_t node;
    std::uint32_t edge;
  };
  std::vector<double> dist;
  std::vector<double> sigma;
  std::vector<double> delta;
  std::vector<std::uint8_t> settled;
  std::vector<std::vector<Pred>> preds;
  std::vector<std::uint32_t> order;  // settle order of the last search

 private:
  std::vector<std::uint32_t> touched_;
  BrandesHeap heap_;
};

// One weighted source's edge contributions (m entries): (delta(w) + 1) / sigma(w) x sigma(v) for
// every (v, e) of every settled w's list. Complexity: that of the search.
std::vector<double> brandes_dijkstra_edge_source(BrandesEdgeDijkstraScratch& scratch, const WeightedEdgeRows& rows,
                                                 std::uint64_t m, std::uint64_t source);

// A store's rows as the edge kernels search them: the edge search structure with the endpoints of
// every edge id, and the weighted edge rows (or the first unusable weight in node and row order).
// Complexity: O(n + m) expected, weights read once per row entry.
struct EdgeSearch {
  BrandesEdgeCsr csr;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ends;
};
EdgeSearch edge_search(const qvx_classes::Graph& g);
EdgeSearch edge_search(const qvx_classes::DiGraph& g);
struct WeightedEdgeSearch {
  WeightedEdgeRows rows;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ends;
  std::optional<UnusableEdge> unusable;
};
WeightedEdgeSearch weighted_edge_search(const qvx_classes::Graph& g, std::string_view weight);
WeightedEdgeSearch weighted_edge_search(const qvx_classes::DiGraph& g, std::string_view weight);

// ---- kernels ----

// An edge score: the named endpoints as dense indices of the store searched, and the value.
struct EdgeScore {
  std::uint32_t u;
  std::uint32_t v;
  double value;
};
using EdgeBetweennessOutput = KernelOutput<std::vector<EdgeScore>>;  // sorted by (u key, v key)

// The scores of `ends` (one per edge id) sorted by the canonical keys of their endpoints.
// Complexity: O(m log m) key comparisons.
std::vector<EdgeScore> sorted_edge_scores(std::span<const std::pair<std::uint32_t, std::uint32_t>> ends,
                                          std::span<const double> values, std::span<const std::string_view> names);

// The weighted kernels' result, or the first unusable weight in node and row order instead.
struct WeightedEdgeBetweenness {
  EdgeBetweennessOutput output;
  std::optional<UnusableEdge> unusable;
};

// Every node a source (no list) or the named sources (keys that name no node skipped, repeats
// kept; k of them): hops, sequential below 500 nodes or with fewer than 2 sources, else batches of
// per-source arrays within 64 MiB on the pool. Scale 1 below 2 nodes, else 1 / ((n - 1) k)
// normalized, n / 2k undirected and n / k directed otherwise (k = 0: NaN). Complexity: O(k m).
EdgeBetweennessOutput edge_betweenness_kernel(const qvx_classes::Graph& g,
                                              std::optional<std::span<const std::string>> sources, bool normalized);
EdgeBetweennessOutput edge_betweenness_kernel(const qvx_classes::DiGraph& g,
                                              std::optional<std::span<const std::string>> sources, bool normalized);

// The same with weights (`dijkstra_edge_weight`), sequential below 400 nodes or with fewer than 2
// sources. Complexity: O(k (m + n log n)).
WeightedEdgeBetweenness weighted_edge_betweenness_kernel(const qvx_classes::Graph& g, std::string_view weight,
                                                         std::optional<std::span<const std::string>> sources,
                                                         bool normalized);
WeightedEdgeBetweenness weighted_edge_betweenness_kernel(const qvx_classes::DiGraph& g, std::string_view weight,
                                                         std::optional<std::span<const std::string>> sources,
                                                         bool normalized);

// Subset node betweenness: shortest paths from each named source to each named target (keys that
// name no node skipped; sources in order with repeats, targets as flags), on the calling thread.
// Scale 0.5 undirected not normalized; 1 / ((n - 1)(n - 2)) normalized with n > 2; else 1.
// Complexity: O(|S| m), weighted O(|S| (m + n log n)).
BetweennessOutput subset_betweenness_kernel(const qvx_classes::Graph& g, std::span<const std::string> sources,
                                            std::span<const std::string> targets, bool normalized);
BetweennessOutput subset_betweenness_kernel(const qvx_classes::DiGraph& g, std::span<const std::string> sources,
                                            std::span<const std::string> targets, bool normalized);
WeightedBetweenness weighted_subset_betweenness_kernel(const qvx_classes::Graph& g,
                                                       std::span<const std::string> sources,
                                                       std::span<const std::string> targets, std::string_view weight,
                                                       bool normalized);
WeightedBetweenness weighted_subset_betweenness_kernel(const qvx_classes::DiGraph& g,
                                                       std::span<const std::string> sources,
                                                       std::span<const std::string> targets, std::string_view weight,
                                                       bool normalized);

// Subset edge betweenness: a target w gives each predecessor edge (v, w) the share
// (delta(w) + 1) x (sigma(v) / sigma(w)); a non-target splits delta(w) evenly over its predecessor
// edges. Scale 0.5 undirected not normalized; 1 / (n (n - 1)) normalized with n != 1; else 1.
EdgeBetweennessOutput subset_edge_betweenness_kernel(const qvx_classes::Graph& g,
                                                     std::span<const std::string> sources,
                                                     std::span<const std::string> targets, bool normalized);
EdgeBetweennessOutput subset_edge_betweenness_kernel(const qvx_classes::DiGraph& g,
                                                     std::span<const std::string> sources,
                                                     std::span<const std::string> targets, bool normalized);
WeightedEdgeBetweenness weighted_subset_edge_betweenness_kernel(const qvx_classes::Graph& g,
                                                                std::span<const std::string> sources,
                                                                std::span<const std::string> targets,
                                                                std::string_view weight, bool normalized);
WeightedEdgeBetweenness weighted_subset_edge_betweenness_kernel(const qvx_classes::DiGraph& g,
                                                                std::span<const std::string> sources,
                                                                std::span<const std::string> targets,
                                                                std::string_view weight, bool normalized);

}  // namespace qvx::algo
