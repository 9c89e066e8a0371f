#pragma once
// The indexed split network and the preflow-push local connectivity that the whole-graph node
// connectivity of undirected graphs asks for many node pairs: one network per computation, each
// pair answered by push-relabel (highest label first, the gap rule, an early stop at the cutoff)
// on a private copy of the capacities.

#include <cstdint>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

struct FlowArc {
  std::uint64_t head;
  std::uint64_t partner;  // the arc in the opposite direction
  double capacity;
};

// In-copy 2k and out-copy 2k + 1 of the k-th node in node order; arcs listed per copy in the order
// they were added (the internal arcs first, then the edge arcs in row order).
struct IndexedSplitNetwork {
  std::vector<FlowArc> arcs;
  std::vector<std::vector<std::uint64_t>> arc_lists;
  std::uint64_t nodes = 0;
  std::uint64_t copies() const noexcept { return 2 * nodes; }
};

struct LocalFlowAnswer {
  std::uint64_t value = 0;  // capped at the cutoff
  std::uint64_t edges_scanned = 0;
  std::uint64_t queue_peak = 0;
};

// Every edge arc gets `edge_capacity`. Complexity: O(|V| + |E|).
IndexedSplitNetwork build_indexed_split_network(const qvx_classes::Graph& g, double edge_capacity);

// Working state of the flow, kept across the runs of one computation so that a run only resets it.
struct PreflowScratch {
  std::vector<double> capacity;
  std::vector<std::uint64_t> height;
  std::vector<std::uint64_t> count;
  std::vector<double> excess;
  std::vector<std::uint64_t> current;
  std::vector<std::uint8_t> active;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> heap;  // (height, id), greatest first
};

// The flow from s's out-copy to t's in-copy (dense indices), stopped once t holds `cutoff` units;
// {0, 0, 0} for an empty network, an index outside it or a cutoff of 0. Complexity: O(N^2 sqrt(A)).
LocalFlowAnswer preflow_push_local_connectivity(const IndexedSplitNetwork& net, std::uint64_t s, std::uint64_t t,
                                                std::uint64_t cutoff, PreflowScratch& scratch);
LocalFlowAnswer preflow_push_local_connectivity(const IndexedSplitNetwork& net, std::uint64_t s, std::uint64_t t,
                                                std::uint64_t cutoff);

}  // namespace qvx::algo
