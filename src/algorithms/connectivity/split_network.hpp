#pragma once
// Split-node flow networks: every node v becomes an in-copy and an out-copy joined by an arc of
// capacity 1, so that a unit of flow through v uses v up; every edge (or arc) u -> w becomes an
// unbounded arc u_out -> w_in. Built over dense indices (in-copy 2k, out-copy 2k + 1 of the k-th
// node) with the copies ordered as their names "<key>_in" / "<key>_out" sort by bytes, so the
// breadth-first searches choose among equally short paths as a string-keyed network would.
//
// The network keeps its freshly built capacities beside the residual ones: a caller that needs a
// new network per s-t computation resets one buffer instead of rebuilding the arcs. The kernels run
// the same flow over the store's rows without building it (SplitPairs, connectivity.hpp); this
// network is the one that flow is checked against.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

// The byte order of a store's node names and of their copies' names.
// rank[k]: the position of dense node k among the names sorted by bytes (a proper prefix first).
// copy_rank[c]: the position of copy c (2k in, 2k + 1 out) among the copy names sorted by bytes;
// by_copy_rank inverts it.
struct CanonicalOrder {
  std::vector<std::uint64_t> rank;
  std::vector<std::uint64_t> by_rank;  // dense index of the node at each rank
  std::vector<std::uint64_t> copy_rank;
  std::vector<std::uint64_t> by_copy_rank;
  std::uint64_t size() const noexcept { return rank.size(); }
};

// The order with the names it was computed from, by dense index, borrowed from the store.
struct CanonicalRanks : CanonicalOrder {
  std::vector<std::string_view> names;
};
CanonicalRanks canonical_ranks(const qvx_classes::NodeTable& nodes);

inline constexpr std::uint64_t in_copy(std::uint64_t k) noexcept { return 2 * k; }
inline constexpr std::uint64_t out_copy(std::uint64_t k) noexcept { return 2 * k + 1; }

// Work done by the flow core; the caller zeroes it, the core adds to the first two and raises the third.
struct FlowWorkCounters {
  std::uint64_t nodes_touched = 0;
  std::uint64_t edges_scanned = 0;
  std::uint64_t queue_peak = 0;
};

// Every arc of the network with its reverse (the partner); each copy's arcs lie together, ordered
// by the head's copy rank.
struct NodeSplitNetwork {
  std::uint64_t nodes = 0;               // graph nodes; the network has 2 * nodes copies
  std::vector<std::uint64_t> offsets;    // copy c: arcs [offsets[c], offsets[c + 1])
  std::vector<std::uint64_t> head;
  std::vector<std::uint64_t> partner;
  std::vector<double> capacity;          // residual
  std::vector<double> fresh;             // as built

  std::uint64_t copies() const noexcept { return 2 * nodes; }
  // Residual capacities back to the freshly built network.
  void reset() { capacity = fresh; }
  // The arc from -> to, or arc_count() when there is none. Complexity: O(arcs of `from`).
  std::uint64_t find_arc(std::uint64_t from, std::uint64_t to) const noexcept;
  std::uint64_t arc_count() const noexcept { return head.size(); }
};

// Over the adjacency rows (each undirected edge gives both edge arcs) and over the successor rows.
// Self-loops add nothing. Complexity: O(|V| + |E|).
NodeSplitNetwork build_node_split_network(const qvx_classes::Graph& g, const CanonicalOrder& order);
NodeSplitNetwork build_node_split_network_directed(const qvx_classes::DiGraph& g, const CanonicalOrder& order);

// Reusable search state for the flow core and the cut reading, sized to the network once.
struct SplitFlowScratch {
  std::vector<std::uint64_t> stamp;   // search number that last marked a copy
  std::vector<std::uint64_t> parent;  // arc that discovered a copy
  std::vector<std::uint64_t> queue;
  std::uint64_t search = 0;
  void fit(std::uint64_t copies);
  // A new search: every copy unmarked, in O(1).
  std::uint64_t next_search();
};

// Edmonds-Karp from copy `source` to copy `sink`: breadth-first shortest augmenting paths, stopping
// at the first discovery of the sink; a path whose bottleneck is not a finite positive number ends
// the run unapplied (the single unbounded arc between adjacent terminals). Leaves the residual
// capacities in the network and returns the total pushed. A source equal to the sink gives 0.
double node_split_max_flow(NodeSplitNetwork& net, std::uint64_t source, std::uint64_t sink, FlowWorkCounters& work,
                           SplitFlowScratch& scratch);

// After a maximum flow: the copies from which `sink` is reached along arcs of positive residual
// capacity (sink-side), or that `source` reaches along them (source-side). Marks them with one
// search number of `scratch` and returns it: a copy c is in the set when scratch.stamp[c] == result.
std::uint64_t mark_sink_side(const NodeSplitNetwork& net, std::uint64_t sink, SplitFlowScratch& scratch);
std::uint64_t mark_source_side(const NodeSplitNetwork& net, std::uint64_t source, SplitFlowScratch& scratch);

// A count from a flow value: truncated toward zero, saturating; negative or not a number gives 0.
std::uint64_t flow_to_count(double flow) noexcept;

}  // namespace qvx::algo
