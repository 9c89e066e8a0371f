#pragma once
// Maximum flow, minimum s-t cut and the Gomory-Hu tree over the simple stores, by Edmonds-Karp;
// minimum-cost flow by successive shortest paths and the integer network simplex.
//
// Nodes are ranked by the byte order of their canonical keys, and every search scans a node's arcs
// in ascending rank and stops at the first discovery of the sink: which of several maximum flows is
// reported depends on that order, so it is part of the result. Capacities are read by
// `read_capacity`; the first unusable one (node order, then row order) ends the call before any
// search, reported by name.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "classes/store_fwd.hpp"
#include "runtime/attr_value.hpp"

namespace qvx::algo {

// The residual network: per rank (canonical key order) a row of arcs sorted by head rank. An arc
// with a negative residual is a reverse arc no flow has crossed yet: it does not exist for the
// searches and is never scanned or counted; every other arc keeps its entry, exhausted ones at 0.0.
struct IndexedResidual {
  std::vector<std::string> names;     // sorted keys: rank i is names[i]
  std::vector<std::uint64_t> offsets;  // rank u: arcs [offsets[u], offsets[u + 1])
  std::vector<std::uint64_t> heads;
  std::vector<double> residual;
  std::vector<std::uint64_t> reverse;  // the arc v -> u of each arc u -> v

