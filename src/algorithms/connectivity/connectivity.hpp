#pragma once
// Node connectivity and minimum node cuts of the undirected and directed simple stores. Every value
// is read off a split-node maximum flow (split_network.hpp), the whole-graph undirected
// connectivity off bounded preflow-push flows in one indexed network (preflow.hpp). Node arguments
// are canonical keys; cuts are canonical keys sorted by bytes (a proper prefix first).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/connectivity/split_network.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

using NodeCut = std::vector<std::string>;

// ---- node connectivity ----

// The number of paths between s and t that share no node but their ends; an edge s-t counts as one
// path. 0 when s or t is not a node or s == t. Counters: n, then the flow's scans and queue peak.
KernelOutput<std::uint64_t> node_connectivity_kernel(const qvx_classes::Graph& g, std::string_view s,
                                                     std::string_view t);
// The same over the successor rows: the arc s -> t counts once.
KernelOutput<std::uint64_t> node_connectivity_directed(const qvx_classes::DiGraph& g, std::string_view s,
                                                       std::string_view t);
// The minimum-degree scheme: the pairs of a smallest-degree node v with its non-neighbours and the
// non-adjacent pairs of its neighbours, each flow bounded by the best value so far. 0 for fewer
// than two nodes or a disconnected graph.
KernelOutput<std::uint64_t> global_node_connectivity_kernel(const qvx_classes::Graph& g);
// The directed scheme: v of smallest total degree (ties by key), its neighbour list of
// predecessors then successors (a node both ways listed twice, paired with itself by the cycles
// through it). 0 for fewer than two nodes or a graph that is not weakly connected.
KernelOutput<std::uint64_t> node_connectivity_directed_global(const qvx_classes::DiGraph& g);
// The least pair value over all ordered pairs, stopping at the first 0.
KernelOutput<std::uint64_t> global_node_connectivity_directed(const qvx_classes::DiGraph& g);

// ---- minimum node cuts ----

// The s-t cut nearest to t; empty when s or t is not a node, s == t, or s and t are adjacent (for a
// directed store: an arc s -> t).
KernelOutput<NodeCut> minimum_node_cut_kernel(const qvx_classes::Graph& g, std::string_view s, std::string_view t);
KernelOutput<NodeCut> minimum_node_cut_directed(const qvx_classes::DiGraph& g, std::string_view s,
                                                std::string_view t);
// The smallest of the s-t cuts around a smallest-degree node (fewer nodes first, then by the keys).
// Empty for fewer than two nodes or a disconnected (not weakly connected) graph.
KernelOutput<NodeCut> global_minimum_node_cut(const qvx_classes::Graph& g);
KernelOutput<NodeCut> global_minimum_node_cut_directed(const qvx_classes::DiGraph& g);

// ---- pieces the whole-graph kernels share (and the average and all-pairs connectivity reuse) ----

// One store's s-t computations by dense index, each a maximum flow in the split-node network of
// split_network.hpp run over the store's own rows instead of built arcs: every node carries at most
// one unit, so the residual network is known from each node's flow predecessor and successor (an
// edge arc is never saturated; an in-copy that carries flow leads back only to its predecessor's
// out-copy). Shortest augmenting paths as Edmonds-Karp takes them, so the values and the reachable
// sets after the flow (the same for every maximum flow) are those of the built network. Each
// computation starts from no flow; nothing carries over between pairs.
class SplitPairs {
 public:
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  explicit SplitPairs(const qvx_classes::Graph& g);
  explicit SplitPairs(const qvx_classes::DiGraph& g);

  // Dense index -> position in node key order (kept by the store per revision).
  const std::vector<std::uint32_t>& ranks() const noexcept { return *rank_; }
  std::uint64_t nodes() const noexcept { return n_; }
  // Local connectivity of s != t: the flow from out(s) to in(t), the arc out(s) -> in(t) (when
  // `adjacent`) closed and counted as one path. The count stops once it reaches `limit`.
  std::uint64_t connectivity(std::uint64_t s, std::uint64_t t, bool adjacent, FlowWorkCounters& work,
                             std::uint64_t limit = kNone);
  // The largest number of cycles through x that share no other node: the flow from out(x) to in(x),
  // stopped once it reaches `limit`.
  std::uint64_t cycles_through(std::uint64_t x, FlowWorkCounters& work, std::uint64_t limit = kNone);
  // The sink-side cut of s != t (not adjacent), as dense indices sorted by key; the `_within` form
  // gives nothing (and stops the flow early) when the cut would hold more than `most` nodes.
  std::vector<std::uint64_t> sink_side_cut(std::uint64_t s, std::uint64_t t, FlowWorkCounters& work);
  std::optional<std::vector<std::uint64_t>> sink_side_cut_within(std::uint64_t s, std::uint64_t t, std::uint64_t most,
                                                                 FlowWorkCounters& work);
  // The source-side cut of the cycles through x, as dense indices sorted by key; nothing when it
  // would hold more than `most` nodes.
  std::vector<std::uint64_t> self_pair_cut(std::uint64_t x, FlowWorkCounters& work);
  std::optional<std::vector<std::uint64_t>> self_pair_cut_within(std::uint64_t x, std::uint64_t most,
                                                                 FlowWorkCounters& work);
  // Keys of dense indices, in the given order.
  NodeCut keys_of(const std::vector<std::uint64_t>& cut) const;

 private:
  // The maximum flow from out(s) to in(t) (s == t: the cycles through s), the arc out(s) -> in(t)
  // left out when `closed`; its value, or `limit` once it reaches that many units.
  std::uint64_t max_flow(std::uint64_t s, std::uint64_t t, bool closed, FlowWorkCounters& work, std::uint64_t limit);
  // Marks the copies that reach in(t) (sink side) or that out(s) reaches (source side) along
  // residual arcs after max_flow; the mark returned stamps them.
  std::uint64_t mark_sink_side(FlowWorkCounters& work);
  std::uint64_t mark_source_side(FlowWorkCounters& work);
  std::uint64_t next_search();
  void sort_by_key(std::vector<std::uint64_t>& cut) const;

  std::shared_ptr<const std::vector<std::uint32_t>> rank_;
  std::vector<std::string_view> names_;  // by dense index, borrowed from the store
  detail::IndexRows succ_;
  detail::IndexRows pred_;  // for an undirected store the same rows
  std::uint64_t n_ = 0;
  // The current computation: its terminals and each node's flow predecessor and successor (kNone
  // while it carries none).
  std::uint64_t s_ = 0, t_ = 0;
  bool closed_ = false;
  std::vector<std::uint64_t> prev_, next_;
  // Search state by copy (2k in, 2k + 1 out).
  std::vector<std::uint64_t> stamp_, parent_, queue_;
  std::uint64_t search_ = 0;
};

}  // namespace qvx::algo
