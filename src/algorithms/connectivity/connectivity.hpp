#pragma once
// Node connectivity and minimum node cuts of the undirected and directed simple stores. Every value
// is read off a split-node maximum flow (split_network.hpp), the whole-graph undirected
// connectivity off bounded preflow-push flows in one indexed network (preflow.hpp). Node arguments
// are canonical keys; cuts are canonical keys sorted by bytes (a proper prefix first).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/connectivity/split_network.hpp"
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

// One store's canonical order (shared per store revision), split network and search state for a
// run of s-t computations by dense index. Each computation starts from the freshly built
// capacities; nothing carries over between pairs.
class SplitPairs {
 public:
  explicit SplitPairs(const qvx_classes::Graph& g);
  explicit SplitPairs(const qvx_classes::DiGraph& g);

  const CanonicalOrder& ranks() const noexcept { return *order_; }
  std::uint64_t nodes() const noexcept { return order_->size(); }
  // Local connectivity of s != t: the flow from out(s) to in(t), the arc out(s) -> in(t) (when
  // `adjacent`) closed and counted as one path.
  std::uint64_t connectivity(std::uint64_t s, std::uint64_t t, bool adjacent, FlowWorkCounters& work);
  // The largest number of cycles through x that share no other node: the flow from out(x) to in(x).
  std::uint64_t cycles_through(std::uint64_t x, FlowWorkCounters& work);
  // The sink-side cut of s != t (not adjacent), as dense indices sorted by key.
  std::vector<std::uint64_t> sink_side_cut(std::uint64_t s, std::uint64_t t, FlowWorkCounters& work);
  // The source-side cut of the cycles through x, as dense indices sorted by key.
  std::vector<std::uint64_t> self_pair_cut(std::uint64_t x, FlowWorkCounters& work);
  // Keys of dense indices, in the given order.
  NodeCut keys_of(const std::vector<std::uint64_t>& cut) const;

 private:
  void start_pair();
  void sort_by_key(std::vector<std::uint64_t>& cut) const;

  std::shared_ptr<const CanonicalOrder> order_;
  std::vector<std::string_view> names_;  // by dense index, borrowed from the store
  NodeSplitNetwork net_;
  SplitFlowScratch scratch_;
  bool untouched_ = true;
};

}  // namespace qvx::algo