  std::uint64_t size() const noexcept { return names.size(); }
  bool exists(std::uint64_t arc) const noexcept { return !(residual[arc] < 0.0); }
  // The residual capacity of u -> v, none when the arc does not exist.
  std::optional<double> at(std::uint64_t u, std::uint64_t v) const;
  // The rank of a key, by binary search.
  std::optional<std::uint64_t> rank_of(std::string_view key) const;
};

// A net flow on an arc of the store, endpoints as dense indices of the store (node order).
struct EdgeFlow {
  std::uint64_t u;
  std::uint64_t v;
  double amount;
};

// The edge whose capacity could not be used: canonical keys in the direction read, and the value.
struct UnusableCapacity {
  std::string u;
  std::string v;
  qvx::runtime::CgseValue stored;
};

struct MaxFlow {
  double flow_value = 0.0;
  std::vector<EdgeFlow> edge_flows;        // with record_flows, in setup order
  // With record_flows: the net flow of every row entry (node order, then row order), 0.0 where
  // edge_flows has none.
  std::vector<double> entry_flows;
  std::optional<IndexedResidual> residual;  // without record_flows
};

// What a flow kernel gives: its output, or the terminal that is not a node (source checked
// first), or the unusable capacity that stopped it.
template <class T>
struct FlowOutcome {
  std::optional<KernelOutput<T>> output;
  std::optional<std::string> missing;
  std::optional<UnusableCapacity> unusable;
};

// Counters: nodes visited (the source once per search plus each discovery), arcs scanned, peak
// queue length. Equal terminals: 0.0 at once, counters (1, 0, 1).
// Complexity: O(|V| * |E|^2) searches, plus O(|V| log |V| + |E| log |E|) setup on the first call of
// a store revision (the network is kept for the later ones) and O(|E|) to copy its residuals.
FlowOutcome<MaxFlow> edmonds_karp_max_flow(const qvx_classes::Graph& g, std::string_view source,
                                           std::string_view sink, std::string_view capacity, bool record_flows);
FlowOutcome<MaxFlow> edmonds_karp_max_flow(const qvx_classes::DiGraph& g, std::string_view source,
                                           std::string_view sink, std::string_view capacity, bool record_flows);

// The flow-reporting form of the entry points.
FlowOutcome<MaxFlow> maximum_flow_kernel(const qvx_classes::Graph& g, std::string_view source, std::string_view sink,
                                         std::string_view capacity);
FlowOutcome<MaxFlow> maximum_flow_kernel(const qvx_classes::DiGraph& g, std::string_view source,
                                         std::string_view sink, std::string_view capacity);

// The flow value alone (no flows, no residual).
// Complexity: as edmonds_karp_max_flow.
FlowOutcome<MaxFlow> maximum_flow_value_kernel(const qvx_classes::Graph& g, std::string_view source,
                                               std::string_view sink, std::string_view capacity);
FlowOutcome<MaxFlow> maximum_flow_value_kernel(const qvx_classes::DiGraph& g, std::string_view source,
                                               std::string_view sink, std::string_view capacity);

// The cut whose sink side is exactly the nodes that can still reach the sink in the final residual
// network; both sides as dense indices in node order.
struct MinimumCut {
  double cut_value = 0.0;
  std::vector<std::uint64_t> source_side;
  std::vector<std::uint64_t> sink_side;
};
// Counters: the flow's plus the backward search's (nodes, arcs), the larger peak.
// Complexity: O(|V| * |E|^2).
FlowOutcome<MinimumCut> edmonds_karp_minimum_cut(const qvx_classes::Graph& g, std::string_view source,
                                                 std::string_view sink, std::string_view capacity);
FlowOutcome<MinimumCut> edmonds_karp_minimum_cut(const qvx_classes::DiGraph& g, std::string_view source,
                                                 std::string_view sink, std::string_view capacity);

// Gusfield's flow tree: a new store with g's nodes in node order (no attributes) and, for
// b = 1 .. n-1, the edge (b, parent[b]) whose "weight" is their maximum flow value; a copy of g's
// policy. Unusable capacities are reported as by the flow kernel.
// Complexity: O(|V|) maximum flows over one residual network set up once.
struct GomoryHuOutcome {
  std::unique_ptr<qvx_classes::Graph> tree;
  std::optional<UnusableCapacity> unusable;
};
GomoryHuOutcome gomory_hu_tree_kernel(const qvx_classes::Graph& g, std::string_view capacity);

// ---- minimum-cost flow (min_cost_flow.cpp, min_cost_network.cpp) ----

// One arc of a cost network: dense endpoints, capacity (the largest finite double when the edge has
// none), cost per unit. Each arc is its own residual pair (forward cost w, reverse -w), so parallel
// and opposite edges keep their own capacities and costs.
struct CostArc {
  std::uint64_t tail;
  std::uint64_t head;
  double capacity;
  double cost;
};

// Supplies (negated demands) in node order and the arcs in edge order, self-loops left out.
struct CostNetwork {
  std::vector<double> supply;
  std::vector<CostArc> arcs;
};

// The value that stopped the reading: for a demand `v` is empty.
struct UnusableFlowValue {
  enum class What : std::uint8_t { Demand, Capacity, Weight };
  What what;
  std::string u;
  std::string v;
  qvx::runtime::CgseValue stored;
};

struct CostNetworkSetup {
  CostNetwork network;
  std::optional<UnusableFlowValue> unusable;
};

// Reads demands (missing 0), capacities (missing infinite) and weights (missing 0): Bool, Int,
// Float and number text count; a map, other text and NaN are unusable, and so are an infinite
// demand or weight and a negative capacity (an infinite one is infinite). Demands first in node order, then per edge its capacity and its weight, in edge
// order (a multigraph's every keyed edge); the first unusable value ends the reading.
// Complexity: O(|V| + |E|) lookups.
CostNetworkSetup min_cost_network(const qvx_classes::DiGraph& g, std::string_view demand, std::string_view capacity,
                                  std::string_view weight);
CostNetworkSetup min_cost_network(const qvx_classes::MultiDiGraph& g, std::string_view demand,
                                  std::string_view capacity, std::string_view weight);

enum class MinCostStatus : std::uint8_t {
  Optimal,
  Unfeasible,     // unbalanced, or a supply that reaches no sink
  LimitReached,   // n^2 augmentations made, some excess still beyond the tolerance
  NegativeCycle,  // feasible, with a negative-cost cycle of infinite arcs: no least cost
};

struct MinCostFlow {
  MinCostStatus status = MinCostStatus::Optimal;
  std::vector<double> arc_flow;  // per arc of the network, with Optimal
  double total_cost = 0.0;       // summed per augmentation, path order from the sink back
};

// Successive shortest paths: from the lowest-index supply to the lowest-index sink it reaches, each
// path found by label-correcting passes (at most n) over the residual arcs in edge order, tolerance
// 1e-10; unfeasible when the supply reaches no sink. With negative costs the residual cycles of
// negative cost are cancelled first (a cycle of infinite arcs instead ends the run: NegativeCycle
// when the demands can be met, else Unfeasible), so the flow is of least cost.
// Counters: augmentations, residual arcs scanned, most passes of one search.
// Complexity: O(|V|^2) augmentations, each O(|V| * (|V| + |E|)).
KernelOutput<MinCostFlow> min_cost_flow_kernel(const CostNetwork& net);

// ---- integer network simplex (network_simplex.cpp) ----

struct NetworkSimplexResult {
  std::int64_t status = 0;  // 0 optimal, 1 infeasible, 2 unbounded
  std::int64_t cost = 0;
  std::vector<std::int64_t> flows;  // per edge, with status 0
};

// Primal network simplex on a thread-form spanning tree with block pricing; `cap` already holds
// INT64_MAX for an infinite capacity. Lengths must agree and indices be below n (the entry checks
// them; an internal failure otherwise). A negative capacity admits no flow (status 1) and a zero one
// is never priced, so neither can pivot forever. Sums, products and potentials are checked: an
// overflow raises OverflowError.
// Complexity: O(pivots * (sqrt(|E|) + cycle + moved subtree)).
NetworkSimplexResult network_simplex_int_kernel(std::span<const std::int64_t> demands,
                                                std::span<const std::uint64_t> src,
                                                std::span<const std::uint64_t> tgt,
                                                std::span<const std::int64_t> cap,
                                                std::span<const std::int64_t> wt);

}  // namespace qvx::algo
